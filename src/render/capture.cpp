// Frame capture: the very same frame drawing as the window, into an
// offscreen sRGB target that is read back and written as a PNG file.
#include <fmt/format.h>

#include "common/result.h"
#include "render/gpu.h"
#include "render/png.h"
#include "render/renderer.h"
#include "scene/camera.h"
#include "scene/shading.h"

namespace render {

std::optional<std::string> Renderer::capture(const std::string& path, const game::Game& game,
                                             std::optional<std::string_view> view,
                                             std::uint32_t width, std::uint32_t height) {
    // Refuse a path that cannot take the picture before spending a frame on it.
    auto file = PngFile::create(path);
    if (auto* refused = common::failure(file)) return std::move(*refused);

    auto made = Target::create(width, height);
    if (auto* error = common::failure(made)) return std::move(*error);
    const Target& target = std::get<Target>(made);

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const scene::Camera camera = scene::Camera::create(game, view, aspect);
    // Captures are always drawn at full quality, whatever the window uses.
    const Quality chosen = quality_;
    quality_ = Quality{};
    auto drawn = draw(target, game, camera, width, height, false,
                      static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f);
    quality_ = chosen;
    if (auto* error = common::failure(drawn)) return std::move(*error);
    const std::size_t triangles = std::get<std::size_t>(drawn);

    // glReadPixels waits for the frame to finish.
    const std::vector<std::uint8_t> pixels = target.read_pixels();
    if (auto errors = take_gl_errors()) return errors;
    if (auto failed = std::get<PngFile>(file).write(width, height, pixels)) return failed;

    fmt::print(stderr, "capture {} triangles={} {}\n", path, triangles, scene::frame_caption(game));
    return std::nullopt;
}

}  // namespace render
