// The stand-in's registry kept in a file between processes: what one run
// writes the next one reads, the file is replaced whole or not at all, and a
// damaged file is reported and left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct HelperRun {
    int exitCode = -1;
    bool crashed = false;
    std::string output;  // standard output and standard error
};

class RegistryFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ambrelink-registry-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "registry.txt";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the helper with AMBRELINK_REGISTRY naming the test's file.
    HelperRun helper(const std::string& arguments) {
        std::string command = "AMBRELINK_REGISTRY='" + file.string() + "' " + AMBRELINK_REGISTRY_HELPER + " " +
                              arguments + " 2>&1";
        HelperRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[512];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
        int status = pclose(pipe);
        // The shell reports a child killed by a signal as 128 + the signal.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.crashed = !WIFEXITED(status) || run.exitCode > 128;
        return run;
    }

    std::string contents() {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
    fs::path file;
};

TEST_F(RegistryFile, WhatOneProcessWritesTheNextReadsByteForByte) {
    EXPECT_EQ(0, helper("set 'Software\\Corvantic\\Ambrelink\\Plug-Ins\\Echo' FullName 'Echo 100%'").exitCode);
    // Names and bytes the format must escape: spaces, "%", "@", a lone "@"
    // (the default value's mark) and every byte value.
    EXPECT_EQ(0, helper("bytes 'Software\\Odd Key%@' '@' 00ff25405c0a0d20").exitCode);
    EXPECT_EQ(0, helper("bytes 'Software\\Odd Key%@' 'a name\\with % and @' 7f80").exitCode);

    EXPECT_EQ("4563686f2031303025" "00\n", helper("get 'Software\\Corvantic\\Ambrelink\\Plug-Ins\\Echo' FullName").output);
    EXPECT_EQ("00ff25405c0a0d20\n", helper("get 'Software\\Odd Key%@' '@'").output);
    EXPECT_EQ("7f80\n", helper("get 'Software\\Odd Key%@' 'a name\\with % and @'").output);
    EXPECT_EQ("Corvantic\nOdd Key%@\n", helper("keys Software").output);

    // An empty key is kept too, and removing it is remembered.
    EXPECT_EQ(0, helper("bytes 'Software\\Empty\\Leaf' x 01").exitCode);
    EXPECT_EQ("Leaf\n", helper("keys 'Software\\Empty'").output);
    EXPECT_EQ(0, helper("delete 'Software\\Empty\\Leaf'").exitCode);
    EXPECT_EQ("", helper("keys 'Software\\Empty'").output);
}

TEST_F(RegistryFile, AProcessThatCrashesLeavesTheFileAsTheLastCompleteRunWroteIt) {
    ASSERT_EQ(0, helper("set Software\\Kept Name before").exitCode);
    const std::string before = contents();
    HelperRun crashed = helper("crash Software\\Kept Name after");
    EXPECT_TRUE(crashed.crashed);
    EXPECT_EQ(before, contents());
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() == "registry.txt.lock") continue;  // the lock file stays, empty
        EXPECT_EQ(file.filename(), entry.path().filename()) << "no half-written file is left beside it";
    }
    EXPECT_EQ("6265666f726500\n", helper("get Software\\Kept Name").output);
}

TEST_F(RegistryFile, ADamagedFileIsReportedAndLeftAsItWas) {
    for (const char* damage : {"not a registry\n", "ambrelink-registry 1\nkey HKLM Software\nvalue x 1 abc\n",
                               "ambrelink-registry 1\nvalue x 1 00\n", "ambrelink-registry 1\nkey HKXX A\n"}) {
        {
            std::ofstream out(file);
            out << damage;
        }
        HelperRun run = helper("set Software\\New Name value");
        EXPECT_EQ(0, run.exitCode) << damage;
        EXPECT_NE(std::string::npos, run.output.find("is damaged at line")) << run.output;
        EXPECT_EQ(damage, contents()) << "the damaged file must not be overwritten";
    }
}

// A file cut short (copied in part, a disk that filled up) must not pass for
// a smaller registry: the next save would make the loss permanent.
TEST_F(RegistryFile, AFileCutShortAnywhereIsReportedAndLeftAsItWas) {
    ASSERT_EQ(0, helper("set 'Software\\Corvantic\\Ambrelink\\Plug-Ins\\Echo' FullName Echo").exitCode);
    ASSERT_EQ(0, helper("set 'Software\\Corvantic\\Ambrelink\\Plug-Ins\\Bass' FullName Bass").exitCode);
    const std::string whole = contents();
    // Cuts after the first line, at the start and in the middle of each
    // line that follows.
    std::vector<size_t> cuts;
    for (size_t start = whole.find('\n') + 1; start < whole.size(); start = whole.find('\n', start) + 1) {
        cuts.push_back(start);
        cuts.push_back(start + (whole.find('\n', start) - start) / 2);
    }
    for (size_t cut : cuts) {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << whole.substr(0, cut);
        }
        HelperRun run = helper("keys 'Software\\Corvantic\\Ambrelink\\Plug-Ins'");
        ASSERT_NE(std::string::npos, run.output.find("is damaged at line")) << "cut at " << cut << ":\n" << run.output;
        ASSERT_EQ(whole.substr(0, cut), contents());
    }
    // A file of the first form, which had no closing line, still reads.
    {
        std::ofstream out(file, std::ios::trunc);
        out << "ambrelink-registry 1\nkey HKLM Software\\Old\n";
    }
    EXPECT_EQ("Old\n", helper("keys Software").output);
}

// Saving is where a run finds out that its changes will not last: a file
// that cannot be written, or a damaged one it must leave alone.
TEST_F(RegistryFile, ASaveThatCannotBeMadeIsReportedToTheCaller) {
    EXPECT_EQ(0, helper("flush Software\\A Name value").exitCode);
    {
        std::ofstream out(file, std::ios::trunc);
        out << "not a registry\n";
    }
    EXPECT_EQ(3, helper("flush Software\\A Name value").exitCode);
    fs::remove(file);
    file = folder / "missing-folder" / "registry.txt";
    HelperRun unwritable = helper("flush Software\\A Name value");
    EXPECT_EQ(3, unwritable.exitCode) << unwritable.output;
    EXPECT_NE(std::string::npos, unwritable.output.find("cannot write the registry file")) << unwritable.output;
}

// Processes that read the file, then change it while others change it too:
// each one's changes last, whatever order they save in. The late ones read
// the file first and save after the others have.
TEST_F(RegistryFile, ProcessesThatChangeItAtTheSameTimeAllKeepTheirChanges) {
    ASSERT_EQ(0, helper("set Gone Name here").exitCode);
    ASSERT_EQ(0, helper("set Changed Name before").exitCode);
    const std::string run = std::string(AMBRELINK_REGISTRY_HELPER) + " ";
    const std::string command = "export AMBRELINK_REGISTRY='" + file.string() + "' && (" + run +
                                "late 400 set Late Name one & " + run + "late 400 delete Gone & " + run +
                                "set Early Name two && " + run + "set Changed Name after; wait)";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ("6f6e6500\n", helper("get Late Name").output);
    EXPECT_EQ("74776f00\n", helper("get Early Name").output);
    EXPECT_EQ("616674657200\n", helper("get Changed Name").output) << "the late processes left it alone";
    EXPECT_EQ("Changed\nEarly\nLate\n", helper("keys ''").output);
}

TEST_F(RegistryFile, WithoutTheVariableNoFileIsWritten) {
    std::string command = std::string("env -u AMBRELINK_REGISTRY ") + AMBRELINK_REGISTRY_HELPER + " set Software\\A B c";
    EXPECT_EQ(0, std::system(command.c_str()));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
