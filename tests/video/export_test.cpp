// Exports run the game itself, as a player would, and read the file back
// with libav. Pictures are kept few and small: a software-GL picture at
// 1440 x 900 takes about a tenth of a second.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "game/game.h"
#include "replay/runs.h"
#include "video/sound.h"
#include "video/timeline.h"
#include "video_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace video_fixture;

// What an earlier export left: a WebM file's first bytes are enough for the
// game to take it as one.
const std::string OLDER_VIDEO = "\x1a\x45\xdf\xa3 an older video";

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// A short export at a small size: as many pictures as the run's time asks
// for, each one frame long, and exactly the run's samples of sound, as loud
// as the synthesiser's own offline render of the same journal.
TEST(VideoExport, PicturesAndSoundFollowTheJournalsTime) {
    const fs::path dir = fresh_folder("short");
    const replay::Journal journal = pilot_journal(240, 60);  // 2 s in, 0.5 s of frames
    write_journal(dir / "run.ossrep", journal);
    const fs::path out = dir / "run.webm";
    const Finished done = run_game({"--export-video", (dir / "run.ossrep").string(), out.string(), "--size", "192x108",
                                    "--fps", "30"});
    ASSERT_EQ(done.status, 0) << done.errors;
    const double seconds = journal_seconds(journal);
    const std::uint64_t pictures = video::picture_count(seconds, 30);
    // The fixed step is a little more than 1/120 s: 60 of them are just
    // over half a second, and take a sixteenth picture.
    EXPECT_EQ(pictures, 16u);
    const std::string summary = "VIDEO " + out.string() + " frames=16 seconds=0.53 size=192x108 fps=30 encode_fps=";
    EXPECT_NE(done.errors.find(summary), std::string::npos) << done.errors;

    const Decoded video = decode(out);
    EXPECT_EQ(video.video_codec, "vp9");
    EXPECT_EQ(video.audio_codec, "opus");
    EXPECT_EQ(video.width, 192);
    EXPECT_EQ(video.height, 108);
    EXPECT_DOUBLE_EQ(video.fps, 30.0);
    ASSERT_EQ(video.pts.size(), pictures);
    for (std::size_t i = 0; i < video.pts.size(); ++i) EXPECT_EQ(video.pts[i], static_cast<std::int64_t>(i));
    EXPECT_EQ(video.sample_rate, 48000);
    ASSERT_EQ(video.channels, 2);
    const std::vector<float> reference = video::render_journal_sound(journal);
    EXPECT_EQ(reference.size() / 2, video::samples_due(seconds));
    EXPECT_EQ(video.sound.size(), reference.size()) << "samples of sound, to the sample";
    const double level_db = 20.0 * std::log10(rms(video.sound) / rms(reference));
    EXPECT_GT(rms(reference), 0.01) << "the run is not silent";
    EXPECT_LT(std::fabs(level_db), 1.0) << "decoded level differs from the offline render by " << level_db << " dB";
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"run.ossrep", "run.webm"})) << "no temporary file is left";
}

// The same moments drawn by --capture (a prepared game at the same step)
// and by the export, side view at 1440 x 900, agree after the codec.
TEST(VideoExport, PicturesMatchCapturesOfTheSameMoments) {
    const fs::path dir = fresh_folder("psnr");
    // 5 s in, then 4 frames: pictures 0, 1, 2 at 60 per second show the
    // states after 600, 601 and 603 steps (the fixed step is a little more
    // than 1/120 s, so frame 602 ends just after 2/60 s).
    write_journal(dir / "run.ossrep", pilot_journal(600, 4));
    const Finished done = run_game({"--export-video", (dir / "run.ossrep").string(), (dir / "run.webm").string(),
                                    "--view", "side", "--size", "1440x900"});
    ASSERT_EQ(done.status, 0) << done.errors;
    const Decoded video = decode(dir / "run.webm", {0, 2});
    ASSERT_EQ(video.pts.size(), 3u);
    ASSERT_EQ(video.rgb.size(), 2u);
    const char* times[2] = {"5", "5.03"};  // 600 and 603 steps
    for (std::size_t i = 0; i < 2; ++i) {
        const fs::path png = dir / ("moment" + std::to_string(i) + ".png");
        const Finished shot =
            run_game({"--capture", png.string(), "--level", "1", "--time", times[i], "--view", "side"});
        ASSERT_EQ(shot.status, 0) << shot.errors;
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> captured = read_png_rgb(png, width, height);
        ASSERT_EQ(width, 1440);
        ASSERT_EQ(height, 900);
        const double db = psnr(video.rgb[i], captured);
        EXPECT_GE(db, 35.0) << "picture at --time " << times[i];
        std::printf("picture at --time %s: PSNR %.1f dB against its capture\n", times[i], db);
    }
}

// With --ghost the pictures show that won run's ghost beside the run, as in
// play: the same moments differ from the export without it, and only there.
TEST(VideoExport, TheGhostRacesBesideTheRun) {
    const fs::path dir = fresh_folder("ghost");
    // The player stands still for a quarter of a second while the ghost's run walks on.
    write_journal(dir / "run.ossrep", idle_journal(30));
    game::Game won;
    write_journal(dir / "best.ossrep", replay::record_pilot(0, 0, won));
    ASSERT_EQ(won.run.phase, game::Phase::Won);
    const std::vector<std::string> common = {"--export-video", (dir / "run.ossrep").string(), "", "--view", "side",
                                             "--size", "320x200", "--fps", "30"};
    std::vector<std::string> plain = common;
    plain[2] = (dir / "plain.webm").string();
    std::vector<std::string> raced = common;
    raced[2] = (dir / "raced.webm").string();
    raced.insert(raced.end(), {"--ghost", (dir / "best.ossrep").string()});
    for (const auto* args : {&plain, &raced}) {
        const Finished done = run_game(*args);
        ASSERT_EQ(done.status, 0) << done.errors;
    }
    const Decoded without = decode(dir / "plain.webm", {7});
    const Decoded with = decode(dir / "raced.webm", {7});
    ASSERT_EQ(with.rgb.size(), 1u);
    ASSERT_EQ(without.rgb.size(), 1u);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < with.rgb[0].size(); ++i) {
        if (std::abs(static_cast<int>(with.rgb[0][i]) - static_cast<int>(without.rgb[0][i])) > 16) ++changed;
    }
    std::printf("the ghost changes %zu of %zu colour values\n", changed, with.rgb[0].size());
    EXPECT_GT(changed, 12u) << "the ghost is drawn";
    EXPECT_LT(changed, with.rgb[0].size() / 10) << "and little else changes";
}

// Ctrl-C mid-export: the temporary file goes, and the file that was there
// before stays as it was.
TEST(VideoExport, InterruptedExportLeavesNoFile) {
    const fs::path dir = fresh_folder("interrupt");
    write_journal(dir / "run.ossrep", pilot_journal(0, 600));
    std::ofstream(dir / "run.webm") << OLDER_VIDEO;
    Game game({"--export-video", (dir / "run.ossrep").string(), (dir / "run.webm").string(), "--size", "64x36"});
    ASSERT_TRUE(game.wait_for("export 1/"));
    game.signal(SIGINT);
    const Finished done = game.finish();
    EXPECT_EQ(done.status, 1) << done.errors;
    EXPECT_NE(done.errors.find("not written: interrupted"), std::string::npos) << done.errors;
    EXPECT_EQ(done.errors.find("VIDEO "), std::string::npos);
    EXPECT_EQ(text_of(dir / "run.webm"), OLDER_VIDEO);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"run.ossrep", "run.webm"}));
}

// What cannot be exported is refused in one line, exit status 1, before a
// picture is drawn, and nothing in the output's folder changes.
TEST(VideoExport, RefusedInputsSayWhyInOneLine) {
    const fs::path dir = fresh_folder("refused");
    const replay::Journal journal = pilot_journal(0, 130);
    write_journal(dir / "run.ossrep", journal);
    replay::Journal wrong = journal;
    for (replay::Event& e : wrong.events) {
        if (e.kind == replay::EventKind::Hash) e.hash ^= 1;
    }
    write_journal(dir / "diverged.ossrep", wrong);
    std::ofstream(dir / "not-a-journal.ossrep") << "hello";
    std::ofstream(dir / "old.webm") << OLDER_VIDEO;
    fs::create_directory(dir / "folder.webm");
    ASSERT_EQ(::mkfifo((dir / "pipe.webm").c_str(), 0600), 0);
    std::ofstream(dir / "notes.txt") << "my notes\n";
    fs::create_symlink("notes.txt", dir / "link.webm");
    const std::string run = (dir / "run.ossrep").string();
    const std::string old = (dir / "old.webm").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--export-video", (dir / "diverged.ossrep").string(), old}, "diverged.ossrep: diverged at frame 120 (t="},
        {{"--export-video", (dir / "not-a-journal.ossrep").string(), old}, "not-a-journal.ossrep: "},
        {{"--export-video", (dir / "missing.ossrep").string(), old}, "missing.ossrep: "},
        {{"--export-video", run, (dir / "folder.webm").string()}, "folder.webm is a folder, not a WebM video; left alone"},
        {{"--export-video", run, (dir / "pipe.webm").string()}, "pipe.webm is a named pipe, not a WebM video; left alone"},
        {{"--export-video", run, (dir / "link.webm").string()}, "notes.txt, which is not a WebM video; left alone"},
        {{"--export-video", run, (dir / "no-such-folder" / "a.webm").string()}, "a.webm: No such file or directory"},
        {{"--export-video", run, old, "--ghost", (dir / "run.ossrep").string()}, "not a won run of level 1"},
        {{"--export-video", run, old, "--size", "1281x720"}, "--size must be even in both directions"},
        {{"--export-video", run, old, "--size", "big"}, "--size must be WIDTHxHEIGHT"},
        {{"--export-video", run, old, "--fps", "24"}, "--fps must be 60 or 30, not \"24\""},
        {{"--export-video", run, old, "--view", "sky"}, "--view must be fps, top, rear, side or front"},
        {{"--export-video", run}, "--export-video needs a journal file and a video file"},
    };
    const std::vector<std::string> before = names_in(dir);
    for (const Case& c : cases) {
        const Finished done = run_game(c.args);
        EXPECT_EQ(done.status, 1) << c.says;
        EXPECT_EQ(line_count(done.errors), 1u) << done.errors;
        EXPECT_EQ(done.errors.rfind("Error: ", 0), 0u) << done.errors;
        EXPECT_NE(done.errors.find(c.says), std::string::npos) << done.errors;
        EXPECT_EQ(done.errors.find("OpenGL"), std::string::npos) << "refused before drawing: " << done.errors;
    }
    EXPECT_EQ(names_in(dir), before);
    EXPECT_EQ(text_of(dir / "old.webm"), OLDER_VIDEO);
    EXPECT_EQ(text_of(dir / "notes.txt"), "my notes\n");
}

// A file in the video's place that is no video is kept beside it before the
// video is written, and a killed export's temporary is removed.
TEST(VideoExport, AFileThatIsNoVideoIsKeptAsideFirst) {
    const fs::path dir = fresh_folder("aside");
    write_journal(dir / "run.ossrep", pilot_journal(0, 8));
    std::ofstream(dir / "run.webm") << "my notes\n";
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    std::ofstream(dir / fmt::format("run.webm.{}.tmp", child)) << "half a video";
    const Finished done = run_game({"--export-video", (dir / "run.ossrep").string(), (dir / "run.webm").string(),
                                    "--size", "64x36"});
    EXPECT_EQ(done.status, 0) << done.errors;
    EXPECT_NE(done.errors.find("run.webm is not a WebM video; kept it as "), std::string::npos) << done.errors;
    EXPECT_EQ(text_of(dir / "run.webm").substr(0, 4), OLDER_VIDEO.substr(0, 4)) << "a WebM file now";
    const std::vector<std::string> names = names_in(dir);
    ASSERT_EQ(names.size(), 3u) << fmt::format("{}", fmt::join(names, " "));
    EXPECT_EQ(names[0], "run.ossrep");
    EXPECT_EQ(names[1], "run.webm");
    EXPECT_EQ(names[2].rfind("run.webm.bad-", 0), 0u) << names[2];
    EXPECT_EQ(text_of(dir / names[2]), "my notes\n");
}

// A write that fails partway (here the process's file size limit; a full
// disk fails the same way) says the system's reason and keeps the old file.
TEST(VideoExport, AFailedWriteKeepsTheOldFile) {
    const fs::path dir = fresh_folder("full");
    write_journal(dir / "run.ossrep", pilot_journal(0, 8));
    std::ofstream(dir / "run.webm") << OLDER_VIDEO;
    const Finished done = run_game({"--export-video", (dir / "run.ossrep").string(), (dir / "run.webm").string(),
                                    "--size", "64x36"},
                                   std::uint64_t{1000});
    EXPECT_EQ(done.status, 1) << done.errors;
    EXPECT_NE(done.errors.find("run.webm not written: File too large"), std::string::npos) << done.errors;
    EXPECT_EQ(text_of(dir / "run.webm"), OLDER_VIDEO);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"run.ossrep", "run.webm"}));
}

// Only the export maps the libav libraries; the game's other runs never do.
TEST(VideoExport, OnlyTheExportLoadsLibav) {
    const fs::path dir = fresh_folder("libav");
    write_journal(dir / "run.ossrep", pilot_journal(0, 4));
    const std::vector<std::string> trace = {"LD_DEBUG=files"};
    const Finished check = run_game({"--check", (dir / "run.ossrep").string()}, {}, trace);
    ASSERT_EQ(check.status, 0) << check.errors;
    EXPECT_EQ(check.errors.find("libavcodec"), std::string::npos);
    const Finished capture = run_game({"--capture", (dir / "a.png").string(), "--level", "1"}, {}, trace);
    ASSERT_EQ(capture.status, 0);
    EXPECT_EQ(capture.errors.find("libavcodec"), std::string::npos);
    const Finished exported =
        run_game({"--export-video", (dir / "run.ossrep").string(), (dir / "run.webm").string(), "--size", "32x18"}, {},
                 trace);
    ASSERT_EQ(exported.status, 0);
    EXPECT_NE(exported.errors.find("libavcodec"), std::string::npos);
}

}  // namespace
