#include "replay/library.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include <fmt/core.h>

namespace replay {

namespace {

struct Entry {
    std::filesystem::path path;
    Header header;
};

// Every file in `dir` with our extension and a header we can read.
std::vector<Entry> journals_in(const std::filesystem::path& dir) {
    std::vector<Entry> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return found;
    for (const auto& entry : it) {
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

// Index into `entries` (newest first) of the fastest current-rules win of
// `level`; the newest wins ties.
std::optional<std::size_t> fastest_index(const std::vector<Entry>& entries, std::size_t level) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Header& h = entries[i].header;
        if (h.result != Result::Won || h.rules != game::RULES_VERSION || h.level != level) continue;
        if (!(h.clock > 0.0f)) continue;
        if (!best || h.clock < entries[*best].header.clock) best = i;
    }
    return best;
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

std::variant<std::filesystem::path, std::string> save_to_library(const std::filesystem::path& dir,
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
    prune(dir);
    return file;
}

void prune(const std::filesystem::path& dir) {
    std::vector<Entry> entries = journals_in(dir);
    std::vector<bool> keep(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        keep[i] = i < KEEP_RECENT || entries[i].header.best_score || entries[i].header.best_time;
    }
    for (std::size_t level = 0; level < 4; ++level) {
        if (auto i = fastest_index(entries, level)) keep[*i] = true;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::error_code ec;
        if (!keep[i]) std::filesystem::remove(entries[i].path, ec);
    }
}

std::optional<std::filesystem::path> fastest_win(const std::filesystem::path& dir, std::size_t level) {
    std::vector<Entry> entries = journals_in(dir);
    if (auto i = fastest_index(entries, level)) return entries[*i].path;
    return std::nullopt;
}

}  // namespace replay
