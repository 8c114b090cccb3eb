#include "dshow/persist_stream.h"

#include <cstdint>
#include <cstdio>

CPersistStream::CPersistStream(IUnknown* owner, HRESULT*) : m_owner(owner) {}

STDMETHODIMP CPersistStream::IsDirty() { return m_fDirty ? S_OK : S_FALSE; }

HRESULT CPersistStream::SetDirty(BOOL dirty) {
    m_fDirty = dirty ? TRUE : FALSE;
    return S_OK;
}

STDMETHODIMP CPersistStream::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    HRESULT hr = S_OK;
    const int version = ReadInt(stream, hr);
    if (FAILED(hr)) return hr;
    m_dwFileVersion = static_cast<DWORD>(version);
    return ReadFromStream(stream);
}

STDMETHODIMP CPersistStream::Save(LPSTREAM stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    HRESULT hr = WriteInt(stream, static_cast<int>(GetSoftwareVersion()));
    if (FAILED(hr)) return hr;
    // Cleared before the object gathers its data: a change made meanwhile,
    // on another thread, sets the flag again instead of being lost under
    // it, and the next save takes it along.
    if (clearDirty) m_fDirty = FALSE;
    hr = WriteToStream(stream);
    if (FAILED(hr) || !clearDirty) m_fDirty = TRUE;
    return hr;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    const int data = SizeMax();
    size->QuadPart = static_cast<ULONGLONG>(versionTextBytes) + static_cast<ULONGLONG>(data > 0 ? data : 0);
    return S_OK;
}

HRESULT WriteInt(IStream* stream, int value) {
    if (!stream) return E_POINTER;
    char text[24];
    std::snprintf(text, sizeof text, "%011d ", value);
    // Twelve characters, little-endian UTF-16 (the text is plain ASCII).
    BYTE wide[CPersistStream::versionTextBytes];
    for (int i = 0; i < 12; ++i) {
        wide[2 * i] = static_cast<BYTE>(text[i]);
        wide[2 * i + 1] = 0;
    }
    ULONG written = 0;
    HRESULT hr = stream->Write(wide, sizeof wide, &written);
    if (FAILED(hr)) return hr;
    return written == sizeof wide ? S_OK : STG_E_MEDIUMFULL;
}

namespace {

// One UTF-16LE character; false with `hr` set when none could be read.
bool readCharacter(IStream* stream, unsigned& character, HRESULT& hr) {
    BYTE bytes[2] = {0, 0};
    ULONG got = 0;
    hr = stream->Read(bytes, sizeof bytes, &got);
    if (FAILED(hr)) return false;
    if (got != sizeof bytes) {
        hr = VFW_E_INVALID_FILE_FORMAT;  // the stream ended inside the number
        return false;
    }
    character = static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
    return true;
}

bool endsNumber(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0; }

}  // namespace

int ReadInt(IStream* stream, HRESULT& hr) {
    hr = S_OK;
    if (!stream) {
        hr = E_POINTER;
        return 0;
    }
    unsigned c = 0;
    if (!readCharacter(stream, c, hr)) return 0;
    bool negative = false;
    if (c == '-') {
        negative = true;
        if (!readCharacter(stream, c, hr)) return 0;
    }
    // Unsigned arithmetic: an over-long number wraps instead of overflowing,
    // and -2147483648 comes out as itself.
    uint32_t n = 0;
    for (;;) {
        if (c >= '0' && c <= '9') {
            n = 10u * n + (c - '0');
        } else if (endsNumber(c)) {
            break;
        } else {
            hr = VFW_E_INVALID_FILE_FORMAT;
            return 0;
        }
        if (!readCharacter(stream, c, hr)) return 0;
    }
    hr = S_OK;
    return static_cast<int>(negative ? 0u - n : n);
}
