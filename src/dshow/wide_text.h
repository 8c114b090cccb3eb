// Small helpers for the platform's 16-bit wide text (pin and filter names),
// which the standard library's wchar_t routines do not cover natively.
#pragma once

#include "dshow/platform.h"

namespace dshow_text {

inline size_t wideLength(const WCHAR* text) {
    size_t length = 0;
    if (text)
        while (text[length]) ++length;
    return length;
}

inline bool wideEqual(const WCHAR* a, const WCHAR* b) {
    if (!a || !b) return a == b;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Copies at most capacity - 1 characters and always ends the copy.
inline void wideCopy(WCHAR* out, size_t capacity, const WCHAR* text) {
    if (capacity == 0) return;
    size_t length = text ? wideLength(text) : 0;
    if (length >= capacity) length = capacity - 1;
    for (size_t i = 0; i < length; ++i) out[i] = text[i];
    out[length] = 0;
}

// A copy on the heap (new[]), or null when text is null or memory is short.
WCHAR* wideDuplicate(const WCHAR* text);

}  // namespace dshow_text
