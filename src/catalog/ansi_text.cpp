#include "catalog/ansi_text.h"

namespace ambrelink {

bool ansiTextExactly(const WCHAR* wide, char* text, int capacity) {
    if (!text || capacity <= 0) return false;
    text[0] = '\0';
#ifdef _WIN32
    // A code page of UTF-8 holds every character, and refuses both the flag
    // and the question.
    const bool holdsEverything = GetACP() == CP_UTF8;
    BOOL substituted = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, holdsEverything ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, text,
                                            capacity, nullptr, holdsEverything ? nullptr : &substituted);
    if (written == 0) {
        text[0] = '\0';
        return false;
    }
    return !substituted;
#else
    // The stand-in's code page is UTF-8.
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, text, capacity, nullptr, nullptr) > 0;
#endif
}

}  // namespace ambrelink
