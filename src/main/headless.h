// The runs that need no window, GL or sound: --help, --version, --verify,
// --check and --record-pilot, and a command line that is refused. The game's
// command runs these itself, with only the pure libraries mapped, and hands
// every other run to the window program (src/main/front.cpp).
#pragma once

#include <optional>
#include <span>
#include <string>

namespace app {

// How a run ended: nothing, or the message main ends it with (an empty one
// was already reported line by line, as --check does).
using Outcome = std::optional<std::string>;

// Makes the run if the command line asks for one of the runs above (the
// warnings about the line printed first, as always) and returns its outcome;
// nullopt, having printed nothing, when the run needs the window program.
std::optional<Outcome> run_headless(std::span<const std::string> args);

// The process's exit status for an outcome: 0, or 1 after "Error: <message>"
// on standard error.
int exit_status(const Outcome& outcome);

}  // namespace app
