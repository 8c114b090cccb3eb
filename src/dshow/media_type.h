// Media types: CMediaType, an AM_MEDIA_TYPE that owns its format block (from
// the COM task allocator) and copies it with itself, and the free helpers
// that create, copy and free the plain records handed across COM.
#pragma once

#include "dshow/platform.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* result = nullptr);
    CMediaType(const CMediaType& type, HRESULT* result = nullptr);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);

    // Same major type, subtype, format type and format block.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // Replaces this type with a copy of another; E_OUTOFMEMORY when the
    // format block cannot be copied (this type is then left empty).
    HRESULT Set(const CMediaType& type);
    HRESULT Set(const AM_MEDIA_TYPE& type);

    BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }

    // Copies the bytes into a format block of exactly that length.
    BOOL SetFormat(BYTE* format, ULONG length);
    // A fresh format block of the length (the old one is freed); null when
    // memory is short.
    BYTE* AllocFormatBuffer(ULONG length);
    // Grows or shrinks the format block, keeping what fits.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Empties the type: no GUIDs, no format, fixed-size samples of size 1.
    void InitMediaType();

    // True when every part the other type names (its GUIDs that are not
    // GUID_NULL, and its format block when its format type is named)
    // matches this type.
    bool MatchesPartial(const CMediaType* partial) const;
    // True when the major type or the format type is left open.
    bool IsPartiallySpecified() const;
};

// Frees what a media type owns (format block and any object reference),
// not the record itself.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a record made by CreateMediaType, with what it owns.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type);
// A copy in memory from the COM task allocator; null when memory is short.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source);
// Copies source into an empty target record (deep copy of the format block).
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
