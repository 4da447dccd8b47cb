// Opening a mesh of any kind: the content of the file says which reader it needs.
#include "app/mesh_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "surface/binary_stl.h"
#include "surface/model_readers.h"
#include "surface/placement.h"
#include "surface/welding.h"

namespace {

const size_t SNIFF_BYTES = 4096;
const size_t DICOM_MAGIC_AT = 128;
const size_t NIFTI1_MAGIC_AT = 344;
// The fewest bytes a record of the viewer's format takes: "0 0 0" and a blank.
const uint64_t OWN_RECORD_BYTES = 6;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool endsWith(const std::string& text, const char* suffix)
{
    size_t length = std::strlen(suffix);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != suffix[i])
            return false;
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The start of a file, and its text from the first thing that is not a blank (or a UTF-8 byte
// order mark) on, however far down that is.
struct Head {
    std::string bytes;     // the first SNIFF_BYTES
    std::string text;      // SNIFF_BYTES from the first non-blank
    uint64_t textAt = 0;   // where that starts
    bool textIsAll = false;  // text runs to the end of the file
};

// Whether the bytes are text: something besides blanks, and no control character but blanks,
// zero bytes at the very end of the file aside (some programs pad their text with them).
bool isText(const std::string& bytes, bool toTheEnd)
{
    size_t end = bytes.size();
    while (toTheEnd && end > 0 && bytes[end - 1] == '\0')
        --end;
    bool written = false;
    for (size_t i = 0; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (isSpace(static_cast<char>(c)))
            continue;
        if (c < 0x20 || c == 0x7F)
            return false;
        written = true;
    }
    return written;
}

bool isInteger(const std::string& token)
{
    char* end = nullptr;
    errno = 0;
    std::strtoll(token.c_str(), &end, 10);
    return !token.empty() && *end == '\0' && errno == 0;
}

bool isReal(const std::string& token)
{
    char* end = nullptr;
    std::strtod(token.c_str(), &end);
    return !token.empty() && *end == '\0';
}

// The viewer's format: a vertex count, that many records of three reals, a triangle count and that
// many records of three vertex numbers. Text is taken for it when it opens with a whole number and
// goes on as the counts say, as far as the head shows, in a file long enough for the records they
// announce. More numbers after the last triangle are another format of numbers (Assimp's RAW, nine
// a line); words where a number belongs are a broken file of this format, for the reader to place.
bool matchesOwnFormat(const Head& head, uint64_t fileSize)
{
    const std::string& text = head.text;
    size_t at = 0;
    std::string token;
    auto next = [&]() {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        size_t start = at;
        while (at < text.size() && !isSpace(text[at]))
            ++at;
        token = text.substr(start, at - start);
        return !token.empty() && (at < text.size() || head.textIsAll);
    };
    uint64_t bytes = fileSize - head.textAt;
    if (!next() || !isInteger(token))
        return false;
    long long vertices = std::strtoll(token.c_str(), nullptr, 10);
    if (vertices < 0)
        return true;
    if (OWN_RECORD_BYTES * uint64_t(vertices) > bytes)
        return false;
    for (long long i = 0; i < 3 * vertices; ++i)
        if (!next() || !isReal(token))
            return true;
    if (!next() || !isInteger(token))
        return true;
    long long triangles = std::strtoll(token.c_str(), nullptr, 10);
    if (triangles < 0)
        return true;
    if (OWN_RECORD_BYTES * uint64_t(triangles) > bytes - at)
        return false;
    for (long long i = 0; i < 3 * triangles; ++i)
        if (!next() || !isInteger(token))
            return true;
    return !next() || !isReal(token);
}

unsigned littleEndian32(const std::string& head, size_t at)
{
    unsigned value = 0;
    for (int byte = 3; byte >= 0; --byte)
        value = value << 8 | static_cast<unsigned char>(head[at + byte]);
    return value;
}

// The header's own size (348, or 540 for NIfTI-2) in either byte order.
bool opensWithHeaderSize(const std::string& head, unsigned header)
{
    if (head.size() < 4)
        return false;
    unsigned size = littleEndian32(head, 0);
    unsigned swapped = (size >> 24) | ((size >> 8) & 0xFF00) | ((size << 8) & 0xFF0000) | (size << 24);
    return size == header || swapped == header;
}

// NIfTI's magic numbers: "n+1" or "ni1" (a pair) at 344 of a NIfTI-1 header, "n+2" at 4 of NIfTI-2.
bool hasNiftiMagic(const std::string& head)
{
    return (opensWithHeaderSize(head, 348) && head.size() >= NIFTI1_MAGIC_AT + 4 &&
            (head.compare(NIFTI1_MAGIC_AT, 4, std::string("n+1\0", 4)) == 0 ||
             head.compare(NIFTI1_MAGIC_AT, 4, std::string("ni1\0", 4)) == 0)) ||
           (opensWithHeaderSize(head, 540) && head.compare(4, 4, std::string("n+2\0", 4)) == 0);
}

// A scan by the rest of its content (an Analyze header has no magic number, only its size; a
// .nii.gz is gzip), or by the names tomo2mesh reads by.
bool isScan(const std::string& path, const std::string& head)
{
    if (opensWithHeaderSize(head, 348) || opensWithHeaderSize(head, 540))
        return true;
    if (startsWith(head, "\x1F\x8B") || startsWith(head, "NRRD") || startsWith(head, "ObjectType") ||
        startsWith(head, "NDims"))
        return true;
    for (const char* suffix : {".nii", ".nii.gz", ".hdr", ".hdr.gz", ".img", ".img.gz", ".nrrd", ".nhdr", ".mha", ".mhd"})
        if (endsWith(path, suffix))
            return true;
    return false;
}

bool readHead(const std::string& path, Head& head, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::string block(SNIFF_BYTES, '\0');
    size_t got = std::fread(&block[0], 1, SNIFF_BYTES, file);
    head.bytes = block.substr(0, got);
    size_t skip = startsWith(head.bytes, "\xEF\xBB\xBF") ? 3 : 0;
    // Past the blanks, a block at a time.
    for (;;) {
        while (skip < got && isSpace(block[skip]))
            ++skip;
        if (skip < got || got < SNIFF_BYTES)
            break;
        head.textAt += got;
        got = std::fread(&block[0], 1, SNIFF_BYTES, file);
        skip = 0;
    }
    head.textAt += skip;
    head.text = block.substr(skip, got - skip);
    if (got == SNIFF_BYTES && skip > 0) {
        std::string more(skip, '\0');
        head.text += more.substr(0, std::fread(&more[0], 1, skip, file));
    }
    head.textIsAll = std::fgetc(file) == EOF;
    bool failed = std::ferror(file);
    int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(readErrno);
        return false;
    }
    return true;
}

// The kind of a regular file, by its content first: the magic numbers of DICOM and NIfTI; a binary
// STL's size, which its count announces, in a file that is not text; the viewer's format by its
// counts; a file named .stl that is not text, for the STL reader to say what is wrong with it;
// then the scans by the rest of their content and their names. What is left is meshconvert's.
SourceKind judgeContent(const std::string& path, const Head& head, uint64_t size)
{
    const std::string& bytes = head.bytes;
    if (bytes.size() >= DICOM_MAGIC_AT + 4 && bytes.compare(DICOM_MAGIC_AT, 4, "DICM") == 0)
        return SourceKind::DICOM_SLICE;
    if (hasNiftiMagic(bytes))
        return SourceKind::SCAN;
    bool text = isText(bytes, bytes.size() == size);
    if (!text && bytes.size() >= surface::STL_HEADER_BYTES && size == surface::binaryStlSize(littleEndian32(bytes, 80)))
        return SourceKind::BINARY_STL;
    if (text && matchesOwnFormat(head, size))
        return SourceKind::OWN_FORMAT;
    if (!text && endsWith(path, ".stl"))
        return SourceKind::BINARY_STL;
    if (isScan(path, bytes))
        return SourceKind::SCAN;
    return SourceKind::MESH;
}

}  // namespace

void noticeWaitingForWriter(const char* path)
{
    std::fprintf(stderr, "meshview: %s: a FIFO: waiting for a program to write the mesh into it\n", path);
}

bool judgeSource(const std::string& path, SourceKind& kind, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        kind = SourceKind::SCAN;
        return true;
    }
    // A pipe or a device gives its bytes once: it goes to the viewer's reader untouched.
    if (!S_ISREG(info.st_mode)) {
        kind = SourceKind::OWN_FORMAT;
        return true;
    }
    Head head;
    if (!readHead(path, head, error))
        return false;
    // A file the kernel makes up as it is read (of /proc or /sys) gives text while its size is 0:
    // the viewer's reader says what it is.
    if (info.st_size == 0 && !head.bytes.empty())
        kind = SourceKind::OWN_FORMAT;
    else
        kind = judgeContent(path, head, uint64_t(info.st_size));
    return true;
}

namespace {

// The mesh meshconvert would write, in the viewer's floats: vertex k is point k - 1.
void meshFromSurface(const surface::Surface& surface, Mesh& mesh)
{
    mesh.vertices.resize(surface.points.size() + 1);
    for (size_t i = 0; i < surface.points.size(); ++i) {
        const surface::Point& p = surface.points[i];
        mesh.vertices[i + 1] = {float(p.x), float(p.y), float(p.z)};
    }
    setMeshCentre(mesh);
    mesh.triangles.resize(surface.faces.size() + 1);
    mesh.triangles[0] = {0, 0, 0};
    for (size_t i = 0; i < surface.faces.size(); ++i) {
        const surface::Face& f = surface.faces[i];
        mesh.triangles[i + 1] = {f.a + 1, f.b + 1, f.c + 1};
    }
}

bool asked(const surface::UprightOptions& upright)
{
    return upright.hasUp || upright.hasFace;
}

// The axes the options name, or else those the file's first bytes record.
surface::UprightOptions uprightFor(const std::string& path, const surface::UprightOptions& given)
{
    surface::UprightOptions upright = given;
    Head head;
    std::string error;
    if (!asked(given) && readHead(path, head, error) && surface::findUpRecord(head.bytes, upright.up)) {
        upright.hasUp = true;
        upright.face = surface::defaultFace(upright.up);
    }
    return upright;
}

// A surface read in process, turned and placed as meshconvert does it: the points of triangles with
// an area placed, and those at the floats they then have checked again.
bool placeSurface(const std::string& path, const surface::UprightOptions& upright, surface::Surface& surface,
                  Mesh& mesh, std::string& error)
{
    try {
        if (asked(upright))
            surface::turnUpright(surface, upright.up, upright.face);
        surface::dropFlatTriangles(surface);
        surface::placeInView(surface);
        surface::dropFlatTriangles(surface);
        if (surface.faces.empty()) {
            error = path + ": no triangles: every triangle is degenerate";
            return false;
        }
        meshFromSurface(surface, mesh);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to read it";
        return false;
    }
    return true;
}

bool readStl(const std::string& path, const surface::UprightOptions& given, Mesh& mesh, std::string& error)
{
    surface::Surface surface;
    return surface::readBinaryStl(path, surface, error) &&
           placeSurface(path, uprightFor(path, given), surface, mesh, error);
}

}  // namespace

#ifdef _WIN32
// The converters are not built for Windows yet: the viewer's own format and binary STL, which it
// reads itself, are all it shows there.
bool openMesh(const std::string& path, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error,
              const surface::UprightOptions& upright)
{
    SourceKind kind;
    if (!judgeSource(path, kind, error))
        return false;
    filesRead = {path};
    if (kind == SourceKind::BINARY_STL)
        return readStl(path, upright, mesh, error);
    if (kind != SourceKind::OWN_FORMAT) {
        error = path + ": neither meshview's own format nor a binary STL; on Windows meshview reads no other. "
                       "Convert it with meshconvert or tomo2mesh on Linux first";
        return false;
    }
    return readMeshFile(path.c_str(), mesh, error, noticeWaitingForWriter);
}
#else
extern char** environ;

namespace {

const int FORWARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const char DEFAULT_SEARCH_PATH[] = "/bin:/usr/bin";

volatile sig_atomic_t toolPid = 0;
volatile sig_atomic_t caughtSignal = 0;

void forwardSignal(int signal)
{
    caughtSignal = signal;
    if (toolPid > 0)
        kill(toolPid, signal);
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isExecutable(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Beside the viewer first (the build folder, or /usr/bin when installed), then on PATH.
std::string findTool(const char* name)
{
    std::string own = programFolder();
    if (!own.empty() && isExecutable(own + "/" + name))
        return own + "/" + name;
    // Without PATH, the folders execvp searches then; never the working folder unless PATH names it.
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath ? searchPath : DEFAULT_SEARCH_PATH;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = end > start ? folders.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + name;
        if (isExecutable(candidate))
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string missingTool(const std::string& path, const char* tool)
{
    if (std::strcmp(tool, "tomo2mesh") == 0)
        return path + ": a scan, which meshview reads through tomo2mesh, and there is no tomo2mesh beside meshview "
                      "or on PATH. Build it with make tools (it needs VTK and GDCM) and start the meshview beside it in "
                      "build-tools/, or install the meshview-tomo2mesh package";
    return path + ": not meshview's own format, so it is read through meshconvert, and there is no meshconvert "
                  "beside meshview or on PATH. Build it (make build) or install the meshview package, which has it";
}

// How long a tool has to end once it was asked to stop, or once its output has ended, and how
// long its output may stay open after it ended (held by a process it left behind), before the
// viewer gives up on it.
const int TOOL_GRACE_MS = 3000;
const int POLL_MS = 100;
// The descriptor a tool writes the list of the files it read to (--list-inputs), and the most
// that list may hold: a folder of ten thousand slices names them in a megabyte.
const int LIST_FD = 3;
const size_t INPUT_LIST_MAX_BYTES = size_t(64) << 20;
// A pipe of a megabyte (the most Linux gives without privilege), read whole: a big mesh comes in a
// sixteenth of the wake-ups of the default 64 KiB.
const size_t TOOL_READ_BYTES = size_t(1) << 20;

using Clock = std::chrono::steady_clock;

struct ToolRun {
    pid_t pid = 0;
    int status = 0;
    bool ended = false;   // reaped: its id is no longer to be used
    bool killed = false;  // by the viewer, after the grace
};

bool reapTool(ToolRun& run)
{
    if (!run.ended && waitpid(run.pid, &run.status, WNOHANG) == run.pid)
        run.ended = true;
    return run.ended;
}

// Waits for the tool to end, at most the grace; then, unless it was already asked, asks it with
// SIGTERM and waits as long again; then kills it.
void stopTool(ToolRun& run, bool asked)
{
    for (int round = asked ? 1 : 0; round < 2 && !run.ended; ++round) {
        if (round == 1 && !asked)
            kill(run.pid, SIGTERM);
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(TOOL_GRACE_MS);
        while (!reapTool(run) && Clock::now() < until)
            usleep(10000);
    }
    if (!run.ended) {
        kill(run.pid, SIGKILL);
        run.killed = true;
        while (waitpid(run.pid, &run.status, 0) < 0 && errno == EINTR) {
        }
        run.ended = true;
    }
}

// The tool's standard output, up to the reader's bound, and the list of files it read, until both
// end. False with the reason when the output passes the bound, or when the tool has ended but
// its output stays open; the loop also ends when the user's signal was passed on to the tool.
bool readOutputs(ToolRun& run, int outFd, int listFd, const char* tool, std::string& text, std::string& list,
                 std::string& error)
{
    pollfd streams[2] = {{outFd, POLLIN, 0}, {listFd, POLLIN, 0}};
    std::string* into[2] = {&text, &list};
    const size_t most[2] = {MESH_FILE_MAX_BYTES, INPUT_LIST_MAX_BYTES};
    std::vector<char> buffer(TOOL_READ_BYTES);
    const auto grace = std::chrono::milliseconds(TOOL_GRACE_MS);
    Clock::time_point endedAt, outputEndedAt;
    while (!caughtSignal) {
        // Once the mesh has come, the list is awaited only while the tool runs, or a little longer.
        if (streams[0].fd < 0 && (streams[1].fd < 0 || run.ended || Clock::now() - outputEndedAt > grace))
            break;
        if (poll(streams, 2, POLL_MS) < 0 && errno != EINTR) {
            error = std::string("cannot read what ") + tool + " wrote: " + std::strerror(errno);
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            ssize_t got = read(streams[i].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = std::string("cannot read what ") + tool + " wrote: " + std::strerror(errno);
                return false;
            }
            if (got == 0) {
                streams[i].fd = -1;
                if (i == 0)
                    outputEndedAt = Clock::now();
                continue;
            }
            if (into[i]->size() + size_t(got) > most[i]) {
                error = std::string(tool) + " wrote more than " + std::to_string(most[i] >> 20) + " MiB" +
                        (i == 0 ? ", more than the viewer takes" : " of names of files read");
                return false;
            }
            into[i]->append(buffer.data(), size_t(got));
        }
        bool wasEnded = run.ended;
        if (reapTool(run) && !wasEnded)
            endedAt = Clock::now();
        if (run.ended && streams[0].fd >= 0 && Clock::now() - endedAt > grace) {
            error = std::string(tool) + " ended, but a process it started still holds its output; not waited for "
                    "past " + std::to_string(TOOL_GRACE_MS / 1000) + " s";
            return false;
        }
    }
    return true;
}

std::string describeEnd(const char* tool, int status)
{
    if (WIFSIGNALED(status))
        return std::string(tool) + " was ended by signal " + std::to_string(WTERMSIG(status));
    return std::string(tool) + " failed with exit status " + std::to_string(WEXITSTATUS(status));
}

// A pipe whose ends are not the descriptor the tool's list goes to, which dup2 would leave as it
// is, to be closed at the tool's start.
bool makePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
        if (ends[i] == LIST_FD) {
            int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, LIST_FD + 1);
            close(ends[i]);
            ends[i] = moved;
        }
    return ends[0] >= 0 && ends[1] >= 0;
}

// Runs tool --list-inputs /dev/fd/3 OPTIONS -- INPUT - and keeps what it writes, and the names of the files
// it read. The forwarded signals are blocked from before the start to the moment the child's id is
// known, so none is lost between the two.
bool runTool(const std::string& tool, const char* name, const std::vector<std::string>& options,
             const std::string& input, std::string& text, std::vector<std::string>& filesRead, std::string& error)
{
    int outEnds[2], listEnds[2];
    if (!makePipe(outEnds)) {
        error = std::string("cannot start ") + name + ": " + std::strerror(errno);
        return false;
    }
    fcntl(outEnds[0], F_SETPIPE_SZ, int(TOOL_READ_BYTES));
    if (!makePipe(listEnds)) {
        error = std::string("cannot start ") + name + ": " + std::strerror(errno);
        close(outEnds[0]);
        close(outEnds[1]);
        return false;
    }
    sigset_t forwarded, before;
    sigemptyset(&forwarded);
    for (int signal : FORWARDED_SIGNALS)
        sigaddset(&forwarded, signal);
    struct sigaction forward = {}, previous[3];
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    sigprocmask(SIG_BLOCK, &forwarded, &before);
    for (int i = 0; i < 3; ++i)
        sigaction(FORWARDED_SIGNALS[i], &forward, &previous[i]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, listEnds[1], LIST_FD);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    sigset_t defaults = forwarded;
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // After "--", a name that starts with '-' is still a name to the tool.
    std::string listPath = "/dev/fd/" + std::to_string(LIST_FD);
    std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>("--list-inputs"), &listPath[0]};
    for (const std::string& option : options)
        argv.push_back(const_cast<char*>(option.c_str()));
    for (const char* last : {"--", input.c_str(), "-"})
        argv.push_back(const_cast<char*>(last));
    argv.push_back(nullptr);
    ToolRun run;
    int spawnError = posix_spawn(&run.pid, tool.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(outEnds[1]);
    close(listEnds[1]);
    if (spawnError == 0)
        toolPid = run.pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);

    bool read = false;
    std::string list;
    if (spawnError != 0) {
        error = "cannot start " + tool + ": " + std::strerror(spawnError);
    } else {
        read = readOutputs(run, outEnds[0], listEnds[0], name, text, list, error);
        if (!read && !run.ended)
            kill(run.pid, SIGTERM);
        close(outEnds[0]);
        close(listEnds[0]);
        toolPid = 0;
        stopTool(run, !read || caughtSignal);
        if (run.killed)
            error = (read ? std::string(name) + " did not end once its output ended" : error + "; it did not stop") +
                    " and was killed after " + std::to_string(TOOL_GRACE_MS / 1000) + " s";
    }
    if (spawnError != 0) {
        close(outEnds[0]);
        close(listEnds[0]);
    }
    toolPid = 0;
    for (int i = 0; i < 3; ++i)
        sigaction(FORWARDED_SIGNALS[i], &previous[i], nullptr);
    if (caughtSignal) {
        // Stopped by the user: end as the signal would have ended the viewer.
        signal(caughtSignal, SIG_DFL);
        raise(caughtSignal);
        _exit(128 + caughtSignal);
    }
    if (!read)
        return false;
    if (run.killed)
        return false;
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        error = describeEnd(name, run.status);
        return false;
    }
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find('\0', start);
        if (end == std::string::npos)
            end = list.size();
        filesRead.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// The vertices of a mesh as a surface's points, its triangles as faces.
surface::Surface surfaceFromMesh(const Mesh& mesh)
{
    surface::Surface surface;
    surface.points.reserve(mesh.vertices.size());
    for (size_t i = 1; i < mesh.vertices.size(); ++i)
        surface.points.push_back({mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z});
    surface.faces.reserve(mesh.triangles.size());
    for (size_t i = 1; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        surface.faces.push_back({t.a - 1, t.b - 1, t.c - 1});
    }
    return surface;
}

// A mesh that came upright in the viewer's frame, turned as the options ask and placed again.
bool turnShownMesh(const std::string& path, const surface::UprightOptions& upright, Mesh& mesh, std::string& error)
{
    if (!asked(upright))
        return true;
    try {
        surface::Surface surface = surfaceFromMesh(mesh);
        surface::turnUpright(surface, upright.up, upright.face);
        surface::placeInView(surface);
        meshFromSurface(surface, mesh);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to turn it";
        return false;
    }
    return true;
}

// The viewer's own format, named on the command line: a file of another kind may start with a
// number too, so a failure to parse it says what it was taken for.
bool readOwnFormat(const std::string& path, Mesh& mesh, std::string& error)
{
    if (readMeshFile(path.c_str(), mesh, error, noticeWaitingForWriter))
        return true;
    struct stat info;
    bool parsed = error.size() > path.size() + 1 && error.compare(0, path.size() + 1, path + ":") == 0 &&
                  std::isdigit(static_cast<unsigned char>(error[path.size() + 1]));
    if (parsed && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        error += " (read as meshview's own mesh format, as it starts with a vertex count)";
    return false;
}

bool convert(const std::string& path, const char* name, const std::vector<std::string>& options,
             const std::string& input, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error)
{
    std::string tool = findTool(name);
    if (tool.empty()) {
        error = missingTool(path, name);
        return false;
    }
    std::string text;
    if (!runTool(tool, name, options, input, text, filesRead, error)) {
        error = path + ": " + error;
        return false;
    }
    std::string source = path + " (as " + name + " read it)";
    return parseMesh(text, source.c_str(), mesh, error);
}

// The viewer's format alone, as a tool writes it into a pipe: its messages name "-".
bool readStandardInput(Mesh& mesh, std::string& error)
{
    const std::string device = "/dev/stdin";
    auto notice = [](const char*) { noticeWaitingForWriter(STANDARD_INPUT); };
    if (readMeshFile(device.c_str(), mesh, error, notice))
        return true;
    if (error.compare(0, device.size(), device) == 0)
        error = STANDARD_INPUT + error.substr(device.size());
    return false;
}

}  // namespace

bool openMesh(const std::string& path, Mesh& mesh, std::vector<std::string>& filesRead, std::string& error,
              const surface::UprightOptions& upright)
{
    filesRead.clear();
    if (path == STANDARD_INPUT)
        return readStandardInput(mesh, error) && turnShownMesh(path, upright, mesh, error);
    SourceKind kind;
    if (!judgeSource(path, kind, error))
        return false;
    filesRead.push_back(path);
    bool read = false;
    if (kind == SourceKind::OWN_FORMAT)
        read = readOwnFormat(path, mesh, error);
    else if (kind == SourceKind::BINARY_STL)
        return readStl(path, upright, mesh, error);
    else if (kind == SourceKind::MESH) {
        // Text STL, PLY and OBJ as Assimp reads them plainly are read here; anything else in them
        // is meshconvert's to read or refuse.
        surface::Surface surface;
        Head head;
        surface::ModelFormat format =
            readHead(path, head, error) ? surface::modelFormatOf(path, head.bytes) : surface::ModelFormat::OTHER;
        surface::ModelRead model = surface::readModel(path, format, surface, error);
        if (model == surface::ModelRead::FAILED)
            return false;
        if (model == surface::ModelRead::READ)
            return placeSurface(path, uprightFor(path, upright), surface, mesh, error);
        std::vector<std::string> axes;
        if (asked(upright))
            axes = {"--up", surface::axisName(upright.up), "--face", surface::axisName(upright.face)};
        return convert(path, "meshconvert", axes, path, mesh, filesRead, error);
    } else
        read = convert(path, "tomo2mesh", {}, path, mesh, filesRead, error);
    return read && turnShownMesh(path, upright, mesh, error);
}

std::string programFolder()
{
    std::vector<char> self(4096);
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    return length > 0 ? folderOf(std::string(self.data(), size_t(length))) : "";
}
#endif
