// The picture key's PNG files: read back through libpng the pixels survive, a new picture never
// takes the name of a file that is there, and a failed write leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "picture/picture.h"
#include "tests/support/gl_window.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"

namespace {

// 3 by 2 pixels, each of its own colour, so a flipped, mirrored or shifted row shows.
Image smallImage()
{
    Image image;
    image.width = 3;
    image.height = 2;
    image.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 255, 255, 255};
    return image;
}

class Picture : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder = makeTempFolder();
};

TEST_F(Picture, NewPicturesTakeTheFirstFreeNumberAndNeverReplaceAFile)
{
    writeText(folder + "/shot-0001.png", "someone else's");
    std::string path, error;
    ASSERT_TRUE(writeNewPng(folder + "/shot", smallImage(), path, error)) << error;
    EXPECT_EQ(path, folder + "/shot-0002.png");
    ASSERT_TRUE(writeNewPng(folder + "/shot", smallImage(), path, error)) << error;
    EXPECT_EQ(path, folder + "/shot-0003.png");
    Image back;
    EXPECT_FALSE(readPng(folder + "/shot-0001.png", back, error));
    EXPECT_TRUE(readPng(folder + "/shot-0003.png", back, error)) << error;
}

TEST_F(Picture, ANewPictureReadsBackAndAFailureNamesTheFileAndLeavesNothing)
{
    std::string path, error;
    ASSERT_TRUE(writeNewPng(folder + "/shot", smallImage(), path, error)) << error;
    Image back;
    ASSERT_TRUE(readPng(path, back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgb, smallImage().rgb);
    std::filesystem::remove(path);
    std::string missing = folder + "/no-such-folder/shot";
    EXPECT_FALSE(writeNewPng(missing, smallImage(), path, error));
    EXPECT_NE(error.find(missing + "-0001.png: cannot create: No such file or directory"), std::string::npos) << error;
    Image empty;
    EXPECT_FALSE(writeNewPng(folder + "/empty", empty, path, error));
    EXPECT_NE(error.find("empty: an empty or malformed image (0 x 0)"), std::string::npos) << error;
    EXPECT_TRUE(filesIn(folder).empty());
}

}  // namespace
