// The outputs a tool that writes a mesh must stream into, replace through a link, or refuse, as one
// table that each tool's tests run through the real program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

enum class OutputKind {
    DASH,                // "-": standard output
    LINK_TO_STDOUT,      // a link to /proc/self/fd/1, like /dev/stdout
    FIFO,                // streamed into, and still a FIFO afterwards
    DEVICE,              // a character device of the test's own (1, 3: a null device)
    LINK_TO_FILE,        // the file the link leads to is replaced; the link stays
    DANGLING_LINK,       // refused: a link to nothing is not followed to make a file
    INPUT_BY_ANOTHER_NAME,  // refused, and the input left as it was
    LINK_TO_INPUT,
    HARD_LINK_TO_INPUT,
    LINK_LOOP,           // refused: a loop of links is not replaced by a regular file
    FOREIGN_LINK_IN_SHARED_FOLDER,  // refused: another user's link in a sticky folder open to all
    OWN_LINK_IN_SHARED_FOLDER,      // followed: the link is this user's own
    READ_ONLY_FILE,      // refused, as cp refuses it, and left as it was
    PRIVATE_FILE,        // replaced, keeping its mode 0600
};

struct OutputCase {
    const char* name;
    OutputKind kind;
};

extern const std::vector<OutputCase> OUTPUT_CASES;

// A tool as the table runs it: prepare writes input into a folder, and the tool is run there as
// BINARY OPTIONS... INPUT OUTPUT.
struct MeshTool {
    std::string binary;
    std::vector<std::string> options;
    std::string input;
    void (*prepare)(const std::string& folder);
};

// Runs the tool into a regular file for the mesh it makes, then into the case's output, and
// checks that the output got exactly that mesh (or, for a refusal, that the run failed), that it
// is still what it was, and that the folder holds nothing new.
void checkOutputCase(const MeshTool& tool, const OutputCase& c);

// What is at path, links not followed: "file", "fifo", "device", "link", "other" or "missing".
std::string fileType(const std::string& path);

// For INSTANTIATE_TEST_SUITE_P, and gtest's messages.
std::string outputCaseName(const OutputCase& c);
void PrintTo(const OutputCase& c, std::ostream* out);
