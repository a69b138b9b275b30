// Every setting, described once: its place in settings.toml, its default and
// range, its label and step on the options screen and how its value is shown.
//
// The file reader, the file writer, the options screen and the README's
// settings table (checked by a test) all read these rows, so they cannot
// disagree on a name, a range or a default. A new setting is one member of
// `Settings` and one row.
//
// The kinds:
//  - Number:  a float within lo..hi; the options move it by `step` on that
//             grid and show it with `decimals` decimals and `unit`.
//  - Percent: a whole percentage 0..100 (a fraction in the file is rounded);
//             the options move it by tens.
//  - Flag:    true or false; the options turn it over.
//  - Choice:  one of a short list (frame cap, render scale, multisampling,
//             shadow filter, width cap). Each choice is stored as a number
//             and kept in the file either as a word ("off", "auto") or as
//             that number; a choice row may also take any whole number in
//             lo..hi (the render scale's 50..100), which the options walk by
//             `step` after the listed choices. A choice row that once was a
//             flag reads the old `true` and `false` as two of its choices
//             and writes the word back.
//  - Text:    a short line of printable ASCII (a server's address), which
//             its row may limit further; the options show it, the file and
//             the command line set it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace settings {

enum class Kind : std::uint8_t { Number, Percent, Flag, Choice, Text };

// One entry of a choice row.
struct Choice {
    std::uint32_t value;    // as stored in `Settings`
    std::string_view word;  // in the file; empty: the file holds `value` itself
    std::string_view shown; // on the options screen
};

struct Row {
    std::string_view table;  // [table] in settings.toml
    std::string_view key;    // key within it
    std::string_view label;  // on the options screen
    Kind kind;
    float initial;           // the default (a flag: 0 or 1; a choice: its value)
    float lo = 0.0f;         // Number: the range; Choice: the whole numbers taken besides
    float hi = 0.0f;         //   the listed choices (none when hi is 0)
    float step = 0.0f;       // Number and Choice ranges: one step on the options screen
    int decimals = 0;        // Number: decimals shown
    std::string_view unit{};  // shown after a number ("°", "%")
    std::span<const Choice> choices{};
    // Choice rows that were flags: the choices an old `true` and `false` read as.
    std::optional<std::uint32_t> when_true{}, when_false{};
    // Text: whether a value is one the row takes, and what it must be when not.
    bool (*accepts)(std::string_view) = nullptr;
    std::string_view must{};
    // Where the value lives in `Settings` (the one that fits the kind).
    float* (*number)(Settings&) = nullptr;
    std::uint32_t* (*count)(Settings&) = nullptr;
    bool* (*flag)(Settings&) = nullptr;
    std::string* (*text)(Settings&) = nullptr;

    std::string name() const { return std::string(table) + "." + std::string(key); }
};

// Every setting, in the order of the options screen.
std::span<const Row> rows();

// The value as the options screen shows it ("1.1", "72°", "40%", "ON", "AUTO").
std::string shown(const Row& row, const Settings& s);

// One step left (-1) or right (+1) on the options screen: a number moves on
// its grid within its range, a flag turns over, a choice cycles (wrapping).
void step(const Row& row, Settings& s, int direction);

// The listed choice of a choice row with stored value `value`, if any.
const Choice* choice_of(const Row& row, std::uint32_t value);

// Whether the value in `s` is one the file may hold.
bool allowed(const Row& row, const Settings& s);

}  // namespace settings
