// "--export-video JOURNAL OUT.webm": a journal drawn into a video, headless.
//
// The export reads and checks the journal (and the ghost's) before anything
// is drawn, makes sure the output can be written, loads the encoder module,
// then plays the journal frame by frame on the video's clock
// (video/timeline.h): each picture is drawn through the capture path on a
// headless GL context at the video's size with the HUD as in play, from the
// journal's own view angles and field of view (or a named overview), and
// each journal frame's share of the sound is synthesised offline
// (video/sound.h). Nothing is paced by a wall clock; the same journal and
// options give the same pictures and sound on every machine, `auto` quality
// included (the software rasteriser's settings at a fixed render scale).
//
// While it runs a progress line goes to standard error (rewritten in place
// on a terminal, a line a second otherwise); at the end one summary line.
// The file is written under a temporary name beside OUT and renamed at the
// end: SIGINT, SIGTERM, SIGHUP or a failure leave no partial file, and an
// existing OUT is only ever replaced by a complete video.
#pragma once

#include <optional>
#include <string>

#include "main/command_line.h"
#include "render/renderer.h"

namespace video {

// The render scale of an `auto` export: fixed, so the video does not depend
// on how fast the machine draws.
constexpr float AUTO_RENDER_SCALE = 0.75f;

// The frame quality of an export: full, or the software rasteriser's `auto`
// settings (no multisampling, one shadow tap) at AUTO_RENDER_SCALE.
render::Quality export_quality(bool auto_quality);

// Runs the export; nothing on success (the summary line is printed), or the
// one-line reason for `main` to report.
std::optional<std::string> run_export(const app::VideoExport& video, const std::optional<std::string>& view,
                                      bool auto_quality);

}  // namespace video
