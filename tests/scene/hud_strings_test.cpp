// Every string the display can show is spelled with glyphs the font has: the
// cards, every level played through by the scripted pilot on each route, the
// idle defeat, the harbour's hint cycle and every held item.
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/ext/scalar_constants.hpp>
#include <gtest/gtest.h>

#include "game/game.h"
#include "pilots/pilot.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "scene/scene.h"

namespace scene {
// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace hud_strings_test {

constexpr float W = 1280.0f;
constexpr float H = 720.0f;

// The display of one frame, from both the capture camera and a first-person
// view toward the giant (which brings the world labels on screen).
std::size_t missing_in_frame(const game::Game& g, bool paused) {
    std::size_t missing = 0;
    const Camera views[] = {Camera::create(g, std::nullopt, W / H),
                            Camera::first_person(g, glm::pi<float>(), 0.1f, W / H),
                            Camera::create(g, "top", W / H)};
    for (const Camera& cam : views) {
        Scene s;
        add_hud(s, g, cam, paused, W, H, W / 2.0f, H / 2.0f);
        missing += s.missing_glyphs;
    }
    return missing;
}

void expect_spelled(const game::Game& g, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(missing_in_frame(g, false), 0u) << "message: " << g.display.message << " banner: " << g.display.banner;
    EXPECT_EQ(missing_in_frame(g, true), 0u);
}

// One case a level, so the levels play side by side.
class HudStringsOnLevel : public testing::TestWithParam<std::size_t> {};

TEST_P(HudStringsOnLevel, PlayedThroughIsSpelledByTheFont) {
    const std::size_t level = GetParam();
    const std::uint32_t routes = app::route_count(game::LEVELS[level]);
    for (std::uint32_t route = 0; route < routes; ++route) {
        game::Game g = game::Game::for_level(level);
        expect_spelled(g, "title");
        g.begin();
        app::Pilot pilot;
        pilot.route = route;
        std::string last_message;
        for (std::uint32_t i = 0; i < 36000 && g.run.phase == game::Phase::Fight; ++i) {
            game::Input in = pilot.input(g, game::DT);
            g.update(in, game::DT);
            // Every new message or banner, and a frame every second.
            if (i % 120 == 0 || g.display.message != last_message) {
                expect_spelled(g, fmt::format("level {} route {} step {}", level + 1, route, i));
                last_message = g.display.message;
            }
        }
        expect_spelled(g, "end card");
    }
    // Standing still loses the level.
    game::Game idle = game::Game::for_level(level);
    idle.begin();
    for (std::uint32_t i = 0; i < 36000 && idle.run.phase == game::Phase::Fight; ++i) {
        idle.update(game::Input{}, game::DT);
    }
    EXPECT_EQ(idle.run.phase, game::Phase::Lost);
    expect_spelled(idle, "defeat card");
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, HudStringsOnLevel, testing::Range<std::size_t>(0, std::size(game::LEVELS)));

TEST(HudStrings, HarbourHintsAndHeldItemsAreSpelledByTheFont) {
    game::Game g = game::Game::for_level(3);
    g.begin();
    for (float t = 0.0f; t < 30.0f; t += 0.5f) {
        g.run.clock = t;
        expect_spelled(g, fmt::format("harbour at {}", t));
    }
    for (game::PropKind kind : {game::PropKind::Scrap, game::PropKind::Plate, game::PropKind::Shell,
                                game::PropKind::Heart}) {
        for (bool charged : {false, true}) {
            game::Game h = game::Game::for_level(0);
            h.begin();
            game::Prop p;
            p.kind = kind;
            p.charged = charged;
            p.pos = h.player.pos;
            h.objects.props = {p};
            h.player.held = 0;
            expect_spelled(h, "held item");
        }
    }
}

}  // namespace hud_strings_test
}  // namespace scene
