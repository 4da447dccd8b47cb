// The check that holds the folders to the layers docs/architecture.md lists: the source tree keeps
// to them, and small trees that break them in each way are refused with the file and line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

namespace {

const std::string CHECK = std::string(SOURCE_DIR) + "/cmake/check_layers.cmake";

ProgramRun checkLayers(const std::string& root, const std::string& layersFile)
{
    return runProgram(CMAKE_PROGRAM, root, {"-DROOT=" + root, "-DLAYERS_FILE=" + layersFile, "-P", CHECK});
}

TEST(Layers, SourceTreeKeepsToThem)
{
    ProgramRun run = checkLayers(SOURCE_DIR, std::string(SOURCE_DIR) + "/docs/architecture.md");
    EXPECT_EQ(run.status, 0) << run.err;
}

// Three layers, the middle one of two folders, as the document writes them.
const char LAYERS[] = "# Layout\n\nText; with [brackets].\n\n```layers\ntop\nmiddle side\n\nbottom\n```\n\nmore text\n";

struct TreeCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> faults;  // the lines the check prints, in its order; none: it passes
};

const TreeCase TREES[] = {
    {"includes_downward_and_within",
     {{"top/a.cpp", "#include \"middle/m.h\"\n#include \"bottom/b.h\"\n#include \"top/a.h\"\n#include <vector>\n"},
      {"middle/m.h", "#include \"bottom/b.h\"\n#include \"version.h\"\n"},
      {"side/s.h", "  #  include \"bottom/b.h\"\n"}},
     {}},
    // The semicolons and brackets before it do not move the line the fault is told at.
    {"upward",
     {{"bottom/deep/b.cpp", "int a; int b;\nchar c[2] = {'[', ']'};\n\n#include \"top/a.h\"\n"}},
     {"bottom/deep/b.cpp:4: includes top/a.h: top/ is a layer above bottom/"}},
    {"two_folders_of_one_layer_include_each_other",
     {{"middle/m.h", "#include \"side/s.h\"\n"}, {"side/s.h", "\n#include \"middle/m.h\"\n"}},
     {"middle/m.h:1: includes side/s.h: side/ is on the same layer as middle/, so neither may include the other",
      "side/s.h:2: includes middle/m.h: middle/ is on the same layer as side/, so neither may include the other"}},
    {"folder_the_layers_do_not_name",
     {{"top/a.h", "#include \"elsewhere/e.h\"\n"}},
     {"top/a.h:1: includes elsewhere/e.h, of a folder the layers do not name"}},
    {"layer_that_is_not_a_folder",
     {{"side", "a file"}},
     {"LAYERS: the layers name side/, which is not a folder of ROOT"}},
};

void PrintTo(const TreeCase& c, std::ostream* out)
{
    *out << c.name;
}

class LayerTrees : public testing::TestWithParam<TreeCase> {};

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST_P(LayerTrees, FaultsAreToldWithFileAndLine)
{
    const TreeCase& tree = GetParam();
    std::string root = makeTempFolder();
    // Every folder of the layers is there, unless the case makes a file of that name.
    for (const char* folder : {"top", "middle", "side", "bottom"})
        if (!tree.files.count(folder))
            mkdir((root + "/" + folder).c_str(), 0755);
    for (const auto& file : tree.files) {
        for (size_t slash = file.first.find('/'); slash != std::string::npos; slash = file.first.find('/', slash + 1))
            mkdir((root + "/" + file.first.substr(0, slash)).c_str(), 0755);
        writeText(root + "/" + file.first, file.second);
    }
    std::string layers = writeTempFile("architecture.md", LAYERS);
    ProgramRun run = checkLayers(root, layers);
    std::string told;
    for (std::string fault : tree.faults) {
        replaceAll(fault, "LAYERS", layers);
        replaceAll(fault, "ROOT", root);
        told += fault + "\n";
    }
    if (tree.faults.empty()) {
        EXPECT_EQ(run.status, 0) << run.err;
        return;
    }
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.substr(0, told.size()), told) << run.err;
    EXPECT_NE(run.err.find(std::to_string(tree.faults.size()) + " include(s) against the layers"), std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Trees, LayerTrees, testing::ValuesIn(TREES),
                         [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

TEST(Layers, DocumentWithoutLayersIsRefused)
{
    std::string root = makeTempFolder();
    std::string layers = writeTempFile("architecture.md", "# Layout\n\n```\ntop\nbottom\n```\n");
    ProgramRun run = checkLayers(root, layers);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("no block that opens with ```layers"), std::string::npos) << run.err;
}

}  // namespace
