// The filter's saved state: the plug-in's bank chunk, or the name and every
// parameter value of every program, written after the version text that
// CPersistStream handles. Little-endian throughout:
//
//   totalSize, chunkMode,
//   chunk mode:     chunkSize, chunk bytes
//   parameter mode: programCount, parameterCount,
//                   per program: 64-byte name, parameterCount float32 values
//   currentProgram, 0, 0
//
// A plug-in without programs has its current values written as one program
// record, and restored from the first record of a state; a state written
// for it with no records (as this library wrote them before) restores
// nothing.
//
// Reading parses the whole state before anything reaches the plug-in: a
// stream that ends early, whose sizes and counts ask for more bytes than it
// holds, or whose values for the plug-in are no numbers, is refused with
// VFW_E_INVALID_FILE_FORMAT and changes nothing. Values beyond 0 to 1 are
// brought to the nearer end.
// Memory grows only as bytes actually arrive, never by a count read.
#include "filter/adapter_filter.h"

#include "vsthost/parameter_value.h"
#include "vsthost/vst_host.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace ambrelink {
namespace {

constexpr size_t programNameBytes = 64;
constexpr size_t readPieceBytes = 64 * 1024;

void appendInt32(std::vector<BYTE>& out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(bits >> shift));
}

void appendFloat(std::vector<BYTE>& out, float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendInt32(out, bits);
}

int32_t int32At(const BYTE* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

float floatAt(const BYTE* at) {
    const int32_t bits = int32At(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads exactly what it is asked for from the host's stream, and never
// more, since the host's own data may follow the filter's.
class StateReader {
public:
    explicit StateReader(IStream* stream) : stream(stream) {}

    bool read(void* out, size_t bytes) {
        BYTE* at = static_cast<BYTE*>(out);
        while (bytes > 0) {
            const ULONG asked = static_cast<ULONG>(std::min(bytes, readPieceBytes));
            ULONG got = 0;
            const HRESULT hr = stream->Read(at, asked, &got);
            if (FAILED(hr)) return fail(hr);
            if (got == 0 || got > asked) return fail(VFW_E_INVALID_FILE_FORMAT);
            everyByte.insert(everyByte.end(), at, at + got);
            at += got;
            bytes -= got;
        }
        return true;
    }

    bool readInt32(int32_t& value) {
        BYTE bytes[4];
        if (!read(bytes, sizeof bytes)) return false;
        value = int32At(bytes);
        return true;
    }

    // Appends `bytes` bytes to `out`, growing it a piece at a time as the
    // bytes come, so a size the stream cannot back costs no memory.
    bool readBlock(std::vector<BYTE>& out, uint64_t bytes) {
        while (bytes > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(bytes, readPieceBytes));
            const size_t start = out.size();
            out.resize(start + piece);
            if (!read(out.data() + start, piece)) return false;
            bytes -= piece;
        }
        return true;
    }

    bool fail(HRESULT hr) {
        failure = hr;
        return false;
    }

    HRESULT failure = VFW_E_INVALID_FILE_FORMAT;
    // Every byte read, in order: the state as it was stored.
    std::vector<BYTE> everyByte;

private:
    IStream* stream;
};

// The program records written for the plug-in: one per program, or one of
// its current values when it has no programs; none without a plug-in.
int32_t programRecordsOf(VstHost* host) {
    if (!host || !host->isLoaded()) return 0;
    return std::max(host->getNumPrograms(), 1);
}

struct ParsedState {
    int32_t chunkMode = 0;
    std::vector<BYTE> chunk;
    int32_t programCount = 0;
    int32_t parameterCount = 0;
    std::vector<BYTE> programRecords;  // programCount records of 64 + 4 x parameterCount bytes
    int32_t currentProgram = 0;
};

bool parseState(StateReader& reader, ParsedState& state) {
    int32_t totalSize = 0;  // not used: each part carries its own size
    if (!reader.readInt32(totalSize) || !reader.readInt32(state.chunkMode)) return false;
    if (state.chunkMode == 1) {
        int32_t chunkSize = 0;
        if (!reader.readInt32(chunkSize)) return false;
        if (chunkSize < 0) return reader.fail(VFW_E_INVALID_FILE_FORMAT);
        if (!reader.readBlock(state.chunk, static_cast<uint64_t>(chunkSize))) return false;
    } else if (state.chunkMode == 0) {
        if (!reader.readInt32(state.programCount) || !reader.readInt32(state.parameterCount)) return false;
        if (state.programCount < 0 || state.parameterCount < 0) return reader.fail(VFW_E_INVALID_FILE_FORMAT);
        const uint64_t recordBytes = programNameBytes + 4ull * static_cast<uint64_t>(state.parameterCount);
        if (!reader.readBlock(state.programRecords, recordBytes * static_cast<uint64_t>(state.programCount)))
            return false;
    } else {
        return reader.fail(VFW_E_INVALID_FILE_FORMAT);
    }
    int32_t reserved[2] = {0, 0};
    return reader.readInt32(state.currentProgram) && reader.readInt32(reserved[0]) && reader.readInt32(reserved[1]);
}

}  // namespace

STDMETHODIMP AdapterFilter::SavedStateFace::Save(LPSTREAM stream, BOOL clearDirty) {
    {
        FilterLockHold hold(filter.filterLock);
        if (stream && filter.host && filter.host->hasCrashed() && keptState.empty()) return E_FAIL;
    }
    return CPersistStream::Save(stream, clearDirty);
}

int AdapterFilter::SavedStateFace::SizeMax() {
    FilterLockHold hold(filter.filterLock);
    VstHost* host = filter.host;
    if (host && host->hasCrashed()) return static_cast<int>(std::min<size_t>(keptState.size(), INT_MAX));
    if (host && host->exchangesChunks()) {
        void* data = nullptr;
        const int32_t chunkSize = host->getChunk(false, &data);
        return chunkSize > 0 && data ? static_cast<int>(std::min<int64_t>(int64_t{chunkSize} + 24, INT_MAX)) : 24;
    }
    const int64_t programs = programRecordsOf(host);
    const int64_t parameters = host ? std::max(host->getNumParams(), 0) : 0;
    return static_cast<int>(std::min<int64_t>(programs * (parameters * 4 + 64) + 28, INT_MAX));
}

HRESULT AdapterFilter::SavedStateFace::WriteToStream(IStream* stream) {
    FilterLockHold hold(filter.filterLock);
    VstHost* host = filter.host;
    if (host && host->hasCrashed()) return writeKeptState(stream);
    const bool chunkMode = host && host->exchangesChunks();

    // The whole state is gathered first and written in one piece.
    std::vector<BYTE> out;
    appendInt32(out, 0);  // totalSize, filled in below
    appendInt32(out, chunkMode ? 1 : 0);
    const int32_t current = host ? host->getProgram() : 0;
    if (chunkMode) {
        // The chunk is the plug-in's memory, valid until its next request:
        // copied at once. A negative size or no data counts as empty.
        void* data = nullptr;
        int32_t chunkSize = host->getChunk(false, &data);
        if (chunkSize < 0 || !data) chunkSize = 0;
        appendInt32(out, chunkSize);
        const BYTE* bytes = static_cast<const BYTE*>(data);
        out.insert(out.end(), bytes, bytes + chunkSize);
    } else {
        const int32_t records = programRecordsOf(host);
        const bool withPrograms = host && host->getNumPrograms() > 0;
        const int32_t parameters = host ? std::max(host->getNumParams(), 0) : 0;
        appendInt32(out, records);
        appendInt32(out, parameters);
        for (int32_t i = 0; i < records; ++i) {
            char name[programNameBytes] = {};
            host->getProgramName(i, name);  // empty without programs
            name[programNameBytes - 1] = '\0';
            const size_t length = std::strlen(name);
            out.insert(out.end(), name, name + length);
            out.insert(out.end(), programNameBytes - length, BYTE{0});
            if (withPrograms) host->setProgram(i);
            for (int32_t j = 0; j < parameters; ++j) appendFloat(out, host->getParameter(j));
        }
    }
    if (host) host->setProgram(current);
    appendInt32(out, current);
    appendInt32(out, 0);
    appendInt32(out, 0);

    // totalSize counts from its own field to the end.
    const size_t total = out.size();
    if (total > static_cast<size_t>(INT32_MAX)) return E_OUTOFMEMORY;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(total >> (8 * i));

    // A plug-in that crashed while it was asked gave no state worth the name.
    if (host && host->hasCrashed()) return writeKeptState(stream);
    keptState = std::move(out);
    return writeKept(stream);
}

HRESULT AdapterFilter::SavedStateFace::writeKeptState(IStream* stream) {
    // With none kept, Save has already refused; a plug-in that crashed
    // during this very save leaves only the version text written.
    if (keptState.empty()) return E_FAIL;
    return writeKept(stream);
}

HRESULT AdapterFilter::SavedStateFace::writeKept(IStream* stream) {
    ULONG written = 0;
    const HRESULT hr = stream->Write(keptState.data(), static_cast<ULONG>(keptState.size()), &written);
    if (FAILED(hr)) return hr;
    return written == keptState.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT AdapterFilter::SavedStateFace::ReadFromStream(IStream* stream) {
    FilterLockHold hold(filter.filterLock);
    StateReader reader(stream);
    ParsedState state;
    if (!parseState(reader, state)) return reader.failure;

    VstHost* host = filter.host;
    // Programs the plug-in does not have are skipped: their names and
    // values would otherwise land on its last program. A plug-in without
    // programs takes the first record's values as its current ones.
    const bool withPrograms = host && host->getNumPrograms() > 0;
    const int32_t programs = !host || state.chunkMode != 0 ? 0
                             : withPrograms            ? std::min(state.programCount, host->getNumPrograms())
                                                       : std::min(state.programCount, 1);
    const int32_t parameters = host ? std::min(state.parameterCount, std::max(host->getNumParams(), 0)) : 0;
    const size_t recordBytes = programNameBytes + 4 * static_cast<size_t>(state.parameterCount);
    auto valueAt = [&](int32_t program, int32_t parameter) {
        return floatAt(state.programRecords.data() + recordBytes * static_cast<size_t>(program) + programNameBytes +
                       4 * static_cast<size_t>(parameter));
    };
    // Every value that would reach the plug-in is a number, or none does.
    for (int32_t i = 0; i < programs; ++i)
        for (int32_t j = 0; j < parameters; ++j) {
            float value = valueAt(i, j);
            if (!keepToParameterRange(value)) return VFW_E_INVALID_FILE_FORMAT;
        }
    keptState = std::move(reader.everyByte);

    if (host) {
        if (state.chunkMode == 1) {
            host->setChunk(false, static_cast<int32_t>(state.chunk.size()), state.chunk.data());
        } else {
            for (int32_t i = 0; i < programs; ++i) {
                if (withPrograms) {
                    char name[programNameBytes];
                    std::memcpy(name, state.programRecords.data() + recordBytes * static_cast<size_t>(i),
                                programNameBytes);
                    name[programNameBytes - 1] = '\0';
                    host->setProgram(i);
                    host->setProgramName(i, name);
                }
                for (int32_t j = 0; j < parameters; ++j) {
                    float value = valueAt(i, j);
                    keepToParameterRange(value);  // beyond 0 to 1: to the nearer end
                    host->setParameter(j, value);
                }
            }
        }
        host->setProgram(state.currentProgram);
    }
    filter.markStateChanged();
    return S_OK;
}

}  // namespace ambrelink
