// Reading and writing settings.toml.
//
// Every setting is one row of settings/rows.h: its table and key, the kind of
// value it takes and where it lives in `Settings`. Reading walks the rows,
// writing walks them again, so the two can never disagree on a name or a range.
//
// Error policy: nothing here stops the game. A value that is refused falls
// back to its default and is named in one line; a file that cannot be used at
// all falls back to every default, in one line. Nothing is clamped silently:
// a value out of range is refused with the range it must be in.
#include "settings/settings.h"

#include "common/posix.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "common/durable_file.h"
#include "settings/rows.h"

namespace settings {
namespace {

// A settings file is a page of short lines: anything larger is something else.
constexpr std::size_t MAX_FILE_BYTES = 256 * 1024;
constexpr std::string_view DEFAULTS_NOTE = "every setting is at its default";

constexpr std::string_view KEYS_TABLE = "keys";

// The shortest form of a float ("0.1", "10", "72.5").
std::string short_float(float v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    if (ec != std::errc()) return "?";
    return std::string(buffer, end);
}

// The same value as a double that prints as briefly (0.1f becomes 0.1, not
// 0.10000000149011612).
// Read back with from_chars: strtod would follow the C locale's decimal point.
double as_written(float v) {
    const std::string text = short_float(v);
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

// "must be \"off\", 30, 60, 120, 144 or 240": a choice row's values as the
// file writes them.
std::string choice_message(const Row& r) {
    std::vector<std::string> items;
    for (const Choice& c : r.choices) {
        items.push_back(c.word.empty() ? fmt::format("{}", c.value) : fmt::format("\"{}\"", c.word));
    }
    if (r.hi > 0.0f) items.push_back(fmt::format("between {} and {}", short_float(r.lo), short_float(r.hi)));
    std::string out = "must be ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
        out += items[i];
    }
    return out;
}

std::optional<std::string> read_choice(const Row& r, const toml::node& node, Settings& s) {
    if (std::optional<bool> old = node.value_exact<bool>(); old && r.when_true && r.when_false) {
        *r.count(s) = *old ? *r.when_true : *r.when_false;
        return std::nullopt;
    }
    if (auto text = node.value_exact<std::string>()) {
        for (const Choice& c : r.choices) {
            if (c.word.empty() || *text != c.word) continue;
            *r.count(s) = c.value;
            return std::nullopt;
        }
        return choice_message(r);
    }
    if (std::optional<std::int64_t> v = node.value_exact<std::int64_t>()) {
        const Choice* c = *v >= 0 && *v <= 0xFFFFFFFF ? choice_of(r, static_cast<std::uint32_t>(*v)) : nullptr;
        const bool in_range = r.hi > 0.0f && *v >= static_cast<std::int64_t>(r.lo) &&
                              *v <= static_cast<std::int64_t>(r.hi);
        if ((c && c->word.empty()) || (!c && in_range)) {
            *r.count(s) = static_cast<std::uint32_t>(*v);
            return std::nullopt;
        }
    }
    return choice_message(r);
}

// Reads one value into `s`, or says why not.
std::optional<std::string> read_value(const Row& f, const toml::node& node, Settings& s) {
    switch (f.kind) {
        case Kind::Number: {
            std::optional<double> v = node.value_exact<double>();
            if (!v && node.is_integer()) v = static_cast<double>(*node.value<std::int64_t>());
            if (!v) return "must be a number";
            if (!(*v >= static_cast<double>(f.lo) && *v <= static_cast<double>(f.hi))) {
                return fmt::format("must be between {} and {}", short_float(f.lo), short_float(f.hi));
            }
            *f.number(s) = static_cast<float>(*v);
            return std::nullopt;
        }
        case Kind::Percent: {
            std::optional<double> v = node.value_exact<double>();
            if (!v && node.is_integer()) v = static_cast<double>(*node.value<std::int64_t>());
            if (!v) return "must be a whole number from 0 to 100";
            if (!(*v >= 0.0 && *v <= 100.0)) return "must be between 0 and 100";
            *f.count(s) = static_cast<std::uint32_t>(std::lround(*v));
            return std::nullopt;
        }
        case Kind::Flag: {
            std::optional<bool> v = node.value_exact<bool>();
            if (!v) return "must be true or false";
            *f.flag(s) = *v;
            return std::nullopt;
        }
        case Kind::Choice: return read_choice(f, node, s);
        case Kind::Text: {
            std::optional<std::string> v = node.value_exact<std::string>();
            if (!v || !f.accepts(*v)) return std::string(f.must);
            *f.text(s) = *v;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string where(std::string_view name, const toml::node& node) {
    const toml::source_region& r = node.source();
    if (r.begin.line == 0) return fmt::format("{}", name);
    return fmt::format("{}:{}", name, r.begin.line);
}

void read_keys(const toml::table& table, std::string_view name, Loaded& out) {
    Bindings& keys = out.settings.keys;
    std::array<bool, BINDING_COUNT> given{};
    for (std::size_t i = 0; i < BINDING_COUNT; ++i) {
        const toml::node* node = table.get(CONTROLS[i].id);
        if (!node) continue;
        std::optional<std::int64_t> v = node->value_exact<std::int64_t>();
        if (!v || *v < 1 || *v > keys::LAST || *v == keys::ESCAPE) {
            out.problems.push_back(fmt::format(
                "{}: keys.{} must be a key code between 1 and {}, not Escape ({})",
                where(name, *node), CONTROLS[i].id, keys::LAST, keys::ESCAPE));
            continue;
        }
        keys[i] = static_cast<Key>(*v);
        given[i] = true;
    }
    // Two actions on one key: the later one in the table keeps its default
    // (when that key is free), so every key still has one meaning.
    for (std::size_t i = 0; i < BINDING_COUNT; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (keys[j] != keys[i]) continue;
            std::size_t later = given[i] ? i : j;
            const toml::node* node = table.get(CONTROLS[later].id);
            if (!node) break;
            out.problems.push_back(fmt::format("{}: keys.{} uses the key of keys.{}",
                                               where(name, *node), CONTROLS[later].id,
                                               CONTROLS[later == i ? j : i].id));
            Key fallback = CONTROLS[later].key;
            if (!action_for(keys, fallback)) {
                keys[later] = fallback;
                out.resolved = true;
            }
            break;
        }
    }
}

// The 1-based line of the first byte that breaks UTF-8, or 0 when the text is
// valid (overlong forms, surrogates and values past U+10FFFF break it too).
std::size_t first_bad_utf8_line(std::string_view text) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) return line;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc >> 6) != 0x2) return line;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        const std::uint32_t min[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return line;
        i += n;
    }
    return 0;
}

using common::errno_text;

// What replacing a settings file may find there: a page of TOML that reads
// as settings (any keys); anything else is kept aside first.
bool reads_as_settings(std::string_view bytes) { return !parse(bytes, "settings.toml").keep_aside; }
const common::FileKind SETTINGS_FILE{"settings file", MAX_FILE_BYTES, reads_as_settings};

// A parser's message about the file's own text may quote it, line breaks and
// all; a problem is one line, so control characters are shown escaped.
std::string one_line(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            out += fmt::format("\\x{:02X}", b);
        } else {
            out += c;
        }
    }
    return out;
}

Loaded unusable(std::string message) {
    Loaded out;
    out.problems.push_back(std::move(message));
    out.keep_aside = true;
    return out;
}

}  // namespace

Loaded parse(std::string_view text, std::string_view name) {
    if (std::size_t line = first_bad_utf8_line(text)) {
        return unusable(fmt::format("{}:{}: not UTF-8 text; {}", name, line, DEFAULTS_NOTE));
    }
    toml::table doc;
    try {
        doc = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        return unusable(fmt::format("{}:{}: not a settings file ({}); {}", name,
                                    e.source().begin.line, one_line(e.description()), DEFAULTS_NOTE));
    }

    Loaded out;
    out.text = std::string(text);
    std::vector<std::string_view> reported_tables;
    auto table_of = [&](std::string_view table) -> const toml::table* {
        const toml::node* node = doc.get(table);
        if (!node) return nullptr;
        if (const toml::table* t = node->as_table()) return t;
        if (std::find(reported_tables.begin(), reported_tables.end(), table) == reported_tables.end()) {
            reported_tables.push_back(table);
            out.problems.push_back(fmt::format("{}: {} must be a table ([{}])", where(name, *node),
                                               table, table));
        }
        return nullptr;
    };
    for (const Row& f : rows()) {
        const toml::table* t = table_of(f.table);
        if (!t) continue;
        const toml::node* node = t->get(f.key);
        if (!node) continue;
        if (auto why = read_value(f, *node, out.settings)) {
            out.problems.push_back(fmt::format("{}: {}.{} {}", where(name, *node), f.table, f.key, *why));
        }
    }
    if (const toml::table* t = table_of(KEYS_TABLE)) read_keys(*t, name, out);
    return out;
}

Loaded load(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    // Never blocking: a named pipe in the file's place cannot hang the start.
    const common::OpenedFile opened = common::open_regular(file);
    if (opened.missing) return Loaded{};
    if (opened.fd < 0) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) {
            return unusable(fmt::format("{}: cannot be read ({}); {}", name, opened.problem, DEFAULTS_NOTE));
        }
        // A folder or a device is never moved aside: saving then simply fails.
        Loaded out;
        out.problems.push_back(fmt::format("{}: {}; {}", name, opened.problem, DEFAULTS_NOTE));
        return out;
    }
    const common::SmallRead read = common::read_small(opened.fd, MAX_FILE_BYTES);
    ::close(opened.fd);
    if (read.status == common::SmallRead::Status::TooLarge) {
        return unusable(fmt::format("{}: larger than {} KiB, not a settings file; {}", name, MAX_FILE_BYTES / 1024,
                                    DEFAULTS_NOTE));
    }
    if (read.status == common::SmallRead::Status::Failed) {
        return unusable(fmt::format("{}: cannot be read ({}); {}", name, errno_text(read.error), DEFAULTS_NOTE));
    }
    return parse(read.text, name);
}

// toml++ writes a double either with every digit (0.20000000000000001) or
// with six (2.51111 for 2.5111111f, which reads back as another float). The
// game's own numbers are rewritten in the float's shortest exact form, with
// ".0" where that has no point: "0.2", "2.5111111", "10.0".
std::string shorten_numbers(const std::string& text, const Settings& s) {
    Settings copy = s;
    std::string out;
    out.reserve(text.size());
    std::string_view table;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        std::string replaced;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            table = line.substr(1, line.size() - 2);
        } else {
            for (const Row& f : rows()) {
                if (f.kind != Kind::Number || f.table != table) continue;
                const std::string prefix = std::string(f.key) + " = ";
                if (line.substr(0, prefix.size()) != prefix) continue;
                std::string value = short_float(*f.number(copy));
                if (value.find('.') == std::string::npos) value += ".0";
                replaced = prefix + value;
            }
        }
        out += replaced.empty() ? std::string(line) : replaced;
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

std::string format(const Settings& s, std::string_view original) {
    toml::table doc;
    if (!original.empty() && first_bad_utf8_line(original) == 0) {
        try {
            doc = toml::parse(original);
        } catch (const toml::parse_error&) {
            doc = toml::table{};
        }
    }
    auto table_at = [&doc](std::string_view name) -> toml::table& {
        toml::node* node = doc.get(name);
        if (!node || !node->is_table()) doc.insert_or_assign(name, toml::table{});
        return *doc.get(name)->as_table();
    };
    Settings copy = s;
    for (const Row& f : rows()) {
        toml::table& t = table_at(f.table);
        switch (f.kind) {
            case Kind::Number: t.insert_or_assign(f.key, as_written(*f.number(copy))); break;
            case Kind::Flag: t.insert_or_assign(f.key, *f.flag(copy)); break;
            case Kind::Choice: {
                const std::uint32_t v = *f.count(copy);
                const Choice* c = choice_of(f, v);
                if (c && !c->word.empty()) {
                    t.insert_or_assign(f.key, c->word);
                } else {
                    t.insert_or_assign(f.key, static_cast<std::int64_t>(v));
                }
                break;
            }
            case Kind::Percent: t.insert_or_assign(f.key, static_cast<std::int64_t>(*f.count(copy))); break;
            case Kind::Text: t.insert_or_assign(f.key, *f.text(copy)); break;
        }
    }
    toml::table& k = table_at(KEYS_TABLE);
    for (std::size_t i = 0; i < BINDING_COUNT; ++i) {
        k.insert_or_assign(CONTROLS[i].id, static_cast<std::int64_t>(s.keys[i]));
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());  // numbers as TOML writes them, whatever the locale
    out << "# Ossuvane settings. Keys are keyboard positions (USB HID codes, as SDL's scancodes).\n\n";
    out << toml::toml_formatter(doc) << "\n";
    return shorten_numbers(out.str(), s);
}

std::optional<std::string> save(const std::filesystem::path& file, const Settings& s,
                                std::string_view original, bool keep_aside) {
    const std::filesystem::path dir = file.parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return fmt::format("{}: {}", dir.string(), ec.message());
    }
    if (keep_aside) {
        std::filesystem::path aside = file;
        aside += ".bak";
        if (::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
            return fmt::format("could not move {} aside: {}", file.string(), errno_text(errno));
        }
    }
    return common::replace_file(file, format(s, keep_aside ? std::string_view{} : original), SETTINGS_FILE);
}

float render_fraction(const Quality& q) {
    if (q.render_scale < 50 || q.render_scale > 100) return 1.0f;
    return static_cast<float>(q.render_scale) / 100.0f;
}

}  // namespace settings
