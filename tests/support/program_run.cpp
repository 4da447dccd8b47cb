// Running a tool through the shell, with every argument quoted.
#include "tests/support/program_run.h"

#include "tests/support/gl_window.h"

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

ProgramRun runProgram(const std::string& binary, const std::string& folder, const std::vector<std::string>& args)
{
    std::string logs = makeTempFolder();
    std::string command = "cd " + quoted(folder) + " && " + quoted(binary);
    for (const std::string& arg : args)
        command += " " + quoted(arg);
    command += " >" + quoted(logs + "/out") + " 2>" + quoted(logs + "/err") + " </dev/null";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readTextFile(logs + "/out"), readTextFile(logs + "/err")};
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
