// CreateStreamOnHGlobal for the native build: an IStream over a block of
// memory that grows as it is written. Clones share the bytes and keep a seek
// pointer each, as the platform's stream on global memory does.
#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Implements an IStream over memory. The bytes sit in a block owned jointly by a stream and its
// clones and are freed with the last of them, while each stream moves its own position. The
// block's mutex is held while bytes are copied or resized, so clones on different threads do not
// see a half-moved buffer. CopyTo works through Read and the target's Write, taking no lock
// itself.
struct SharedBytes {
    std::mutex lock;
    std::vector<BYTE> bytes;
};

class MemoryStream final : public IStream {
public:
    explicit MemoryStream(std::shared_ptr<SharedBytes> shared, ULONGLONG position = 0)
        : shared(std::move(shared)), position(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_ISequentialStream) || IsEqualGUID(iid, IID_IStream)) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG bytes, ULONG* done) override {
        if (done) *done = 0;
        // A null buffer is accepted only for a zero-byte read.
        if (!data && bytes) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> hold(shared->lock);
        const ULONGLONG size = shared->bytes.size();
        ULONG count = 0;
        // The test comes first because size - position is unsigned and would wrap past the end.
        // With 10 bytes and position 8, a request for 5 gives 2; at position 12 it gives 0 and the
        // position stays.
        if (position < size) count = static_cast<ULONG>(std::min<ULONGLONG>(bytes, size - position));
        if (count) std::memcpy(data, shared->bytes.data() + position, count);
        position += count;
        if (done) *done = count;
        // The platform's stream on global memory answers S_OK for a short
        // read too: only the count tells that the end came first.
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG bytes, ULONG* done) override {
        if (done) *done = 0;
        if (!data && bytes) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> hold(shared->lock);
        // With 10 bytes stored and position 12, writing 4 gives end 16: the resize zero-fills
        // bytes 10 and 11, and the copy fills 12 to 15. A write that ends inside the block leaves
        // the size alone.
        const ULONGLONG end = position + bytes;
        if (end > shared->bytes.max_size()) return STG_E_MEDIUMFULL;
        // COM callers expect an error code, not an exception. A failed resize leaves the bytes as
        // they were, and the position has not moved yet.
        try {
            if (end > shared->bytes.size()) shared->bytes.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        if (bytes) std::memcpy(shared->bytes.data() + position, data, bytes);
        position = end;
        if (done) *done = bytes;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        std::lock_guard<std::mutex> hold(shared->lock);
        // The move is relative to this base: with 10 bytes, -3 from the end lands on 7, while -11
        // is refused and leaves the position unchanged.
        LONGLONG base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position); break;
        case STREAM_SEEK_END: base = static_cast<LONGLONG>(shared->bytes.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // Before the start is refused; past the end is allowed (a later
        // write fills the gap with zeros).
        if (move.QuadPart < -base) return STG_E_INVALIDFUNCTION;
        position = static_cast<ULONGLONG>(base + move.QuadPart);
        if (newPosition) newPosition->QuadPart = position;
        return S_OK;
    }

    // Growth is filled with zeros. No position is moved, so after a shrink this stream or a clone
    // may stand past the end, where Read returns no bytes.
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (size.QuadPart > shared->bytes.max_size()) return STG_E_MEDIUMFULL;
        try {
            shared->bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    // The lock must not be held across the target's Write: the target may be a clone using the
    // same mutex, which is not recursive, and the copy would deadlock.
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (!target) return STG_E_INVALIDPOINTER;
        BYTE piece[4096];
        // Copied in pieces of at most 4096 bytes; 10000 bytes go as 4096, 4096 and 1808.
        ULONGLONG left = bytes.QuadPart;
        while (left > 0) {
            ULONG got = 0;
            HRESULT hr = Read(piece, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof piece)), &got);
            if (FAILED(hr)) return hr;
            // The source ran out. Asking for more than remains is a success, and only the counts
            // show it.
            if (got == 0) break;
            if (read) read->QuadPart += got;
            ULONG put = 0;
            hr = target->Write(piece, got, &put);
            // Added before the error check, so bytes the target reports for a failed write are
            // still counted.
            if (written) written->QuadPart += put;
            if (FAILED(hr)) return hr;
            left -= got;
        }
        return S_OK;
    }

    // Writes reach the shared bytes at once, so there is nothing left to commit.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* status, DWORD) override {
        if (!status) return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> hold(shared->lock);
        // Leaves the name pointer null whatever the ignored flag asks for, so the caller has no
        // name to free.
        std::memset(status, 0, sizeof *status);
        status->type = STGTY_STREAM;
        status->cbSize.QuadPart = shared->bytes.size();
        return S_OK;
    }

    // The copy starts at this stream's position and then moves independently; writes through
    // either are visible to both.
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        *copy = new (std::nothrow) MemoryStream(shared, position);
        if (!*copy) return E_OUTOFMEMORY;
        return S_OK;
    }

private:
    // Starts at one: that reference belongs to the caller of CreateStreamOnHGlobal or Clone, which
    // therefore do not call AddRef.
    std::atomic<ULONG> references{1};
    std::shared_ptr<SharedBytes> shared;
    ULONGLONG position;
};

}  // namespace

// Accepts only a null handle and starts with an empty block of its own, so the flag about freeing
// the caller's memory is ignored.
extern "C" HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL, LPSTREAM* stream) {
    if (!stream) return E_INVALIDARG;
    *stream = nullptr;
    if (memory) return E_INVALIDARG;
    auto shared = std::make_shared<SharedBytes>();
    *stream = new (std::nothrow) MemoryStream(std::move(shared));
    return *stream ? S_OK : E_OUTOFMEMORY;
}
