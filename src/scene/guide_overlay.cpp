// Drawn in the display's pixels after the card, from the guidance the window
// hands over and the frame's camera. Markers are flat shapes built from small
// squares, so they never change a world object's geometry: the freed heart's
// diamond (a shape and a colour no shell has), a square frame around every
// shell in flight, and while the first lesson asks for it, corner brackets
// around the metal the magnet can reach.
#include "scene/guide_overlay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "game/game.h"
#include "game/math.h"
#include "scene/palette.h"

namespace scene {
namespace {

constexpr glm::vec4 NOTE_BACK{0.012f, 0.025f, 0.035f, 0.94f};
constexpr glm::vec4 PROMPT_BACK{0.012f, 0.025f, 0.035f, 0.8f};
constexpr glm::vec4 SHADOW{0.0f, 0.008f, 0.012f, 0.8f};
constexpr glm::vec4 HEART_MARK{1.0f, 0.32f, 0.78f, 1.0f};  // magenta: no shell or metal has it
constexpr glm::vec4 LIVE_MARK{1.0f, 0.16f, 0.1f, 1.0f};
constexpr glm::vec4 METAL_MARK{0.22f, 0.85f, 0.95f, 0.85f};
constexpr float EDGE_MARGIN = 70.0f;   // ui units between the arrow's tip and the screen's edge

struct Painter {
    Scene& scene;
    const Camera& camera;
    float w;
    float h;
    float u;
    float scale;
    void rect(float x, float y, float rw, float rh, glm::vec4 color) { scene.ui_rect(x, y, rw, rh, color, w, h); }
    void text(std::string_view s, glm::vec4 color, float x, float y, float size) {
        glm::vec4 shadow = SHADOW;
        shadow.a *= color.a;
        scene.text(s, shadow, x + 1.0f, y + 1.0f, size, w, h);
        scene.text(s, color, x, y, size, w, h);
    }
    static float text_width(std::string_view s, float size) {
        return 6.0f * size * static_cast<float>(code_point_count(s));
    }
    // A line of small squares from a to b.
    void dots(glm::vec2 a, glm::vec2 b, float size, glm::vec4 color) {
        const float length = glm::length(b - a);
        const int n = std::max(1, static_cast<int>(length / (0.7f * size)));
        for (int i = 0; i <= n; ++i) {
            const glm::vec2 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(n));
            rect(p.x - size / 2.0f, p.y - size / 2.0f, size, size, color);
        }
    }
    // A centred line in a dark band.
    void band(std::string_view s, glm::vec4 color, float y, float size) {
        const float tw = text_width(s, size);
        const float x = std::round((w - tw) / 2.0f);
        glm::vec4 back = PROMPT_BACK;
        back.a *= color.a;
        rect(x - 12.0f * u, y - 7.0f * u, tw + 24.0f * u, 7.0f * size + 14.0f * u, back);
        text(s, color, x, y, size);
    }
    // Pixel position of a world point strictly in front of the eye.
    std::optional<glm::vec2> on_screen(glm::vec3 p) const {
        if (!camera.visible(p)) return std::nullopt;
        const glm::vec2 s = camera.screen(p, w, h);
        if (!std::isfinite(s.x) || !std::isfinite(s.y)) return std::nullopt;
        return s;
    }
};

void add_arrow(Painter& p, const EdgeArrow& arrow, std::string_view label) {
    const glm::vec2 d = arrow.direction;
    const glm::vec2 side(-d.y, d.x);
    const float arm = 26.0f * p.u;
    const float dot = 4.0f * p.u;
    for (float s : {1.0f, -1.0f}) {
        p.dots(arrow.tip, arrow.tip - d * arm + side * (s * 0.8f * arm), dot, HUD_ORANGE);
    }
    p.dots(arrow.tip - d * (0.4f * arm), arrow.tip - d * (1.6f * arm), dot, HUD_ORANGE);
    const glm::vec2 at = arrow.tip - d * (2.6f * arm);
    const float size = 1.3f * p.u;
    p.text(label, HUD_ORANGE, at.x - Painter::text_width(label, size) / 2.0f, at.y - 3.5f * size, size);
}

// A diamond around the freed heart with its name, seen only while it waits.
void add_heart_marker(Painter& p, const game::Game& game) {
    if (!game.giant.heart_free || game.player.carrying_heart) return;
    for (const game::Prop& prop : game.objects.props) {
        if (prop.kind != game::PropKind::Heart) continue;
        const std::optional<glm::vec2> at = p.on_screen(prop.pos);
        if (!at) continue;
        const float r = 22.0f * p.u;
        const glm::vec2 c = *at;
        const glm::vec2 corners[4] = {c + glm::vec2(0, -r), c + glm::vec2(r, 0), c + glm::vec2(0, r), c + glm::vec2(-r, 0)};
        for (int i = 0; i < 4; ++i) p.dots(corners[i], corners[(i + 1) % 4], 3.0f * p.u, HEART_MARK);
        const float size = 1.4f * p.u;
        p.text("HEART", HEART_MARK, c.x - Painter::text_width("HEART", size) / 2.0f, c.y - r - 16.0f * p.u, size);
    }
}

// A square frame around every shell in flight: live, not to be grabbed.
void add_live_shells(Painter& p, const game::Game& game) {
    for (const game::Bolt& bolt : game.objects.bolts) {
        const std::optional<glm::vec2> at = p.on_screen(bolt.pos);
        if (!at) continue;
        const float r = 12.0f * p.u;
        const float t = 2.0f * p.u;
        p.rect(at->x - r, at->y - r, 2.0f * r, t, LIVE_MARK);
        p.rect(at->x - r, at->y + r - t, 2.0f * r, t, LIVE_MARK);
        p.rect(at->x - r, at->y - r, t, 2.0f * r, LIVE_MARK);
        p.rect(at->x + r - t, at->y - r, t, 2.0f * r, LIVE_MARK);
    }
}

// Corner brackets around the pieces the guidance outlines.
void add_metal_outlines(Painter& p, const std::vector<glm::vec3>& outlined) {
    for (const glm::vec3& point : outlined) {
        const std::optional<glm::vec2> at = p.on_screen(point);
        if (!at) continue;
        const float r = 16.0f * p.u;
        const float a = 7.0f * p.u;
        const float t = 2.0f * p.u;
        for (float sx : {-1.0f, 1.0f}) {
            for (float sy : {-1.0f, 1.0f}) {
                const float x = at->x + sx * r;
                const float y = at->y + sy * r;
                p.rect(sx < 0 ? x : x - a, sy < 0 ? y : y - t, a, t, METAL_MARK);
                p.rect(sx < 0 ? x : x - t, sy < 0 ? y : y - a, t, a, METAL_MARK);
            }
        }
    }
}

// A ring of dots and "THROW HERE" on the weak point to throw at.
void add_throw_mark(Painter& p, glm::vec3 point) {
    const std::optional<glm::vec2> at = p.on_screen(point);
    if (!at) return;
    const float r = 26.0f * p.u;
    constexpr int DOTS = 16;
    for (int i = 0; i < DOTS; ++i) {
        const float a = static_cast<float>(i) * 6.2831855f / static_cast<float>(DOTS);
        const glm::vec2 d = *at + r * glm::vec2(std::cos(a), std::sin(a));
        p.rect(d.x - 2.0f * p.u, d.y - 2.0f * p.u, 4.0f * p.u, 4.0f * p.u, HUD_ORANGE);
    }
    const float size = 1.2f * p.u;
    p.text("THROW HERE", HUD_ORANGE, at->x - Painter::text_width("THROW HERE", size) / 2.0f, at->y + r + 6.0f * p.u, size);
}

// Under the status panel, on the fight and its end cards alike; where the
// card stands there, under the card (or beside it when there is no room below).
void add_assisted_tag(Painter& p, const Area* card) {
    constexpr std::string_view TAG = "ASSISTED";
    const float size = 1.4f * p.u;
    const float tw = Painter::text_width(TAG, size) + 20.0f * p.u;
    const float th = 7.0f * size + 12.0f * p.u;
    float x = 22.0f * p.u;
    float y = 142.0f * p.u;
    if (card && x < card->x + card->width && card->x < x + tw && y < card->y + card->height && card->y < y + th) {
        const float gap = 6.0f * p.u;
        if (card->y + card->height + gap + th <= p.h) {
            x = card->x;
            y = card->y + card->height + gap;
        } else if (card->x + card->width + gap + tw <= p.w) {
            x = card->x + card->width + gap;
            y = card->y;
        }
    }
    p.rect(x, y, tw, th, NOTE_BACK);
    p.text(TAG, HUD_ORANGE, x + 10.0f * p.u, y + 6.0f * p.u, size);
}

void add_fight_guidance(Painter& p, const game::Game& game, const Prompts& prompts, const Guidance& g) {
    add_metal_outlines(p, g.outlined);
    if (g.throw_at) add_throw_mark(p, *g.throw_at);
    add_live_shells(p, game);
    add_heart_marker(p, game);
    if (g.arrow_to) {
        if (std::optional<EdgeArrow> arrow = edge_arrow(p.camera, *g.arrow_to, p.w, p.h)) {
            const float metres = game::distance(*g.arrow_to, game.player.pos);
            add_arrow(p, *arrow,
                      fmt::format("{} {}M", game.player.carrying_heart ? "BEACON" : "HEART", game::to_count(metres)));
        }
    }
    if (!g.prompt.empty()) {
        glm::vec4 c = HUD_WHITE;
        c.a = std::clamp(g.prompt_alpha, 0.0f, 1.0f);
        p.band(name_keys(g.prompt, prompts), c, p.h - 215.0f * p.u, 1.6f * p.u);
    }
    if (!g.note.empty()) {
        glm::vec4 c = HUD_CYAN;
        c.a = std::clamp(g.note_alpha, 0.0f, 1.0f);
        p.band(name_keys(g.note, prompts), c, p.h - 180.0f * p.u, 1.3f * p.u);
    }
}

}  // namespace

std::optional<EdgeArrow> edge_arrow(const Camera& camera, glm::vec3 point, float width, float height) {
    const glm::vec4 clip = camera.vp() * glm::vec4(point, 1.0f);
    if (clip.w > 0.0f && std::fabs(clip.x) < clip.w && std::fabs(clip.y) < clip.w) return std::nullopt;
    // The projected offset from the centre, in pixels; behind the eye the
    // projection mirrors, so the offset is taken as the eye sees it sideways.
    const glm::vec4 eye = camera.view() * glm::vec4(point, 1.0f);
    const glm::mat4 proj = camera.projection();
    glm::vec2 d(eye.x * proj[0][0] * width / 2.0f, -eye.y * proj[1][1] * height / 2.0f);
    const float length = glm::length(d);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        d = glm::vec2(0.0f, 1.0f);
    } else {
        d /= length;
    }
    const float margin = EDGE_MARGIN * ui_scale(width, height);
    const float half_w = std::max(width / 2.0f - margin, 0.0f);
    const float half_h = std::max(height / 2.0f - margin, 0.0f);
    float t = std::numeric_limits<float>::infinity();
    if (std::fabs(d.x) > 0.0f) t = std::min(t, half_w / std::fabs(d.x));
    if (std::fabs(d.y) > 0.0f) t = std::min(t, half_h / std::fabs(d.y));
    if (!std::isfinite(t)) t = 0.0f;
    return EdgeArrow{glm::vec2(width / 2.0f, height / 2.0f) + d * t, d};
}

void add_guidance(Scene& scene, const game::Game& game, const Camera& camera, bool paused, float width,
                  float height, const Prompts& prompts, const Guidance& guidance, float hud_scale, const Area* card) {
    Painter p{scene, camera, width, height, hud_unit(width, height, hud_scale), hud_scale};
    if (!paused && game.run.phase == game::Phase::Fight) add_fight_guidance(p, game, prompts, guidance);
    if (guidance.assisted && !(paused || game.run.phase == game::Phase::Title)) add_assisted_tag(p, card);
}

}  // namespace scene
