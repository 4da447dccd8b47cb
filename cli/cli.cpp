// The table-driven command-line parser every program uses.
#include "cli/cli.h"

#include "version.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace cli {

namespace {

// The widest line of --help.
const size_t HELP_WIDTH = 100;

// Builds the text that follows "--name expects" in badValue: low 1 and high 64 give "a whole
// number from 1 to 64".
std::string wholeNumberExpected(long low, long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// Linear search by the long name without dashes; the first match wins, so a later option of the
// same name is never reached.
const Option* findLong(const std::vector<Option>& options, const std::string& name)
{
    for (const Option& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

// A letter of 0 means no short form, so such options are skipped rather than matched by a stray 0.
const Option* findLetter(const std::vector<Option>& options, char letter)
{
    for (const Option& option : options)
        if (option.letter != 0 && option.letter == letter)
            return &option;
    return nullptr;
}

// Compares the whole argument, dashes included, so "-display" matches only as written, never
// "-display=x".
const PassThrough* findPassThrough(const std::vector<PassThrough>& passThrough, const std::string& arg)
{
    for (const PassThrough& option : passThrough)
        if (option.name == arg)
            return &option;
    return nullptr;
}

// value is null when the option came last in argv with nothing after it, and then the message has
// no "found" part; either way the status is 2.
int badValue(const Program& program, const Option& option, const std::string* value)
{
    std::string message = "--" + option.name + " expects " + option.expects;
    if (value)
        message += ", found \"" + *value + "\"";
    return usageError(program, message);
}

// Takes one option whose value is value (null: none written with it) or, if it needs one and
// none came with it, the next argument. Returns -1 to go on.
int takeOption(const Program& program, const Option& option, const std::string& written, const std::string* value,
               int argc, char** argv, int& i)
{
    // A flag refuses an attached value such as "--verbose=1"; its take gets an empty string and
    // its result is ignored.
    if (option.valueName.empty()) {
        if (value)
            return usageError(program, written + " takes no value");
        option.take("");
        return -1;
    }
    // next keeps the following argument alive for value to point at, and ++i consumes it so parse
    // skips it; any text is taken, so "--depth -3" hands "-3" to take.
    std::string next;
    if (!value) {
        if (i + 1 >= argc)
            return badValue(program, option, nullptr);
        next = argv[++i];
        value = &next;
    }
    return option.take(*value) ? -1 : badValue(program, option, value);
}

// -abc: letters of flags, the last of which may take a value (-d2 or -d 2).
int takeLetters(const Program& program, const std::vector<Option>& options, const std::string& arg, int argc,
                char** argv, int& i)
{
    // k starts past the dash. With flag v and valued d, "-vd2" takes v, then d with "2", the rest
    // of the argument; "-vd 2" takes d's value from the next argument.
    for (size_t k = 1; k < arg.size(); ++k) {
        // h is checked before the table, so any group holding h asks for help; letters before it
        // are already taken, those after it never are.
        if (arg[k] == 'h')
            return -2;
        const Option* option = findLetter(options, arg[k]);
        if (!option)
            return usageError(program, "unknown option \"-" + std::string(1, arg[k]) + "\"");
        if (!option->valueName.empty() && k + 1 < arg.size()) {
            std::string value = arg.substr(k + 1);
            return takeOption(program, *option, arg, &value, argc, argv, i);
        }
        int status = takeOption(program, *option, "-" + std::string(1, arg[k]), nullptr, argc, argv, i);
        // takeOption returns -1 to go on or an exit status of 2, never -2.
        if (status >= 0)
            return status;
    }
    return -1;
}

}  // namespace

int parse(int argc, char** argv, const Program& program, const std::vector<Option>& options, Arguments& arguments,
          const std::vector<PassThrough>& passThrough)
{
    // Set by "--"; after it every argument, even one starting with a dash, is an operand.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            arguments.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Pass-through names are checked before long and short options, so one shadows an option
        // spelled the same way.
        if (const PassThrough* through = findPassThrough(passThrough, arg)) {
            // Needs values more arguments after this one: with argc 3, i 1 and values 1, 2 < 3
            // passes.
            if (i + through->values >= argc)
                return usageError(program, arg + " expects " + std::to_string(through->values) + " value" +
                                               (through->values == 1 ? "" : "s"));
            // With take only argv[i + 1] is checked and nothing is passed on; otherwise the name
            // and its values, values + 1 strings, are kept in order.
            if (through->take) {
                if (!through->take(argv[i + 1]))
                    return usageError(program, arg + " expects " + through->expects + ", found \"" + argv[i + 1] + "\"");
            } else {
                for (int k = 0; k <= through->values; ++k)
                    arguments.passedOn.push_back(argv[i + k]);
            }
            i += through->values;
            continue;
        }
        int status;
        if (arg.compare(0, 2, "--") == 0) {
            // Splits at the first '=': for "--depth=3" equals is 7, name is "depth" and value "3";
            // "--depth=" gives an empty value that still counts as given.
            size_t equals = arg.find('=');
            std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            std::string value = equals == std::string::npos ? std::string() : arg.substr(equals + 1);
            const std::string* given = equals == std::string::npos ? nullptr : &value;
            // "--help=x" and "--version=x" fall through to the table and, unless an option has
            // that name, are unknown.
            if (name == "help" && !given) {
                status = -2;
            } else if (name == "version" && !given) {
                std::printf("%s\n", versionLine(program.name).c_str());
                return 0;
            } else if (const Option* option = findLong(options, name)) {
                status = takeOption(program, *option, "--" + name, given, argc, argv, i);
            } else {
                // substr with npos keeps the whole argument, so the message shows "--name" without
                // any "=value".
                status = usageError(program, "unknown option \"" + arg.substr(0, equals) + "\"");
            }
        } else {
            status = takeLetters(program, options, arg, argc, argv, i);
        }
        // -2 comes from --help or a letter h; the usage and help go to standard output and the
        // remaining arguments are not looked at.
        if (status == -2) {
            std::printf("%s%s", program.usage.c_str(), program.help.c_str());
            return 0;
        }
        if (status >= 0)
            return status;
    }
    return -1;
}

std::vector<std::string> wrapWords(const std::string& text, size_t width)
{
    // Starts with one empty line, so text without words yields one empty line; a line breaks only
    // when it already holds a word, so an overlong word stands alone.
    std::vector<std::string> lines(1);
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // With width 10, "aa bbb" (6) plus " cccc" would be 11, so cccc starts a new line.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

std::string helpLine(const std::string& term, const std::string& text, int column)
{
    std::vector<std::string> lines = wrapWords(text, HELP_WIDTH - column);
    std::string indent(column, ' ');
    std::string result = "  " + term;
    // With column 24, "  --size N" is 10 characters and is padded to 24; a term reaching column 23
    // puts the text on the next line, indented to column.
    if (result.size() + 1 >= size_t(column))
        result += "\n" + indent;
    else
        result.append(column - result.size(), ' ');
    for (size_t i = 0; i < lines.size(); ++i)
        result += (i > 0 ? "\n" + indent : "") + lines[i];
    return result + "\n";
}

std::string optionsHelp(const std::vector<Option>& options, int column)
{
    std::string text;
    for (const Option& option : options) {
        if (option.help.empty())
            continue;
        // Gives "-d, --depth N" with a letter, else "--depth N"; options without help stay
        // unlisted.
        std::string term = option.letter ? std::string("-") + option.letter + ", --" : "--";
        term += option.name + (option.valueName.empty() ? "" : " " + option.valueName);
        text += helpLine(term, option.help, column);
    }
    // --help and --version are always listed, since parse handles them itself.
    return text + helpLine("--help", "show this help and exit", column) +
           helpLine("--version", "show the version and exit", column);
}

int usageError(const Program& program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n%s", program.name.c_str(), message.c_str(), program.usage.c_str());
    return 2;
}

int fail(const Program& program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program.name.c_str(), message.c_str());
    return 1;
}

std::string versionLine(const std::string& name)
{
    // The version macro is joined to the literal before it as adjacent string literals.
    return name + " (meshview) " MESHVIEW_VERSION;
}

Option flag(const std::string& name, char letter, bool& target, const std::string& help)
{
    // take ignores the value and always returns true; target is held by reference and must outlive
    // the parse.
    return {name, letter, "", "", [&target](const std::string&) { return target = true; }, help};
}

Option wholeNumber(const std::string& name, const std::string& valueName, long low, long high, int& target,
                   const std::string& help)
{
    // Whole-number options have letter 0, so no short form; target is written only when the value
    // is accepted.
    return {name, 0, valueName, wholeNumberExpected(low, high),
            [&target, low, high](const std::string& value) { return parseWhole(value, low, high, target); }, help};
}

Option wholeNumber(const std::string& name, const std::string& valueName, long low, long high,
                   std::optional<int>& target, const std::string& help)
{
    auto take = [&target, low, high](const std::string& value) {
        // Parses into a local, so a refused value leaves target as it was.
        int number = 0;
        if (!parseWhole(value, low, high, number))
            return false;
        target = number;
        return true;
    };
    return {name, 0, valueName, wholeNumberExpected(low, high), take, help};
}

Option realNumber(const std::string& name, const std::string& valueName, double& target, bool& given,
                  const std::string& help)
{
    return {name, 0, valueName, "a number",
            [&target, &given](const std::string& value) { return given = parseReal(value, target); }, help};
}

bool parseWhole(const std::string& text, long low, long high, int& value)
{
    // Only digits are allowed, so a sign or a blank is refused before strtol sees the text.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // errno is cleared so that ERANGE from strtol, as for a 30-digit string, refuses the value.
    errno = 0;
    long number = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || number < low || number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

namespace {

// Digits with an optional fraction and exponent, as a person writes a number: no blanks, no hex,
// no inf or nan, which strtod would take too.
bool isPlainDecimal(const std::string& text)
{
    // Accepts an optional sign, digits, an optional point and digits, then an optional exponent:
    // "-2.5", ".5", "5." and "1e-3" pass; ".", "e3", "1e" and "0x1" fail.
    size_t i = 0, digits = 0;
    auto skipDigits = [&text, &i] {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    digits = skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    // digits counts both sides of the point, so a lone "." is refused while ".5" passes.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (skipDigits() == 0)
            return false;
    }
    // Anything left over, a blank or a letter, refuses the whole text.
    return i == text.size();
}

}  // namespace

// A number too small for a double is as good as zero; only one too large for it is refused.
bool parseReal(const std::string& text, double& value)
{
    if (!isPlainDecimal(text))
        return false;
    double number = std::strtod(text.c_str(), nullptr);
    // "1e400" overflows to infinity and is refused; "1e-400" comes out as zero or a tiny value and
    // is kept.
    if (!std::isfinite(number))
        return false;
    value = number;
    return true;
}

}  // namespace cli
