// Running a tool through the shell, with every argument quoted.
#include "tests/support/program_run.h"

#include "tests/support/temp_files.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

// The text is wrapped in single quotes, and each quote inside becomes '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

ProgramRun runProgram(const std::string& binary, const std::string& folder, const std::vector<std::string>& args,
                      bool stdoutPipe, int seconds)
{
    // Each run gets a fresh folder for its output, error text and status.
    std::string logs = makeTempFolder();
    // timeout sends SIGTERM after the given seconds and SIGKILL 5 s later, exiting with 124.
    std::string command = "timeout -k 5 " + std::to_string(seconds) + " " + quoted(binary);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    command += " 2>" + quoted(logs + "/err") + " </dev/null";
    // Through a pipe, the shell's status is cat's. The tool's own status is therefore echoed into
    // a file and read back.
    if (stdoutPipe)
        command = "{ " + command + "; echo $? >" + quoted(logs + "/status") + "; } | cat";
    command = "cd " + quoted(folder) + " && " + command + " >" + quoted(logs + "/out");
    int status = std::system(command.c_str());
    if (stdoutPipe && WIFEXITED(status))
        status = std::atoi(readTextFile(logs + "/status").c_str()) << 8;
    // -1 means the shell itself ended by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readTextFile(logs + "/out"), readTextFile(logs + "/err")};
}

std::string copyProgramAlone(const std::string& binary, const std::string& folder)
{
    // The substring keeps its leading slash, so the copy lands at folder/name.
    std::string alone = folder + binary.substr(binary.find_last_of('/'));
    {
        std::ifstream from(binary, std::ios::binary);
        std::ofstream(alone, std::ios::binary) << from.rdbuf();
    }
    EXPECT_EQ(chmod(alone.c_str(), 0755), 0) << alone;
    return alone;
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list.
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    // Sorting makes the result independent of the order readdir returns entries in.
    std::sort(names.begin(), names.end());
    return names;
}

WithoutVariable::WithoutVariable(const char* variable) : name(variable)
{
    const char* current = std::getenv(variable);
    // wasSet tells an unset variable apart from one set to the empty string, so each is restored
    // as it was.
    wasSet = current != nullptr;
    value = wasSet ? current : "";
    unsetenv(variable);
}

WithoutVariable::~WithoutVariable()
{
    if (wasSet)
        setenv(name.c_str(), value.c_str(), 1);
    else
        unsetenv(name.c_str());
}

// The member is constructed first, saving and unsetting the old value. Its destructor then
// restores that value, so this class needs no destructor of its own.
WithVariable::WithVariable(const char* name, const std::string& value) : previous(name)
{
    setenv(name, value.c_str(), 1);
}

WithVariable::~WithVariable() = default;
