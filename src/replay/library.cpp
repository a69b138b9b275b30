#include "replay/library.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "common/posix.h"
#include "common/result.h"

namespace replay {

namespace {

struct Entry {
    std::filesystem::path path;
    Header header;
};

// Every file in `dir` with our extension and a header we can read (as far
// as it got, once `stop` is raised).
std::vector<Entry> journals_in(const std::filesystem::path& dir, StopFlag stop = nullptr) {
    std::vector<Entry> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return found;
    for (const auto& entry : it) {
        if (stop && stop->load()) break;
        std::error_code file_ec;
        if (!entry.is_regular_file(file_ec) || entry.path().extension() != EXTENSION) continue;
        auto header = read_header_file(entry.path().string());
        if (auto* h = std::get_if<Header>(&header)) found.push_back({entry.path(), *h});
    }
    // Newest first; the name breaks ties (it sorts by time too).
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.header.recorded_at != b.header.recorded_at) return a.header.recorded_at > b.header.recorded_at;
        return a.path.filename().string() > b.path.filename().string();
    });
    return found;
}

// What the verdict said of a file.
struct Judged {
    bool ok = false;        // it proves its header
    bool practice = false;  // a "--time" run: never the ghost
    bool assisted = false;  // the replayed fight had assists on
};

// The verdict on the journal at `entry`. Each file is replayed once per
// program run: the verdict is kept by path, size and time of change, so a
// pruned folder costs a replay only for what is new in it. None when
// stopped (it then proves nothing).
std::optional<Judged> judge_file(const Entry& entry, StopFlag stop) {
    struct Key {
        std::uintmax_t size;
        std::filesystem::file_time_type changed;
        bool operator==(const Key&) const = default;
    };
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::pair<Key, Judged>> known;
    std::error_code ec;
    const Key key{std::filesystem::file_size(entry.path, ec), std::filesystem::last_write_time(entry.path, ec)};
    if (ec) return Judged{};
    {
        std::lock_guard lock(mutex);
        auto it = known.find(entry.path);
        if (it != known.end() && it->second.first == key) return it->second.second;
    }
    std::string bytes;
    Judged judged;
    if (!read_bytes(entry.path.string(), bytes)) {
        auto v = verdict(bytes, stop);
        if (const std::string* refusal = common::failure(v); refusal && *refusal == STOPPED) return std::nullopt;
        if (const Proven* proven = std::get_if<Proven>(&v)) judged = Judged{true, proven->practice, proven->game.run.assists.any()};
    }
    std::lock_guard lock(mutex);
    known[entry.path] = {key, judged};
    return judged;
}

std::optional<bool> proves(const Entry& entry, StopFlag stop) {
    const std::optional<Judged> judged = judge_file(entry, stop);
    if (!judged) return std::nullopt;
    return judged->ok;
}

// Index into `entries` (newest first) of the fastest current-rules win of
// `level` among `kind`'s fights that proves its header and is no practice
// run; the newest wins ties. The claims rank the candidates, the verdict
// decides: a header that lies is passed over, and so is a fight of the other
// kind whatever its header says.
std::optional<std::size_t> fastest_index(const std::vector<Entry>& entries, std::size_t level, StopFlag stop,
                                         Fight kind) {
    const bool assisted = kind == Fight::Assisted;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Header& h = entries[i].header;
        if (h.result != Result::Won || h.rules != game::RULES_VERSION || h.level != level) continue;
        // Older formats cannot hold assists: no replay needed to pass them over.
        if (assisted && h.format < ASSISTED_FORMAT) continue;
        if (!(h.clock > 0.0f)) continue;
        candidates.push_back(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].header.clock < entries[b].header.clock;
    });
    for (std::size_t i : candidates) {
        const std::optional<Judged> judged = judge_file(entries[i], stop);
        if (!judged) return std::nullopt;  // stopped
        if (judged->ok && !judged->practice && judged->assisted == assisted) return i;
    }
    return std::nullopt;
}

}  // namespace

std::string file_stem(const Header& h) {
    std::time_t when = static_cast<std::time_t>(h.recorded_at);
    std::tm local{};
    localtime_r(&when, &local);
    return fmt::format("L{}-{:04}{:02}{:02}-{:02}{:02}{:02}-{}-{:.2f}", h.level + 1, local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       result_name(h.result), h.clock);
}

std::variant<std::filesystem::path, std::string> write_to_library(const std::filesystem::path& dir,
                                                                   const Journal& journal) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fmt::format("{}: {}", dir.string(), ec.message());
    std::string stem = file_stem(journal.header);
    std::filesystem::path file = dir / (stem + std::string(EXTENSION));
    for (int n = 2; std::filesystem::exists(file, ec) && n < 1000; ++n) {
        file = dir / fmt::format("{}-{}{}", stem, n, EXTENSION);
    }
    if (auto error = write_file(file.string(), encode(journal))) return *error;
    return file;
}

std::variant<std::filesystem::path, std::string> save_to_library(const std::filesystem::path& dir,
                                                                  const Journal& journal) {
    auto written = write_to_library(dir, journal);
    if (std::holds_alternative<std::filesystem::path>(written)) prune(dir);
    return written;
}

void prune(const std::filesystem::path& dir, StopFlag stop) {
    std::vector<Entry> entries = journals_in(dir, stop);
    std::vector<bool> keep(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Header& h = entries[i].header;
        keep[i] = i < KEEP_RECENT;
        // A best is kept only when the journal proves it set one.
        if (!keep[i] && (h.best_score || h.best_time)) {
            std::optional<bool> ok = proves(entries[i], stop);
            if (!ok) return;  // stopped: remove nothing
            keep[i] = *ok;
        }
    }
    for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
        for (Fight kind : {Fight::Plain, Fight::Assisted}) {
            if (auto i = fastest_index(entries, level, stop, kind)) keep[*i] = true;
        }
    }
    if (stop && stop->load()) return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::error_code ec;
        if (!keep[i]) std::filesystem::remove(entries[i].path, ec);
    }
}

std::optional<std::filesystem::path> fastest_win(const std::filesystem::path& dir, std::size_t level, StopFlag stop,
                                                 Fight kind) {
    std::vector<Entry> entries = journals_in(dir, stop);
    if (auto i = fastest_index(entries, level, stop, kind)) return entries[*i].path;
    return std::nullopt;
}

}  // namespace replay
