// ANSI (treated as UTF-8) to UTF-16 and back, with the Windows conventions:
// a length of -1 means "up to and including the terminator", a capacity of 0
// asks for the needed size, and too small a buffer fails with
// ERROR_INSUFFICIENT_BUFFER.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Turns UTF-8 bytes into UTF-16 one sequence at a time. The count alone ends the loop, so zero
// bytes inside it are decoded like other characters and a counted terminator comes out as a
// terminator.
std::u16string decodeUtf8(const unsigned char* text, size_t bytes) {
    std::u16string out;
    size_t i = 0;
    while (i < bytes) {
        unsigned char lead = text[i];
        // The lead byte's high bits give the number of continuation bytes. The value 4 marks a
        // byte that cannot start a sequence, such as 0x80 to 0xBF or 0xF8 and above.
        size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 4;
        char32_t cp = extra == 0 ? lead : (lead & (0x3F >> extra));
        bool valid = extra < 4;
        for (size_t k = 1; valid && k <= extra; ++k) {
            // The bounds test must stay first: a sequence cut off by the end of the input would
            // otherwise be read past it.
            if (i + k >= bytes || (text[i + k] & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (text[i + k] & 0x3F);
        }
        if (!valid) {  // a stray or cut-off byte becomes the replacement character
            cp = 0xFFFD;
            // Only the lead byte is consumed, so decoding resumes at the very next byte: E2 41
            // gives U+FFFD and then "A".
            extra = 0;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need a surrogate pair: 0x1F600 becomes 0xF600 here, then
            // 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string encodeUtf8(const char16_t* wide, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = wide[i];
        // A pair is joined only when its second half lies within the count; the extra step of the
        // index then keeps that half from being encoded again.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace

extern "C" {

// The code page and flags are ignored. The whole text is converted before the capacity is looked
// at, so a failing call leaves the output untouched.
int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int bytes, LPWSTR wide, int capacity) {
    if (text == nullptr || bytes == 0 || capacity < 0 || (wide == nullptr && capacity > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // An explicit length is taken as it is, so the result has a terminator only if the input
    // counted one.
    size_t length = bytes < 0 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
    std::u16string out = decodeUtf8(reinterpret_cast<const unsigned char*>(text), length);
    if (capacity == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int count, LPSTR text, int capacity, LPCSTR, LPBOOL usedDefault) {
    // Cleared before the parameters are checked, so it is set on failure too; no default character
    // is ever substituted here.
    if (usedDefault) *usedDefault = FALSE;
    if (wide == nullptr || count == 0 || capacity < 0 || (text == nullptr && capacity > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = count < 0 ? static_cast<size_t>(lstrlenW(wide)) + 1 : static_cast<size_t>(count);
    std::string out = encodeUtf8(wide, length);
    if (capacity == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(text, out.data(), out.size());
    return static_cast<int>(out.size());
}

int lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

int lstrlenW(LPCWSTR text) {
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

// The bound of 1025 includes the terminator, so the caller's buffer needs that much room unless
// the text is known to be shorter.
int wsprintfA(LPSTR out, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, 1025, format, args);  // wsprintf's own limit is 1024 characters
    va_end(args);
    return n;
}

}  // extern "C"
