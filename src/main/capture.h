// The capture run: one frame of a prepared game, rendered without a window
// and written to a PNG file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace game {
struct Game;
}

namespace app {

// Renders `game` once at 1440 x 900 from `view` (none or "fps" = first person;
// "top", "rear", "side", "front"; anything else = the default overview) into
// the PNG file at `path`, and prints the capture line on success.
// Opens a headless GL 4.1 core context of its own; no window, no records.
// Returns nothing on success, or the error message for `main` to report.
std::optional<std::string> run_capture(const game::Game& game, const std::string& path,
                                       std::optional<std::string_view> view);

}  // namespace app
