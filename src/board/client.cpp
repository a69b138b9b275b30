/*
 * Registers players on a board and sends journals to it, keeping a name and token for each server
 * in a small text file. Registering posts the name, takes the token from the 201 answer and
 * rewrites the file with that server's line replaced. Submitting finds the line again by server,
 * posts the journal with it and polls the run until there is a verdict or the time is up. Failures
 * travel as optional strings: no value means done, text is an error for the caller to report, and
 * an empty string is a failure already printed.
 */
#include "board/client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "board/client_request.h"
#include "common/durable_file.h"
#include "paths/paths.h"
#include "replay/journal.h"

namespace board_client {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::size_t MAX_ACCOUNTS_BYTES = 64u << 10;
constexpr auto VERDICT_WAIT = 120s;  // a long queue; the run stays queued after that

std::optional<fs::path> accounts_file() {
    std::optional<fs::path> dir = paths::data_dir();
    if (!dir) return std::nullopt;
    return *dir / "board-accounts.txt";
}

std::string plain(const std::string& url) { return plain_server(url); }

// The accounts file holds one "server name token" line per board; the one
// rule for the game's files keeps it the player's alone (0600).
bool reads_as_accounts(std::string_view text) {
    // Blank lines count 0 fields and pass, as does an empty text. A line such as "URL ann" counts
    // 2, and that one line fails the whole text.
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        int count = 0;
        while (fields >> field) ++count;
        if (count != 0 && count != 3) return false;
    }
    return true;
}
const common::FileKind ACCOUNTS_FILE{"board accounts file", MAX_ACCOUNTS_BYTES, reads_as_accounts, 0, 0600};

std::vector<Account> read_accounts(const fs::path& file) {
    std::vector<Account> out;
    // Never blocking: a named pipe in its place is no accounts file.
    const common::OpenedFile opened = common::open_regular(file);
    // A file that cannot be opened reads as no accounts, which is also the state before the first
    // registration.
    if (opened.fd < 0) return out;
    common::SmallRead read = common::read_small(opened.fd, MAX_ACCOUNTS_BYTES);
    ::close(opened.fd);
    // Extraction skips newlines like any other blank, so fields are taken three at a time and an
    // incomplete group at the end is dropped.
    std::istringstream lines(read.text);
    Account a;
    while (lines >> a.server >> a.name >> a.token) out.push_back(a);
    return out;
}

// Writes the accounts by the one rule, through a temporary file that only
// the player may read from the moment it exists.
std::optional<std::string> write_accounts(const fs::path& file, const std::vector<Account>& accounts) {
    // The text replaces the whole file, so `accounts` must hold the other servers' lines too, not
    // just the new one.
    std::string text;
    for (const Account& a : accounts) text += fmt::format("{} {} {}\n", a.server, a.name, a.token);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (auto failure = common::replace_file(file, text, ACCOUNTS_FILE)) return "could not write the token: " + *failure;
    return std::nullopt;
}

// The call's answer when it has `status`, else why not in one line.
std::variant<Answer, std::string> expect(const std::string& server, const Call& call, int status) {
    // A request that got no answer passes through with its own error text. After this call,
    // holding an Answer means its status was the one asked for.
    std::variant<Answer, std::string> got = request(server, call);
    if (auto* answer = std::get_if<Answer>(&got); answer && answer->status != status) return refusal_words(*answer);
    return got;
}

// The answer's JSON object, or a discarded value when it is none.
json object_of(const std::variant<Answer, std::string>& got) {
    const auto* answer = std::get_if<Answer>(&got);
    // Parsing runs with exceptions off, so bad JSON comes back discarded. An error in `got` gives
    // null, which is no object either, so callers need just the one is_discarded() test.
    json body = answer ? json::parse(answer->body, nullptr, false) : json();
    return body.is_object() ? body : json(json::value_t::discarded);
}

}  // namespace

std::optional<std::string> register_player(const std::string& server, const std::string& name,
                                           const std::atomic<bool>* abandon) {
    // Settled before the board is asked: the token is shown once, so a registration with nowhere
    // to keep it would use up the name for nothing.
    std::optional<fs::path> file = accounts_file();
    if (!file) return std::string("no data folder to keep the token in (HOME is unset or not absolute)");
    Call call = post("/v1/players", json{{"name", name}}.dump(), "application/json");
    call.abandon = abandon;
    std::variant<Answer, std::string> got = expect(server, call, 201);
    if (auto* error = std::get_if<std::string>(&got)) return fmt::format("cannot register {}: {}", name, *error);
    json body = object_of(got);
    // The order matters: indexing a discarded value throws, and indexing a missing key here would
    // add a null one, so both are ruled out before the type is tested.
    if (body.is_discarded() || !body.contains("token") || !body["token"].is_string()) {
        return std::string("the board's answer has no token");
    }
    // Read, drop this server's line, append the new one: registering again replaces the old token
    // and leaves other servers' lines as they were. The key is the plain() form because
    // account_for compares against that form.
    std::vector<Account> accounts = read_accounts(*file);
    std::erase_if(accounts, [&](const Account& a) { return a.server == plain(server); });
    accounts.push_back({plain(server), body.value("name", name), body["token"].get<std::string>()});
    return write_accounts(*file, accounts);
}

std::optional<std::string> run_register(const std::string& name, const std::string& server) {
    if (auto error = register_player(server, name, nullptr)) return error;
    // The dereference holds because register_player succeeds only after accounts_file() gave it a
    // path.
    fmt::print(stderr, "REGISTER {} ok: token kept in {}\n", name, accounts_file()->string());
    return std::nullopt;
}

std::string account_name(const std::string& server) {
    std::optional<Account> account = account_for(server);
    return account ? account->name : std::string();
}

std::optional<Account> account_for(const std::string& server) {
    std::optional<fs::path> accounts = accounts_file();
    std::optional<Account> account;
    if (accounts) {
        for (const Account& a : read_accounts(*accounts)) {
            // The loop does not stop at a match, so the last line for a server wins.
            if (a.server == plain(server)) account = a;
        }
    }
    return account;
}

std::optional<std::string> run_submit(const std::string& file, const std::string& server) {
    std::optional<Account> account = account_for(server);
    if (!account) return fmt::format("no account on {}: ossuvane --register NAME --server {}", server, server);
    std::string bytes;
    if (auto error = replay::read_bytes(file, bytes)) return fmt::format("{}: {}", file, *error);

    Call call = post("/v1/runs", std::move(bytes), "application/octet-stream");
    call.headers = {{"X-Player", account->name}, {"Authorization", "Bearer " + account->token}};
    std::variant<Answer, std::string> sent = expect(server, call, 202);
    if (auto* error = std::get_if<std::string>(&sent)) return fmt::format("SUBMIT {} refused: {}", file, *error);
    const json queued = object_of(sent);
    const long long id = queued.is_discarded() ? 0 : queued.value("id", 0LL);
    // Measured on the steady clock, so setting the system time cannot stretch or cut the wait.
    // With a pause of 250 ms after each try, 120 s allows at most 480 polls.
    const auto until = std::chrono::steady_clock::now() + VERDICT_WAIT;
    while (std::chrono::steady_clock::now() < until) {
        // A poll that fails or brings another status leaves an empty state, which matches no
        // verdict and is simply tried again.
        const json run = object_of(expect(server, get(fmt::format("/v1/runs/{}", id)), 200));
        const std::string state = run.is_discarded() ? "" : run.value("state", "");
        if (state == "accepted") {
            fmt::print(stderr, "SUBMIT {} accepted rank={} t={}\n", file, run.value("rank", 0LL),
                       run.value("time", std::string("?")));
            return std::nullopt;
        }
        if (state == "rejected") {
            fmt::print(stderr, "SUBMIT {} rejected: {}\n", file, run.value("reason", std::string("?")));
            return std::string();  // said; the run ends with status 1
        }
        std::this_thread::sleep_for(250ms);
    }
    // Running out of time is not an error: the board has taken the run, so this returns success
    // without a rank.
    fmt::print(stderr, "SUBMIT {} queued as run {}: the board has not judged it yet\n", file, id);
    return std::nullopt;
}

}  // namespace board_client
