// Helpers for the VstHost tests: a small owner that counts what the host
// asks of it, the spy plug-in's controls and log, and a few platform bits
// (is a library still loaded, pumping the thread's messages).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/plugin_entry.h"
#include "spy_log.h"
#include "vsthost/host_owner.h"
#include "vsthost/vst_host.h"

namespace vsthost_testing {

class TestOwner : public ambrelink::VstHostOwner {
public:
    explicit TestOwner(const char* fullName = "Test Plug-in");
    const ambrelink::PluginEntry& catalogEntry() const override { return entry; }
    void markStateChanged() override { ++changedCount; }
    void repaintPagePanel() override { ++repaintCount; }

    ambrelink::PluginEntry entry{};
    int changedCount = 0;
    int repaintCount = 0;
};

// The spy's library, held open by the test so that its settings and log
// outlive the host's own reference.
using Spy = testing_support::SpyLog;

// Gives the spy these settings and loads it into the host; fails when the
// spy's library is not at hand or the host did not load it.
::testing::AssertionResult loadSpy(Spy& spy, ambrelink::VstHost& host, const std::string& settings);

// "request <opcode> <index> <value> <ptr|null> <opt>", as the spy logs it.
std::string request(int32_t opcode, int32_t index = 0, intptr_t value = 0, bool pointer = false, double opt = 0.0);

// Whether the library at this path is mapped into the process now.
bool isLibraryLoaded(const std::string& path);

// Dispatches the thread's messages for about this long.
void pumpMessagesFor(DWORD milliseconds);

// Makes the program's own resources (the dialog templates) the library's.
void useProgramResources();

}  // namespace vsthost_testing
