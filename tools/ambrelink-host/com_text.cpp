/*
 * Turns wide text and result codes into plain text for messages. Both functions return ordinary
 * strings, and a null or unconvertible wide text gives an empty one.
 */
#include "com_text.h"

#include "dshow/streams.h"

#include <cstdio>
#include <vector>

namespace ambrelink_host {

std::string narrowText(LPCWSTR wide) {
    if (!wide) return {};
    // The first call only measures. With a length of -1 the input runs to its null, and the count
    // returned includes room for one.
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::vector<char> text(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
    // Built from the C string, so the terminating null does not become part of the result.
    return std::string(text.data());
}

std::string resultText(HRESULT result) {
    struct Named {
        HRESULT code;
        const char* name;
    };
    static const Named names[] = {
        {S_OK, "S_OK"},
        {S_FALSE, "S_FALSE"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {E_POINTER, "E_POINTER"},
        {E_FAIL, "E_FAIL"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
        {VFW_E_TYPE_NOT_ACCEPTED, "VFW_E_TYPE_NOT_ACCEPTED"},
        {VFW_E_NOT_IN_GRAPH, "VFW_E_NOT_IN_GRAPH"},
        {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED"},
        {VFW_E_ALREADY_CONNECTED, "VFW_E_ALREADY_CONNECTED"},
        {VFW_E_NO_ACCEPTABLE_TYPES, "VFW_E_NO_ACCEPTABLE_TYPES"},
        {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE"},
        {VFW_E_INVALID_FILE_FORMAT, "VFW_E_INVALID_FILE_FORMAT"},
        {VFW_E_NOT_COMMITTED, "VFW_E_NOT_COMMITTED"},
        {VFW_E_SIZENOTSET, "VFW_E_SIZENOTSET"},
        {VFW_E_NO_ALLOCATOR, "VFW_E_NO_ALLOCATOR"},
    };
    char number[16];
    // E_FAIL comes out as "E_FAIL (0x80004005)". The number takes ten characters and a null, which
    // fits the buffer.
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(result)));
    for (const Named& named : names)
        if (named.code == result) return std::string(named.name) + " (" + number + ")";
    return number;
}

}  // namespace ambrelink_host
