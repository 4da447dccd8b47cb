// The table of outputs every tool that writes a mesh must treat alike.
#include "tests/support/output_kinds.h"

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

// Each case pairs a name, given back by outputCaseName and PrintTo, with the kind of output path
// checkOutputCase builds.
const std::vector<OutputCase> OUTPUT_CASES = {
    {"dash", OutputKind::DASH},
    {"link_to_stdout", OutputKind::LINK_TO_STDOUT},
    {"fifo", OutputKind::FIFO},
    {"device", OutputKind::DEVICE},
    {"link_to_file", OutputKind::LINK_TO_FILE},
    {"dangling_link", OutputKind::DANGLING_LINK},
    {"input_by_another_name", OutputKind::INPUT_BY_ANOTHER_NAME},
    {"link_to_input", OutputKind::LINK_TO_INPUT},
    {"hard_link_to_input", OutputKind::HARD_LINK_TO_INPUT},
    {"link_loop", OutputKind::LINK_LOOP},
    {"foreign_link_in_shared_folder", OutputKind::FOREIGN_LINK_IN_SHARED_FOLDER},
    {"own_link_in_shared_folder", OutputKind::OWN_LINK_IN_SHARED_FOLDER},
    {"read_only_file", OutputKind::READ_ONLY_FILE},
    {"private_file", OutputKind::PRIVATE_FILE},
};

std::string outputCaseName(const OutputCase& c)
{
    return c.name;
}

// googletest finds PrintTo by argument-dependent lookup and uses it to show a case in its
// messages.
void PrintTo(const OutputCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string fileType(const std::string& path)
{
    struct stat info;
    // lstat does not follow links, so a dangling or looping link reports "link", never "missing".
    if (lstat(path.c_str(), &info) != 0)
        return "missing";
    return S_ISREG(info.st_mode) ? "file" : S_ISFIFO(info.st_mode) ? "fifo" : S_ISCHR(info.st_mode) ? "device"
           : S_ISLNK(info.st_mode) ? "link" : "other";
}

namespace {

ProgramRun runInto(const MeshTool& tool, const std::string& folder, const std::string& output, bool stdoutPipe = false)
{
    // The tool's options come first, then the input and the output as given; checkOutputCase names
    // both relative to folder.
    std::vector<std::string> args = tool.options;
    args.push_back(tool.input);
    args.push_back(output);
    return runProgram(tool.binary, folder, args, stdoutPipe);
}

// Reads the FIFO while the tool writes into it. The test holds it open for writing too (holder), so
// the reader's open never waits for a tool that does not come; the end of the text is then the
// moment the tool has closed it and the test lets go.
ProgramRun runIntoFifo(const MeshTool& tool, const std::string& folder, int holder, std::string& received)
{
    // holder already keeps a writer on the FIFO, so this open returns at once; if it fails,
    // reading is negative and the thread reads nothing.
    int reading = open((folder + "/pipe").c_str(), O_RDONLY | O_CLOEXEC);
    // Reading starts before the tool runs, so its writes do not stall on a full pipe.
    std::thread reader([&] {
        char buffer[65536];
        ssize_t got;
        while (reading >= 0 && (got = read(reading, buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(got));
    });
    ProgramRun run = runInto(tool, folder, "pipe");
    // Closing the last writer ends the reader's loop; joining before that would wait for ever.
    close(holder);
    reader.join();
    if (reading >= 0)
        close(reading);
    return run;
}

// A folder like /tmp (sticky, writable by all) holding shared/out.dat, a link to secret.dat made by
// the user uid. Giving a link away takes root; false when that is not allowed.
bool linkInSharedFolder(const std::string& folder, uid_t uid)
{
    std::string shared = folder + "/shared";
    writeText(folder + "/secret.dat", "old\n");
    // chmod gives 1777 because mkdir's mode is cut by the umask; lchown sets the owner of the link
    // itself, which for another uid only root may do.
    return mkdir(shared.c_str(), 0777) == 0 && chmod(shared.c_str(), 01777) == 0 &&
           symlink((folder + "/secret.dat").c_str(), (shared + "/out.dat").c_str()) == 0 &&
           lchown((shared + "/out.dat").c_str(), uid, static_cast<gid_t>(-1)) == 0;
}

mode_t modeOf(const std::string& path)
{
    struct stat info;
    // Permission bits, including setuid, setgid and sticky; stat follows links, and 0 stands for a
    // failed stat.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

void checkOutputCase(const MeshTool& tool, const OutputCase& c)
{
    // A first run into a plain file gives the bytes every kind must deliver; that file is removed
    // so before lists only what prepare left.
    std::string folder = makeTempFolder();
    tool.prepare(folder);
    std::string input = folder + "/" + tool.input;
    std::string inputBytes = readTextFile(input);
    ProgramRun reference = runInto(tool, folder, "reference.dat");
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::string mesh = readTextFile(folder + "/reference.dat");
    ASSERT_FALSE(mesh.empty());
    ASSERT_EQ(unlink((folder + "/reference.dat").c_str()), 0);
    // Names the folder must hold afterwards; each case adds what it makes.
    std::vector<std::string> before = filesIn(folder);

    ProgramRun run{};
    // Left empty for the dash, the input's other name and the shared-folder cases, which then skip
    // the type check at the end.
    std::string name, type;  // the output's name in folder and what it must still be
    switch (c.kind) {
    case OutputKind::DASH:
        run = runInto(tool, folder, "-", true);
        EXPECT_EQ(run.out, mesh);
        break;
    case OutputKind::LINK_TO_STDOUT:
        name = "out", type = "link";
        // Opened by the tool, /proc/self/fd/1 leads to the tool's own standard output.
        ASSERT_EQ(symlink("/proc/self/fd/1", (folder + "/out").c_str()), 0);
        run = runInto(tool, folder, name, true);
        EXPECT_EQ(run.out, mesh);
        break;
    case OutputKind::FIFO: {
        name = "pipe", type = "fifo";
        ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0666), 0);
        // On Linux, an O_RDWR open of a FIFO does not wait for a reader.
        int holder = open((folder + "/pipe").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0) << std::strerror(errno);
        std::string received;
        run = runIntoFifo(tool, folder, holder, received);
        EXPECT_EQ(received, mesh);
        break;
    }
    case OutputKind::DEVICE:
        name = "null", type = "device";
        // A null device of the test's own, so that a fault cannot replace the system's /dev/null.
        if (mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
        // The node must still be a character device after the run.
        run = runInto(tool, folder, name);
        break;
    case OutputKind::LINK_TO_FILE:
        name = "dataTest.dat", type = "link";
        // The link's relative target resolves within folder; the mesh must arrive through it in
        // meshes/head.dat, with no other file left in meshes.
        ASSERT_EQ(mkdir((folder + "/meshes").c_str(), 0777), 0);
        writeText(folder + "/meshes/head.dat", "old\n");
        ASSERT_EQ(symlink("meshes/head.dat", (folder + "/dataTest.dat").c_str()), 0);
        run = runInto(tool, folder, name);
        EXPECT_EQ(readTextFile(folder + "/meshes/head.dat"), mesh);
        EXPECT_EQ(filesIn(folder + "/meshes"), std::vector<std::string>{"head.dat"});
        before.push_back("meshes");
        break;
    case OutputKind::DANGLING_LINK:
        name = "out.dat", type = "link";
        // Points into a folder that is never made.
        ASSERT_EQ(symlink("nowhere/out.dat", (folder + "/out.dat").c_str()), 0);
        run = runInto(tool, folder, name);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("out.dat: cannot write: it is a link to a file that does not exist"), std::string::npos)
            << run.err;
        break;
    case OutputKind::INPUT_BY_ANOTHER_NAME:
        // "./" plus the input's name reaches the input by a different path, and writing there must
        // be refused.
        run = runInto(tool, folder, "./" + tool.input);
        EXPECT_EQ(run.status, 1);
        break;
    case OutputKind::LINK_TO_INPUT:
        name = "out.dat", type = "link";
        ASSERT_EQ(symlink(tool.input.c_str(), (folder + "/out.dat").c_str()), 0);
        run = runInto(tool, folder, name);
        EXPECT_EQ(run.status, 1);
        break;
    case OutputKind::HARD_LINK_TO_INPUT:
        name = "out.dat", type = "file";
        // A hard link is the input's own inode and a regular file, so its type stays "file".
        ASSERT_EQ(link(input.c_str(), (folder + "/out.dat").c_str()), 0);
        run = runInto(tool, folder, name);
        EXPECT_EQ(run.status, 1);
        break;
    case OutputKind::LINK_LOOP:
        name = "out.dat", type = "link";
        // out.dat and loop.dat point at each other, so neither resolves.
        ASSERT_EQ(symlink("loop.dat", (folder + "/out.dat").c_str()), 0);
        ASSERT_EQ(symlink("out.dat", (folder + "/loop.dat").c_str()), 0);
        before.push_back("loop.dat");
        run = runInto(tool, folder, name);
        EXPECT_NE(run.err.find("out.dat: cannot write: it is a link that leads round a loop of links to no file"),
                  std::string::npos) << run.err;
        EXPECT_EQ(fileType(folder + "/loop.dat"), "link");
        break;
    case OutputKind::FOREIGN_LINK_IN_SHARED_FOLDER:
    case OutputKind::OWN_LINK_IN_SHARED_FOLDER: {
        // The kernel's own protection may be off (fs.protected_symlinks = 0): the tool must not lean on it.
        const uid_t NOBODY = 65534;
        bool foreign = c.kind == OutputKind::FOREIGN_LINK_IN_SHARED_FOLDER;
        // The foreign case needs root to hand the link to uid 65534, the uid the expected message
        // names.
        if (foreign && geteuid() != 0)
            GTEST_SKIP() << "only root can make a link that belongs to another user";
        ASSERT_TRUE(linkInSharedFolder(folder, foreign ? NOBODY : geteuid())) << std::strerror(errno);
        before.push_back("secret.dat");
        before.push_back("shared");
        run = runInto(tool, folder, "shared/out.dat");
        if (foreign) {
            EXPECT_NE(run.err.find("shared/out.dat: cannot write: shared/out.dat is a link of another user (uid "
                                   "65534) in shared, a folder where anyone may leave one; it is not followed"),
                      std::string::npos) << run.err;
        }
        // A foreign link is left unfollowed, so secret.dat keeps "old"; the user's own link is
        // followed, so secret.dat gets the mesh.
        EXPECT_EQ(readTextFile(folder + "/secret.dat"), foreign ? "old\n" : mesh);
        EXPECT_EQ(fileType(folder + "/shared/out.dat"), "link");
        // Only the link may remain in shared.
        EXPECT_EQ(filesIn(folder + "/shared"), std::vector<std::string>{"out.dat"});
        break;
    }
    case OutputKind::READ_ONLY_FILE:
    case OutputKind::PRIVATE_FILE: {
        name = "out.dat", type = "file";
        // 0444 must be refused and 0600 written over, and either way the mode must be kept.
        mode_t mode = c.kind == OutputKind::READ_ONLY_FILE ? 0444 : 0600;
        writeText(folder + "/out.dat", "old\n");
        ASSERT_EQ(chmod((folder + "/out.dat").c_str(), mode), 0);
        run = runInto(tool, folder, name);
        EXPECT_EQ(readTextFile(folder + "/out.dat"), mode == 0444 ? "old\n" : mesh);
        EXPECT_EQ(modeOf(folder + "/out.dat"), mode);
        if (mode == 0444) {
            EXPECT_NE(run.err.find("out.dat: cannot write: it is read-only (mode 0444)"), std::string::npos) << run.err;
        }
        break;
    }
    }
    // Kinds the tool must refuse with status 1 and a message; the rest must succeed with status 0.
    bool refused = c.kind == OutputKind::DANGLING_LINK || c.kind == OutputKind::INPUT_BY_ANOTHER_NAME ||
                   c.kind == OutputKind::LINK_TO_INPUT || c.kind == OutputKind::HARD_LINK_TO_INPUT ||
                   c.kind == OutputKind::LINK_LOOP || c.kind == OutputKind::FOREIGN_LINK_IN_SHARED_FOLDER ||
                   c.kind == OutputKind::READ_ONLY_FILE;
    if (!refused) {
        EXPECT_EQ(run.status, 0) << run.err;
    } else {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err, "");
    }
    // Whatever the kind, the input must end byte for byte as it began.
    EXPECT_EQ(readTextFile(input), inputBytes) << "the input was overwritten";
    if (!name.empty()) {
        before.push_back(name);
        EXPECT_EQ(fileType(folder + "/" + name), type);
    }
    // Names were appended in no fixed order, so they are sorted before the comparison.
    std::sort(before.begin(), before.end());
    EXPECT_EQ(filesIn(folder), before);
}
