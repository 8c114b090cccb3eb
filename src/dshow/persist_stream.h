// CPersistStream: the IPersistStream plumbing of a filter's saved state.
// It keeps the dirty flag and the version of the last stream loaded, writes
// and reads the leading version text, and leaves the object's own data to
// three operations the object supplies: SizeMax, WriteToStream and
// ReadFromStream. The face is a sub-object: its IUnknown methods go to the
// owner it is made with; GetClassID (IPersist) is the object's to answer.
#pragma once

#include "dshow/platform.h"

#include <atomic>

class CPersistStream : public IPersistStream {
public:
    // `owner` receives this face's IUnknown calls (the owning object, or
    // its outer object when aggregated). Nothing here fails; `result` is
    // taken for the platform's signature and left alone.
    CPersistStream(IUnknown* owner, HRESULT* result);
    virtual ~CPersistStream() = default;
    CPersistStream(const CPersistStream&) = delete;
    CPersistStream& operator=(const CPersistStream&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return m_owner->QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

    // S_OK when the state changed since the last Save that cleared the flag.
    STDMETHODIMP IsDirty() override;
    // Reads the version (stored in the file-version field), then the
    // object's data through ReadFromStream.
    STDMETHODIMP Load(LPSTREAM stream) override;
    // Writes GetSoftwareVersion, then the object's data through
    // WriteToStream. With clearDirty the flag is cleared before the data is
    // gathered, so that a change made while it is written sets it again;
    // without, or when the data cannot be written, the flag is set.
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    // The version text plus SizeMax.
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

    HRESULT SetDirty(BOOL dirty);
    BOOL dirtyFlag() const { return m_fDirty.load(); }
    // The version read by the last Load.
    DWORD fileVersion() const { return m_dwFileVersion; }

    // Bytes of the version text: 12 UTF-16 characters, "%011d ".
    static constexpr int versionTextBytes = 24;

protected:
    // The most bytes WriteToStream writes.
    virtual int SizeMax() { return 0; }
    virtual HRESULT WriteToStream(IStream* stream) = 0;
    virtual HRESULT ReadFromStream(IStream* stream) = 0;
    // The version Save writes.
    virtual DWORD GetSoftwareVersion() { return 0; }

private:
    IUnknown* const m_owner;
    // Set from any thread that changes what is saved (a plug-in's streaming
    // thread, a filter's MIDI input thread).
    std::atomic<BOOL> m_fDirty{FALSE};
    DWORD m_dwFileVersion = 0;
};

// The version text: the number formatted "%011d " as 12 UTF-16LE
// characters, without a terminator.
HRESULT WriteInt(IStream* stream, int value);
// Reads such a number: an optional leading "-", decimal digits, ended by a
// space, tab, carriage return, line feed or NUL (consumed). Any other
// character gives VFW_E_INVALID_FILE_FORMAT, a failed read its error, and a
// stream that ends before the terminator VFW_E_INVALID_FILE_FORMAT; in each
// case `hr` carries the failure and the result is 0.
int ReadInt(IStream* stream, HRESULT& hr);
