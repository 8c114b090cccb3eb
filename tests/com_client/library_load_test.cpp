// Loading the adapter while another thread of the host makes its first
// window and MIDI calls. The library's load step runs under the system's
// loader lock, so it must not make windows, GDI objects or MIDI calls
// there, nor start libraries that do: the file dialogs' comdlg32 brings
// comctl32 and shell32, which register window classes as they start, and
// under Wine that hung about one load in six hundred. Otherwise the two
// threads can wait on each other for ever. Each round is a fresh process
// (load_race_child), so that every round is the first load and the first
// window and MIDI use of that process.
#include <windows.h>

#include "test_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int rounds = 100;
constexpr DWORD hangMilliseconds = 60000;  // a round takes well under a second

TEST(AdapterLibraryLoad, AHundredHostsLoadItWhileAnotherThreadMakesWindowsAndOpensMidiDevices) {
    const std::string child = testing_support::buildPath("tests/com_client/load_race_child.exe");
    std::string commandLine = "\"" + child + "\" \"" + testing_support::productLibraryPath() + "\"";
    for (int round = 0; round < rounds; ++round) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process))
            << commandLine;
        const DWORD waited = WaitForSingleObject(process.hProcess, hangMilliseconds);
        DWORD exitCode = 0;
        if (waited == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 3);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        ASSERT_NE(waited, static_cast<DWORD>(WAIT_TIMEOUT)) << "round " << round << ": the host hung loading the library";
        ASSERT_NE(exitCode, 4u) << "round " << round << ": loading the library started a library that registers "
                                   "window classes (the file dialogs' comdlg32, comctl32 or shell32)";
        ASSERT_EQ(exitCode, 0u) << "round " << round;
    }
}

}  // namespace
