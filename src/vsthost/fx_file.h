// The VST preset (".fxp") and bank (".fxb") file layouts: big-endian
// reading and writing on a file stream, and the parsing of a whole preset or
// bank into memory, so that a file is checked completely before anything of
// it reaches the plug-in. Memory grows only as bytes actually arrive, never
// by a count read from the file.
//
// Files are written in the layouts every VST host reads: "FxCk" parameter
// presets, "FPCh" chunk presets, "FxBk" parameter banks and "FBCh" chunk
// banks, each bank with 128 reserved bytes after its program count. The
// layouts this library wrote before still load: "FxCk" chunk presets, and
// "FxCh" banks of either kind, a chunk bank's reserved field 28 bytes long.
// A parameter preset or bank of another host reaches a chunk plug-in's
// parameters.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace ambrelink::fx_file {

// The four-character codes, as they read.
constexpr uint32_t fourCharacters(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}
inline constexpr uint32_t chunkMagic = fourCharacters("CcnK");
inline constexpr uint32_t parameterPresetMagic = fourCharacters("FxCk");  // also our older chunk presets
inline constexpr uint32_t chunkPresetMagic = fourCharacters("FPCh");
inline constexpr uint32_t parameterBankMagic = fourCharacters("FxBk");
inline constexpr uint32_t chunkBankMagic = fourCharacters("FBCh");
inline constexpr uint32_t olderBankMagic = fourCharacters("FxCh");  // our older banks, of either kind

inline constexpr size_t presetNameBytes = 28;
inline constexpr size_t bankReserved = 128;
inline constexpr size_t olderChunkBankReserved = 28;

// Why a file was refused; each maps to one of the four messages.
enum class Refusal {
    none,
    notPreset,      // message 1: no "CcnK", or a negative count or size
    endsEarly,      // message 1 for a preset file; inside a bank, the whole bank is refused
    badValue,       // message 1 for a preset file, a value that is no number; inside a bank, the whole bank is refused
    badPresetKind,  // message 2: neither "FxCk" nor, for a chunk plug-in, "FPCh"
    otherPlugIn,    // message 3: another plug-in's identifier
    notBank,        // message 4
};

// Reads exactly what it is asked for from a file stream.
class Reader {
public:
    explicit Reader(std::FILE* file) : file(file) {}
    bool read(void* out, size_t bytes);
    bool readInt(int32_t& value);
    bool readFourCharacters(uint32_t& value);
    bool readFloat(float& value);
    bool skip(uint64_t bytes);
    // Appends `bytes` bytes, a piece at a time.
    bool readBlock(std::vector<uint8_t>& out, uint64_t bytes);
    // Whether the stream has no byte left; reads nothing.
    bool atEnd();

private:
    std::FILE* file;
};

// Big-endian fields appended to an in-memory image of a file.
void putInt(std::vector<uint8_t>& out, int32_t value);
void putFloat(std::vector<uint8_t>& out, float value);
void putZeros(std::vector<uint8_t>& out, size_t count);

// One preset, parsed.
struct Preset {
    Refusal refusal = Refusal::none;
    char name[presetNameBytes + 1] = {};  // a name filling all 28 bytes is taken whole
    bool chunk = false;
    std::vector<float> values;   // the first values, as many as the plug-in has parameters, each 0 to 1
    std::vector<uint8_t> chunkBytes;
};

// What the plug-in is, for checking and laying out a file.
struct PlugInView {
    int32_t uniqueId = 0;
    bool programChunks = false;
    int32_t parameterCount = 0;
    int32_t programCount = 0;
};

// Reads one preset, stopping at the first check that fails, as a preset
// inside a bank is read: the stream then stands right after the field that
// failed.
Preset parsePreset(Reader& reader, const PlugInView& plugIn);

struct Bank {
    Refusal refusal = Refusal::none;
    bool chunk = false;
    std::vector<uint8_t> chunkBytes;
    // Parameter banks: at most as many presets as the plug-in has programs
    // (one for a plug-in without programs), each with its own outcome.
    std::vector<Preset> presets;
};

// Reads a whole bank; a bank that ends early anywhere, inside its presets
// too, is Refusal::notBank.
Bank parseBank(Reader& reader, const PlugInView& plugIn);

}  // namespace ambrelink::fx_file
