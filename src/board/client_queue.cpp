/*
 * Keeps finished runs as files in a folder and sends them to the board from one worker thread.
 * submit() writes the journal, gives out a ticket and wakes run(), which goes through the folder
 * in name order and hands each file to send() until one has to wait. send() removes the file, has
 * it moved aside, or leaves it for a later try; its progress reaches line() through say(). mutex_
 * guards the tickets, their lines and the wake-up flag. The folder is the real queue, so files
 * left by an earlier process are sent too.
 */
#include "board/client_queue.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "board/client.h"
#include "board/client_board.h"
#include "board/client_request.h"
#include "common/durable_file.h"
#include "game/rules.h"
#include "replay/journal.h"

namespace board_client {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The pause doubles from the first value to the last: 30, 60, 120, 240, then 300 seconds from
// there on.
constexpr auto FIRST_RETRY = 30s;
constexpr auto LAST_RETRY = 300s;
constexpr auto VERDICT_WAIT = 60s;
constexpr std::size_t MAX_QUEUED = 64;  // journals kept waiting at most

const common::FileKind QUEUED_JOURNAL{"queued journal", replay::MAX_FILE_BYTES, nullptr};
const common::FileKind REASON_FILE{"board's reason", 4096, nullptr};

json object_of(const std::variant<Answer, std::string>& got) {
    const auto* answer = std::get_if<Answer>(&got);
    json body = answer ? json::parse(answer->body, nullptr, false) : json();
    return body.is_object() ? body : json(json::value_t::discarded);
}

std::vector<fs::path> queued(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that does not exist yet gives an empty list through `ec`. The walk does not enter
    // subfolders, which keeps journals under "rejected" out of the queue.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec) && e.path().extension() == ".ossrep") out.push_back(e.path());
    }
    // Directory order is unspecified. Names begin with the time in milliseconds, so sorting them
    // puts older runs first.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

Queue::Queue(std::string server, fs::path dir) : server_(std::move(server)), dir_(std::move(dir)) {
    // Started in the body, after the members are constructed, because run() uses them at once.
    thread_ = std::thread([this] { run(); });
}

Queue::~Queue() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the worker's test and
        // its sleep, where the notification would be lost. The lock must be released before
        // join(), since the worker needs it to finish. The same flag is the abandon flag of its
        // requests.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::uint64_t Queue::submit(std::string journal) {
    // Held through the file write on purpose: the worker may find the new file at once, but its
    // say() then waits until the ticket is recorded, so no progress line is lost or overwritten by
    // "SUBMITTING...".
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    // The ticket is valid even when the run is refused, so line() can tell why. With 64 journals
    // in the folder, the next one is turned away.
    if (queued(dir_).size() >= MAX_QUEUED) {
        lines_[ticket] = "QUEUE FULL: THE RUN WAS NOT SENT";
        return ticket;
    }
    const std::string name = fmt::format("{}-{}.ossrep",
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count(),
                                         ticket);
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (auto failure = common::replace_file(dir_ / name, journal, QUEUED_JOURNAL)) {
        fmt::print(stderr, "Could not queue the run for {}: {}\n", server_, *failure);
        lines_[ticket] = "NOT SUBMITTED: THE RUN COULD NOT BE QUEUED";
        return ticket;
    }
    tickets_[name] = ticket;
    lines_[ticket] = "SUBMITTING...";
    // The flag stays set while the worker is busy sending, so its next wait returns at once and
    // the new file is not left for the retry time.
    poke_ = true;
    wake_.notify_all();
    return ticket;
}

std::string Queue::line(std::uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    auto at = lines_.find(ticket);
    return at == lines_.end() ? std::string() : at->second;
}

// Counts files on disk, including those of earlier processes and the one being sent.
std::size_t Queue::waiting() const { return queued(dir_).size(); }

void Queue::say(const fs::path& file, std::string line) {
    // Takes the mutex itself, so it must not be called with it held. A file from an earlier
    // process has no ticket here and its line is dropped.
    std::lock_guard lock(mutex_);
    auto at = tickets_.find(file.filename().string());
    if (at != tickets_.end()) lines_[at->second] = std::move(line);
}

void Queue::run() {
    auto retry = std::chrono::duration_cast<std::chrono::milliseconds>(FIRST_RETRY);
    // The first pass is due immediately, to pick up what an earlier process left.
    auto next = std::chrono::steady_clock::now();
    while (!stopping_) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next, [&] { return stopping_ || poke_; });
            if (stopping_) return;
            // Cleared before the folder is listed: a run submitted during the pass sets it again
            // and gets another pass.
            poke_ = false;
        }
        // In order; when the board cannot take one, the rest wait with it.
        std::optional<std::string> waiting;
        for (const fs::path& file : queued(dir_)) {
            if (stopping_) return;
            // If the second of three files meets a 503, the third is not tried; it just gets the
            // same line.
            if (waiting) {
                say(file, *waiting);
            } else {
                waiting = send(file);
            }
        }
        if (!waiting) {
            retry = std::chrono::duration_cast<std::chrono::milliseconds>(FIRST_RETRY);
            // Nothing is waiting, so there is no time to wake at: only a new run or stopping ends
            // the wait.
            next = std::chrono::steady_clock::time_point::max();
        } else {
            next = std::chrono::steady_clock::now() + retry;
            retry = std::min(retry * 2, std::chrono::duration_cast<std::chrono::milliseconds>(LAST_RETRY));
        }
    }
}

std::optional<std::string> Queue::send(const fs::path& file) {
    std::string bytes;
    // No value returned means the queue is done with this file; a string means it stays and the
    // files after it wait. An unreadable journal falls under the first: it is removed and the pass
    // goes on.
    if (replay::read_bytes(file.string(), bytes)) {
        std::error_code ec;
        fs::remove(file, ec);
        return std::nullopt;
    }
    // Looked up afresh for each try, so registering later releases the waiting runs without a
    // restart.
    std::optional<Account> account = account_for(server_);
    if (!account) {
        const std::string line = "QUEUED: REGISTER ON THE BOARD TO SEND IT";
        say(file, line);
        return line;
    }
    Call call = post("/v1/runs", std::move(bytes), "application/octet-stream");
    call.headers = {{"X-Player", account->name}, {"Authorization", "Bearer " + account->token}};
    call.abandon = &stopping_;
    std::variant<Answer, std::string> got = request(server_, call);
    const Answer* answer = std::get_if<Answer>(&got);
    // No answer, 429 and 5xx are taken as passing troubles and keep the file. Other statuses
    // except 202 are final and go to reject() below.
    if (!answer || answer->status == 429 || answer->status >= 500) {
        const std::string why = answer ? refusal_words(*answer) : std::get<std::string>(got);
        // Said once while the board stays away for the same reason, not at every try.
        if (why != said_) {
            fmt::print(stderr, "The board at {} did not take the run yet: {}; it waits in {}\n", server_, why,
                       dir_.string());
        }
        said_ = why;
        std::string line = answer                        ? "QUEUED: THE BOARD IS BUSY"
                           : why.starts_with(LATE_WORDS) ? "QUEUED: THE BOARD DID NOT ANSWER IN TIME"
                                                         : "QUEUED: THE BOARD CANNOT BE REACHED";
        say(file, line);
        return line;
    }
    // The board has answered, so a later outage is printed again even if its words are the same.
    said_.clear();
    if (answer->status != 202) {
        reject(file, refusal_words(*answer));
        return std::nullopt;
    }
    const json queued_run = object_of(got);
    const long long id = queued_run.is_discarded() ? 0 : queued_run.value("id", 0LL);
    const auto until = std::chrono::steady_clock::now() + VERDICT_WAIT;
    while (!stopping_ && std::chrono::steady_clock::now() < until) {
        Call ask = get(fmt::format("/v1/runs/{}", id));
        ask.abandon = &stopping_;
        const json run = object_of(request(server_, ask));
        const std::string state = run.is_discarded() || !run["state"].is_string() ? "" : run["state"].get<std::string>();
        if (state == "accepted" && run.value("rank", json()).is_number_integer()) {
            const long long rank = run["rank"].get<long long>();
            long long of = rank;
            const long long level = run.value("level", json()).is_number_integer() ? run["level"].get<long long>() : 0;
            std::variant<Page, std::string> page =
                fetch_board(server_, level, game::RULES_VERSION, 1, 1, &stopping_);
            // The total comes from a second request and may be missing or behind the rank. Rank 12
            // with a total of 11 shows "12 OF 12", as does a failed page.
            if (const Page* p = std::get_if<Page>(&page)) of = std::max(rank, p->total);
            say(file, fmt::format("WORLD RANK {} OF {}", rank, of));
            std::error_code ec;
            fs::remove(file, ec);
            return std::nullopt;
        }
        if (state == "rejected") {
            reject(file, run.value("reason", json()).is_string() ? run["reason"].get<std::string>() : "rejected");
            return std::nullopt;
        }
        // The pause is a wait on the condition, not a plain sleep, so the destructor can cut it
        // short.
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, 250ms, [&] { return stopping_.load(); });
    }
    // Also reached when the queue is stopping. The 202 means the board has the run, so keeping the
    // file would submit it a second time.
    say(file, "SUBMITTED: THE BOARD HAS NOT JUDGED IT YET");
    std::error_code ec;
    fs::remove(file, ec);  // on the board, which judges it in its own time
    return std::nullopt;
}

// Refused for good: kept aside with the board's reason, never sent again.
void Queue::reject(const fs::path& file, const std::string& why) {
    std::error_code ec;
    fs::create_directories(dir_ / "rejected", ec);
    fs::rename(file, dir_ / "rejected" / file.filename(), ec);
    // The reason lies beside its journal under the same stem: "5-3.ossrep" gets "5-3.reason".
    if (auto failure = common::replace_file(dir_ / "rejected" / (file.stem().string() + ".reason"), why + "\n",
                                            REASON_FILE)) {
        fmt::print(stderr, "Could not keep the board's reason: {}\n", *failure);
    }
    fmt::print(stderr, "The board at {} refused the run: {}\n", server_, why);
    // `file` no longer names the journal's place after the move, but say() uses just its file name
    // to find the ticket.
    say(file, "NOT RANKED: " + play::shown_words(why));
}

std::unique_ptr<play::Online> make_queue(const std::string& server, const fs::path& dir) {
    // Building the queue starts its thread, so files already in `dir` begin to go out before the
    // caller submits anything.
    return std::make_unique<Queue>(server, dir);
}

}  // namespace board_client
