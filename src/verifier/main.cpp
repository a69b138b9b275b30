// The headless verifier: the verification run and the journal check, built
// from the pure libraries alone (no SDL, no GL). The test command builds it
// with other compilers and optimisation levels and compares its report with
// the game's byte for byte. Output as the game's: every line on standard
// error, a failure as "Error: <message>" and status 1.
//   ossuvane_verify --verify
//   ossuvane_verify --check JOURNAL...
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "main/verify.h"
#include "replay/verdict.h"

namespace {

std::optional<std::string> run(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--verify" && argc == 2) return app::run_verification();
    if (mode == "--check" && argc > 2) return replay::run_check(std::vector<std::string>(argv + 2, argv + argc));
    return std::string("usage: ossuvane_verify --verify | --check JOURNAL...");
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> error = run(argc, argv);
    if (error) {
        // An empty message was already reported line by line (--check).
        if (!error->empty()) fmt::print(stderr, "Error: {}\n", *error);
        return 1;
    }
    return 0;
}
