/*
 * Times a run's milestones, turns the times into segments, and keeps the smallest segment per
 * level and key in a text file. RunSplits holds times counted from the start of the run; segments
 * takes their differences, and note_run folds those into a SplitsBook. format writes what parse
 * reads, and lines that parse cannot use travel in kept_lines so that they survive a rewrite. save
 * loads the file again under a lock and merges before replacing it; the newer flag set by load or
 * parse is what makes it refuse.
 */
#include "ghost/splits.h"

#include "common/posix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "common/durable_file.h"
#include "game/game.h"
#include "paths/paths.h"

namespace ghost {
namespace {

constexpr std::size_t MAX_FILE_BYTES = 1u << 16;
constexpr std::string_view HEADER = "ossuvane splits ";
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A splits file starts with its header line (after a byte-order mark).
bool reads_as_splits(std::string_view text) {
    // The version is not looked at here, so a file of another format still counts as a splits
    // file.
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    return text.starts_with(HEADER);
}

const common::FileKind SPLITS_KIND{"splits file", MAX_FILE_BYTES, reads_as_splits};

std::optional<std::uint32_t> parse_count(std::string_view s) {
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    // The whole field must be a number that fits 32 bits: "12x" stops early and 4294967296 is out
    // of range, so both give nothing.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Fields separated by runs of spaces or tabs.
std::vector<std::string_view> fields_of(std::string_view line) {
    // The pieces are views into line and last only as long as its text does.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool valid_key(std::string_view key) {
    // A key from the file need not be known to the game, but it must keep to characters that
    // cannot be mistaken for a separator when the line is written back.
    if (key.empty() || key.size() > 32) return false;
    for (char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// One level line: "N key=ms key=ms ..."; nothing when any part is off.
struct LevelLine {
    std::size_t level;
    std::vector<std::pair<std::string, std::uint32_t>> segments;
};
std::optional<LevelLine> parse_level_line(std::string_view line) {
    const auto fields = fields_of(line);
    if (fields.empty()) return std::nullopt;
    const auto number = parse_count(fields[0]);
    // Level numbers in the file start at 1. Zero is turned away before the subtraction, which
    // would wrap round to 4294967295.
    if (!number || *number < 1 || !game::level_in_range(*number - 1)) return std::nullopt;
    LevelLine out{*number - 1, {}};
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // The first '=' splits the field, so "won=1=2" leaves "1=2" as the count and the line is
        // refused.
        const std::size_t eq = fields[i].find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = fields[i].substr(0, eq);
        const auto ms = parse_count(fields[i].substr(eq + 1));
        if (!valid_key(key) || !ms) return std::nullopt;
        // A repeated key spoils the whole line; picking one of the two values would lose the other
        // at the next save.
        for (const auto& seen : out.segments) {
            if (seen.first == key) return std::nullopt;
        }
        out.segments.emplace_back(std::string(key), *ms);
    }
    // A level with no segment is never written, so such a line is kept as
    // it is rather than read as a level.
    if (out.segments.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::uint32_t clock_ms(float clock) {
    // Rounding matters because most decimal fractions are inexact in a float: 6.24f is slightly
    // below 6.24, and cutting off the fraction would give 6239 instead of 6240.
    const double ms = std::round(static_cast<double>(clock) * 1000.0);
    // Written as a negated comparison so that NaN, which compares false, also ends up as 0.
    if (!(ms > 0.0)) return 0;
    // The cap comes before the cast, since converting a value beyond the 32-bit range is
    // undefined; infinity stops here too.
    if (ms >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(ms);
}

RunSplits start_splits(std::size_t level) {
    RunSplits run;
    run.level = game::clamp_level(level);
    return run;
}

game::Passed RunSplits::note(const game::Game& before, const game::Game& after) {
    game::Passed fresh;
    if (after.run.level != level) return fresh;
    const game::Passed crossed = game::milestones_between(before, after);
    for (std::size_t k = 0; k < crossed.count; ++k) {
        const std::size_t i = crossed.index[k];
        if (ms[i]) continue;
        // Milestones crossed in the same step all get the same time, the clock after that step.
        ms[i] = clock_ms(after.run.clock);
        fresh.index[fresh.count++] = crossed.index[k];
    }
    return fresh;
}

// Call this after each update: a milestone passed earlier but not noted then gets the clock of the
// call that first sees it.
game::Passed RunSplits::note(const game::Game& after) {
    game::Passed fresh;
    if (after.run.level != level) return fresh;
    const auto list = game::level_milestones(level);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (ms[i] || !game::passed(after, list[i].milestone)) continue;
        ms[i] = clock_ms(after.run.clock);
        fresh.index[fresh.count++] = static_cast<std::uint8_t>(i);
    }
    return fresh;
}

std::optional<std::size_t> RunSplits::last_passed() const {
    std::optional<std::size_t> latest;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        // With >= the later position wins a tie: two milestones both at 4820 ms give the second,
        // which agrees with the list order in which note reports them.
        if (ms[i] && (!latest || *ms[i] >= *ms[*latest])) latest = i;
    }
    return latest;
}

std::array<std::optional<std::uint32_t>, game::MAX_MILESTONES> segments(const RunSplits& run) {
    std::array<std::optional<std::uint32_t>, game::MAX_MILESTONES> out{};
    const auto list = game::level_milestones(run.level);
    std::optional<std::uint32_t> previous = 0u;  // the start
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A milestone that ends no segment leaves previous alone, so the segment around it runs on
        // unbroken.
        if (!list[i].segment) continue;
        // Times that run backwards give no segment, as the unsigned difference would wrap to a
        // huge length.
        if (run.ms[i] && previous && *run.ms[i] >= *previous) out[i] = *run.ms[i] - *previous;
        // An unpassed milestone is copied as empty, which also empties the segment after it. Times
        // 4820, 5740 and 14670 give 4820, 920 and 8930; without the middle one, only 4820 is left.
        previous = run.ms[i];
    }
    return out;
}

std::optional<BestSplit> best_split(const RunSplits& run, const SplitsBook& book) {
    const auto list = game::level_milestones(run.level);
    const auto lengths = segments(run);
    std::optional<BestSplit> found;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!lengths[i]) continue;
        BestSplit here{i, *lengths[i], std::nullopt};
        if (auto best = book.best_segment(run.level, list[i].milestone)) {
            // The subtraction is signed because a segment that beats the best comes out negative:
            // 900 against 920 is -20.
            here.behind = static_cast<std::int64_t>(*lengths[i]) - static_cast<std::int64_t>(*best);
        }
        // The strict comparison keeps the earlier of equals. Differences of 120, none and -20 pick
        // the third; 120, none and 0 pick the second.
        if (!found || here.behind.value_or(0) < found->behind.value_or(0)) found = here;
    }
    return found;
}

std::optional<std::int64_t> split_delta(const RunSplits& live, const RunSplits& best,
                                        std::size_t position) {
    if (live.level != best.level || position >= live.ms.size()) return std::nullopt;
    if (!live.ms[position] || !best.ms[position]) return std::nullopt;
    return static_cast<std::int64_t>(*live.ms[position]) - static_cast<std::int64_t>(*best.ms[position]);
}

std::optional<std::uint32_t> SplitsBook::best_segment(std::size_t level, game::Milestone m) const {
    if (level >= best.size()) return std::nullopt;
    const std::string_view key = game::milestone_key(m);
    for (const auto& [k, ms] : best[level]) {
        if (k == key) return ms;
    }
    return std::nullopt;
}

bool SplitsBook::note_run(const RunSplits& run) {
    if (run.level >= best.size()) return false;
    const auto list = game::level_milestones(run.level);
    const auto played = segments(run);
    bool changed = false;
    // The run need not be won: each segment it completed counts, and an equal time is no change.
    // With a best of 920, a 900 replaces it and returns true, while another 920 returns false.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!played[i]) continue;
        const std::string_view key = game::milestone_key(list[i].milestone);
        auto& level = best[run.level];
        auto it = std::find_if(level.begin(), level.end(), [&](const auto& e) { return e.first == key; });
        if (it == level.end()) {
            level.emplace_back(std::string(key), *played[i]);
            changed = true;
        } else if (*played[i] < it->second) {
            it->second = *played[i];
            changed = true;
        }
    }
    return changed;
}

void SplitsBook::merge(const SplitsBook& other) {
    for (std::size_t level = 0; level < best.size(); ++level) {
        for (const auto& entry : other.best[level]) {
            auto& mine = best[level];
            auto it = std::find_if(mine.begin(), mine.end(), [&](const auto& e) { return e.first == entry.first; });
            if (it == mine.end()) {
                mine.push_back(entry);
            } else if (entry.second < it->second) {
                it->second = entry.second;
            }
        }
    }
    for (const std::string& line : other.kept_lines) {
        // Lines are compared by their exact text. Without this check, a book loaded from the file
        // and saved again would double its kept lines each time.
        if (std::find(kept_lines.begin(), kept_lines.end(), line) == kept_lines.end()) {
            kept_lines.push_back(line);
        }
    }
}

std::optional<std::uint32_t> SplitsBook::sum_of_best(std::size_t level) const {
    // The sum follows the game's list, so keys in the book that the list lacks add nothing.
    const auto list = game::level_milestones(level);
    // Added up in 64 bits, so the cap below sees the true total and not one that has wrapped.
    std::uint64_t sum = 0;
    for (const game::MilestoneEntry& e : list) {
        if (!e.segment) continue;
        const auto ms = best_segment(level, e.milestone);
        if (!ms) return std::nullopt;
        sum += *ms;
    }
    if (sum > 4294967295u) return 4294967295u;
    return static_cast<std::uint32_t>(sum);
}

std::string format(const SplitsBook& book) {
    std::string text = fmt::format("{}{}\n", HEADER, SPLITS_FORMAT);
    for (std::size_t level = 0; level < book.best.size(); ++level) {
        // A bare level number would not be read back as a level line, so empty levels are left
        // out.
        if (book.best[level].empty()) continue;
        text += fmt::format("{}", level + 1);
        for (const auto& [key, ms] : book.best[level]) text += fmt::format(" {}={}", key, ms);
        text += '\n';
    }
    // Kept lines come after the levels, so a kept second line for a level is still second at the
    // next reading and cannot take the first one's place.
    for (const std::string& line : book.kept_lines) text += line + '\n';
    return text;
}

Parsed parse(std::string_view text) {
    Parsed out;
    // Some editors start a UTF-8 file with a byte-order mark.
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Line ends of any kind ("\r\n", and the "\r\r\n" of a file that
        // went through two converters) are not part of a line.
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Steps over the newline. A final newline adds no empty line, and a last line without one
        // still counts.
        start = end + 1;
    }
    if (lines.empty()) return out;

    std::size_t first = 0;
    const std::string_view head = lines[0];
    const auto version = head.starts_with(HEADER) ? parse_count(head.substr(HEADER.size())) : std::nullopt;
    if (version && *version > SPLITS_FORMAT) {
        // Returns before any line is read, so the book stays empty, and the flag makes save refuse
        // the file.
        out.newer = true;
        out.problem = fmt::format("it was written by a newer version (format {}); left untouched", *version);
        return out;
    }
    // Without a header of this format, first stays 0 and the top line is tried as a level line
    // like the rest.
    if (version && *version == SPLITS_FORMAT) first = 1;

    std::size_t bad = 0;
    std::size_t first_bad = 0;
    std::array<bool, game::LEVEL_COUNT> seen{};
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Blank lines are dropped: they are neither kept nor counted as bad.
        if (fields_of(line).empty()) continue;
        auto level = parse_level_line(line);
        // A level's line counts once; a second one is kept like any other.
        if (level && !seen[level->level]) {
            seen[level->level] = true;
            out.book.best[level->level] = std::move(level->segments);
            continue;
        }
        if (bad++ == 0) first_bad = i + 1;
        out.book.kept_lines.emplace_back(line);
    }
    if (first == 0) {
        out.problem = "no splits header; its lines are kept as they are";
    } else if (bad == 1) {
        out.problem = fmt::format("line {} not understood; kept as it is", first_bad);
    } else if (bad > 1) {
        out.problem = fmt::format("{} lines not understood (the first is line {}); kept as they are",
                                  bad, first_bad);
    }
    return out;
}

std::optional<std::filesystem::path> splits_path() { return paths::splits_file(); }

std::filesystem::path assisted_splits_beside(const std::filesystem::path& splits_file) {
    return std::filesystem::path(splits_file).replace_filename(ASSISTED_SPLITS_FILE_NAME);
}

Parsed load(const std::filesystem::path& file) {
    // Non-blocking, so a pipe in the file's place cannot hang the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that does not exist gives an empty book that may be written. Any other failure to
    // open falls through to the unreadable result, which save will not overwrite.
    if (fd < 0 && errno == ENOENT) return Parsed{};
    Parsed unreadable;
    unreadable.newer = true;  // whatever it is, it is not ours to overwrite
    unreadable.problem = "it cannot be read as a small text file; left untouched";
    if (fd < 0) return unreadable;
    struct stat info {};
    // The check is made on the open descriptor and not on the path, so what is tested is what gets
    // read.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const common::SmallRead read = regular ? common::read_small(fd, MAX_FILE_BYTES) : common::SmallRead{};
    ::close(fd);
    if (!regular || read.status != common::SmallRead::Status::Read) return unreadable;
    return parse(read.text);
}

std::optional<std::string> save(const std::filesystem::path& file, const SplitsBook& book) {
    auto found = common::write_target(file, SPLITS_KIND);
    if (auto* refused = std::get_if<std::string>(&found)) return *refused;
    const std::filesystem::path target = std::get<std::filesystem::path>(found);
    std::error_code ec;
    if (!target.parent_path().empty()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return ec.message();
    // Another copy of the game may be saving too: read, merge and rename
    // under the lock.
    auto lock = common::FileLock::take(target);
    if (auto* error = std::get_if<std::string>(&lock)) return *error;
    // Loaded after the lock is taken, so bests that another copy saved while this one waited are
    // part of the merge.
    const Parsed on_disk = load(target);
    // The flag covers unreadable files as well as newer formats. A problem text alone, such as one
    // bad line, does not stop the save.
    if (on_disk.newer) return "the file there is not one this version may write: " + on_disk.problem;
    SplitsBook merged = on_disk.book;
    merged.merge(book);
    return common::replace_file(file, format(merged), SPLITS_KIND);
}

}  // namespace ghost
