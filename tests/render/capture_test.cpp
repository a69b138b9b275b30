// The whole capture: renderer creation on a headless context, the frame
// drawn from a game state, the PNG written, and the lines printed.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "game/game.h"
#include "gl_test.h"

namespace render_test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the PNG bytes unchanged. A file that can't be opened reads as an empty string,
// so callers need their own check that something was written.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own scratch folder and a new renderer, and keeps what the renderer printed
// on creation for the test that inspects it.
class CaptureTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The process id and test name keep test processes running side by side out of each
        // other's folders; the removal below clears what an earlier run with the same id may have
        // left.
        dir = fs::temp_directory_path() /
              ("ossuvane-capture-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // GoogleTest allows one stderr capture at a time, so this one is closed before the
        // assertion can return early and before capture() opens its own.
        testing::internal::CaptureStderr();
        auto made = render::Renderer::create();
        created_line = testing::internal::GetCapturedStderr();
        // A fatal failure here skips the test body, so tests can dereference the renderer
        // unchecked. TearDown still runs, and resetting an empty optional does nothing.
        ASSERT_TRUE(std::holds_alternative<render::Renderer>(made)) << std::get<std::string>(made);
        renderer.emplace(std::move(std::get<render::Renderer>(made)));
    }
    void TearDown() override {
        // Teardown mirrors SetUp: the renderer goes before the base fixture it was created on top
        // of.
        renderer.reset();
        fs::remove_all(dir);
        GlTest::TearDown();
    }

    // The capture's result and what it printed.
    std::pair<std::optional<std::string>, std::string> capture(const fs::path& path,
                                                                const game::Game& game,
                                                                std::optional<std::string_view> view) {
        testing::internal::CaptureStderr();
        auto result = renderer->capture(path.string(), game, view, W, H);
        return {result, testing::internal::GetCapturedStderr()};
    }

    fs::path dir;
    std::string created_line;
    std::optional<render::Renderer> renderer;
};

TEST_F(CaptureTest, CreationNamesTheGlRenderer) {
    // One line, and a second one only on a driver without 4x HDR multisampling.
    std::string first = created_line.substr(0, created_line.find('\n') + 1);
    // Without any newline, npos + 1 wraps to 0: the first line is then empty, all the output lands
    // here, and the prefix check fails.
    const std::string rest = created_line.substr(first.size());
    EXPECT_EQ(first.rfind("Ossuvane / ", 0), 0u) << created_line;
    EXPECT_TRUE(first.ends_with(" / OpenGL\n")) << created_line;
    EXPECT_TRUE(rest.empty() || (rest.starts_with("HDR multisampling: ") && rest.ends_with(" (4 are not possible here)\n") &&
                                 std::count(rest.begin(), rest.end(), '\n') == 1))
        << created_line;
}

TEST_F(CaptureTest, WritesTheFrameAndReportsIt) {
    game::Game title = game::Game::for_level(0);
    game::Game fight = game::Game::for_level(1);
    fight.begin();
    // The clock expected below is 1.25 after these 150 steps, or 1/120 each, so the count and the
    // expected text must change together.
    for (int i = 0; i < 150; ++i) fight.update(game::Input{}, game::DT);

    struct Case {
        const game::Game* game;
        const char* phase;
        const char* clock;
    };
    for (const Case& c : {Case{&title, "Title", "0.00"}, Case{&fight, "Fight", "1.25"}}) {
        const fs::path path = dir / (std::string(c.phase) + ".png");
        const auto [error, printed] = capture(path, *c.game, "side");
        ASSERT_EQ(error, std::nullopt) << *error;
        const std::string prefix = "capture " + path.string() + " triangles=";
        ASSERT_EQ(printed.rfind(prefix, 0), 0u) << printed;
        EXPECT_TRUE(printed.ends_with(std::string(" phase=") + c.phase + " t=" + c.clock + "\n"))
            << printed;
        // Parsing starts right after "triangles=" and stops at the space before "phase=".
        EXPECT_GT(std::stoul(printed.substr(prefix.size())), 1000u) << printed;

        // An 8-bit RGBA PNG of exactly the asked size.
        const std::string file = slurp(path);
        // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so this also guards the
        // fixed offsets read below.
        ASSERT_GT(file.size(), 33u);
        EXPECT_EQ(file.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // Each char goes through uint8_t first, as a signed one would extend its sign over the
        // higher bytes. Bytes 0, 0, 1, 64 give 256 + 64 = 320.
        const auto be32 = [&](std::size_t at) {
            return std::uint32_t(std::uint8_t(file[at])) << 24 | std::uint32_t(std::uint8_t(file[at + 1])) << 16 |
                   std::uint32_t(std::uint8_t(file[at + 2])) << 8 | std::uint32_t(std::uint8_t(file[at + 3]));
        };
        // IHDR data starts at 16, after the signature, chunk length and type: width, then height.
        EXPECT_EQ(be32(16), W);
        EXPECT_EQ(be32(20), H);
        EXPECT_EQ(file[24], 8);  // bit depth
        EXPECT_EQ(file[25], 6);  // colour type RGBA
    }
}

TEST_F(CaptureTest, FirstPersonIsTheDefaultView) {
    const game::Game game = game::Game::for_level(3);
    ASSERT_EQ(capture(dir / "fps.png", game, "fps").first, std::nullopt);
    ASSERT_EQ(capture(dir / "none.png", game, std::nullopt).first, std::nullopt);
    ASSERT_EQ(capture(dir / "top.png", game, "top").first, std::nullopt);
    EXPECT_EQ(slurp(dir / "fps.png"), slurp(dir / "none.png"));
    // A different view must change the bytes, which shows that the equality above isn't met by
    // identical or empty files.
    EXPECT_NE(slurp(dir / "fps.png"), slurp(dir / "top.png"));
}

TEST_F(CaptureTest, RefusedPathsPrintNothingAndWriteNothing) {
    const game::Game game = game::Game::for_level(0);
    // One path has an extension other than .png, the other a parent folder that SetUp never makes.
    for (const fs::path& path : {dir / "shot.jpg", dir / "missing" / "shot.png"}) {
        const auto [error, printed] = capture(path, game, std::nullopt);
        ASSERT_TRUE(error.has_value()) << path;
        EXPECT_NE(error->find(path.string()), std::string::npos) << *error;
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(fs::exists(path));
    }
}

}  // namespace
}  // namespace render_test
