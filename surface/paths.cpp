// Names of files and folders, as the tools take them from the command line.
#include "surface/paths.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

namespace surface {

namespace {

// As many links as the kernel follows on one path before it calls it a loop.
const int MOST_LINKS = 40;

void pushParts(const std::string& path, std::deque<std::string>& parts)
{
    std::deque<std::string> these;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            these.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.insert(parts.begin(), these.begin(), these.end());
}

// A walked path as the user would write it: without the "./" the walk starts from.
std::string shownPath(const std::string& path)
{
    return path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
}

bool isSharedFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

}  // namespace

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool endsInAnyCase(const std::string& name, const std::string& ending)
{
    if (name.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) != ending[i])
            return false;
    return true;
}

std::string baseNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string canonicalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string summaryName(const std::string& input, const std::string& output)
{
    return output == "-" ? input : output;
}

// The path is walked part by part as the kernel walks it, each link read and its target walked
// in its place. Where the walk cannot go on (a part is missing, a loop) it stops: the write that
// follows says what is wrong.
bool linksAreTrusted(const std::string& path, std::string& reason)
{
    std::string walked = path.compare(0, 1, "/") == 0 ? "" : ".";  // "" is the root
    std::deque<std::string> parts;
    pushParts(path, parts);
    for (int links = 0; !parts.empty();) {
        std::string part = parts.front();
        parts.pop_front();
        if (part == ".")
            continue;
        std::string next = walked + "/" + part;
        struct stat info;
        if (lstat(next.c_str(), &info) != 0)
            return true;
        if (!S_ISLNK(info.st_mode)) {
            walked = next;
            continue;
        }
        if (++links > MOST_LINKS)
            return true;
        std::string folder = walked.empty() ? "/" : walked;
        struct stat holder;
        if (stat(folder.c_str(), &holder) == 0 && isSharedFolder(holder) && info.st_uid != geteuid() &&
            info.st_uid != holder.st_uid) {
            reason = shownPath(next) + " is a link of another user (uid " + std::to_string(info.st_uid) + ") in " +
                     shownPath(folder) + ", a folder where anyone may leave one; it is not followed";
            return false;
        }
        std::string target(static_cast<size_t>(info.st_size) + 1, '\0');
        ssize_t length = readlink(next.c_str(), &target[0], target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return true;
        target.resize(static_cast<size_t>(length));
        if (target[0] == '/')
            walked = "";
        pushParts(target, parts);
    }
    return true;
}

}  // namespace surface
