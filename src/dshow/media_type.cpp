/*
 * Manages the memory behind AM_MEDIA_TYPE records, where a record may own a format block from the
 * COM task allocator and a reference in pUnk. The free functions work on plain records, and
 * CMediaType builds its constructors, assignments and destructor on them. Replacing a type runs
 * through Set, which frees the old contents, copies the new ones and falls back to the empty type
 * on failure. The rule kept throughout is that cbFormat and pbFormat change together.
 */
#include "dshow/media_type.h"

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type) {
    // Either field alone is enough to reset both. CoTaskMemFree accepts null, so a length without
    // a block does no harm.
    if (type.cbFormat != 0 || type.pbFormat) {
        CoTaskMemFree(type.pbFormat);
        type.cbFormat = 0;
        type.pbFormat = nullptr;
    }
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

// The target's old contents are overwritten, not freed, so it must own nothing on entry. The
// record is first copied flat, then each owned part is given its own block or reference.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source) return E_POINTER;
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            // At this point pUnk is a borrowed copy with no AddRef behind it; left in place, a
            // later FreeMediaType would release a reference that was never taken.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        // A length without a block, or a block without a length, is copied as no format at all.
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk) target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source) {
    if (!source) return nullptr;
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!copy) return nullptr;
    if (FAILED(CopyMediaType(copy, source))) {
        // The bare record is all there is to free, because a failed CopyMediaType leaves it owning
        // nothing.
        CoTaskMemFree(copy);
        return nullptr;
    }
    return copy;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitMediaType(); }

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    if (majorType) majortype = *majorType;
}

// Delegating to the default constructor first gives Set null pointers to free instead of
// indeterminate ones. The result is written only on failure, so an earlier error held there
// survives a success here.
CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* result) : CMediaType() {
    HRESULT hr = Set(type);
    if (result && FAILED(hr)) *result = hr;
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* result) : CMediaType() {
    HRESULT hr = Set(type);
    if (result && FAILED(hr)) *result = hr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type) {
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type) {
    Set(type);
    return *this;
}

HRESULT CMediaType::Set(const CMediaType& type) { return Set(static_cast<const AM_MEDIA_TYPE&>(type)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type) {
    // Copying a type onto itself must stop here, since the next step would free the very block
    // about to be copied.
    if (&type == static_cast<AM_MEDIA_TYPE*>(this)) return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr)) InitMediaType();
    return hr;
}

// Sample size, the fixed-size and compression settings and pUnk take no part in equality.
bool CMediaType::operator==(const CMediaType& other) const {
    return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
           IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

ULONG CMediaType::GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

void CMediaType::SetSampleSize(ULONG size) {
    // Size 0 stands for variable-sized samples, matching GetSampleSize, which returns 0 for them.
    // The old lSampleSize stays in the record.
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }

BOOL CMediaType::SetFormat(BYTE* format, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    if (!format || !AllocFormatBuffer(length)) return FALSE;
    std::memcpy(pbFormat, format, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (length == 0) return nullptr;
    // A block that already has the right length is handed back as it is, old bytes included, so
    // callers must fill it.
    if (cbFormat == length && pbFormat) return pbFormat;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) return nullptr;
    // The old block goes only after the new one is secured, so a failed allocation leaves the
    // format intact.
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == 0) return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) return nullptr;
    // Growing from 40 to 60 bytes keeps all 40 and leaves the last 20 uninitialized; shrinking
    // from 40 to 24 keeps the first 24.
    if (pbFormat) std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Overwrites the pointers without freeing them, so whatever they own must be released beforehand,
// as Set does.
void CMediaType::InitMediaType() {
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

bool CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(partial->majortype, majortype)) return false;
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(partial->subtype, subtype)) return false;
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(partial->formattype, formattype)) return false;
        // The format block is compared only when the partial type names a format type. The lengths
        // must agree first, because memcmp reads cbFormat bytes from both blocks.
        if (partial->cbFormat != cbFormat) return false;
        if (cbFormat != 0 && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0) return false;
    }
    return true;
}

// An open subtype does not count here, although MatchesPartial treats it as a wildcard too.
bool CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}
