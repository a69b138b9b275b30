// Entry point: read the command line once and make exactly one run, the
// self-test, a capture or the windowed game. Every line the program prints
// goes to standard error; a failure ends with "Error: <message>" and status 1.
#include <optional>
#include <string>
#include <variant>

#include <fmt/core.h>

#include "main/app.h"
#include "main/capture.h"
#include "main/command_line.h"
#include "main/prepare.h"
#include "main/verify.h"

namespace {

std::optional<std::string> run(int argc, char** argv) {
    auto parsed = app::parse_options(argc, argv);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    const app::Options& options = std::get<app::Options>(parsed);

    if (options.verify) return app::run_verification();

    app::Prepared prepared = app::prepare(options);
    if (options.capture_path) {
        return app::run_capture(prepared.game, *options.capture_path, options.view);
    }
    return app::run_interactive(std::move(prepared.game), prepared.pilot, options);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> error = run(argc, argv);
    if (error) {
        fmt::print(stderr, "Error: {}\n", *error);
        return 1;
    }
    return 0;
}
