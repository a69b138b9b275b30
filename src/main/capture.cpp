/*
 * Chains context, renderer and drawing, each step running only if the one before succeeded, and
 * returns the first error message.
 */
#include "main/capture.h"

#include "common/result.h"
#include "game/game.h"
#include "render/context.h"
#include "render/renderer.h"

namespace app {

namespace {
constexpr std::uint32_t CAPTURE_WIDTH = 1440;
constexpr std::uint32_t CAPTURE_HEIGHT = 900;
}  // namespace

std::optional<std::string> run_capture(const game::Game& game, const std::string& path,
                                       std::optional<std::string_view> view) {
    // Not named again after its check, but it must outlive the drawing, since GL calls need a
    // context.
    auto context = render::HeadlessContext::create();
    if (auto* error = common::failure(context)) return std::move(*error);

    // The renderer is released before its context.
    auto made = render::Renderer::create();
    if (auto* error = common::failure(made)) return std::move(*error);
    // The failure case has already returned, so this `get` cannot throw; `made` keeps ownership.
    render::Renderer& renderer = std::get<render::Renderer>(made);
    return renderer.capture(path, game, view, CAPTURE_WIDTH, CAPTURE_HEIGHT);
}

}  // namespace app
