#include "vsthost/fx_file.h"

#include "vsthost/parameter_value.h"

#include <algorithm>
#include <cstring>

namespace ambrelink::fx_file {
namespace {

constexpr size_t pieceBytes = 64 * 1024;

// Each byte is widened to unsigned before its shift: promoted to int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t bigEndian(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | static_cast<uint32_t>(at[3]);
}

}  // namespace

// Zero bytes succeed without touching the stream; a short read fails with the stream already past
// what did arrive.
bool Reader::read(void* out, size_t bytes) {
    return bytes == 0 || std::fread(out, 1, bytes, file) == bytes;
}

bool Reader::readFourCharacters(uint32_t& value) {
    uint8_t bytes[4];
    if (!read(bytes, sizeof bytes)) return false;
    value = bigEndian(bytes);
    return true;
}

bool Reader::readInt(int32_t& value) {
    uint32_t bits = 0;
    if (!readFourCharacters(bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool Reader::readFloat(float& value) {
    uint32_t bits = 0;
    if (!readFourCharacters(bits)) return false;
    // Copies the bit pattern unchecked, so NaN and infinity pass here and are caught by the
    // caller's range check.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// Reads and drops the bytes because seeking beyond the end of a file can succeed, which would hide
// a file that ends early.
bool Reader::skip(uint64_t bytes) {
    uint8_t piece[4096];
    while (bytes > 0) {
        const size_t now = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof piece));
        if (!read(piece, now)) return false;
        bytes -= now;
    }
    return true;
}

bool Reader::atEnd() {
    const int next = std::fgetc(file);
    if (next == EOF) return true;
    std::ungetc(next, file);
    return false;
}

bool Reader::readBlock(std::vector<uint8_t>& out, uint64_t bytes) {
    while (bytes > 0) {
        const size_t now = static_cast<size_t>(std::min<uint64_t>(bytes, pieceBytes));
        const size_t start = out.size();
        // Grows by one piece at a time: a size field claiming 1 GB in a 100-byte file costs one 64
        // KB piece before the read fails.
        out.resize(start + now);
        if (!read(out.data() + start, now)) return false;
        bytes -= now;
    }
    return true;
}

void putInt(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    // Highest byte first: 0x01020304 is appended as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

void putFloat(std::vector<uint8_t>& out, float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putInt(out, bits);
}

void putZeros(std::vector<uint8_t>& out, size_t count) { out.insert(out.end(), count, 0); }

Preset parsePreset(Reader& reader, const PlugInView& plugIn) {
    Preset preset;
    auto refuse = [&](Refusal why) {
        preset.refusal = why;
        return preset;
    };
    uint32_t magic = 0;
    if (!reader.readFourCharacters(magic)) return refuse(Refusal::endsEarly);
    if (magic != chunkMagic) return refuse(Refusal::notPreset);
    int32_t byteSize = 0;  // tells the two kinds of "FxCk" preset apart; the counts say what follows
    uint32_t fxMagic = 0;
    if (!reader.readInt(byteSize) || !reader.readFourCharacters(fxMagic)) return refuse(Refusal::endsEarly);
    // "FPCh" is a chunk preset, which only a chunk plug-in can take; a
    // chunk plug-in also takes the "FxCk" chunk presets our older writer made.
    if (fxMagic != parameterPresetMagic && !(fxMagic == chunkPresetMagic && plugIn.programChunks))
        return refuse(Refusal::badPresetKind);
    int32_t version = 0;
    int32_t fxId = 0;
    if (!reader.readInt(version) || !reader.readInt(fxId)) return refuse(Refusal::endsEarly);
    if (fxId != plugIn.uniqueId) return refuse(Refusal::otherPlugIn);
    int32_t fxVersion = 0;
    int32_t count = 0;
    if (!reader.readInt(fxVersion) || !reader.readInt(count) || !reader.read(preset.name, presetNameBytes))
        return refuse(Refusal::endsEarly);
    preset.name[presetNameBytes] = '\0';

    // An "FxCk" preset holds a chunk only as our older writer wrote it for
    // a chunk plug-in. Other hosts' are parameter presets, whose byte size
    // counts their values (or is 0, as some hosts write it), and they reach
    // a chunk plug-in's parameters.
    const bool parameterLayout =
        fxMagic == parameterPresetMagic && (byteSize == 0 || int64_t{byteSize} == 48 + 4 * int64_t{count});
    preset.chunk = plugIn.programChunks && !parameterLayout;
    if (preset.chunk) {
        int32_t size = 0;
        if (!reader.readInt(size)) return refuse(Refusal::endsEarly);
        if (size < 0) return refuse(Refusal::notPreset);
        if (!reader.readBlock(preset.chunkBytes, static_cast<uint64_t>(size))) return refuse(Refusal::endsEarly);
        return preset;
    }
    if (count < 0) return refuse(Refusal::notPreset);
    // Values beyond the plug-in's parameters are read and dropped.
    const int32_t kept = std::min(count, std::max(plugIn.parameterCount, 0));
    preset.values.resize(static_cast<size_t>(kept));
    for (float& value : preset.values) {
        if (!reader.readFloat(value)) return refuse(Refusal::endsEarly);
        if (!keepToParameterRange(value)) return refuse(Refusal::badValue);
    }
    if (!reader.skip(4ull * static_cast<uint64_t>(count - kept))) return refuse(Refusal::endsEarly);
    return preset;
}

Bank parseBank(Reader& reader, const PlugInView& plugIn) {
    Bank bank;
    auto refuse = [&](Refusal why) {
        bank.refusal = why;
        bank.presets.clear();
        bank.chunkBytes.clear();
        return bank;
    };
    uint32_t magic = 0;
    if (!reader.readFourCharacters(magic) || magic != chunkMagic) return refuse(Refusal::notBank);
    int32_t byteSize = 0;
    uint32_t fxMagic = 0;  // not compared, but it tells the two chunk bank layouts apart
    int32_t version = 0;
    int32_t fxId = 0;
    if (!reader.readInt(byteSize) || !reader.readFourCharacters(fxMagic) || !reader.readInt(version) ||
        !reader.readInt(fxId))
        return refuse(Refusal::notBank);
    if (fxId != plugIn.uniqueId) return refuse(Refusal::otherPlugIn);
    int32_t fxVersion = 0;
    int32_t programCount = 0;
    if (!reader.readInt(fxVersion) || !reader.readInt(programCount)) return refuse(Refusal::notBank);

    // A chunk plug-in takes a parameter bank of another host ("FxBk")
    // through its parameters.
    PlugInView presetView = plugIn;
    if (fxMagic == parameterBankMagic) presetView.programChunks = false;
    bank.chunk = presetView.programChunks;
    if (bank.chunk) {
        // "FBCh" puts the chunk after 128 reserved bytes; our older writer's
        // chunk banks had 28.
        const size_t reserved = fxMagic == chunkBankMagic ? bankReserved : olderChunkBankReserved;
        int32_t size = 0;
        if (!reader.skip(reserved) || !reader.readInt(size) || size < 0 ||
            !reader.readBlock(bank.chunkBytes, static_cast<uint64_t>(size)))
            return refuse(Refusal::notBank);
        return bank;
    }
    // A chunk bank cannot be spread over a plug-in's parameters.
    if (fxMagic == chunkBankMagic || programCount < 0) return refuse(Refusal::notBank);
    if (!reader.skip(bankReserved)) return refuse(Refusal::notBank);
    // A plug-in without programs takes the bank's first preset as its
    // current values; some hosts write that one preset under a program
    // count of 0, and a bank of none (our older writer's) changes nothing.
    int32_t presets = std::min(programCount, std::max(plugIn.programCount, 0));
    if (plugIn.programCount <= 0) presets = programCount > 0 || !reader.atEnd() ? 1 : 0;
    for (int32_t i = 0; i < presets; ++i) {
        bank.presets.push_back(parsePreset(reader, presetView));
        // A preset that ends early, or holds a value that is no number, ends
        // the bank: nothing of it is applied.
        const Refusal refusal = bank.presets.back().refusal;
        if (refusal == Refusal::endsEarly || refusal == Refusal::badValue) return refuse(Refusal::notBank);
    }
    return bank;
}

}  // namespace ambrelink::fx_file
