// VstHost: preset (".fxp") and bank (".fxb") files. Loading parses the whole
// file first (fx_file.h) and changes the plug-in only when it is sound, so a
// refused file leaves the plug-in, its programs and their names as they
// were. Saving gathers the file in memory and writes it in one piece.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vsthost/fx_file.h"
#include "vsthost/message_owner.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

const char* const messageCaption = "Ambrelink Error";
const char* const presetMessage1 = "The effect file you tried to load is not a valid VST Preset file (#1).";
const char* const presetMessage2 = "The effect file you tried to load is not a valid VST Preset file (#2).";
const char* const otherPlugInMessage = "The effect file you tried to load is not for this plug-in.";
const char* const bankMessage = "The effect file you tried to load is not a valid VST Bank file.";

void showRefusal(fx_file::Refusal refusal) {
    const char* text = nullptr;
    switch (refusal) {
    case fx_file::Refusal::none: return;
    case fx_file::Refusal::notPreset:
    case fx_file::Refusal::endsEarly:
    case fx_file::Refusal::badValue: text = presetMessage1; break;
    case fx_file::Refusal::badPresetKind: text = presetMessage2; break;
    case fx_file::Refusal::otherPlugIn: text = otherPlugInMessage; break;
    case fx_file::Refusal::notBank: text = bankMessage; break;
    }
    // Owned by the window a running command names (the property page's
    // frame), so that window stays put until the message is answered.
    MessageBoxA(messageOwner(), text, messageCaption, MB_OK);
}

bool writeAll(std::FILE* file, const std::vector<uint8_t>& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

fx_file::PlugInView VstHost::fileView() {
    fx_file::PlugInView view;
    view.uniqueId = uniqueId;
    view.programChunks = programChunks;
    view.parameterCount = getNumParams();
    view.programCount = getNumPrograms();
    return view;
}

void VstHost::applyPreset(const fx_file::Preset& preset) {
    setProgramName(getProgram(), preset.name);
    if (preset.chunk) {
        std::vector<uint8_t> chunk = preset.chunkBytes;  // the plug-in may keep writing into it
        setChunk(true, static_cast<int32_t>(chunk.size()), chunk.data());
    } else {
        for (size_t i = 0; i < preset.values.size(); ++i) setParameter(static_cast<int32_t>(i), preset.values[i]);
    }
    // The plug-in may have renamed the program itself (a chunk carries its name).
    refreshProgramNames(true);
    owner.repaintPagePanelWithoutErase();
}

void VstHost::loadPreset(std::FILE* file) {
    if (!file) return;
    fx_file::Reader reader(file);
    const fx_file::Preset preset = fx_file::parsePreset(reader, fileView());
    if (preset.refusal != fx_file::Refusal::none) {
        showRefusal(preset.refusal);
        return;
    }
    applyPreset(preset);
}

void VstHost::loadBank(std::FILE* file) {
    if (!file) return;
    fx_file::Reader reader(file);
    const fx_file::Bank bank = fx_file::parseBank(reader, fileView());
    if (bank.refusal != fx_file::Refusal::none) {
        showRefusal(bank.refusal);
        return;
    }
    const int32_t remembered = getProgram();
    if (bank.chunk) {
        std::vector<uint8_t> chunk = bank.chunkBytes;
        setChunk(false, static_cast<int32_t>(chunk.size()), chunk.data());
        // No name or parameter goes through the host here to mark it.
        owner.markStateChanged();
    } else {
        // Each preset goes to its program; one that failed its checks shows
        // its message, and the bank goes on with the next.
        for (size_t i = 0; i < bank.presets.size(); ++i) {
            setProgram(static_cast<int32_t>(i));
            if (bank.presets[i].refusal == fx_file::Refusal::none)
                applyPreset(bank.presets[i]);
            else
                showRefusal(bank.presets[i].refusal);
        }
    }
    setProgram(remembered);
}

void VstHost::appendPreset(std::vector<uint8_t>& out) {
    // The program and the parameter count are asked for before the chunk:
    // the chunk's memory is valid only until the plug-in's next request.
    const int32_t current = getProgram();
    const int32_t parameters = std::max(getNumParams(), 0);
    std::vector<uint8_t> chunk;
    if (programChunks) {
        void* data = nullptr;
        const int32_t size = getChunk(true, &data);
        // A negative size or no data is written as an empty chunk.
        if (size > 0 && data) chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    const int64_t byteSize = programChunks ? 52 + static_cast<int64_t>(chunk.size()) : 48 + 4 * int64_t{parameters};
    fx_file::putInt(out, static_cast<int32_t>(fx_file::chunkMagic));
    fx_file::putInt(out, static_cast<int32_t>(byteSize));
    fx_file::putInt(out, static_cast<int32_t>(programChunks ? fx_file::chunkPresetMagic : fx_file::parameterPresetMagic));
    fx_file::putInt(out, 1);
    fx_file::putInt(out, uniqueId);
    fx_file::putInt(out, 1);
    fx_file::putInt(out, parameters);
    if (programNames && current >= 0 && current < numPrograms)
        out.insert(out.end(), programNames[current], programNames[current] + fx_file::presetNameBytes);
    else
        fx_file::putZeros(out, fx_file::presetNameBytes);
    if (programChunks) {
        fx_file::putInt(out, static_cast<int32_t>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
    } else {
        for (int32_t i = 0; i < parameters; ++i) fx_file::putFloat(out, getParameter(i));
    }
}

void VstHost::savePreset(std::FILE* file) {
    if (!file) return;
    std::vector<uint8_t> out;
    appendPreset(out);
    writeAll(file, out);
}

void VstHost::saveBank(std::FILE* file) {
    if (!file) return;
    const int32_t remembered = getProgram();
    const int32_t programs = getNumPrograms();
    // A plug-in without programs keeps its current values as the bank's one
    // preset, as other hosts write it.
    const int32_t presets = effect ? std::max(programs, 1) : programs;
    const int32_t parameters = std::max(getNumParams(), 0);
    std::vector<uint8_t> chunk;
    if (programChunks) {
        void* data = nullptr;
        const int32_t size = getChunk(false, &data);
        if (size > 0 && data) chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    const int64_t byteSize = programChunks ? static_cast<int64_t>(chunk.size()) + 152
                                           : int64_t{presets} * (int64_t{parameters} * 4 + 56) + 148;
    std::vector<uint8_t> out;
    fx_file::putInt(out, static_cast<int32_t>(fx_file::chunkMagic));
    fx_file::putInt(out, static_cast<int32_t>(byteSize));
    fx_file::putInt(out, static_cast<int32_t>(programChunks ? fx_file::chunkBankMagic : fx_file::parameterBankMagic));
    fx_file::putInt(out, 1);
    fx_file::putInt(out, uniqueId);
    fx_file::putInt(out, 1);
    fx_file::putInt(out, programChunks ? programs : presets);
    fx_file::putZeros(out, fx_file::bankReserved);
    if (programChunks) {
        fx_file::putInt(out, static_cast<int32_t>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
    } else if (programs > 0) {
        for (int32_t i = 0; i < programs; ++i) {
            setProgram(i);
            appendPreset(out);
        }
    } else if (presets > 0) {
        appendPreset(out);
    }
    setProgram(remembered);
    writeAll(file, out);
}

}  // namespace ambrelink
