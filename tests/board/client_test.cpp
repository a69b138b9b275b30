// The game's client commands against a real board: --register keeps the
// token where only the player can read it, --submit prints the verdict.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "board_fixture.h"
#include "game/rules.h"

namespace {

using namespace board_fixture;

// Runs `program` with `args` in `home`; its output (both streams) and exit status.
std::pair<std::string, int> run_in(const fs::path& home, const char* program, const std::vector<std::string>& args) {
    // The variables are set for the child alone, so each home acts as a separate player's machine.
    // The single quotes keep spaces whole; an argument must hold no single quote itself.
    std::string line = fmt::format("env HOME='{}' XDG_DATA_HOME='{}/data' '{}'", home.string(), home.string(), program);
    for (const std::string& a : args) line += fmt::format(" '{}'", a);
    line += " 2>&1";
    std::string out;
    FILE* pipe = ::popen(line.c_str(), "r");
    char buf[512];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    // pclose waits for the program to end, so a server that stayed up would hang the test here. A
    // pipe that never opened gives -1, which does not read as a normal exit and comes back as -1.
    const int status = pipe ? ::pclose(pipe) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::pair<std::string, int> game(const fs::path& home, const std::vector<std::string>& args) {
    return run_in(home, OSSUVANE_GAME_EXE, args);
}

// Each call to game() is a new process, so the accounts file under `home` is all that carries
// ann's token from --register to --submit.
TEST(BoardClient, RegisterKeepsThePrivateTokenAndSubmitPrintsTheVerdict) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(Engine::SQLite, "client")));
    const std::string url = fmt::format("http://127.0.0.1:{}", server.port);
    const fs::path home = fresh_dir("board_client_home");
    const fs::path runs = fresh_dir("board_client_runs");

    auto [registered, status] = game(home, {"--register", "ann", "--server", url});
    const fs::path accounts = home / "data" / "ossuvane" / "board-accounts.txt";
    EXPECT_EQ(registered, fmt::format("REGISTER ann ok: token kept in {}\n", accounts.string()));
    EXPECT_EQ(status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(accounts.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(game(home, {"--register", "ANN", "--server", url}).first,
              "Error: cannot register ANN: that name is taken\n");

    const fs::path won = runs / "won.ossrep";
    const fs::path pilot = runs / "pilot.ossrep";
    std::ofstream(won, std::ios::binary) << window_run("L1-second");
    std::ofstream(pilot, std::ios::binary) << corpus_run("L1-route0.ossrep");
    // The expected time is decoded from the same bytes that are submitted, to two decimals as the
    // verdict prints it, so a new recording needs no edit here.
    const std::string t =
        fmt::format("{:.2f}", std::get<replay::Journal>(replay::decode(window_run("L1-second"))).header.clock);
    EXPECT_EQ(game(home, {"--submit", won.string(), "--server", url}),
              std::make_pair(fmt::format("SUBMIT {} accepted rank=1 t={}\n", won.string(), t), 0));
    // A rejected run still gets its SUBMIT line, but with exit status 1, so a script can tell it
    // from the accepted one.
    EXPECT_EQ(
        game(home, {"--submit", pilot.string(), "--server", url}),
        std::make_pair(
            fmt::format("SUBMIT {} rejected: scripted run: not started by play in the window\n", pilot.string()), 1));
    // The board for scripts: standard output, one line per entry.
    auto [board, board_status] = game(home, {"--leaderboard", "1", "--server", url});
    EXPECT_TRUE(board.starts_with(fmt::format("LEADERBOARD level=1 rules={}\n1 ann {} ", game::RULES_VERSION, t)))
        << board;
    // The two lines are the heading and ann's win: the rejected pilot run has added no row.
    EXPECT_EQ(std::count(board.begin(), board.end(), '\n'), 2) << board;
    EXPECT_EQ(board_status, 0);
    auto [unregistered, code] = game(fresh_dir("board_client_stranger"), {"--submit", won.string(), "--server", url});
    EXPECT_EQ(unregistered, fmt::format("Error: no account on {0}: ossuvane --register NAME --server {0}\n", url));
    EXPECT_EQ(code, 1);
}

// The board's own command line: its version, its usage, the default
// database in the data folder, and a newer schema refused with one line.
// The token file follows the one rule for the game's files: what is not a
// file, or a link to someone else's text, is refused and left as it is, and
// a file that is no accounts file is kept aside before the token is written.
TEST(BoardClient, TheTokenFileIsReplacedOnlyByTheOneRule) {
    Process server;
    ASSERT_NO_FATAL_FAILURE(serve(server, fresh_database(Engine::SQLite, "client_rule")));
    const std::string url = fmt::format("http://127.0.0.1:{}", server.port);
    const std::string passwords = "root:x:0:0:root:/root:/bin/bash\n";
    // `make` puts something in the token file's place before the game runs; `still` looks
    // afterwards at what became of it, whether or not the player was registered.
    struct Case {
        const char* what;
        std::function<void(const fs::path& accounts)> make;
        std::string says;  // empty: registered
        std::function<bool(const fs::path& accounts)> still;
    };
    const Case cases[] = {
        {"a named pipe", [](const fs::path& a) { ::mkfifo(a.c_str(), 0600); },
         "is a named pipe, not a board accounts file; left alone",
         [](const fs::path& a) { return fs::is_fifo(a); }},
        {"a link to someone's text",
         [&](const fs::path& a) {
             std::ofstream(a.parent_path() / "passwd") << passwords;
             fs::create_symlink("passwd", a);
         },
         "which is not a board accounts file; left alone",
         [&](const fs::path& a) {
             std::ifstream in(a.parent_path() / "passwd");
             // Both halves are needed: a rename over the path would leave the text alone but
             // replace the link, and a write through the link would do the reverse.
             return fs::is_symlink(a) && std::string(std::istreambuf_iterator<char>(in), {}) == passwords;
         }},
        {"notes in its place", [](const fs::path& a) { std::ofstream(a) << "my notes on the board\n"; }, "",
         [](const fs::path& a) {
             struct stat st {};
             // The notes must have moved to a .bad- name while a new file with owner-only
             // permissions stands in their place; the text of the kept copy is not compared.
             bool kept = false;
             for (const auto& e : fs::directory_iterator(a.parent_path())) {
                 kept = kept || e.path().filename().string().starts_with("board-accounts.txt.bad-");
             }
             return kept && ::stat(a.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path home = fresh_dir("board_client_rule_home");
        const fs::path accounts = home / "data" / "ossuvane" / "board-accounts.txt";
        fs::create_directories(accounts.parent_path());
        c.make(accounts);
        // The cases share one board, so each registers its own name, rule0 to rule2; a repeated
        // one could be refused as taken and hide what the file itself caused.
        const std::string name = fmt::format("rule{}", n++);
        auto [said, status] = game(home, {"--register", name, "--server", url});
        if (c.says.empty()) {
            EXPECT_EQ(status, 0) << c.what << ": " << said;
        } else {
            EXPECT_EQ(status, 1) << c.what;
            EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        }
        EXPECT_TRUE(c.still(accounts)) << c.what;
    }
}

// The steps build on each other: migrate, given no --db, creates board.db in the data folder, then
// the test raises its schema version and serve has to refuse it.
TEST(BoardCommandLine, ServeMakesItsDatabaseInTheDataFolderAndRefusesANewerSchema) {
    const fs::path home = fresh_dir("board_command_line");
    EXPECT_EQ(run_in(home, OSSUVANE_BOARD_EXE, {"--version"}),
              std::make_pair(fmt::format("ossuvane-board {}\n", OSSUVANE_VERSION), 0));
    auto [usage, status] = run_in(home, OSSUVANE_BOARD_EXE, {"serve", "--help"});
    EXPECT_TRUE(usage.starts_with("Usage: ossuvane-board COMMAND [OPTIONS]\n")) << usage;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_in(home, OSSUVANE_BOARD_EXE, {"serve", "--workers", "many"}),
              std::make_pair(std::string("Error: --workers takes a whole number, not 'many'\n"), 1));
    auto [migrated, code] = run_in(home, OSSUVANE_BOARD_EXE, {"migrate"});
    EXPECT_EQ(migrated, fmt::format("BOARD database at schema {}\n", board::SCHEMA_VERSION));
    EXPECT_EQ(code, 0);
    const fs::path db = home / "data" / "ossuvane" / "board.db";
    ASSERT_TRUE(fs::exists(db));
    {
        // The block closes this session before serve opens the same file. Version 99 plays the
        // part of a database written by a later board.
        soci::session sql("sqlite3", "db=" + db.string());
        sql << "UPDATE board_schema SET version = 99";
    }
    // serve gets no --db either, so it finds the same board.db. The error names both numbers: the
    // 99 it read and the SCHEMA_VERSION it was built with.
    EXPECT_EQ(
        run_in(home, OSSUVANE_BOARD_EXE, {"serve"}),
        std::make_pair(fmt::format("Error: the database has board schema 99; this ossuvane-board knows schema {}\n",
                                   board::SCHEMA_VERSION),
                       1));
}

}  // namespace
