// The README's settings table and key list say what the setting rows and the
// key table say: every setting is listed with the default the game writes,
// and with its range or its choices as the file spells them.
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/rows.h"
#include "settings/settings.h"

namespace {

std::string readme() {
    std::ifstream in(std::string(OSSUVANE_SOURCE_DIR) + "/README.md");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the README section under `heading`, up to the next one.
std::string section(const std::string& text, const std::string& heading) {
    // The newline on each side makes the heading match a whole line, so the same words inside a
    // sentence are passed over. A heading on the very first line of the text has no newline before
    // it and is not found.
    const std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    // The search starts one past `start` because the heading's own "\n## " sits there and would
    // end the section at length zero. A "### " heading does not end it: its third character is
    // another hash, not a space.
    const std::size_t end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The second and third cells of one table row. A row that names several settings gives each name
// its own copy, so they share one default and one range.
struct Listed {
    std::string shown_default;  // inside the backticks
    std::string values;
};

// The words between backticks in `text`, in order.
std::vector<std::string> quoted(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find('`'); at != std::string::npos;) {
        const std::size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at + 1, end - at - 1));
        // Backticks are taken in pairs, so the search goes on past the closing one: "`a`, `b`"
        // gives a and b, never the ", " between them. An opening backtick with no partner ends the
        // loop and is dropped.
        at = text.find('`', end + 1);
    }
    return out;
}

// The cells of a table line "| a | b | c |", as written between the bars.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = line.find('|');
    while (at != std::string::npos) {
        const std::size_t next = line.find('|', at + 1);
        if (next == std::string::npos) break;
        out.push_back(line.substr(at + 1, next - at - 1));
        // The bar that closes one cell opens the next, so `at` moves onto it and not past it. "| a
        // | b | c |" gives three cells with their spaces kept; text after the last bar is left
        // out.
        at = next;
    }
    return out;
}

// "| `a.b`, `c.d` | `1.0` | 0.1 – 10 ... |" rows, by setting name.
std::map<std::string, Listed> settings_table(const std::string& text) {
    std::map<std::string, Listed> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Used as a starts-with test: header and dash lines have no backtick in that place and are
        // skipped.
        if (line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> row = cells(line);
        if (row.size() != 3) continue;
        const std::vector<std::string> shown = quoted(row[1]);
        // The default cell must hold exactly one quoted word. A row that breaks this is dropped,
        // and its settings then fail the test as not listed.
        if (shown.size() != 1) continue;
        for (const std::string& name : quoted(row[0])) {
            // Only dotted names count as settings. A name given in two rows keeps the later one.
            if (name.find('.') != std::string::npos) out[name] = Listed{shown[0], row[2]};
        }
    }
    return out;
}

// What the game writes for every setting at its default: "key = value" under "[table]".
std::map<std::string, std::string> written_defaults() {
    std::map<std::string, std::string> out;
    std::istringstream lines(settings::format(settings::Settings{}, ""));
    std::string line;
    std::string table;
    while (std::getline(lines, line)) {
        if (line.size() > 2 && line.front() == '[') {
            table = line.substr(1, line.size() - 2);
            continue;
        }
        // The first " = " splits the line, so a value that holds the same characters stays whole.
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 3);
        // A word is written as a literal string ('off'); the README quotes it as "off".
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = "\"" + value.substr(1, value.size() - 2) + "\"";
        }
        // Joined as "table.key", for instance "mouse.sensitivity", the form in which the README
        // table and Row::name() are looked up.
        out[table + "." + line.substr(0, eq)] = value;
    }
    return out;
}

// Stream output drops trailing zeros, so 10.0f gives "10" and 0.1f gives "0.1", as a person would
// write a range. std::to_string would give "10.000000" and match nothing.
std::string short_number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// `token` stands alone in `text`: not part of a longer number or word.
bool has_token(const std::string& text, const std::string& token) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
        // The dot counts as part of a word so that 2 is not found in "2.5". The cast is needed
        // because the bytes of a dash or an ellipsis can be negative as char, which std::isalnum
        // does not accept.
        const auto part_of_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; };
        const bool before = at > 0 && part_of_word(text[at - 1]);
        const std::size_t end = at + token.size();
        // A token that ends in a quotation mark is already closed, so what follows it does not
        // matter. For a bare number it does: 12 is refused in "120", and `before` refuses 20
        // there.
        const bool after = end < text.size() && part_of_word(text[end]) && text[end - 1] != '"';
        if (!before && !after) return true;
    }
    return false;
}

// Checks both directions with one map: each row looks up its README entry and erases it, so
// whatever is left at the end is documented but is no setting. A missing row stops the test at
// once, before the leftovers are reported.
TEST(SettingsReadme, TheTableListsEveryRowWithItsDefaultAndRange) {
    const std::string text = section(readme(), "## Settings");
    ASSERT_FALSE(text.empty()) << "README.md has no settings section";
    std::map<std::string, Listed> table = settings_table(text);
    const std::map<std::string, std::string> defaults = written_defaults();

    for (const settings::Row& row : settings::rows()) {
        const std::string name = row.name();
        SCOPED_TRACE(name);
        const auto listed = table.find(name);
        ASSERT_NE(listed, table.end()) << "not in the README's settings table";
        ASSERT_TRUE(defaults.count(name)) << "not written to the file";
        EXPECT_EQ(listed->second.shown_default, defaults.at(name)) << "the default the game writes";
        const std::string& values = listed->second.values;
        // The dash is an en dash with a space on each side, and the README must use the same
        // characters: "0.1 – 10".
        const std::string range = short_number(row.lo) + " – " + short_number(row.hi);
        switch (row.kind) {
            case settings::Kind::Number:
            case settings::Kind::Percent: EXPECT_NE(values.find(range), std::string::npos) << values; break;
            case settings::Kind::Flag:
            case settings::Kind::Text: break;
            case settings::Kind::Choice:
                for (const settings::Choice& c : row.choices) {
                    // A choice without a word is spelt as its bare number, one with a word as that
                    // word in double quotes.
                    const std::string spelt = c.word.empty() ? std::to_string(c.value) : "\"" + std::string(c.word) + "\"";
                    EXPECT_TRUE(has_token(values, spelt)) << spelt << " in " << values;
                }
                // A choice row with an upper limit above zero takes numbers as well as words, so
                // its range must be shown too.
                if (row.hi > 0.0f) {
                    EXPECT_NE(values.find(range), std::string::npos) << values;
                }
                break;
        }
        // `values` refers into this entry, so the erase has to come after the last use of it.
        table.erase(listed);
    }
    table.erase("keys.<action>");  // the key list below the table
    for (const auto& [name, listed] : table) ADD_FAILURE() << name << " is in the README but is no setting";
}

// Reads the README paragraph into a map from action id to key code, then takes out each rebindable
// action as it is checked. An action that cannot be rebound is skipped, so listing one leaves it
// in the map and fails at the end.
TEST(SettingsReadme, TheKeyListGivesEveryBindableActionItsDefaultCode) {
    const std::string text = section(readme(), "## Settings");
    const std::size_t start = text.find("Key actions and their default codes:");
    ASSERT_NE(start, std::string::npos);
    // The list runs to the first blank line, or to the end of the section when there is none.
    std::string list = text.substr(start, text.find("\n\n", start) - start);
    // The paragraph may be wrapped anywhere a space stands, so line breaks become spaces before
    // the separators below are looked for.
    for (char& c : list) {
        if (c == '\n') c = ' ';
    }
    // "`forward` 26 (W)", and "`level_1` … `level_4` 30 – 33" for the rows between, one code each.
    std::map<std::string, int> codes;
    // Gives -1 when no digit stands at that position, which also covers a position past the end.
    const auto number_at = [&list](std::size_t at) {
        std::size_t end = at;
        while (end < list.size() && std::isdigit(static_cast<unsigned char>(list[end]))) ++end;
        return end > at ? std::stoi(list.substr(at, end - at)) : -1;
    };
    // The ellipsis and the dash take several bytes each, so the code below steps by size() and not
    // by a count of characters.
    const std::string between = " … `";
    const std::string dash = " – ";
    for (std::size_t at = list.find('`'); at != std::string::npos;) {
        const std::size_t end = list.find('`', at + 1);
        if (end == std::string::npos) break;
        const std::string id = list.substr(at + 1, end - at - 1);
        std::size_t next = end + 1;
        if (list.compare(next, between.size(), between) == 0) {
            const std::size_t last_end = list.find('`', next + between.size());
            const std::string last = list.substr(next + between.size(), last_end - next - between.size());
            // The +2 steps over the closing backtick and the space after it, onto the first digit.
            const int lo = number_at(last_end + 2);
            const std::size_t hi_at = list.find(dash, last_end + 2) + dash.size();
            const int hi = number_at(hi_at);
            // BINDING_COUNT stands for "not found" and is what the two checks after the loop look
            // for.
            std::size_t first = settings::BINDING_COUNT;
            std::size_t final = settings::BINDING_COUNT;
            for (std::size_t i = 0; i < settings::BINDING_COUNT; ++i) {
                if (settings::CONTROLS[i].id == id) first = i;
                if (settings::CONTROLS[i].id == last) final = i;
            }
            EXPECT_LT(first, settings::BINDING_COUNT) << id;
            EXPECT_LT(final, settings::BINDING_COUNT) << last;
            // The range must cover as many codes as there are rows: `level_1` to `level_4` is
            // three steps, and so is 30 to 33.
            EXPECT_EQ(static_cast<int>(final - first), hi - lo);
            // The guard on `final` keeps an unknown last name from running off the table. An
            // unknown first name starts the loop beyond `final`, so nothing is written.
            for (std::size_t i = first; i <= final && final < settings::BINDING_COUNT; ++i) {
                codes[std::string(settings::CONTROLS[i].id)] = lo + static_cast<int>(i - first);
            }
            next = last_end + 1;
        } else if (const int code = number_at(end + 2); list[end + 1] == ' ' && code >= 0) {
            // A quoted word counts as an action only when a space and a number follow it; other
            // quoted words in the paragraph are ignored.
            codes[id] = code;
        }
        at = list.find('`', next);
    }
    for (const settings::Binding& b : settings::CONTROLS) {
        if (!settings::rebindable(b.action)) continue;
        ASSERT_TRUE(codes.count(std::string(b.id))) << b.id << " is not in the README's key list";
        EXPECT_EQ(codes[std::string(b.id)], b.key) << b.id;
        codes.erase(std::string(b.id));
    }
    for (const auto& [id, code] : codes) ADD_FAILURE() << id << " is in the README but is no key action";
}

}  // namespace
