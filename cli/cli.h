// One command line for every program: GNU's conventions, from a table of options.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// What a program says of itself: its name in messages, its usage line (ending in a newline), and
// the rest of its --help text.
struct Program {
    std::string name;
    std::string usage;
    std::string help;
};

// One option, --name or -letter. A flag has no valueName; an option with a value hands it to take,
// which stores it or returns false, and the usage error then says "--name expects EXPECTS".
struct Option {
    std::string name;        // without the dashes
    char letter = 0;         // 0: no short form
    std::string valueName;   // empty for a flag
    std::string expects;     // what a value must be, for the error message
    std::function<bool(const std::string& value)> take;
    std::string help;        // what --help says of it, its default and limits included; empty: unlisted
};

// An option of a library underneath (GLUT's -display NAME), handed on untouched with its values;
// or, with take, one of its options the program does itself, in its place among the others, so
// that the later of two that set one thing wins. take gets the one value.
struct PassThrough {
    std::string name;  // as written, dashes included
    int values;
    std::function<bool(const std::string& value)> take = nullptr;
    std::string expects = "";  // what take's value must be, for the error message
};

struct Arguments {
    std::vector<std::string> operands;  // the file names, in order
    std::vector<std::string> passedOn;  // the pass-through options and their values, in order
};

// Goes through argv: --help prints the usage and help to standard output, --version prints the
// version line; a bad option or value prints a usage error. Returns -1 when the program goes on,
// otherwise the status to exit with (0 after --help or --version, 2 after a usage error).
int parse(int argc, char** argv, const Program& program, const std::vector<Option>& options, Arguments& arguments,
          const std::vector<PassThrough>& passThrough = {});

// The lines of --help that list the options with a help text, in their order, then --help and
// --version: "  -l, --name VALUE  HELP", each help wrapped under itself from column.
std::string optionsHelp(const std::vector<Option>& options, int column);

// The words of text in lines of at most width characters (a longer word has a line of its own).
std::vector<std::string> wrapWords(const std::string& text, size_t width);

// One line of a two-column list, "  TERM  TEXT", TEXT wrapped under itself from column.
std::string helpLine(const std::string& term, const std::string& text, int column);

// "NAME: MESSAGE" and the usage line on standard error; returns 2, the status of a usage error.
int usageError(const Program& program, const std::string& message);

// "NAME: MESSAGE" on standard error; returns 1, the status of a failure.
int fail(const Program& program, const std::string& message);

// "NAME (meshview) VERSION", the line --version prints.
std::string versionLine(const std::string& name);

// Options built on the parsers below, their messages written once.
Option flag(const std::string& name, char letter, bool& target, const std::string& help = "");
Option wholeNumber(const std::string& name, const std::string& valueName, long low, long high, int& target,
                   const std::string& help = "");
// The same for a number that may be left unset: target holds none until the option is given.
Option wholeNumber(const std::string& name, const std::string& valueName, long low, long high,
                   std::optional<int>& target, const std::string& help = "");
Option realNumber(const std::string& name, const std::string& valueName, double& target, bool& given,
                  const std::string& help = "");

// A whole decimal number from low to high, nothing else in text.
bool parseWhole(const std::string& text, long low, long high, int& value);

// A finite real number in plain decimal ("-2.5", "1e-3"), nothing else in text.
bool parseReal(const std::string& text, double& value);

}  // namespace cli
