// What `ossuvane --help` and `ossuvane --version` print.
//
// The usage is one table, `USAGE`, one row per option in the order the help
// shows them. An option added to the command line gets its row there; the
// row's `value` also tells the command line which options take a value, so
// "--help" given as the value of such an option ("--capture --help") is a
// file name and not a request for help.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "paths/paths.h"

namespace app {

struct UsageLine {
    std::string_view option;  // "--level"
    std::string_view value;   // what follows it ("N", "FILE.png"); empty for a flag
    std::string_view what;    // one short line
};

// Every option, in the order the help lists them.
std::span<const UsageLine> usage_lines();

// The game's version, as the build was configured ("1.0.0").
std::string_view version();

// "ossuvane <version>": the build's name, as the title card shows it.
std::string version_line();

// "ossuvane <version>\n".
std::string version_text();

// The whole help: a synopsis, one line per option, and the files the game
// reads and writes as `env` places them.
std::string usage_text(const paths::Environment& env);

// Where `name` first stands on the command line as an option of its own,
// not as the value of another option (the argument after the first
// occurrence of an option that takes one); none when it never does.
std::optional<std::size_t> standing_option(std::span<const std::string> args, std::string_view name);

}  // namespace app
