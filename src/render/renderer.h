// The renderer: everything the game keeps on the GPU, and the four passes
// that turn one game state into one finished image.
//
// Each frame is drawn as
//   1. "colossard shadow"        the world's depth from the sun into a 2048^2 map,
//   2. "colossard HDR geometry"  the world's depth, the lit world on it, the sky
//                                where it left room, then
//                                the see-through ghost, 4x multisampled into
//                                linear RGBA16F, resolved into a single-sample texture,
//   3. "BRAXO glow"              the bright parts at a quarter of the size, blurred
//                                across and down into a smooth halo,
//   4. "BRAXO tone map and HUD"  glow, filmic curve, vignette and the hurt flash
//                                into the caller's sRGB target, with the on-screen
//                                layer blended on top.
//
// Works on the calling thread's current OpenGL 4.1 core context; every GL
// object is owned here and released with the Renderer (the context must still
// be current then). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace game {
struct Game;
}
namespace scene {
struct Camera;
struct Overlay;
struct RaceView;
struct Scene;
}

namespace render {

struct TargetObjects;
struct Resources;

// Colour target of the final pass: an SRGB8_ALPHA8 texture in a framebuffer
// of its own (GL's sRGB encode on write is on while drawing into it).
class Target {
public:
    // Needs a current context. Fails on a zero size or an incomplete framebuffer.
    static std::variant<Target, std::string> create(std::uint32_t width, std::uint32_t height);

    Target(Target&&) noexcept;
    Target& operator=(Target&&) noexcept;
    ~Target();

    std::uint32_t width() const;
    std::uint32_t height() const;
    unsigned int framebuffer() const;  // GL framebuffer name

    // Copies the image unchanged onto the default framebuffer (the window),
    // stretched over (0, 0)..(drawable_width, drawable_height).
    void blit_to_screen(int drawable_width, int drawable_height) const;

    // Reads the image back as 8-bit sRGB RGBA, tightly packed, top row first.
    std::vector<std::uint8_t> read_pixels() const;

    // The GL objects (render/frame.h), for code that drives the passes itself.
    const TargetObjects& objects() const { return *objects_; }

private:
    explicit Target(std::unique_ptr<TargetObjects> objects);
    std::unique_ptr<TargetObjects> objects_;
};

// Vertex-list limits of the two vertex buffers (32 MiB and 8 MiB of 40-byte vertices).
constexpr std::size_t WORLD_VERTEX_CAPACITY = 838'860;
constexpr std::size_t UI_VERTEX_CAPACITY = 209'715;

// How the sun's shadow is filtered in the lit world.
enum class ShadowFilter : std::uint8_t {
    Full,    // 3 x 3 taps of the shadow map
    Single,  // one tap: harder edges, a fraction of the cost on a software rasteriser
};

// How the frame is made, beyond what it shows. Grows with the renderer's
// quality options; the defaults are the full-quality frame.
struct Quality {
    // The 3-D image's size in each direction as a fraction of the render size,
    // 0.5..1 (other values draw at 1). The composite stretches it over the
    // target; the HUD is always drawn at the target's full resolution.
    float render_scale = 1.0f;
    // Samples per pixel of the HDR pass: 4, 2 or 1 (off); never more than
    // the driver can make (`Renderer::hdr_samples`).
    int samples = 4;
    ShadowFilter shadow = ShadowFilter::Full;
    // A side of the sun's depth map: 2048, or 1024 where `auto` saves a
    // software rasteriser the pixels (with the one-tap filter only).
    int shadow_map_size = 2048;
    bool operator==(const Quality&) const = default;
};

// Whether a GL_RENDERER string names a software rasteriser (Mesa's llvmpipe,
// softpipe or swrast), where every pixel's work is done by the CPU.
bool software_renderer(std::string_view gl_renderer);

// The parts of the quality the player fixed; the `auto` quality chooses the
// others.
struct QualityChoices {
    std::optional<float> render_scale;
    std::optional<int> samples;
    std::optional<ShadowFilter> shadow;
    bool operator==(const QualityChoices&) const = default;
};

// The `auto` quality. On a hardware GPU it is the full quality, always. On a
// software rasteriser it first turns multisampling off and the shadow filter
// to a single tap (from a depth map of half the side), then moves the render scale between 50 and 100 % (in
// steps of 5 %) so that frames take about FRAME_TARGET_MS. It starts at the
// scale kept from an earlier run (see render/auto_scale.h), or at
// FIRST_SCALE: the first frames, which a full-size start makes the slowest,
// come quickly, and the scale grows once there is room. Whatever the player
// fixed stays as fixed. It reads only the frame intervals it is told about;
// nothing here touches GL.
class AutoQuality {
public:
    static constexpr double FRAME_TARGET_MS = 33.0;
    static constexpr float FIRST_SCALE = 0.5f;
    // Frames a scale must hold before it counts as settled.
    static constexpr int SETTLE_FRAMES = 120;

    // `kept_scale`: where a software rasteriser starts, 0.5..1 (rounded to a
    // step; anything else, or nothing, starts at FIRST_SCALE).
    explicit AutoQuality(bool software, const QualityChoices& fixed = {},
                         std::optional<float> kept_scale = std::nullopt);
    const QualityChoices& fixed() const { return fixed_; }

    // The quality for the next frames.
    const Quality& quality() const { return quality_; }
    // One frame was presented `ms` after the one before it.
    void frame_presented(double ms);
    // The scale the frames have held for SETTLE_FRAMES, for the next run to
    // start at; nothing on a GPU, with a scale the player fixed, or before.
    std::optional<float> settled_scale() const;

private:
    bool software_;
    QualityChoices fixed_;
    Quality quality_;
    double smoothed_ms_ = 0.0;  // 0 until the first frame
    int frames_since_change_ = 0;
};

// The 3-D image size for a render size: each side scaled and truncated, at
// least 1 pixel.
std::uint32_t scaled_side(std::uint32_t side, float render_scale);

class Renderer {
public:
    // Builds every resource and both shading programs on the current context
    // and prints "Ossuvane / <GL renderer> / OpenGL". Fails with the shader
    // compiler's or linker's log, the GL error, or the framebuffer status.
    static std::variant<Renderer, std::string> create();

    // Samples per pixel of the multisampled HDR pass: 4, or 2 or 1 on a
    // driver that cannot make 4 (said in one line at creation). A
    // multisampling setting asks for at most this many.
    int hdr_samples() const;
    // Whether the context's GL renderer is a software rasteriser.
    bool software() const { return software_; }

    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;
    ~Renderer();

    // Builds the scene for `game` seen by `camera` at width x height pixels
    // (into the lists kept from the last draw)
    // (both non-zero; the target may be larger, the composite stretches over
    // it) and draws the three passes into `target`. Returns the number of world
    // triangles, or "Scene vertex capacity exceeded" / "UI capacity exceeded"
    // before anything is uploaded. Does not wait for the GPU.
    // `overlay` (may be null) is handed to the scene's HUD (the player's key
    // names, the options screen).
    std::variant<std::size_t, std::string> draw(const Target& target, const game::Game& game,
                                                const scene::Camera& camera, std::uint32_t width,
                                                std::uint32_t height, bool paused, float cursor_x,
                                                float cursor_y);
    // The same with the best run raced beside it: its ghost, splits and table.
    std::variant<std::size_t, std::string> draw(const Target& target, const game::Game& game,
                                                const scene::Camera& camera, std::uint32_t width,
                                                std::uint32_t height, bool paused, float cursor_x,
                                                float cursor_y, const scene::RaceView& race,
                                                const scene::Overlay* overlay = nullptr);

    // The player's choices for the frames drawn from now on.
    void set_quality(const Quality& quality) { quality_ = quality; }
    const Quality& quality() const { return quality_; }
    // Impact and lightning flash strength, 0..1 (comfort setting).
    void set_screen_flash(float strength) { screen_flash_ = strength; }

    // The same with a scene already built (and perhaps added to) by the
    // caller; its shading values and `camera` fill the uniforms.
    std::variant<std::size_t, std::string> draw_scene(const Target& target, const scene::Scene& scene,
                                                      const scene::Camera& camera,
                                                      std::uint32_t width, std::uint32_t height);

    // For the window's renderer: from now on a frame whose vertex lists are
    // over their capacity draws what fits instead of failing, saying so once
    // on standard error, and every frame checks the GL errors once, reporting
    // an error not seen before once. A capture keeps failing on either.
    void draw_what_fits();

    // Renders `game` from `view` (as for scene::Camera::create) at width x height
    // into an offscreen target and writes it to `path` as an 8-bit RGBA PNG;
    // prints "capture <path> triangles=<n> phase=<phase> t=<clock:.2f>".
    std::optional<std::string> capture(const std::string& path, const game::Game& game,
                                       std::optional<std::string_view> view, std::uint32_t width,
                                       std::uint32_t height);

private:
    Renderer(std::unique_ptr<Resources> resources, bool software);
    std::unique_ptr<Resources> gpu_;
    // The frame's vertex lists, kept from one draw to the next and rebuilt in
    // place so that a running game allocates none once its lists are grown.
    std::unique_ptr<scene::Scene> scene_;
    bool software_ = false;
    Quality quality_;
    float screen_flash_ = 1.0f;
    // draw_what_fits: whether it is on, whether the cut was said, the GL
    // errors already reported (a handful at most).
    bool fit_ = false;
    bool said_cut_ = false;
    std::vector<std::string> said_errors_;
};

}  // namespace render
