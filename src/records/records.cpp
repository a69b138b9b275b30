#include "records/records.h"

#include "common/posix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include <fmt/core.h>

#include "common/durable_file.h"
#include "game/game.h"
#include "paths/paths.h"

namespace records {
namespace {

constexpr std::size_t MAX_FILE_BYTES = 1u << 20;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

using common::sync_directory;

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_length(std::string_view s, std::size_t i, char32_t* code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len;
    char32_t cp;
    if (b0 < 0x80) {
        *code = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (s.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    *code = cp;
    return len;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t len = utf8_length(s, i, &cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Unicode white space, as a text editor would separate words with it.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The first `count` fields of a line separated by runs of white space.
std::size_t split_fields(std::string_view line, std::string_view* fields, std::size_t count) {
    std::size_t found = 0;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < line.size() && found < count;) {
        char32_t cp;
        std::size_t len = utf8_length(line, i, &cp);
        if (len == 0) {  // not reachable for validated text; treat the byte as a letter
            len = 1;
            cp = 0xFFFD;
        }
        if (is_space(cp)) {
            if (start != std::string_view::npos) {
                fields[found++] = line.substr(start, i - start);
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (found < count && start != std::string_view::npos) fields[found++] = line.substr(start);
    return found;
}

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_score(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// A single-precision decimal number (sign, fraction and exponent allowed).
std::optional<float> parse_time(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    float value = 0.0f;
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<Record> parse_line(std::string_view line) {
    std::string_view fields[2];
    if (split_fields(line, fields, 2) < 2) return std::nullopt;
    const auto score = parse_score(fields[0]);
    const auto time = parse_time(fields[1]);
    if (!score || !time || !std::isfinite(*time) || !(*time > 0.0f)) return std::nullopt;
    return Record{*score, *time};
}

// Whether the text reads as a records file: UTF-8 (after a byte-order mark)
// of at most one line per level, each "score time" as the game writes them (blank
// lines allowed). Notes, or a hand-edited line the game would read as zero,
// are not a records file, and are kept aside before a save.
bool reads_as_records(std::string_view text) {
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    if (!valid_utf8(text)) return false;
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (++lines > game::LEVEL_COUNT) return false;
        std::string_view fields[3];
        const std::size_t count = split_fields(line, fields, 3);
        if (count != 0) {
            if (count != 2 || !parse_score(fields[0])) return false;
            const auto time = parse_time(fields[1]);
            if (!time || !std::isfinite(*time) || *time < 0.0f) return false;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

const common::FileKind RECORDS_FILE{"records file", MAX_FILE_BYTES, reads_as_records};

std::optional<std::filesystem::path> path() { return paths::records_file(); }

std::optional<std::filesystem::path> assisted_path() {
    std::optional<std::filesystem::path> file = path();
    if (file) file->replace_filename("records-assisted-v1.txt");
    return file;
}

Records parse(std::string_view text) {
    Records records{};
    std::size_t start = 0;
    for (std::size_t k = 0; k < records.size() && start <= text.size(); ++k) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const auto record = parse_line(line)) records[k] = *record;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return records;
}

Reading read_file(const std::filesystem::path& file) {
    // Plain reads: a folder, a device or a read error all end as "no records".
    // Non-blocking, so a named pipe in the file's place cannot hang the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {Records{}, errno == ENOENT ? FileState::Missing : FileState::Unreadable};
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const FileState bad = regular ? FileState::Unreadable : FileState::NotAFile;
    if (!regular) {
        ::close(fd);
        return {Records{}, bad};
    }
    // Four short lines never come near the limit: a file this large (or
    // endless, like a device) is not a records file.
    const common::SmallRead read = common::read_small(fd, MAX_FILE_BYTES);
    ::close(fd);
    if (read.status != common::SmallRead::Status::Read) return {Records{}, bad};
    std::string_view body = read.text;
    // Some editors start a UTF-8 file with a byte-order mark.
    if (body.starts_with(BYTE_ORDER_MARK)) body.remove_prefix(BYTE_ORDER_MARK.size());
    if (!valid_utf8(body)) return {Records{}, bad};
    return {parse(body), regular ? FileState::Read : FileState::NotAFile};
}

Records load(const std::filesystem::path& file) {
    remove_stale_temporaries(file);
    return read_file(file).records;
}

Records load(const std::optional<std::filesystem::path>& file) {
    return file ? load(*file) : Records{};
}

Records load_migrating(const std::optional<std::filesystem::path>& file,
                       const std::optional<std::filesystem::path>& legacy) {
    if (!file) return Records{};
    remove_stale_temporaries(*file);
    const Reading current = read_file(*file);
    // Only a file that is not there at all hands over to the old place; one
    // that is there but unreadable is dealt with by the next save.
    if (current.state != FileState::Missing || !legacy || *legacy == *file) return current.records;
    return read_file(*legacy).records;
}

Records load_saved() { return load_migrating(path(), paths::legacy_records_file()); }

std::string format(const Records& records) {
    std::string text;
    for (const Record& r : records) text += fmt::format("{} {:.3f}\n", r.score, r.time);
    return text;
}

std::optional<std::string> save(const std::filesystem::path& file, const Records& records) {
    return save_with(file, records, sync_directory);
}

std::optional<std::string> save_with(const std::filesystem::path& file, const Records& records,
                                     SyncFolder sync_folder) {
    // Only a file, or a link to a records file, is ever written (common/durable_file.h).
    auto found = common::write_target(file, RECORDS_FILE);
    if (auto* refused = std::get_if<std::string>(&found)) return *refused;
    const std::filesystem::path target = std::get<std::filesystem::path>(found);
    const std::filesystem::path dir = target.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return ec.message();
    }
    // Another copy of the game may be saving too: read, merge and rename
    // under the lock, keeping the better of both for every level.
    auto lock = common::FileLock::take(target);
    if (auto* error = std::get_if<std::string>(&lock)) return *error;
    const Reading on_disk = read_file(target);
    const Records merged = best_of(on_disk.records, records);
    return common::replace_file(file, format(merged), RECORDS_FILE, sync_folder);
}

Records best_of(const Records& a, const Records& b) {
    Records out{};
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k].score = std::max(a[k].score, b[k].score);
        const float ta = a[k].time;
        const float tb = b[k].time;
        out[k].time = ta == 0.0f ? tb : (tb == 0.0f ? ta : std::min(ta, tb));
    }
    return out;
}

void remove_stale_temporaries(const std::filesystem::path& file) {
    common::remove_stale_temporaries(file.parent_path(), file);
}

void note_win(Records& records, game::Game& game) {
    if (!game::level_in_range(game.run.level)) return;
    Record& r = records[game.run.level];
    r.score = std::max(r.score, game.score.points);
    if (r.time == 0.0f || game.run.clock < r.time) r.time = game.run.clock;
    game.display.best = r.score;
}

std::optional<std::string> record_win(Records& records, game::Game& game) {
    note_win(records, game);
    const auto file = path();
    if (!file) return std::nullopt;
    auto err = save(*file, records);
    if (err) fmt::print(stderr, "Could not save records: {}\n", *err);
    return err;
}

}  // namespace records
