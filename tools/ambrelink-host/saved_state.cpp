/*
 * Moves a filter's state between a file and a memory stream. Both directions first get the
 * filter's IPersistStream and a new stream. Loading fills the stream from the file, rewinds it and
 * hands it to Load; saving lets Save fill it, rewinds it and copies what it reads back to the
 * file.
 */
#include "saved_state.h"

#include <cstdio>
#include <vector>

#include "com_ref.h"
#include "com_text.h"

namespace ambrelink_host {
namespace {

const IID persistStreamId = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool persistOf(IBaseFilter* filter, ComRef<IPersistStream>& persist, std::string& error) {
    if (SUCCEEDED(filter->QueryInterface(persistStreamId, persist.outVoid())) && persist) return true;
    error = "the filter does not answer IPersistStream, so it keeps no state";
    return false;
}

// A stream on global memory, the platform's own.
bool newStream(ComRef<IStream>& stream, std::string& error) {
    // The null handle makes the stream allocate its own memory, and TRUE frees that memory with
    // the stream's last release, so there is no separate handle to free.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
    if (SUCCEEDED(hr) && stream) return true;
    error = "cannot make a stream in memory (" + resultText(hr) + ")";
    return false;
}

}  // namespace

bool loadState(IBaseFilter* filter, const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open the state file " + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char piece[65536];
    // A 100000-byte file arrives as pieces of 65536 and 34464 bytes. fread returns 0 both at the
    // end and on an error, so ferror has to tell them apart before the file is closed.
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) bytes.insert(bytes.end(), piece, piece + got);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        error = "cannot read the state file " + path;
        return false;
    }

    ComRef<IPersistStream> persist;
    ComRef<IStream> stream;
    if (!persistOf(filter, persist, error) || !newStream(stream, error)) return false;
    ULONG written = 0;
    // An empty file skips the write, and Load then gets an empty stream to accept or refuse.
    HRESULT hr = bytes.empty() ? S_OK : stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start{};
    // Writing leaves the position at the end; without the rewind Load would find nothing to read.
    if (SUCCEEDED(hr)) hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) {
        error = "cannot put the state file into a stream (" + resultText(hr) + ")";
        return false;
    }
    hr = persist->Load(stream.get());
    if (FAILED(hr)) {
        error = path + ": the adapter refused this saved state (" + resultText(hr) + ")";
        return false;
    }
    return true;
}

bool saveState(IBaseFilter* filter, const std::string& path, std::string& error) {
    ComRef<IPersistStream> persist;
    ComRef<IStream> stream;
    if (!persistOf(filter, persist, error) || !newStream(stream, error)) return false;
    // Save runs before the file is opened, so a refusal here leaves an earlier state file as it
    // was. TRUE asks the filter to clear its dirty flag.
    HRESULT hr = persist->Save(stream.get(), TRUE);
    if (FAILED(hr)) {
        error = "the adapter could not save the plug-in's state (" + resultText(hr) + ")";
        return false;
    }
    std::vector<unsigned char> bytes;
    LARGE_INTEGER start{};
    hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    unsigned char piece[65536];
    // Read also succeeds at the end of the stream, so the count of 0 is what ends the loop.
    for (ULONG got = 0; SUCCEEDED(hr) && SUCCEEDED(stream->Read(piece, sizeof piece, &got)) && got > 0;)
        bytes.insert(bytes.end(), piece, piece + got);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create the state file " + path;
        return false;
    }
    const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may fail to reach the disk only then. Windows cannot remove the file while it is still
    // open here.
    if (std::fclose(file) != 0 || !complete) {
        std::remove(path.c_str());
        error = "cannot write the state file " + path;
        return false;
    }
    return true;
}

}  // namespace ambrelink_host
