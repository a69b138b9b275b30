// What the export tests share: short journals made on the spot, the game run
// as a child process, and the video read back through libav.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replay/journal.h"

namespace video_fixture {

// A fresh empty folder under the test's temporary folder.
std::filesystem::path fresh_folder(const std::string& name);

// Level 1 played by the pilot of route 0: `advance` steps of "--time" first,
// then `frames` journaled frames at the fixed step, seen from the pilot's aim.
replay::Journal pilot_journal(std::uint32_t advance, std::uint32_t frames);
// Level 1 with the player standing still for `frames` frames.
replay::Journal idle_journal(std::uint32_t frames);
void write_journal(const std::filesystem::path& path, const replay::Journal& journal);
double journal_seconds(const replay::Journal& journal);

// A sanitizer build's game unloads Mesa's driver when its video shuts down,
// leaving the driver's records unnamed for the leak check at exit (the window
// tests pin the driver instead). The games these tests start are checked for
// what they write, so the leak check is off in them (the environment they
// inherit from here on says so).
void no_leak_check_in_games();

struct Finished {
    int status = -1;     // exit status, or 128 + signal
    std::string errors;  // everything on standard error
};
// A running game. Started headless (offscreen SDL, software GL) in a home of
// its own; `file_limit` caps the files it may write, in bytes.
class Game {
public:
    explicit Game(const std::vector<std::string>& args, std::optional<std::uint64_t> file_limit = {},
                  const std::vector<std::string>& extra_env = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
    // Reads standard error until `text` appears in it (true) or it closes.
    bool wait_for(const std::string& text);
    void signal(int sig);
    Finished finish();

private:
    pid_t pid_ = -1;
    int errors_ = -1;
    std::string read_;
};
Finished run_game(const std::vector<std::string>& args, std::optional<std::uint64_t> file_limit = {},
                  const std::vector<std::string>& extra_env = {});

// A video read back: every picture's time stamp, the chosen pictures as RGB,
// and the sound as interleaved float stereo.
struct Decoded {
    int width = 0;
    int height = 0;
    std::string video_codec;
    std::string audio_codec;
    int sample_rate = 0;
    int channels = 0;
    double fps = 0.0;                    // the stream's average frame rate
    std::vector<std::int64_t> pts;       // per picture, in 1 / fps
    std::vector<std::vector<std::uint8_t>> rgb;  // the pictures asked for, in that order
    std::vector<float> sound;
};
Decoded decode(const std::filesystem::path& file, const std::vector<std::size_t>& keep_pictures = {});

// An 8-bit RGBA PNG as RGB.
std::vector<std::uint8_t> read_png_rgb(const std::filesystem::path& file, int& width, int& height);

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
double rms(const std::vector<float>& samples);

}  // namespace video_fixture
