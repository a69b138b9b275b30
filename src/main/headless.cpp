#include "main/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include <fmt/core.h>

#include "common/result.h"
#include "main/command_line.h"
#include "main/command_line_usage.h"
#include "main/verify.h"
#include "paths/paths.h"
#include "replay/runs.h"
#include "replay/verdict.h"

namespace app {

namespace {

// A full disk or a closed pipe behind standard output is an error, not a
// silent success.
Outcome print_to_stdout(const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        return fmt::format("could not write to standard output: {}", std::strerror(errno));
    }
    return std::nullopt;
}

bool needs_window(const Options& options) {
    return !options.help && !options.version && !options.verify && !options.check && !options.record_pilot;
}

}  // namespace

std::optional<Outcome> run_headless(std::span<const std::string> args) {
    auto parsed = parse_options(args);
    if (const Options* options = std::get_if<Options>(&parsed); options && needs_window(*options)) {
        return std::nullopt;
    }
    // What will not be done as written is said before anything else.
    for (const std::string& warning : argument_warnings(args, parsed)) fmt::print(stderr, "{}\n", warning);
    if (auto* error = common::failure(parsed)) return Outcome(*error);
    const Options& options = std::get<Options>(parsed);

    // The only two answers that go to standard output.
    if (options.help) return print_to_stdout(usage_text(paths::process_environment()));
    if (options.version) return print_to_stdout(version_text());
    if (options.verify) return run_verification();
    // The journal modes never read settings or records.
    if (options.check) return replay::run_check(*options.check);
    std::optional<std::uint32_t> route;
    if (!options.idle) route = options.route;
    return replay::run_record_pilot(*options.record_pilot, options.level, route);
}

int exit_status(const Outcome& outcome) {
    if (!outcome) return 0;
    if (!outcome->empty()) fmt::print(stderr, "Error: {}\n", *outcome);
    return 1;
}

}  // namespace app
