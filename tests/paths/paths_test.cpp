/*
 * Checks which folders and files are chosen for a given set of environment variables. Most tests
 * build an Environment by hand, so their results do not hang on the machine; one reads the real
 * process environment. Off Apple platforms an XDG variable counts only as an absolute path,
 * otherwise the folder falls back to one under HOME, and without an absolute HOME either the
 * answer is nullopt. The file functions pass a missing folder on as nullopt.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using paths::Environment;
using std::nullopt;
using std::optional;
using std::string;

// Environment is filled by position: home, XDG data, XDG config, a slot left unset throughout
// these tests, XDG state. Reordering its fields could still compile while changing what each row
// means.
struct FolderCase {
    const char* what;
    Environment env;
    optional<string> data;    // expected data_dir
    optional<string> config;  // expected config_dir
};

#ifndef __APPLE__
// Each folder is decided on its own. In the last row data comes from /data, but the empty config
// variable falls back to a relative HOME and gives nullopt.
TEST(Paths, XdgVariablesAndHomeChooseTheFolders) {
    const FolderCase cases[] = {
        {"only HOME", {"/home/ana", nullopt, nullopt, nullopt, nullopt}, "/home/ana/.local/share/ossuvane", "/home/ana/.config/ossuvane"},
        {"absolute XDG values", {"/home/ana", "/data", "/conf", nullopt, nullopt}, "/data/ossuvane", "/conf/ossuvane"},
        {"empty XDG values", {"/home/ana", "", "", nullopt, nullopt}, "/home/ana/.local/share/ossuvane", "/home/ana/.config/ossuvane"},
        {"relative XDG values", {"/home/ana", "data", "./conf", nullopt, nullopt}, "/home/ana/.local/share/ossuvane",
         "/home/ana/.config/ossuvane"},
        {"XDG without HOME", {nullopt, "/data", "/conf", nullopt, nullopt}, "/data/ossuvane", "/conf/ossuvane"},
        {"nothing set", {nullopt, nullopt, nullopt, nullopt, nullopt}, nullopt, nullopt},
        {"empty HOME", {"", nullopt, nullopt, nullopt, nullopt}, nullopt, nullopt},
        {"relative HOME", {"ana", nullopt, nullopt, nullopt, nullopt}, nullopt, nullopt},
        {"relative HOME, one XDG value", {"ana", "/data", "", nullopt, nullopt}, "/data/ossuvane", nullopt},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = paths::data_dir(c.env);
        const auto config = paths::config_dir(c.env);
        // Compared as strings because path equality goes element by element and would let a
        // doubled slash pass.
        EXPECT_EQ(data ? optional<string>(data->string()) : nullopt, c.data);
        EXPECT_EQ(config ? optional<string>(config->string()) : nullopt, c.config);
    }
}

TEST(Paths, FilesLiveInTheirFolders) {
    const Environment env{"/home/ana", "/data", nullopt, nullopt, nullopt};
    EXPECT_EQ(paths::records_file(env), std::filesystem::path("/data/ossuvane/records-v1.txt"));
    EXPECT_EQ(paths::replays_dir(env), std::filesystem::path("/data/ossuvane/replays"));
    EXPECT_EQ(paths::screenshots_dir(env), std::filesystem::path("/data/ossuvane/screenshots"));
    // XDG_DATA_HOME moves the three data files above, but not the settings or state file, whose
    // own variables are unset.
    EXPECT_EQ(paths::settings_file(env), std::filesystem::path("/home/ana/.config/ossuvane/settings.toml"));
    EXPECT_EQ(paths::auto_scale_file(env),
              std::filesystem::path("/home/ana/.local/state/ossuvane/auto-render-scale-v1.txt"));
}

// The state folder follows XDG_STATE_HOME as the others follow theirs, and
// is never the settings' folder.
TEST(Paths, TheStateFolderFollowsXdgStateHome) {
    const struct {
        Environment env;
        optional<string> state;
    } cases[] = {
        {{"/home/ana", nullopt, nullopt, nullopt, nullopt}, "/home/ana/.local/state/ossuvane"},
        {{"/home/ana", "/data", "/conf", nullopt, "/state"}, "/state/ossuvane"},
        {{"/home/ana", nullopt, nullopt, nullopt, ""}, "/home/ana/.local/state/ossuvane"},
        {{"/home/ana", nullopt, nullopt, nullopt, "state"}, "/home/ana/.local/state/ossuvane"},
        {{nullopt, nullopt, nullopt, nullopt, "/state"}, "/state/ossuvane"},
        {{nullopt, "/data", "/conf", nullopt, nullopt}, nullopt},
    };
    for (const auto& c : cases) {
        const auto state = paths::state_dir(c.env);
        EXPECT_EQ(state ? optional<string>(state->string()) : nullopt, c.state);
        // Two nullopts are equal, so a row that yields neither folder would fail here; each row
        // gives at least one.
        EXPECT_NE(state, paths::config_dir(c.env));
    }
}
#endif

TEST(Paths, LegacyRecordsFileIsUnderHomeWhateverXdgSays) {
    EXPECT_EQ(paths::legacy_records_file({"/home/ana", "/data", "/conf", nullopt, nullopt}),
              std::filesystem::path("/home/ana/Library/Application Support/BRAXO/Ossuvane/records-v1.txt"));
    // Absolute XDG values do not stand in for a missing HOME.
    EXPECT_EQ(paths::legacy_records_file({nullopt, "/data", "/conf", nullopt, nullopt}), nullopt);
    EXPECT_EQ(paths::legacy_records_file({"", nullopt, nullopt, nullopt, nullopt}), nullopt);
}

TEST(Paths, NoFolderMeansNoFile) {
    const Environment none{nullopt, nullopt, nullopt, nullopt, nullopt};
    EXPECT_EQ(paths::records_file(none), nullopt);
    EXPECT_EQ(paths::replays_dir(none), nullopt);
    EXPECT_EQ(paths::screenshots_dir(none), nullopt);
    EXPECT_EQ(paths::settings_file(none), nullopt);
    EXPECT_EQ(paths::auto_scale_file(none), nullopt);
}

// The variables stay changed for the rest of the process; the other tests here pass their own
// Environment and do not notice. XDG_CONFIG_HOME is unset first so that a value from the caller's
// shell cannot reach the nullopt check.
TEST(Paths, ProcessEnvironmentReadsTheVariables) {
    ::setenv("HOME", "/home/bo", 1);
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_STATE_HOME", "/xdg/state", 1);
    const Environment env = paths::process_environment();
    EXPECT_EQ(env.xdg_state_home, "/xdg/state");
    EXPECT_EQ(env.home, "/home/bo");
    EXPECT_EQ(env.xdg_data_home, "/xdg/data");
    EXPECT_EQ(env.xdg_config_home, nullopt);
}

// The tilde replaces HOME only when more path follows it after a slash: /home/ana/x becomes ~/x,
// while /home/ana itself and /home/anatole/x stay whole. A slash at the end of HOME makes no
// difference, and a HOME of / shortens nothing.
TEST(Paths, ShownWithTheHomeFolderAsATilde) {
    const struct {
        const char* home;
        const char* path;
        const char* shown;
    } cases[] = {
        {"/home/ana", "/home/ana/.local/share/ossuvane/records-v1.txt", "~/.local/share/ossuvane/records-v1.txt"},
        {"/home/ana/", "/home/ana/x", "~/x"},
        {"/home/ana", "/home/anatole/x", "/home/anatole/x"},  // only whole folder names
        {"/home/ana", "/home/ana", "/home/ana"},
        {"/home/ana", "/data/ossuvane/records-v1.txt", "/data/ossuvane/records-v1.txt"},
        {"/", "/x/records-v1.txt", "/x/records-v1.txt"},
        {"ana", "ana/x", "ana/x"},  // a relative HOME is no home
        {"", "/x", "/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paths::for_display(c.path, Environment{c.home, nullopt, nullopt, nullopt, nullopt}), c.shown) << c.home << " " << c.path;
    }
    EXPECT_EQ(paths::for_display("/home/ana/x", Environment{}), "/home/ana/x");
}

}  // namespace
