/*
 * Draws a game state or a ready-built scene into an off-screen colour texture, which can then be
 * copied to the window or read back as pixels. Drawing goes through one path: the scene's vertex
 * lists are rebuilt in place, the current quality is written into the shared GPU resources, and
 * the passes run at a possibly reduced size. A separate controller turns frame intervals into a
 * quality without touching GL; its result reaches the drawing only when a caller hands it over. GL
 * calls need the context to be current throughout.
 */
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL.h>
#include <fmt/format.h>

#include "common/result.h"
#include "render/frame.h"
#include "scene/camera.h"
#include "scene/race.h"
#include "scene/scene.h"

namespace render {

// ---- Target ----------------------------------------------------------------

Target::Target(std::unique_ptr<TargetObjects> objects) : objects_(std::move(objects)) {}
// The moves and the destructor are defaulted here because the header only forward-declares
// TargetObjects, and unique_ptr needs the complete type to delete it. A moved-from Target holds
// null, so its accessors must not be called.
Target::Target(Target&&) noexcept = default;
Target& Target::operator=(Target&&) noexcept = default;
Target::~Target() = default;

std::variant<Target, std::string> Target::create(std::uint32_t width, std::uint32_t height) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
    // Both sides are checked before any GL object is made, so a refused size costs nothing and the
    // message can give the real limit.
    if (width == 0 || height == 0 || width > static_cast<std::uint32_t>(max_size) ||
        height > static_cast<std::uint32_t>(max_size)) {
        return fmt::format("image size {}x{} is not possible here (1..{} pixels a side)", width,
                           height, max_size);
    }
    auto objects = std::make_unique<TargetObjects>();
    objects->width = width;
    objects->height = height;
    objects->color = make_texture_2d(GL_SRGB8_ALPHA8, static_cast<GLsizei>(width),
                                     static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE);
    auto framebuffer = make_framebuffer({{GL_COLOR_ATTACHMENT0, &objects->color}}, "final image");
    if (auto* error = common::failure(framebuffer)) return std::move(*error);
    objects->framebuffer = std::move(std::get<Framebuffer>(framebuffer));
    // GL reports a failed allocation through its error flag rather than a return value, so the
    // flag is read before the target is handed out.
    if (auto errors = take_gl_errors()) return std::move(*errors);
    return Target(std::move(objects));
}

std::uint32_t Target::width() const { return objects_->width; }
std::uint32_t Target::height() const { return objects_->height; }
unsigned int Target::framebuffer() const { return objects_->framebuffer.get(); }

void Target::blit_to_screen(int drawable_width, int drawable_height) const {
    // With sRGB writes off the blit copies the encoded bytes as they are,
    // whether or not the window's framebuffer is sRGB-capable.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // The scissor test also clips blits; left on from an earlier pass, it would let only part of
    // the window be updated.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, objects_->framebuffer.get());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // At equal sizes nearest sampling gives an exact copy; linear filtering is used only when the
    // image has to be stretched or shrunk.
    const GLenum filter = static_cast<int>(objects_->width) == drawable_width &&
                                  static_cast<int>(objects_->height) == drawable_height
                              ? GL_NEAREST
                              : GL_LINEAR;
    glBlitFramebuffer(0, 0, static_cast<GLint>(objects_->width),
                      static_cast<GLint>(objects_->height), 0, 0, drawable_width, drawable_height,
                      GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Waits for the GPU to finish drawing into the target, since glReadPixels into client memory
// returns only once the bytes are there.
std::vector<std::uint8_t> Target::read_pixels() const {
    const std::size_t row = 4 * static_cast<std::size_t>(objects_->width);
    const std::size_t rows = objects_->height;
    std::vector<std::uint8_t> bottom_up(row * rows);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, objects_->framebuffer.get());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Zero makes GL take the row length from the width. A larger value left by other code would
    // space the rows wider than the buffer allows for and write past its end.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, static_cast<GLsizei>(objects_->width),
                 static_cast<GLsizei>(objects_->height), GL_RGBA, GL_UNSIGNED_BYTE,
                 bottom_up.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows start at the bottom; images start at the top.
    std::vector<std::uint8_t> top_down(row * rows);
    // With 3 rows, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
    for (std::size_t y = 0; y < rows; ++y) {
        std::memcpy(top_down.data() + y * row, bottom_up.data() + (rows - 1 - y) * row, row);
    }
    return top_down;
}

// ---- Renderer --------------------------------------------------------------

Renderer::Renderer(std::unique_ptr<Resources> resources, bool software)
    : gpu_(std::move(resources)), scene_(std::make_unique<scene::Scene>()), software_(software) {}
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

int Renderer::hdr_samples() const { return gpu_->hdr_samples; }

std::variant<Renderer, std::string> Renderer::create() {
    // This comes first because the version and string queries below mean nothing without a current
    // context.
    if (SDL_GL_GetCurrentContext() == nullptr) {
        return std::string("no OpenGL context is current");
    }
    // epoxy gives the version as ten times the major plus the minor number, so 4.1 reads as 41.
    // OpenGL ES is refused whatever its version.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 41) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        return fmt::format("OpenGL 4.1 core is needed; this context offers {}",
                           version != nullptr ? version : "no version");
    }
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    fmt::print(stderr, "Ossuvane / {} / OpenGL\n", name != nullptr ? name : "unknown renderer");

    auto made = make_resources();
    if (auto* error = common::failure(made)) return std::move(*error);
    return Renderer(std::move(std::get<std::unique_ptr<Resources>>(made)),
                    software_renderer(name != nullptr ? name : ""));
}

std::uint32_t scaled_side(std::uint32_t side, float render_scale) {
    // Written as a negated range so that a not-a-number also falls through to the full side, as do
    // 1.0 and anything below 0.5.
    if (!(render_scale >= 0.5f && render_scale < 1.0f)) return side;
    // A side of 1080 at 0.75 becomes 810; a side of 1 at 0.5 truncates to 0 and is raised to 1
    // below.
    const float scaled = static_cast<float>(side) * render_scale;
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(scaled), 1u);
}

std::variant<std::size_t, std::string> Renderer::draw(const Target& target,
                                                      const game::Game& game,
                                                      const scene::Camera& camera,
                                                      std::uint32_t width, std::uint32_t height,
                                                      bool paused, float cursor_x,
                                                      float cursor_y) {
    return draw(target, game, camera, width, height, paused, cursor_x, cursor_y, scene::RaceView{});
}

std::variant<std::size_t, std::string> Renderer::draw(const Target& target,
                                                      const game::Game& game,
                                                      const scene::Camera& camera,
                                                      std::uint32_t width, std::uint32_t height,
                                                      bool paused, float cursor_x, float cursor_y,
                                                      const scene::RaceView& race,
                                                      const scene::Overlay* overlay) {
    // The HUD is laid out at the render size whatever the 3-D image's scale.
    scene_->rebuild(game, camera, paused, static_cast<float>(width), static_cast<float>(height),
                    cursor_x, cursor_y, race, overlay);
    return draw_scene(target, *scene_, camera, width, height);
}

std::variant<std::size_t, std::string> Renderer::draw_scene(const Target& target, const scene::Scene& scene,
                                                            const scene::Camera& camera,
                                                            std::uint32_t width, std::uint32_t height) {
    // The HUD is laid out at the render size whatever the 3-D image's scale.
    const Uniforms uniforms = make_uniforms(scene.shading, camera, screen_flash_);
    // The quality is copied into the resources on every draw, so a change made with set_quality
    // takes effect at the next frame.
    gpu_->frame_samples = quality_.samples;
    gpu_->shadow_taps = quality_.shadow == ShadowFilter::Single ? 1 : 9;
    // The full filter's taps are a texel of the full-size map apart.
    gpu_->frame_shadow_size = quality_.shadow == ShadowFilter::Single && quality_.shadow_map_size > 0
                                  ? std::min<GLsizei>(quality_.shadow_map_size, SHADOW_MAP_SIZE)
                                  : SHADOW_MAP_SIZE;
    const std::uint32_t scaled_width = scaled_side(width, quality_.render_scale);
    const std::uint32_t scaled_height = scaled_side(height, quality_.render_scale);
    // Without draw_what_fits the caller's scene goes on untouched, and the result of draw_frame is
    // returned as it is.
    if (!fit_) return draw_frame(*gpu_, target.objects(), scene, uniforms, scaled_width, scaled_height);

    // Over capacity: a copy cut to what fits (a frame this busy is rare).
    std::optional<scene::Scene> cut;
    // World and ghost vertices are counted together against one capacity, the on-screen ones
    // against their own. The scene is copied only when a limit is passed, which leaves the
    // caller's lists whole.
    if (check_capacity(scene.world.size() + scene.ghost.size(), scene.ui.size())) {
        cut = scene;
        fit_to_capacity(*cut);
        if (!said_cut_) {
            said_cut_ = true;
            fmt::print(stderr,
                       "Scene vertex capacity exceeded: drawing what fits ({} of {} world and {} of {} "
                       "on-screen vertices); said once\n",
                       cut->world.size() + cut->ghost.size(), scene.world.size() + scene.ghost.size(),
                       cut->ui.size(), scene.ui.size());
        }
    }
    auto drawn = draw_frame(*gpu_, target.objects(), cut ? *cut : scene, uniforms, scaled_width, scaled_height);
    // The errors are taken even when the draw failed, so they are not blamed on a later frame.
    // They are only printed; the returned result does not change.
    if (auto errors = take_gl_errors()) {
        const bool new_one = std::find(said_errors_.begin(), said_errors_.end(), *errors) == said_errors_.end();
        // At most 16 different texts are kept, which bounds both the list and the search through
        // it each frame. Once it is full, further new errors are not printed.
        if (new_one && said_errors_.size() < 16) {
            fmt::print(stderr, "{} while drawing a frame\n", *errors);
            said_errors_.push_back(std::move(*errors));
        }
    }
    return drawn;
}

void Renderer::draw_what_fits() { fit_ = true; }

bool software_renderer(std::string_view gl_renderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast"}) {
        // Matches anywhere in the string, since drivers add details around the name; letter case
        // matters.
        if (gl_renderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

namespace {

constexpr float SCALE_STEP = 0.05f;

// A kept scale as a step of the range, or nothing when it is none.
std::optional<float> scale_step(std::optional<float> scale) {
    // A kept 0.62 is 12.4 steps, rounds to 12 and starts at 0.60. Values outside the range, and
    // not-a-number, count as nothing kept.
    if (!scale || !(*scale >= 0.5f && *scale <= 1.0f)) return std::nullopt;
    return std::clamp(std::round(*scale / SCALE_STEP) * SCALE_STEP, 0.5f, 1.0f);
}

}  // namespace

AutoQuality::AutoQuality(bool software, const QualityChoices& fixed, std::optional<float> kept_scale)
    : software_(software), fixed_(fixed) {
    // Per-pixel work is what a software rasteriser is slow at: the samples
    // and the shadow taps go first, the picture's sharpness last.
    quality_.samples = fixed.samples.value_or(software ? 1 : 4);
    quality_.shadow = fixed.shadow.value_or(software ? ShadowFilter::Single : ShadowFilter::Full);
    // A Full filter fixed by the player keeps the full-size map even on a software rasteriser,
    // because its taps are spaced for that size.
    if (software && quality_.shadow == ShadowFilter::Single) quality_.shadow_map_size = FAST_SHADOW_MAP_SIZE;
    const float start = software ? scale_step(kept_scale).value_or(FIRST_SCALE) : 1.0f;
    quality_.render_scale = fixed.render_scale.value_or(start);
}

std::optional<float> AutoQuality::settled_scale() const {
    // The count restarts at each change of scale, so a value is returned only after 120 accepted
    // intervals at the same scale.
    if (!software_ || fixed_.render_scale || frames_since_change_ < SETTLE_FRAMES) return std::nullopt;
    return quality_.render_scale;
}

void AutoQuality::frame_presented(double ms) {
    // Zero, negative and not-a-number intervals are dropped, and so are gaps of ten seconds or
    // more, which would swamp the average.
    if (!software_ || fixed_.render_scale || !(ms > 0.0 && ms < 10'000.0)) return;
    constexpr double SMOOTHING = 0.25;        // weight of the newest frame
    constexpr int FRAMES_BETWEEN_CHANGES = 6;  // a new size costs new targets: not every frame
    constexpr float STEP = SCALE_STEP;
    // Zero stands for no average yet, so the first interval is taken whole. After 40 ms, a 60 ms
    // frame moves the average to 45.
    smoothed_ms_ = smoothed_ms_ == 0.0 ? ms : smoothed_ms_ + SMOOTHING * (ms - smoothed_ms_);
    if (++frames_since_change_ < FRAMES_BETWEEN_CHANGES) return;
    // The pixel work goes with the square of the scale.
    const double wanted = static_cast<double>(quality_.render_scale) *
                          std::sqrt(FRAME_TARGET_MS / smoothed_ms_);
    // The step at or just below what is wanted, so the frames settle under
    // the target rather than just over it.
    float next = std::floor(static_cast<float>(wanted) / STEP + 0.01f) * STEP;
    // At scale 0.8 and 50 ms, about 0.6499 is wanted, or 12.998 steps; the added 0.01 keeps the
    // floor from dropping a whole step, giving 0.65. Very slow frames stop at 0.5.
    next = std::clamp(next, 0.5f, 1.0f);
    // Half a step of tolerance keeps float rounding from passing for a change. Returning here
    // leaves the count running, which is how a scale comes to be settled.
    if (std::fabs(next - quality_.render_scale) < STEP / 2.0f) return;
    // Back up only when there is clear room for it.
    if (next > quality_.render_scale && smoothed_ms_ > 0.8 * FRAME_TARGET_MS) return;
    // Going up needs an average of at most 26.4 ms: at 0.5, 20 ms moves to 0.60, while 27 ms stays
    // although 0.55 would be the computed step. Going down has no such margin.
    quality_.render_scale = next;
    frames_since_change_ = 0;
    smoothed_ms_ = 0.0;  // the frames at the old size say nothing of the new
}

}  // namespace render
