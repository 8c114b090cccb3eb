// Writes the fuzz targets' seed corpora with our own writers: for each
// reader a valid file of each kind and layout (parameter and chunk; our own
// layout and the chunk layouts of other writers), into DIR/<target>/.
//   write_seeds DIR
#include "fuzz_support.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

using namespace fuzz_support;

namespace {

void writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail(path.c_str());
    std::fclose(file);
}

// Our chunk files with the layout other writers give them.
Bytes asOtherWritersChunkPreset(Bytes preset) {
    std::memcpy(preset.data() + 8, "FPCh", 4);
    return preset;
}
Bytes asOtherWritersChunkBank(const Bytes& bank) {
    // "FBCh", and the chunk after 128 reserved bytes instead of 28.
    Bytes other(bank.begin(), bank.begin() + 28);
    std::memcpy(other.data() + 8, "FBCh", 4);
    other.insert(other.end(), 128, 0);
    other.insert(other.end(), bank.begin() + 56, bank.end());
    return other;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: write_seeds DIR\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string dir = argv[1];
    for (const char* target : {"", "/state_reader", "/preset_reader", "/bank_reader", "/version_text"})
        mkdir((dir + target).c_str(), 0755);

    for (const char* path : {gainPluginPath(), chunkyPluginPath()}) {
        const std::string name = std::strstr(path, "chunky") ? "chunky" : "gain";
        Owner owner(path);
        ambrelink::VstHost host(owner);
        host.load(path);
        if (!host.isLoaded()) fail(path);
        host.setProgram(1);
        host.setParameter(0, 0.375f);
        const Bytes preset = writtenBy([](ambrelink::VstHost& h, std::FILE* f) { h.savePreset(f); }, host);
        const Bytes bank = writtenBy([](ambrelink::VstHost& h, std::FILE* f) { h.saveBank(f); }, host);
        writeFile(dir + "/preset_reader/" + name + ".fxp", preset);
        writeFile(dir + "/bank_reader/" + name + ".fxb", bank);
        if (host.exchangesChunks()) {
            writeFile(dir + "/preset_reader/" + name + "-FPCh.fxp", asOtherWritersChunkPreset(preset));
            writeFile(dir + "/bank_reader/" + name + "-FBCh.fxb", asOtherWritersChunkBank(bank));
        }
        host.unload();

        Filter filter(entryFor(path));
        filter.filter->host->setParameter(0, 0.625f);
        writeFile(dir + "/state_reader/" + name + ".state", filter.save());
    }
    // No plug-in: the 28 bytes of an empty state.
    Filter empty(entryFor("/nonexistent/no-plug-in.so"));
    writeFile(dir + "/state_reader/empty.state", empty.save());

    const char* versions[] = {"00000000000 ", "7\t", "-2147483648\n", "42\r"};
    for (size_t i = 0; i < sizeof versions / sizeof versions[0]; ++i) {
        Bytes text;
        for (const char* c = versions[i]; *c; ++c) text.insert(text.end(), {static_cast<uint8_t>(*c), 0});
        writeFile(dir + "/version_text/version-" + std::to_string(i), text);
    }
    messageShown();
    std::printf("seeds written to %s\n", dir.c_str());
    return 0;
}
