// The README's settings table and key list say what the setting rows and the
// key table say: every setting is listed with the default the game writes,
// and with its range or its choices as the file spells them.
#include <fstream>
#include <map>
#include <regex>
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
    const std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct Listed {
    std::string shown_default;  // inside the backticks
    std::string values;
};

// "| `a.b`, `c.d` | `1.0` | 0.1 – 10 ... |" rows, by setting name.
std::map<std::string, Listed> settings_table(const std::string& text) {
    std::map<std::string, Listed> out;
    std::istringstream lines(text);
    std::string line;
    const std::regex row(R"(^\| (`[^|]*`) \| `([^`]*)` \|(.*)\|$)");
    const std::regex name("`([a-z_]+\\.[a-z_]+)`");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        const std::string names = m[1];
        for (auto it = std::sregex_iterator(names.begin(), names.end(), name); it != std::sregex_iterator(); ++it) {
            out[(*it)[1]] = Listed{m[2], m[3]};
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
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 3);
        // A word is written as a literal string ('off'); the README quotes it as "off".
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = "\"" + value.substr(1, value.size() - 2) + "\"";
        }
        out[table + "." + line.substr(0, eq)] = value;
    }
    return out;
}

std::string short_number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// `token` stands alone in `text`: not part of a longer number or word.
bool has_token(const std::string& text, const std::string& token) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
        const auto part_of_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; };
        const bool before = at > 0 && part_of_word(text[at - 1]);
        const std::size_t end = at + token.size();
        const bool after = end < text.size() && part_of_word(text[end]) && text[end - 1] != '"';
        if (!before && !after) return true;
    }
    return false;
}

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
        const std::string range = short_number(row.lo) + " – " + short_number(row.hi);
        switch (row.kind) {
            case settings::Kind::Number:
            case settings::Kind::Percent: EXPECT_NE(values.find(range), std::string::npos) << values; break;
            case settings::Kind::Flag: break;
            case settings::Kind::Choice:
                for (const settings::Choice& c : row.choices) {
                    const std::string spelt = c.word.empty() ? std::to_string(c.value) : "\"" + std::string(c.word) + "\"";
                    EXPECT_TRUE(has_token(values, spelt)) << spelt << " in " << values;
                }
                if (row.hi > 0.0f) {
                    EXPECT_NE(values.find(range), std::string::npos) << values;
                }
                break;
        }
        table.erase(listed);
    }
    table.erase("keys.<action>");  // the key list below the table
    for (const auto& [name, listed] : table) ADD_FAILURE() << name << " is in the README but is no setting";
}

TEST(SettingsReadme, TheKeyListGivesEveryBindableActionItsDefaultCode) {
    const std::string text = section(readme(), "## Settings");
    const std::size_t start = text.find("Key actions and their default codes:");
    ASSERT_NE(start, std::string::npos);
    std::string list = text.substr(start, text.find("\n\n", start) - start);
    for (char& c : list) {
        if (c == '\n') c = ' ';
    }
    std::map<std::string, int> codes;
    const std::regex single("`([a-z_0-9]+)` ([0-9]+)");
    const std::regex range("`([a-z_0-9]+)` … `([a-z_0-9]+)` ([0-9]+) – ([0-9]+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), single); it != std::sregex_iterator(); ++it) {
        codes[(*it)[1]] = std::stoi((*it)[2]);
    }
    // "`level_1` … `level_4` 30 – 33": the rows between, one code each.
    for (auto it = std::sregex_iterator(list.begin(), list.end(), range); it != std::sregex_iterator(); ++it) {
        std::size_t first = settings::BINDING_COUNT;
        std::size_t last = settings::BINDING_COUNT;
        for (std::size_t i = 0; i < settings::BINDING_COUNT; ++i) {
            if (settings::CONTROLS[i].id == (*it)[1].str()) first = i;
            if (settings::CONTROLS[i].id == (*it)[2].str()) last = i;
        }
        ASSERT_LT(first, settings::BINDING_COUNT) << (*it)[1];
        ASSERT_LT(last, settings::BINDING_COUNT) << (*it)[2];
        EXPECT_EQ(static_cast<int>(last - first), std::stoi((*it)[4]) - std::stoi((*it)[3]));
        for (std::size_t i = first; i <= last; ++i) {
            codes[std::string(settings::CONTROLS[i].id)] = std::stoi((*it)[3]) + static_cast<int>(i - first);
        }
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
