// The state file of the scale `auto` settled on: one line that reads back
// as written, and the game's one rule for the files it writes.
#include "render/auto_scale.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "../common/scratch_dir.h"

namespace render_test {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const char* name) {
    return scratch::fresh_dir(std::string("auto-scale-") + name);
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(KeptScale, TextsReadBackOnlyAsScales) {
    for (float scale : {0.5f, 0.55f, 0.75f, 0.95f, 1.0f}) {
        const std::string text = render::format_kept_scale(scale);
        ASSERT_EQ(text.back(), '\n');
        ASSERT_TRUE(render::parse_kept_scale(text).has_value()) << text;
        EXPECT_NEAR(*render::parse_kept_scale(text), scale, 1e-6f) << text;
    }
    EXPECT_EQ(render::format_kept_scale(0.75f), "auto render scale 0.75\n");
    for (const char* text : {"", "auto render scale \n", "auto render scale 0.4\n", "auto render scale 1.01\n",
                             "auto render scale nan\n", "auto render scale 0.75 and more\n",
                             "auto render scale 0.75\n\n", "render_scale = 0.75\n", "0.75\n"}) {
        EXPECT_EQ(render::parse_kept_scale(text), std::nullopt) << text;
    }
    EXPECT_EQ(render::parse_kept_scale("auto render scale 0.8"), 0.8f) << "the line end is optional";
}

// Saved into a folder that is made when missing, read back; what is in its
// place and not a state file is kept aside and replaced, a folder there is
// refused with a line, and nothing missing, strange or unreadable is a scale.
TEST(KeptScale, SavedByTheFileRuleAndReadBack) {
    const fs::path dir = fresh_folder("saved");
    const fs::path file = dir / "state" / "ossuvane" / "auto-render-scale-v1.txt";
    EXPECT_EQ(render::read_kept_scale(file), std::nullopt);
    ASSERT_EQ(render::save_kept_scale(file, 0.65f), std::nullopt);
    EXPECT_EQ(contents(file), "auto render scale 0.65\n");
    EXPECT_NEAR(render::read_kept_scale(file).value_or(0.0f), 0.65f, 1e-6f);

    std::ofstream(file, std::ios::trunc) << "notes of mine\n";
    EXPECT_EQ(render::read_kept_scale(file), std::nullopt);
    ASSERT_EQ(render::save_kept_scale(file, 0.9f), std::nullopt);
    EXPECT_EQ(contents(file), "auto render scale 0.90\n");
    bool kept_aside = false;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().find(".bad-") != std::string::npos) {
            kept_aside = contents(entry.path()) == "notes of mine\n";
        }
    }
    EXPECT_TRUE(kept_aside) << "the player's own text is kept beside it";

    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    const auto refused = render::save_kept_scale(folder, 0.7f);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("folder"), std::string::npos) << *refused;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(render::read_kept_scale(folder), std::nullopt);

    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(render::read_kept_scale(pipe), std::nullopt) << "and it did not block";
}

}  // namespace
}  // namespace render_test
