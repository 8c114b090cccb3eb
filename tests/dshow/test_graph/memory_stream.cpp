/*
 * Fills and drains streams for tests, and implements a stream that breaks at a byte limit.
 * BreakingStream keeps one position for reads and writes alike and does not seek, so bytes written
 * are read back through its public members.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>

namespace test_graph {

IStream* streamWith(const std::vector<uint8_t>& bytes) {
    IStream* stream = nullptr;
    // TRUE ties the global memory to the stream, which frees it on its last Release.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return nullptr;
    ULONG written = 0;
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

std::vector<uint8_t> restOf(IStream* stream) {
    std::vector<uint8_t> bytes;
    uint8_t piece[4096];
    for (;;) {
        ULONG got = 0;
        // A failed read ends the loop just as the end of the stream does, and the bytes gathered
        // so far are returned.
        if (FAILED(stream->Read(piece, sizeof piece, &got)) || got == 0) break;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return bytes;
}

std::vector<uint8_t> allBytesOf(IStream* stream) {
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return restOf(stream);
}

STDMETHODIMP BreakingStream::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStream) || IsEqualGUID(iid, IID_ISequentialStream)) {
        *object = static_cast<IStream*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP BreakingStream::Read(void* data, ULONG count, ULONG* done) {
    size_t allowed = position < limit ? limit - position : 0;
    size_t available = position < bytes.size() ? bytes.size() - position : 0;
    size_t moved = std::min<size_t>({count, allowed, available});
    if (moved) std::memcpy(data, bytes.data() + position, moved);
    position += moved;
    if (done) *done = static_cast<ULONG>(moved);
    // Only the limit gives the error; running out of bytes first is a short read with S_OK. With
    // limit 10, position 8 and 20 bytes held, a read of 5 moves 2 and fails.
    return moved < count && moved == allowed ? error : S_OK;
}

STDMETHODIMP BreakingStream::Write(const void* data, ULONG count, ULONG* done) {
    size_t allowed = position < limit ? limit - position : 0;
    size_t moved = std::min<size_t>(count, allowed);
    // Grows only when writing past the end, so overwriting earlier bytes keeps those after them.
    if (bytes.size() < position + moved) bytes.resize(position + moved);
    if (moved) std::memcpy(bytes.data() + position, data, moved);
    position += moved;
    if (done) *done = static_cast<ULONG>(moved);
    return moved < count ? error : S_OK;
}

}  // namespace test_graph
