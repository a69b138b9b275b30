// A build without the video export (Windows): the card's action only says so.
#include "main/app_export.h"

namespace app {

VideoExporter::~VideoExporter() = default;

void VideoExporter::request(const replay::Journal&, const std::filesystem::path&) {
    status_ = "VIDEO NOT SAVED: THIS BUILD HAS NO VIDEO EXPORT";
}

void VideoExporter::poll() {}

void VideoExporter::stop() {}

}  // namespace app
