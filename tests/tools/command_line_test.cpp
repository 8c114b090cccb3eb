// The host program's command line: what it accepts and the reasons it gives
// for what it refuses.
#include <gtest/gtest.h>

#include "command_line.h"

using namespace ambrelink_host;

namespace {

TEST(CommandLine, ReadsEveryOptionInEitherSpelling) {
    CommandLine line = parseCommandLine({"process", "--plugin", "p.so", "--block=512", "--program", "3", "--param",
                                         "0=0.25", "--param=2=1", "--library", "lib.so", "--automate", "1@2.5=0.75",
                                         "--automate=0@600=0", "--load-state", "a.state", "--save-state=b.state",
                                         "in.wav", "out.wav"});
    ASSERT_EQ(line.outcome, CommandLineOutcome::Process) << line.error;
    const ProcessOptions& o = line.options;
    EXPECT_EQ(o.pluginPath, "p.so");
    EXPECT_EQ(o.libraryPath, "lib.so");
    EXPECT_EQ(o.blockFrames, 512);
    ASSERT_TRUE(o.program.has_value());
    EXPECT_EQ(*o.program, 3);
    ASSERT_EQ(o.parameters.size(), 2u);
    EXPECT_EQ(o.parameters[0].index, 0);
    EXPECT_FLOAT_EQ(o.parameters[0].value, 0.25f);
    EXPECT_EQ(o.parameters[1].index, 2);
    EXPECT_FLOAT_EQ(o.parameters[1].value, 1.0f);
    ASSERT_EQ(o.automation.size(), 2u);
    EXPECT_EQ(o.automation[0].index, 1);
    EXPECT_DOUBLE_EQ(o.automation[0].seconds, 2.5);
    EXPECT_FLOAT_EQ(o.automation[0].value, 0.75f);
    EXPECT_EQ(o.automation[1].index, 0);
    EXPECT_DOUBLE_EQ(o.automation[1].seconds, 600.0);
    EXPECT_EQ(o.loadStatePath, "a.state");
    EXPECT_EQ(o.saveStatePath, "b.state");
    EXPECT_EQ(o.inputPath, "in.wav");
    EXPECT_EQ(o.outputPath, "out.wav");
}

TEST(CommandLine, DefaultsToBuffersOf4096Frames) {
    CommandLine line = parseCommandLine({"process", "in.wav", "--plugin", "p.so", "out.wav"});
    ASSERT_EQ(line.outcome, CommandLineOutcome::Process) << line.error;
    EXPECT_EQ(line.options.blockFrames, 4096);
    EXPECT_FALSE(line.options.program.has_value());
    EXPECT_TRUE(line.options.parameters.empty());
    EXPECT_TRUE(line.options.libraryPath.empty());
}

TEST(CommandLine, TakesARegisteredFilterClassInsteadOfAPlugin) {
    CommandLine line = parseCommandLine({"process", "--clsid", "{0123ABCD-4567-89ef-0123-456789ABCDEF}", "a", "b"});
    ASSERT_EQ(line.outcome, CommandLineOutcome::Process) << line.error;
    EXPECT_EQ(line.options.classId, "{0123ABCD-4567-89ef-0123-456789ABCDEF}");
    EXPECT_TRUE(line.options.pluginPath.empty());
}

TEST(CommandLine, AsksForHelp) {
    EXPECT_EQ(parseCommandLine({"--help"}).outcome, CommandLineOutcome::Help);
    EXPECT_EQ(parseCommandLine({"process", "-h"}).outcome, CommandLineOutcome::Help);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"convert", "a", "b"}, "unknown command 'convert'"},
        {{"process", "in.wav", "out.wav"}, "--plugin is required"},
        {{"process", "--plugin", "p", "in.wav"}, "an input and an output"},
        {{"process", "--plugin", "p", "a", "b", "c"}, "an input and an output"},
        {{"process", "--plugin"}, "--plugin needs a value"},
        {{"process", "--plugin", "p", "--block", "0", "a", "b"}, "--block takes"},
        {{"process", "--plugin", "p", "--block", "2000000", "a", "b"}, "--block takes"},
        {{"process", "--plugin", "p", "--block", "12x", "a", "b"}, "--block takes"},
        {{"process", "--plugin", "p", "--program", "-1", "a", "b"}, "--program takes"},
        {{"process", "--plugin", "p", "--param", "3", "a", "b"}, "--param takes"},
        {{"process", "--plugin", "p", "--param", "1=1.5", "a", "b"}, "--param takes"},
        {{"process", "--plugin", "p", "--param", "x=0.5", "a", "b"}, "--param takes"},
        {{"process", "--plugin", "p", "--speed", "a", "b"}, "unknown option '--speed'"},
        {{"process", "--plugin", "p", "--automate", "0=0.5", "a", "b"}, "--automate takes"},
        {{"process", "--plugin", "p", "--automate", "0@-1=0.5", "a", "b"}, "--automate takes"},
        {{"process", "--plugin", "p", "--automate", "0@1=2", "a", "b"}, "--automate takes"},
        {{"process", "--plugin", "p", "--automate", "x@1=0.5", "a", "b"}, "--automate takes"},
        {{"process", "--plugin", "p", "--automate", "0@1s=0.5", "a", "b"}, "--automate takes"},
        {{"process", "--plugin", "p", "--automate"}, "--automate needs a value"},
        {{"process", "--plugin", "p", "--load-state=", "a", "b"}, "--load-state needs a file name"},
        {{"process", "--plugin", "p", "--save-state"}, "--save-state needs a value"},
        {{"process", "--clsid", "0123ABCD-4567-89EF-0123-456789ABCDEF", "a", "b"}, "--clsid takes a class identifier"},
        {{"process", "--clsid", "{0123ABCD-4567-89EF-0123-456789ABCDEG}", "a", "b"}, "--clsid takes"},
        {{"process", "--clsid", "{0123ABCD-4567-89EF-0123-456789ABCDEF}", "--plugin", "p", "a", "b"}, "not both"},
    };
    for (const Case& c : cases) {
        CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.outcome, CommandLineOutcome::Error) << c.reason;
        EXPECT_NE(line.error.find(c.reason), std::string::npos) << "got: " << line.error;
    }
}

}  // namespace
