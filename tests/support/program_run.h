// Runs one of the project's command-line tools as a person does: in a folder, with arguments,
// its output and error text kept apart.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status;  // the exit status, or -1 if it did not exit
    std::string out, err;
};

// Standard output goes to a file or, with stdoutPipe, through a pipe. A run that hangs is stopped
// after the seconds (a minute unless told): status 124.
ProgramRun runProgram(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                      bool stdoutPipe = false, int seconds = 60);

// Copies the program into folder, without the files that lie beside it (a module it loads, say),
// and returns the copy's path.
std::string copyProgramAlone(const std::string& binary, const std::string& folder);

// Writes text to the file, replacing it.
void writeText(const std::string& path, const std::string& text);

// Takes a variable out of the environment for the rest of the scope, and puts it back as it was
// at the scope's end, passed or failed, so the tests after it in the same process still have it.
class WithoutVariable {
public:
    explicit WithoutVariable(const char* name);
    ~WithoutVariable();
    WithoutVariable(const WithoutVariable&) = delete;
    WithoutVariable& operator=(const WithoutVariable&) = delete;

private:
    std::string name, value;
    bool wasSet;
};

// Sets a variable in the environment for the rest of the scope (the programs started meanwhile
// inherit it), and puts it back as it was at the scope's end.
class WithVariable {
public:
    WithVariable(const char* name, const std::string& value);
    ~WithVariable();
    WithVariable(const WithVariable&) = delete;
    WithVariable& operator=(const WithVariable&) = delete;

private:
    WithoutVariable previous;
};

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> filesIn(const std::string& folder);
