#include "records/records.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <chrono>
#include <gtest/gtest.h>

#include "game/game.h"

namespace fs = std::filesystem;
using records::Record;
using records::Records;

namespace {

// A fresh temporary home directory per test, with no XDG variables; the
// real values are put back after.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t k = 0; k < kVariables.size(); ++k) {
            if (const char* old = std::getenv(kVariables[k])) saved_[k] = old;
            unsetenv(kVariables[k]);
        }
        std::string pattern = (fs::temp_directory_path() / "ossuvane-home-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        for (std::size_t k = 0; k < kVariables.size(); ++k) {
            if (saved_[k]) {
                setenv(kVariables[k], saved_[k]->c_str(), 1);
            } else {
                unsetenv(kVariables[k]);
            }
        }
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // A records file a few folders down (where earlier builds kept it).
    fs::path file() const { return legacy_file(); }
    fs::path legacy_file() const { return home_ / "Library/Application Support/BRAXO/Ossuvane/records-v1.txt"; }
    fs::path temp_file() const {
        return file().parent_path() / ("records-v1.txt." + std::to_string(getpid()) + ".tmp");
    }
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path home_;

private:
    static constexpr std::array<const char*, 3> kVariables{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    std::array<std::optional<std::string>, 3> saved_;
};

// A records file's text: these lines for the first levels, "0 0.000" (never
// won) for every other level of the table.
std::string file_text(std::initializer_list<std::string_view> first) {
    std::string text;
    std::size_t lines = 0;
    for (std::string_view line : first) {
        text += line;
        text += '\n';
        ++lines;
    }
    for (; lines < game::LEVEL_COUNT; ++lines) text += "0 0.000\n";
    return text;
}

Records only(std::size_t level, Record r) {
    Records out{};
    out[level] = r;
    return out;
}

TEST(RecordsParse, EachLineFillsOnlyItsOwnLevel) {
    // A line for every level and one more: "1 1", "2 2", ...
    std::string one_line_too_many;
    Records numbered{};
    for (std::uint32_t k = 1; k <= game::LEVEL_COUNT + 1; ++k) {
        one_line_too_many += std::to_string(k) + " " + std::to_string(k) + "\n";
        if (k <= game::LEVEL_COUNT) numbered[k - 1] = {k, static_cast<float>(k)};
    }
    struct Case {
        const char* what;
        std::string text;
        Records expected;
    } cases[] = {
        {"a single line", "120 45.5\n", only(0, {120, 45.5f})},
        {"no final line feed", "120 45.5", only(0, {120, 45.5f})},
        {"junk before a good line", "junk\n300 60.000\n", only(1, {300, 60.0f})},
        {"an empty line keeps its place", "\n\n\n9 1.5\n", only(3, {9, 1.5f})},
        {"carriage returns", "1 2.000\r\n3 4.000\r\n", Records{{{1, 2.0f}, {3, 4.0f}, {}, {}}}},
        {"plus sign and exponent", "+7 1e2\n", only(0, {7, 100.0f})},
        {"white space runs and extra fields", "  \t5   2.5 extra 9\n", only(0, {5, 2.5f})},
        {"lines after the last level's ignored", one_line_too_many, numbered},
        {"empty file", "", Records{}},
        {"non-breaking space separates", "11\u00a03.25\n", only(0, {11, 3.25f})},
        {"largest score", "4294967295 1.000\n", only(0, {4294967295u, 1.0f})},
    };
    for (const Case& c : cases) EXPECT_EQ(records::parse(c.text), c.expected) << c.what;
}

TEST(RecordsParse, BadLinesGiveZeroRecords) {
    const char* lines[] = {
        "500 0.000",       // time not above 0
        "500 -3.5",        // negative time
        "500 inf",         // infinite time
        "500 nan",         // not a number
        "500 1e60",        // beyond single precision
        "500",             // missing time
        "",                // nothing at all
        "-1 10.0",         // negative score
        "-0 10.0",
        "4294967296 10.0", // above 32 bits
        "12abc 10.0",      // not a number
        "1.5 10.0",        // not a whole number
        "++1 10.0",
        "1 ++10.0",
        "1 10.0s",         // trailing letters on the time
        "0x10 1.0",        // hexadecimal is not decimal
        "+ 10.0",
    };
    for (const char* line : lines) {
        const std::string text = std::string(line) + "\n8 8.000\n";
        EXPECT_EQ(records::parse(text), only(1, {8, 8.0f})) << '"' << line << '"';
    }
}

TEST(RecordsFormat, ALineALevelOfScoreAndThreeDecimals) {
    EXPECT_EQ(records::format(Records{}), file_text({}));
    EXPECT_EQ(records::format(Records{{{4210, 87.5f}, {}, {1, 0.0004f}, {4294967295u, 80.0f}}}),
              file_text({"4210 87.500", "0 0.000", "1 0.000", "4294967295 80.000"}));
    // What is written reads back the same (to the written precision).
    const Records r{{{4210, 87.5f}, {3900, 80.125f}, {17, 301.25f}, {0, 0.0f}}};
    EXPECT_EQ(records::parse(records::format(r)), r);
}

TEST_F(TempHome, PathIsTheGamesDataFolder) {
#ifdef __APPLE__
    EXPECT_EQ(records::path(), legacy_file());
#else
    EXPECT_EQ(records::path(), home_ / ".local/share/ossuvane/records-v1.txt");
    setenv("XDG_DATA_HOME", (home_ / "xdg").c_str(), 1);
    EXPECT_EQ(records::path(), home_ / "xdg/ossuvane/records-v1.txt");
    unsetenv("XDG_DATA_HOME");
#endif
    unsetenv("HOME");
    EXPECT_EQ(records::path(), std::nullopt);
    // An empty HOME would otherwise mean the current directory.
    setenv("HOME", "", 1);
    EXPECT_EQ(records::path(), std::nullopt);
}

#ifndef __APPLE__
// Records kept where earlier builds put them are read while the new file
// does not exist, written to the new place by the next save, and never
// changed where they were.
TEST_F(TempHome, OldRecordsAreReadUntilTheNewFileExistsAndNeverTouched) {
    const std::string old_text = "4210 87.500\n0 0.000\n300 60.000\n0 0.000\n";
    write(legacy_file(), old_text);
    const auto old_mtime = fs::last_write_time(legacy_file());
    const auto old_folder = std::vector<fs::path>(fs::directory_iterator(legacy_file().parent_path()), {});
    const Records old_records{{{4210, 87.5f}, {}, {300, 60.0f}, {}}};
    const fs::path fresh = *records::path();
    ASSERT_NE(fresh, legacy_file());

    EXPECT_EQ(records::load_saved(), old_records);
    EXPECT_FALSE(fs::exists(fresh)) << "reading alone writes nothing";

    // The first win after the move saves everything to the new place.
    Records r = records::load_saved();
    game::Game g;
    g.run.level = 1;
    g.score.points = 77;
    g.run.clock = 30.0f;
    EXPECT_EQ(records::record_win(r, g), std::nullopt);
    EXPECT_EQ(read(fresh), file_text({"4210 87.500", "77 30.000", "300 60.000"}));
    EXPECT_EQ(read(legacy_file()), old_text);
    EXPECT_EQ(fs::last_write_time(legacy_file()), old_mtime);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(legacy_file().parent_path()), {}), old_folder);

    // From then on the new file is the one read, even when the old one changes.
    write(legacy_file(), "9999 1.000\n");
    EXPECT_EQ(records::load_saved(), (Records{{{4210, 87.5f}, {77, 30.0f}, {300, 60.0f}, {}}}));
}

TEST_F(TempHome, OnlyAMissingNewFileHandsOverToTheOldOne) {
    write(legacy_file(), "5 5.000\n");
    const fs::path fresh = *records::path();
    struct Case {
        const char* what;
        std::optional<std::string> fresh_text;  // none: no new file
        Records expected;
    } cases[] = {
        {"no new file", std::nullopt, only(0, {5, 5.0f})},
        {"an empty new file", std::string(), Records{}},
        {"a new file of its own", std::string("0 0.000\n6 6.000\n"), only(1, {6, 6.0f})},
        {"an unreadable new file", std::string("\xff\xfe"), Records{}},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove(fresh, ignored);
        if (c.fresh_text) write(fresh, *c.fresh_text);
        EXPECT_EQ(records::load_saved(), c.expected) << c.what;
    }
    EXPECT_EQ(records::load_migrating(std::nullopt, legacy_file()), Records{}) << "no new place, nothing kept";
    fs::remove(fresh);
    EXPECT_EQ(records::load_migrating(fresh, std::nullopt), Records{});
    EXPECT_EQ(read(legacy_file()), "5 5.000\n");
}
#endif

// Once the new file is renamed into place the save has worked; a folder
// that cannot be synced afterwards is said, not reported as a failure.
TEST_F(TempHome, AFolderSyncErrorAfterTheRenameIsOnlyAWarning) {
    const auto failing_sync = [](const fs::path&) -> std::optional<std::string> {
        return std::string("Input/output error");
    };
    testing::internal::CaptureStderr();
    const auto err = records::save_with(file(), only(0, {12, 3.5f}), failing_sync);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::nullopt);
    EXPECT_EQ(said, "Saved records-v1.txt, but its folder could not be synced: Input/output error\n");
    EXPECT_EQ(records::load(file()), only(0, {12, 3.5f}));

    // Failures before the rename still fail, and the sync is never reached.
    static bool synced;
    synced = false;
    const auto noting_sync = [](const fs::path&) -> std::optional<std::string> {
        synced = true;
        return std::nullopt;
    };
    fs::remove(file());
    fs::create_directories(file() / "inside");
    EXPECT_TRUE(records::save_with(file(), only(0, {1, 1.0f}), noting_sync).has_value());
    EXPECT_FALSE(synced);
}

TEST_F(TempHome, LoadDegradesToZeroRecords) {
    EXPECT_EQ(records::load(file()), Records{});  // missing
    EXPECT_EQ(records::load(std::optional<fs::path>()), Records{});  // no home

    write(file(), "120 45.5\r\n\xff\xfe 1\n");  // not UTF-8 anywhere in the file spoils it all
    EXPECT_EQ(records::load(file()), Records{});
    write(file(), "120 45.5\n\xc0\xaf\n");  // overlong form
    EXPECT_EQ(records::load(file()), Records{});
    write(file(), "120 45.5\n\xed\xa0\x80\n");  // a surrogate
    EXPECT_EQ(records::load(file()), Records{});

    write(file(), "120 45.5\r\nnöt a number\n7 7.5\n");
    EXPECT_EQ(records::load(file()), (Records{{{120, 45.5f}, {}, {7, 7.5f}, {}}}));

    write(file(), "120 45.5\n" + std::string(2 << 20, ' '));  // far too large to be ours
    EXPECT_EQ(records::load(file()), Records{});

    fs::remove(file());
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);  // a pipe nobody writes: no hang
    EXPECT_EQ(records::load(file()), Records{});

    fs::remove(file());
    fs::create_directories(file());  // a directory where the file should be
    EXPECT_EQ(records::load(file()), Records{});
}

TEST_F(TempHome, SaveCreatesTheFolderTreeAndReplacesTheFile) {
    ASSERT_FALSE(fs::exists(home_ / "Library"));
    const Records first = only(0, {4210, 87.5f});
    EXPECT_EQ(records::save(file(), first), std::nullopt);
    EXPECT_EQ(read(file()), file_text({"4210 87.500"}));
    EXPECT_FALSE(fs::exists(temp_file()));

    const Records second{{{4210, 80.0f}, {}, {}, {99, 12.25f}}};
    EXPECT_EQ(records::save(file(), second), std::nullopt);
    EXPECT_EQ(records::load(file()), second);
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(TempHome, FailedSaveReportsAndKeepsTheOldFile) {
    const Records old_records = only(2, {300, 60.0f});
    const Records new_records = only(2, {999, 1.0f});
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& file, const fs::path& temp);
        bool old_file;  // the old file exists to be kept
    } cases[] = {
        {"a folder on the way is a regular file",
         [](const fs::path& f, const fs::path&) {
             fs::remove_all(f.parent_path());
             std::ofstream(f.parent_path(), std::ios::binary) << "not a folder";
         },
         false},
        {"the temporary file name is taken by a folder",
         [](const fs::path&, const fs::path& t) {
             fs::create_directories(t);
             std::ofstream(t / "keep", std::ios::binary) << "x";
         },
         true},
        {"the records file is a folder",
         [](const fs::path& f, const fs::path&) {
             fs::remove(f);
             fs::create_directories(f / "inside");
         },
         false},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(home_ / "Library", ignored);
        ASSERT_EQ(records::save(file(), old_records), std::nullopt);
        c.spoil(file(), temp_file());
        const std::string before = c.old_file ? read(file()) : "";

        const auto err = records::save(file(), new_records);
        ASSERT_TRUE(err.has_value()) << c.what;
        EXPECT_FALSE(err->empty()) << c.what;
        if (c.old_file) {
            EXPECT_EQ(read(file()), before) << c.what;
            EXPECT_EQ(records::load(file()), old_records) << c.what;
        }
        EXPECT_FALSE(fs::is_regular_file(temp_file())) << c.what;  // nothing half-written left behind
    }
}

// The files named "<records file>.bad-*" beside the records file.
std::vector<fs::path> kept_aside(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (e.path().filename().string().starts_with(file.filename().string() + ".bad-")) out.push_back(e.path());
    }
    return out;
}

TEST_F(TempHome, AFileThatCannotBeReadIsKeptAsideNotOverwritten) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"not UTF-8", "120 45.5\n\xff\xfe\n"},
        {"over 1 MiB", "120 45.5\n" + std::string(1 << 20, ' ')},
        {"a UTF-16 file", std::string("\xff\xfe" "1\0002\000", 6)},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(home_ / "Library", ignored);
        write(file(), c.text);
        ASSERT_EQ(records::load(file()), Records{}) << c.what;

        testing::internal::CaptureStderr();
        EXPECT_EQ(records::save(file(), only(1, {50, 9.0f})), std::nullopt) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<fs::path> kept = kept_aside(file());
        ASSERT_EQ(kept.size(), 1u) << c.what;
        // "records-v1.txt.bad-YYYYmmdd-HHMMSS"
        const std::string suffix = kept[0].filename().string().substr(file().filename().string().size());
        EXPECT_EQ(suffix.size(), std::string(".bad-20261218-203000").size()) << suffix;
        EXPECT_EQ(read(kept[0]), c.text) << c.what;
        EXPECT_EQ(said, file().string() + " is not a records file; kept it as " + kept[0].string() + "\n") << c.what;
        EXPECT_EQ(records::load(file()), only(1, {50, 9.0f})) << c.what;

        // The next save finds a good file: nothing more is moved or said.
        testing::internal::CaptureStderr();
        EXPECT_EQ(records::save(file(), only(1, {60, 9.0f})), std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(kept_aside(file()).size(), 1u);
    }
    // A second bad file in the same second does not replace the first one kept.
    write(file(), "\xff");
    ASSERT_EQ(records::save(file(), Records{}), std::nullopt);
    write(file(), "\xfe");
    testing::internal::CaptureStderr();
    ASSERT_EQ(records::save(file(), Records{}), std::nullopt);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(kept_aside(file()).size(), 3u);
}

TEST_F(TempHome, AByteOrderMarkAtTheStartIsSkipped) {
    write(file(), "\xEF\xBB\xBF" "120 45.5\n300 60\n");
    EXPECT_EQ(records::load(file()), (Records{{{120, 45.5f}, {300, 60.0f}, {}, {}}}));
    // Only at the very start: elsewhere it is a letter that spoils its line.
    write(file(), "120 45.5\n\xEF\xBB\xBF" "300 60\n");
    EXPECT_EQ(records::load(file()), only(0, {120, 45.5f}));
}

TEST_F(TempHome, SavingKeepsTheBetterOfTheFileAndTheGame) {
    // Another copy of the game saved these while this one was running.
    write(file(), "5000 90.000\n100 10.000\n0 0.000\n7 7.000\n");
    const Records ours{{{4000, 80.0f}, {200, 20.0f}, {30, 3.0f}, {0, 0.0f}}};
    EXPECT_EQ(records::save(file(), ours), std::nullopt);
    EXPECT_EQ(read(file()), file_text({"5000 80.000", "200 10.000", "30 3.000", "7 7.000"}));

    EXPECT_EQ(records::best_of(Records{}, Records{}), Records{});
    EXPECT_EQ(records::best_of(only(2, {0, 4.0f}), only(2, {9, 0.0f})), only(2, {9, 4.0f}));
}

// A process id that is not running: a child that has exited and been reaped.
long dead_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// Temporary files are ours by their name and a process id: those of a
// process that is no longer running are removed, whatever their age; those of
// a running one, and anything else, stay.
TEST_F(TempHome, TemporaryFilesLeftByACrashAreRemovedAtStart) {
    write(file(), "1 1.000\n");
    const fs::path dir = file().parent_path();
    const std::string dead = std::to_string(dead_pid());
    const std::string alive = std::to_string(getppid());
    struct Entry {
        std::string name;
        bool removed;
    } entries[] = {
        {"records-v1." + dead + ".tmp", true},          // the older name
        {"records-v1.txt." + dead + ".tmp", true},
        {".records-v1.txt." + dead + "-3.tmp", true},
        {"records-v1.txt." + alive + ".tmp", false},    // another copy saving right now
        {"records-v1.x.tmp", false},                    // no process id: not one of ours
        {"records-v1.tmp", false},
        {"other." + dead + ".tmp", false},              // another kind of file
        {"records-v1.txt.bad-20260101-000000", false},
    };
    for (const Entry& e : entries) write(dir / e.name, "9 9.000\n");
    // A folder of that name and a link to a file elsewhere stay.
    fs::create_directories(dir / ("records-v1.txt." + dead + "0.tmp"));
    write(home_ / "elsewhere", "keep");
    fs::create_symlink(home_ / "elsewhere", dir / ("records-v1.txt." + dead + "1.tmp"));

    EXPECT_EQ(records::load(file()), only(0, {1, 1.0f}));
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
    EXPECT_TRUE(fs::is_directory(dir / ("records-v1.txt." + dead + "0.tmp")));
    EXPECT_TRUE(fs::is_symlink(dir / ("records-v1.txt." + dead + "1.tmp")));
    EXPECT_EQ(read(home_ / "elsewhere"), "keep");
}

TEST_F(TempHome, ALinkedRecordsFileIsSavedThroughToItsTarget) {
    const fs::path target = home_ / "synced" / "records.txt";
    write(target, "10 10.000\n");
    fs::create_directories(file().parent_path());
    fs::create_symlink(target, file());
    EXPECT_EQ(records::save(file(), only(1, {20, 2.0f})), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(read(target), file_text({"10 10.000", "20 2.000"}));
    EXPECT_EQ(records::load(file()), (Records{{{10, 10.0f}, {20, 2.0f}, {}, {}}}));

    // A relative link through a second one.
    fs::remove(file());
    fs::create_symlink("hop", file());
    fs::create_symlink("../../../../synced/fresh.txt", file().parent_path() / "hop");
    write(home_ / "synced" / "fresh.txt", "");
    EXPECT_EQ(records::save(file(), only(3, {4, 4.0f})), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(records::load(home_ / "synced" / "fresh.txt"), only(3, {4, 4.0f}));
    std::vector<fs::path> stray;
    for (const auto& e : fs::directory_iterator(file().parent_path())) {
        if (e.path().extension() == ".tmp") stray.push_back(e.path());
    }
    EXPECT_TRUE(stray.empty());
}

TEST(RecordsWin, BestScoreAndBestTimeAreIndependent) {
    Records r{};
    game::Game g;
    g.run.level = 1;
    g.run.phase = game::Phase::Won;
    g.score.points = 4210;
    g.run.clock = 87.5f;
    records::note_win(r, g);
    EXPECT_EQ(r, only(1, {4210, 87.5f}));
    EXPECT_EQ(g.display.best, 4210u);

    // A faster but lower-scoring win keeps the score and takes the time.
    g.score.points = 3900;
    g.run.clock = 80.0f;
    g.display.best = 0;
    records::note_win(r, g);
    EXPECT_EQ(r, only(1, {4210, 80.0f}));
    EXPECT_EQ(g.display.best, 4210u);
    EXPECT_EQ(records::format(r), file_text({"0 0.000", "4210 80.000"}));

    // A slower, higher-scoring win takes the score and keeps the time.
    g.score.points = 5000;
    g.run.clock = 95.0f;
    records::note_win(r, g);
    EXPECT_EQ(r, only(1, {5000, 80.0f}));
    EXPECT_EQ(g.display.best, 5000u);
}

TEST_F(TempHome, WinIsWrittenToTheFileUnderHome) {
    Records r{};
    game::Game g;
    g.run.level = 0;
    g.score.points = 4210;
    g.run.clock = 87.5f;
    EXPECT_EQ(records::record_win(r, g), std::nullopt);
    EXPECT_EQ(read(*records::path()), file_text({"4210 87.500"}));
    EXPECT_EQ(records::load(records::path()), r);
}

TEST_F(TempHome, WinStillCountsWhenItCannotBeSaved) {
    // Home itself is a regular file: no folder can be made under it.
    const fs::path blocked = home_ / "blocked-home";
    std::ofstream(blocked, std::ios::binary) << "x";
    setenv("HOME", blocked.c_str(), 1);
    Records r{};
    game::Game g;
    g.run.level = 3;
    g.score.points = 10;
    g.run.clock = 5.0f;
    testing::internal::CaptureStderr();
    const auto err = records::record_win(r, g);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(printed, "Could not save records: " + *err + "\n");
    EXPECT_EQ(r, only(3, {10, 5.0f}));
    EXPECT_EQ(g.display.best, 10u);

    // Without a home the records change in memory only, silently.
    unsetenv("HOME");
    g.score.points = 20;
    testing::internal::CaptureStderr();
    EXPECT_EQ(records::record_win(r, g), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r, only(3, {20, 5.0f}));
}

}  // namespace
