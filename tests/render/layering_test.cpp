// The renderer draws a scene: the scene layer hands it the frame's look and
// every value the shaders need, so no file of the renderer reads the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(RenderLayering, NoFileOfTheRendererIncludesTheGame) {
    namespace fs = std::filesystem;
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(OSSUVANE_SOURCE_DIR) / "src/render")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (std::size_t number = 1; std::getline(in, line); ++number) {
            EXPECT_EQ(line.find("#include \"game/"), std::string::npos)
                << entry.path().filename().string() << ":" << number << ": " << line;
        }
    }
    EXPECT_GT(files, 10u);  // the folder was found and read
}

}  // namespace
