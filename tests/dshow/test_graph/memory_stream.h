// Streams for saved-state tests and tools: the platform's stream on global
// memory (the stand-in's natively) filled with given bytes or read back
// whole, and a stream that breaks after a number of bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "dshow/streams.h"

namespace test_graph {

// A new stream holding `bytes`, its seek pointer at the start; one
// reference for the caller.
IStream* streamWith(const std::vector<uint8_t>& bytes);
// Every byte of the stream, from its start; the seek pointer is left at the end.
std::vector<uint8_t> allBytesOf(IStream* stream);
// The bytes from the seek pointer to the end.
std::vector<uint8_t> restOf(IStream* stream);

// A stream over `bytes` whose reads and writes fail with `error` once
// `limit` bytes have passed (a read or write that would cross the limit
// moves the bytes up to it, then fails). Lives on the caller's stack.
class BreakingStream : public IStream {
public:
    BreakingStream(std::vector<uint8_t> bytes, size_t limit, HRESULT error)
        : bytes(std::move(bytes)), limit(limit), error(error) {}
    virtual ~BreakingStream() = default;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void* data, ULONG count, ULONG* done) override;
    STDMETHODIMP Write(const void* data, ULONG count, ULONG* done) override;
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<uint8_t> bytes;  // what was written, or is left to read
    size_t position = 0;

private:
    size_t limit;
    HRESULT error;
};

}  // namespace test_graph
