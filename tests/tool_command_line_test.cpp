// The command line both tools share: the same options mean the same, errors are usage errors
// (status 2) found before any input is read, and --help, --version, --, --opt=value and -q work
// as GNU's programs have them.
#include "tests/support/temp_files.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

struct Tool {
    const char* name;
    const char* binary;  // null when the build has no such tool
    const char* noInput;  // the usage error without a file name
};

const Tool TOOLS[] = {
    {"meshconvert", MESHCONVERT_BINARY, "no input file"},
#ifdef TOMO2MESH_BINARY
    {"tomo2mesh", TOMO2MESH_BINARY, "no input scan"},
#else
    {"tomo2mesh", nullptr, "no input scan"},
#endif
};

// A run that fails on its command line (a null message: the tool's own for no input). None of
// the inputs exist, so a tool that read its input before checking its options would say so.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

const UsageCase USAGE_ERRORS[] = {
    {"unknown_long_option", {"--fast", "in"}, "unknown option \"--fast\""},
    {"unknown_long_option_with_value", {"--fast=1", "in"}, "unknown option \"--fast\""},
    {"unknown_short_option", {"-x", "in"}, "unknown option \"-x\""},
    {"decimals_out_of_range", {"--decimals", "10", "in"}, "--decimals expects a whole number from 0 to 9, found \"10\""},
    {"decimals_after_equals", {"--decimals=2.5", "in"}, "--decimals expects a whole number from 0 to 9, found \"2.5\""},
    {"decimals_signed", {"--decimals", "+2", "in"}, "--decimals expects a whole number from 0 to 9, found \"+2\""},
    {"decimals_without_value", {"--decimals"}, "--decimals expects a whole number from 0 to 9\n"},
    {"flag_with_value", {"--keep=yes", "in"}, "--keep takes no value"},
    {"quiet_with_value", {"--quiet=1", "in"}, "--quiet takes no value"},
    {"up_not_an_axis", {"--up", "w", "--face", "z", "in"},
     "--up expects an axis: +x, -x, +y, -y, +z or -z (the + may be left out), found \"w\""},
    {"face_not_an_axis", {"--up", "y", "--face=+", "in"},
     "--face expects an axis: +x, -x, +y, -y, +z or -z (the + may be left out), found \"+\""},
    {"up_and_face_one_axis", {"--up", "+z", "--face", "-z", "in"},
     "--up and --face expect two different axes, found +z and -z"},
    {"no_input", {"--keep"}, nullptr},
    {"three_files", {"a", "b", "c"}, "too many file names"},
};

class CommandLine : public testing::TestWithParam<std::tuple<Tool, UsageCase>> {};

TEST_P(CommandLine, usageErrorsSayWhatAndShowTheUsageLine)
{
    const Tool& tool = std::get<0>(GetParam());
    const UsageCase& c = std::get<1>(GetParam());
    if (!tool.binary)
        GTEST_SKIP() << tool.name << " is not built here";
    std::string folder = makeTempFolder();
    ProgramRun run = runProgram(tool.binary, folder, c.args);
    std::string message = c.message ? c.message : tool.noInput;
    if (message.back() != '\n')
        message += '\n';
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, std::string(tool.name) + ": " + message + "Usage: " + tool.name +
                           " [OPTION]... INPUT [OUTPUT]\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tools, CommandLine, testing::Combine(testing::ValuesIn(TOOLS), testing::ValuesIn(USAGE_ERRORS)),
                         [](const testing::TestParamInfo<std::tuple<Tool, UsageCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class Tools : public testing::TestWithParam<Tool> {};

TEST_P(Tools, versionIsOneLineNamingTheToolAndThePackage)
{
    const Tool& tool = GetParam();
    if (!tool.binary)
        GTEST_SKIP() << tool.name << " is not built here";
    ProgramRun run = runProgram(tool.binary, makeTempFolder(), {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(std::string(tool.name) + " \\(meshview\\) \\d+\\.\\d+\\.\\d+\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_P(Tools, helpGoesToStandardOutputWithEveryOption)
{
    const Tool& tool = GetParam();
    if (!tool.binary)
        GTEST_SKIP() << tool.name << " is not built here";
    for (const char* help : {"--help", "-h"}) {
        ProgramRun run = runProgram(tool.binary, makeTempFolder(), {help, "--decimals", "x"});
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.err, "") << help;
        EXPECT_EQ(run.out.rfind(std::string("Usage: ") + tool.name + " [OPTION]... INPUT [OUTPUT]\n", 0), 0u);
        for (const char* option : {"--keep", "--up AXIS", "--face AXIS", "--decimals N", "-q, --quiet", "--version",
                                   "-h, --help", "\n  --  ", "Exit status", "example:"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

// After --, a name that starts with a dash is a file: here a missing input, named in the error.
TEST_P(Tools, doubleDashEndsTheOptions)
{
    const Tool& tool = GetParam();
    if (!tool.binary)
        GTEST_SKIP() << tool.name << " is not built here";
    std::string folder = makeTempFolder();
    ProgramRun run = runProgram(tool.binary, folder, {"--decimals=3", "--", "--keep", "out.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(std::string(tool.name) + ": --keep: cannot read: No such file or directory", 0), 0u)
        << run.err;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Tools, Tools, testing::ValuesIn(TOOLS),
                         [](const testing::TestParamInfo<Tool>& info) { return std::string(info.param.name); });

}  // namespace
