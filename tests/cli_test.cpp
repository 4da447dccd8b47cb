// The command-line parser on its own: what the viewer needs of it and no tool uses yet, options of
// the library underneath (GLUT's) handed on untouched, in order, with their values.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The number after each name is how many following arguments go with it. That is why a value that
// looks like an option, "-display -q", is still passed on, and why -display alone is an error.
const std::vector<cli::PassThrough> GLUT_OPTIONS = {{"-display", 1}, {"-geometry", 1}, {"-iconic", 0},
                                                    {"-direct", 0}, {"-indirect", 0}, {"-gldebug", 0},
                                                    {"-sync", 0}};

// A status of -1 means parsing succeeded and the program goes on; any other value is an exit
// status, with a message on stderr.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> operands, passedOn;
    bool quiet;
};

// "-displays" is not -display but an unknown word. After "--" everything is an operand, and a lone
// "-" is one too. "-qq" sets the flag twice.
const ParseCase CASES[] = {
    {"display_and_a_file", {"-display", ":1", "head.dat"}, -1, {"head.dat"}, {"-display", ":1"}, false},
    {"glut_options_in_order", {"-geometry", "800x600+0+0", "-q", "-iconic", "-sync", "a"}, -1, {"a"},
     {"-geometry", "800x600+0+0", "-iconic", "-sync"}, true},
    {"value_that_looks_like_an_option", {"-display", "-q"}, -1, {}, {"-display", "-q"}, false},
    {"display_without_its_value", {"-display"}, 2, {}, {}, false},
    {"after_double_dash_a_file", {"--", "-display", "-q"}, -1, {"-display", "-q"}, {}, false},
    {"lone_dash_is_a_file", {"-", "--quiet"}, -1, {"-"}, {}, true},
    {"letters_together", {"-qq"}, -1, {}, {}, true},
    {"unknown_single_dash_word", {"-displays", ":1"}, 2, {}, {}, false},
};

// Lets googletest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class Parse : public testing::TestWithParam<ParseCase> {};

TEST_P(Parse, keepsLibraryOptionsForTheLibrary)
{
    const ParseCase& c = GetParam();
    bool quiet = false;
    // The program name goes first, as argv[0] does.
    std::vector<std::string> args = {"meshview"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must outlive the parse call.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    cli::Arguments arguments;
    // Stderr is captured so a failing status can be checked for its "meshview: " prefix.
    testing::internal::CaptureStderr();
    int status = cli::parse(static_cast<int>(argv.size()), argv.data(), {"meshview", "usage: meshview\n", ""},
                            {cli::flag("quiet", 'q', quiet)}, arguments, GLUT_OPTIONS);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << err;
    // For an error, only the message prefix is checked; the outputs are not.
    if (c.status != -1) {
        EXPECT_EQ(err.rfind("meshview: ", 0), 0u) << err;
        return;
    }
    EXPECT_EQ(arguments.operands, c.operands);
    EXPECT_EQ(arguments.passedOn, c.passedOn);
    EXPECT_EQ(quiet, c.quiet);
}

INSTANTIATE_TEST_SUITE_P(Cli, Parse, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct RealCase {
    const char* text;
    bool taken;
    double value;
};

// Numbers as a person writes them, and any finite one; not what strtod takes besides.
TEST(ParseReal, PlainDecimalNumbersOnly)
{
    // 1e-320, a subnormal, is accepted. Hex, surrounding blanks, inf, nan, overflow to infinity
    // (1e999), and forms with a missing digit are refused.
    const RealCase REAL_CASES[] = {
        {"5", true, 5.0},          {"-2.5", true, -2.5},     {"+.5", true, 0.5},    {"7.", true, 7.0},
        {"1e-320", true, 1e-320},  {"1E3", true, 1000.0},    {"2e+2", true, 200.0}, {"0x10", false, 0},
        {"0x1p3", false, 0},       {"0x5A", false, 0},       {" 5", false, 0},      {"5 ", false, 0},
        {"inf", false, 0},         {"nan", false, 0},        {"1e999", false, 0},   {"", false, 0},
        {".", false, 0},           {"1e", false, 0},         {"-", false, 0},       {"1.2.3", false, 0},
    };
    for (const RealCase& c : REAL_CASES) {
        // The value is checked only when it is taken.
        double value = -1.0;
        EXPECT_EQ(cli::parseReal(c.text, value), c.taken) << '"' << c.text << '"';
        if (c.taken) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace

namespace {

// --help's option list from the table: letters, values, a long help wrapped under its column, and
// an option with no help left out.
TEST(OptionsHelp, listsEachOptionWithItsHelpWrappedUnderItself)
{
    bool quiet = false;
    int count = 0;
    std::string longHelp;
    for (int i = 0; i < 12; ++i)
        longHelp += "word" + std::to_string(i) + " of a help that runs past one line ";
    std::vector<cli::Option> options = {cli::flag("quiet", 'q', quiet, "print less"),
                                        cli::wholeNumber("count", "N", 1, 9, count, longHelp),
                                        cli::flag("hidden", 0, quiet)};
    // Help text starts at column 16, after two spaces of indent and the padded term.
    std::string text = cli::optionsHelp(options, 16);
    EXPECT_EQ(text.rfind("  -q, --quiet   print less\n  --count N     word0 of a help", 0), 0u) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    // --help and --version are listed without being in the table.
    EXPECT_NE(text.find("  --help        show this help and exit\n  --version     show the version and exit\n"),
              std::string::npos)
        << text;
    size_t start = 0;
    int lines = 0;
    // Splits the text at each newline; every line must fit in 100 characters.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        std::string line = text.substr(start, end - start);
        EXPECT_LE(line.size(), 100u) << line;
        if (line.find("word") != std::string::npos && line.find("--count") == std::string::npos) {
            // Continuation lines of the long help start exactly at the 16-column mark.
            EXPECT_EQ(line.find_first_not_of(' '), 16u) << line;
        }
    }
    // More than 6 lines, so the long help was wrapped rather than left on one line.
    EXPECT_GT(lines, 6) << text;
    // A term wider than the column puts its help on the next line.
    EXPECT_EQ(cli::helpLine("--a-very-long-name VALUE", "help", 16), "  --a-very-long-name VALUE\n" +
                                                                       std::string(16, ' ') + "help\n");
}

}  // namespace
