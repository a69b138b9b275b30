// The render scale the `auto` quality last settled on, kept from one run of
// the window to the next so that a software rasteriser starts where it
// ended instead of at full size (where the first frames are the slowest).
//
// It is a state file of one line, "auto render scale 0.75", in the state
// folder (paths::auto_scale_file), never in the settings: it is what the
// machine turned out to manage, not a choice of the player's. Only the
// window's own play reads and writes it; timedemos, captures and video
// exports never do, so their frames do not depend on earlier runs. A missing,
// unreadable or strange file simply means no kept scale.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace render {

// The file's text for a scale, and the scale a text holds (0.5..1; nothing
// for any other text).
std::string format_kept_scale(float scale);
std::optional<float> parse_kept_scale(std::string_view text);

// The scale kept in `file`, or nothing.
std::optional<float> read_kept_scale(const std::filesystem::path& file);
// Keeps `scale` in `file` (its folder made when missing) by the game's one
// rule for the files it writes: nothing, or the one line saying why not.
std::optional<std::string> save_kept_scale(const std::filesystem::path& file, float scale);

}  // namespace render
