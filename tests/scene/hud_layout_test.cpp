// The display at every HUD scale from 100 to 200 % on the common window
// sizes: no two lines meet and every line stays whole inside the window, on
// the fight's display and on every card and the options screen.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/game.h"
#include "scene/camera.h"
#include "scene/guide_overlay.h"
#include "scene/hud.h"
#include "scene/race.h"

namespace scene {
namespace {

// Counted in HUD units, so the tests multiply it by `hud_unit()` before setting it against pixels.
// It only decides which sizes have room for a card beside the crosshair; if the layout's margin
// changes, change this too, or those tests will skip or check the wrong sizes.
constexpr float MARGIN_FOR_TEST = 16.0f;  // the HUD's least distance from the window's edge

// Calls `check(w, h, overlay, percent)` at every window size and HUD scale the
// layout is checked at, with an overlay that has only that scale.
template <typename Check>
void each_size_and_scale(const Check& check) {
    // Three sizes by eleven scales make 33 calls for each test that uses this helper. The count of
    // 66 expected further down rests on that number, so a new size or scale changes it.
    const float sizes[][2] = {{1280, 720}, {1440, 900}, {1920, 1080}};
    for (const auto& size : sizes) {
        // Counts in whole tenths and divides afterwards, so the steps gather no rounding error: 13
        // gives a scale of 1.3 and a percentage of 130.
        for (int step = 10; step <= 20; ++step) {
            // Made anew for each call, so nothing one check puts into its overlay reaches the
            // next.
            Overlay overlay;
            overlay.hud_scale = static_cast<float>(step) / 10.0f;
            check(size[0], size[1], overlay, step * 10);
        }
    }
}

// One state of the display to lay out. The game is held by value, so a test can keep a whole list
// of these and lay each one out again at every size and scale.
struct Screen {
    std::string name;
    game::Game game;
    bool paused = false;
    RaceView race;
    bool options = false;
};

// A busy moment of each level's fight: a message, a banner, something held,
// a split just passed; on the port also the boat's timer.
game::Game busy_fight(std::size_t level) {
    // `begin()` comes first, since everything set below it describes a fight already running.
    // Without it the game would still be on its title card.
    game::Game g = game::Game::for_level(level);
    g.begin();
    g.run.clock = 16.0f;  // on the port: the slam warning
    g.say("SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS");
    g.flash_banner("PERFECT CATCH");
    // `held` is an index into the props, so 0 means the first prop, not an empty hand.
    g.player.held = 0;
    g.player.hold_time = 0.7f;
    if (g.on_port()) g.port.heart_at = 10.0f;
    return g;
}

// A race view with a split to show and no rows, so the display has one more line to fit in while
// the fight goes on.
RaceView split_race() {
    RaceView race;
    race.split = RaceView::Split{"MODULE 1", 15500, 1240};
    return race;
}

// The fullest victory card: every split row filled, a sum of best and a replay to watch. Each
// row's first time is 340 above its second, as in 12340 against 12000, so no row shows two equal
// times.
RaceView won_race() {
    RaceView race;
    const char* names[] = {"MODULE 1", "MODULE 2", "HEART EXPOSED", "HEART FREE", "BOARDED", "GRAVITY NODE",
                           "DELIVERED", "EXTRA"};
    // The loop runs to MAX_SPLIT_ROWS and takes a name for each row, so the list above must have
    // at least that many. Raising the limit past eight calls for more names here.
    for (std::size_t i = 0; i < MAX_SPLIT_ROWS; ++i) {
        race.rows[i] = SplitRow{names[i], 12340u + 1000u * static_cast<std::uint32_t>(i),
                                12000u + 1000u * static_cast<std::uint32_t>(i)};
    }
    race.row_count = MAX_SPLIT_ROWS;
    race.sum_of_best = 99990;
    race.can_watch = true;
    return race;
}

// Builds two screens for each level, the running fight and the title card, then victory, defeat,
// pause and options. A game fresh from `for_level()` is on its title card because `begin()` has
// not been called.
std::vector<Screen> screens() {
    std::vector<Screen> out;
    for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
        out.push_back({fmt::format("fight {}", level + 1), busy_fight(level), false, split_race()});
        out.push_back({fmt::format("title {}", level + 1), game::Game::for_level(level), false, RaceView{}});
    }
    game::Game won = busy_fight(0);
    // Sets the phase directly instead of playing to the end, so whatever the card shows has to be
    // filled in by hand. The points and the best score have six digits each, to make their lines
    // wide.
    won.run.phase = game::Phase::Won;
    won.score.points = 123456;
    won.display.best = 999999;
    out.push_back({"victory", won, false, won_race()});
    game::Game lost = busy_fight(3);
    lost.run.phase = game::Phase::Lost;
    RaceView watch;
    watch.can_watch = true;
    out.push_back({"defeat", lost, false, watch});
    out.push_back({"pause", busy_fight(3), true, RaceView{}});
    // The options lie over a title card here, not a paused fight. The last flag makes the test
    // hand its options to the overlay, and also marks the screen as a card.
    out.push_back({"options", game::Game::for_level(1), false, RaceView{}, true});
    return out;
}

// Far more rows than a window shows, scrolled partway down, so the list is laid out with rows
// hidden above and below.
OptionsScreen long_options() {
    OptionsScreen o;
    o.heading = "OPTIONS";
    for (int i = 0; i < 50; ++i) o.rows.push_back({fmt::format("KEY START / NEXT LEVEL {}", i), "< ENTER >"});
    // The longest label the options have, on rows among those shown.
    for (int i = 12; i < 50; i += 5) o.rows[i] = {"ASSIST: CATCH SHELLS ONLY ON A TAP", "OFF"};
    // The list is drawn from row 10, so five visible rows already reach from 10 to 14 and take in
    // row 12, the first with the longest label. The test of option values looks for that label;
    // move `first` and the two must still agree.
    o.selected = 20;
    o.first = 10;
    o.footer = "UP/DOWN CHOOSE   LEFT/RIGHT CHANGE   ENTER SELECT   ESC BACK";
    return o;
}

// Two boxes meet when they overlap on both axes. The comparisons are strict, so lines that merely
// touch pass: a box ending at x = 100 and one starting at x = 100 are apart.
bool meet(const LineBox& a, const LineBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Lays out every screen at every size and scale, then checks each line against the window and
// against the lines after it. Comparing only with later lines tests each pair once and keeps a
// line from being compared with itself.
TEST(HudLayout, EveryScaleAndCardKeepsItsLinesApartAndInside) {
    const float sizes[][2] = {{1280, 720}, {1440, 900}, {1920, 1080}};
    const OptionsScreen options = long_options();
    const std::vector<Screen> all = screens();
    std::size_t checked = 0;
    for (const auto& size : sizes) {
        const float w = size[0];
        const float h = size[1];
        for (int step = 10; step <= 20; ++step) {
            Overlay overlay;
            overlay.hud_scale = static_cast<float>(step) / 10.0f;
            // One cue to the left, one without a direction and one behind, so captions of
            // different forms and lengths are laid out at the same time. The overlay holds only a
            // pointer to this list, which therefore has to outlive the loop below.
            const std::vector<Cue> cues{{"INCOMING SHELL", true, -1.5f, 0.9f},
                                        {"HARBOR SLAM", false, 0.0f, 0.6f},
                                        {"LIGHTNING STRIKE", true, 3.0f, 0.3f}};
            overlay.cues = &cues;
            overlay.records_file = "~/.local/share/ossuvane/with-a-long-folder-name/records-v1.txt";
            overlay.video_export = "EXPORTING VIDEO 1200/12450 FRAMES 8.4/S 22:18 LEFT";
            for (const Screen& screen : all) {
                SCOPED_TRACE(fmt::format("{} at {}x{}, {}%", screen.name, w, h, step * 10));
                // Set again for every screen, null included, because one overlay serves them all.
                // Otherwise the options would stay open on the screens that follow.
                overlay.options = screen.options ? &options : nullptr;
                const Camera camera = Camera::create(screen.game, std::nullopt, w / h);
                const std::vector<LineBox> lines =
                    hud_lines(screen.game, camera, screen.paused, w, h, w / 2.0f, h / 2.0f, screen.race, &overlay);
                ASSERT_FALSE(lines.empty());
                // Any phase but the fight has a card, and so have the pause and the options, even
                // where the game's phase is still Fight.
                const bool card = screen.options || screen.paused || screen.game.run.phase != game::Phase::Fight;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const LineBox& a = lines[i];
                    if (card && !a.card) continue;  // the fight's display stands under the card
                    // Half a pixel of slack allows for rounding where a line ends right at the
                    // window's edge.
                    EXPECT_TRUE(a.x0 >= -0.5f && a.x1 <= w + 0.5f && a.y0 >= -0.5f && a.y1 <= h + 0.5f)
                        << "cut off: " << a.text << " at " << a.x0 << "," << a.y0 << " - " << a.x1 << "," << a.y1;
                    for (std::size_t j = i + 1; j < lines.size(); ++j) {
                        const LineBox& b = lines[j];
                        // A card's lines and the display's lines are separate layers, so they may
                        // cross. Only lines of the same layer have to stay apart.
                        if (a.card != b.card) continue;
                        EXPECT_FALSE(meet(a, b)) << "\"" << a.text << "\" meets \"" << b.text << "\"";
                    }
                    ++checked;
                }
            }
        }
    }
    // Guards against a pass that checked nothing: if the layout gave too few lines, the loops
    // above would have little to fail on.
    EXPECT_GT(checked, 5000u);
}

// The pause card leaves the crosshair in sight: where the window has room
// for it left of the centre, nothing of it (its lines, the line under it, the
// options entry) comes within CROSSHAIR_CLEAR of the crosshair.
TEST(HudLayout, ThePauseCardLeavesTheCrosshairClear) {
    game::Game g = game::Game::for_level(0);
    g.begin();
    std::size_t beside = 0;
    each_size_and_scale([&](float w, float h, Overlay overlay, int percent) {
        overlay.records_file = "~/.local/share/ossuvane/records-v1.txt";
        const float u = hud_unit(w, h, overlay.hud_scale);
        // The right-hand limit for the card. The clear distance is in HUD units, so it grows with
        // the scale and leaves the card less room at 200 % than at 100 %.
        const float clear_x = w / 2.0f - CROSSHAIR_CLEAR * u;
        // Leaves only this one size and scale and goes on with the next. `beside` counts those
        // that get past here, and the check at the end keeps the test from passing by skipping
        // them all.
        if (clear_x - MARGIN_FOR_TEST * u < PAUSE_CARD_MIN_WIDTH * u) return;  // too narrow: it stays centred
        SCOPED_TRACE(fmt::format("{}x{}, {}%", w, h, percent));
        ++beside;
        const Camera camera = Camera::create(g, std::nullopt, w / h);
        std::size_t card_lines = 0;
        for (const LineBox& l : hud_lines(g, camera, true, w, h, w / 2.0f, h / 2.0f, RaceView{}, &overlay)) {
            if (!l.card) continue;
            ++card_lines;
            EXPECT_LE(l.x1, clear_x) << l.text;
            EXPECT_GE(l.x0, 0.0f) << l.text;
        }
        EXPECT_GT(card_lines, 6u);
        // Asks for the entry as it is drawn with this very overlay, so that the button is held to
        // the same limit as the text.
        const std::optional<Area> entry = drawn_options_entry(g, camera, true, w, h, RaceView{}, &overlay);
        ASSERT_TRUE(entry);
        EXPECT_LE(entry->x + entry->width, clear_x);
    });
    EXPECT_GE(beside, 8u) << "the usual sizes and scales have the room";

    // The options stand right of it where they fit there (560 units wide).
    const OptionsScreen options = long_options();
    std::size_t right = 0;
    // The same check mirrored: the limit now lies right of the centre, and the room is measured
    // from there to the window's right margin. The game is still paused, and the options are drawn
    // in the overlay.
    each_size_and_scale([&](float w, float h, Overlay overlay, int percent) {
        overlay.options = &options;
        const float u = hud_unit(w, h, overlay.hud_scale);
        const float clear_x = w / 2.0f + CROSSHAIR_CLEAR * u;
        if (w - MARGIN_FOR_TEST * u - clear_x < 560.0f * u) return;
        SCOPED_TRACE(fmt::format("options at {}x{}, {}%", w, h, percent));
        ++right;
        const Camera camera = Camera::create(g, std::nullopt, w / h);
        for (const LineBox& l : hud_lines(g, camera, true, w, h, w / 2.0f, h / 2.0f, RaceView{}, &overlay)) {
            if (l.card) {
                EXPECT_GE(l.x0, clear_x) << l.text;
            }
        }
        // `options_layout()` is worked out from the size and scale alone, apart from the drawn
        // lines. Both have to move together, or clicks would land beside the rows.
        EXPECT_GE(options_layout(w, h, overlay.hud_scale).x, clear_x) << "where a click finds the rows";
    });
    EXPECT_GE(right, 3u);
}

// The same strict test as `meet()`, for an area given by its corner and size against a box given
// by two corners. Edges that touch do not count.
bool overlaps(const Area& a, float x0, float y0, float x1, float y1) {
    return a.x < x1 && x0 < a.x + a.width && a.y < y1 && y0 < a.y + a.height;
}

// At every scale and common window size, the pause card and the options
// screen leave the crosshair and CROSSHAIR_CLEAR around it in sight: none of
// their lines and none of their panels come into that square. The options
// still show rows enough, and a click finds each one where it is drawn.
TEST(HudLayout, ThePauseCardAndTheOptionsKeepTheCrosshairInSightAtEveryScale) {
    const OptionsScreen options = long_options();
    std::size_t checked = 0;
    each_size_and_scale([&](float w, float h, Overlay overlay, int percent) {
        overlay.records_file = "~/.local/share/ossuvane/records-v1.txt";
        const float u = hud_unit(w, h, overlay.hud_scale);
        const float clear = CROSSHAIR_CLEAR * u;
        // The square around the crosshair, drawn in by a quarter of a pixel on each side so that a
        // line ending right at its edge does not fail through rounding. With a clear distance of
        // 100 pixels in a 1440 wide window it runs from 620.25 to 819.75, not from 620 to 820.
        const Area zone{w / 2.0f - clear + 0.25f, h / 2.0f - clear + 0.25f, 2.0f * clear - 0.5f, 2.0f * clear - 0.5f};
        for (const std::size_t level : {0u, 3u}) {
            for (const bool with_options : {false, true}) {
                SCOPED_TRACE(fmt::format("{} on level {} at {}x{}, {}%", with_options ? "options" : "pause card",
                                         level + 1, w, h, percent));
                const game::Game g = busy_fight(level);
                overlay.options = with_options ? &options : nullptr;
                const Camera camera = Camera::create(g, std::nullopt, w / h);
                const HudLayout l = hud_layout(g, camera, true, w, h, w / 2.0f, h / 2.0f, RaceView{}, &overlay);
                std::size_t card_lines = 0;
                for (const LineBox& line : l.lines) {
                    if (!line.card) continue;
                    ++card_lines;
                    EXPECT_FALSE(overlaps(zone, line.x0, line.y0, line.x1, line.y1)) << line.text;
                }
                EXPECT_GT(card_lines, 6u);
                // Panels are checked apart from the lines: the text could keep clear while the
                // background behind it covered the crosshair.
                for (const Area& p : l.panels) {
                    EXPECT_FALSE(overlaps(zone, p.x, p.y, p.x + p.width, p.y + p.height))
                        << "a panel at " << p.x << "," << p.y << " " << p.width << "x" << p.height;
                }
                if (!with_options) continue;
                const OptionsLayout rows = options_layout(w, h, overlay.hud_scale);
                EXPECT_GE(rows.visible_rows, 5u);
                for (std::size_t k = 0; k < rows.visible_rows; ++k) {
                    // Probes a point 40 units in from the left and halfway down the row, and
                    // expects the same row back. Here `k` counts visible rows from the top, not
                    // options: with `first` at 10, row 0 shows option 10.
                    EXPECT_EQ(rows.row_at(rows.x + 40.0f * rows.unit, rows.row_y(k) + rows.row_height / 2.0f), k);
                }
                EXPECT_FALSE(rows.row_at(w / 2.0f, h / 2.0f)) << "a click on the crosshair is no row's";
                ++checked;
            }
        }
    });
    // 33 sizes and scales, each on two levels, make 66. Only the passes with the options open are
    // counted, as the pause card's leave the loop earlier.
    EXPECT_EQ(checked, 66u);
}

// An option's value stands a space or more right of its label, the longest
// label included, wherever the options are drawn: a value that touches its
// label reads as one word.
TEST(HudLayout, OptionValuesStandApartFromTheirLabelsAtEveryScale) {
    const OptionsScreen options = long_options();
    const game::Game g = busy_fight(0);
    std::size_t rows = 0;
    each_size_and_scale([&](float w, float h, Overlay overlay, int percent) {
        SCOPED_TRACE(fmt::format("{}x{}, {}%", w, h, percent));
        overlay.options = &options;
        // The width of one space in pixels: 6 × 1.4 = 8.4 units, times the options' own unit, so
        // the gap asked for grows with the scale.
        const float space = 6.0f * 1.4f * options_layout(w, h, overlay.hud_scale).unit;
        const Camera camera = Camera::create(g, std::nullopt, w / h);
        const std::vector<LineBox> lines = hud_lines(g, camera, true, w, h, w / 2.0f, h / 2.0f, RaceView{}, &overlay);
        for (const LineBox& label : lines) {
            // Compares the whole text, so a label broken over two lines would not be found here.
            // The count at the end would then fall short.
            if (label.text != options.rows[12].label) continue;
            for (const LineBox& value : lines) {
                // A value is known by its place: the same top as the label and further to the
                // right. This needs both boxes of a row to get exactly the same y0.
                if (value.y0 != label.y0 || value.x0 <= label.x0) continue;
                EXPECT_GE(value.x0 - label.x1, space) << value.text;
                ++rows;
            }
        }
    });
    // Over 33 sizes and scales, more than 60 pairs means about two long labels found at each, so
    // the test cannot pass on a few rows alone.
    EXPECT_GT(rows, 60u);
}

// Every card, with all it can carry (the title card's note, the victory
// card's splits table, the defeat card's recap, the lines under them), stays
// whole inside the window and above the controls bar at every scale, its
// lines apart.
TEST(HudLayout, EveryCardFitsAboveTheControlsBarAtEveryScale) {
    // A card with everything it may carry. The guidance is kept here by value because the overlay
    // only points to it, and the list is complete before the first pointer is taken.
    struct Card {
        std::string name;
        game::Game game;
        bool paused;
        RaceView race;
        Guidance guidance;
    };
    std::vector<Card> cards;
    Guidance multipliers;
    multipliers.card_note = "JUMP DAMAGE X1.25: THROWN IN THE AIR / PERFECT X1.8: CAUGHT LATE";
    for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) {
        cards.push_back({fmt::format("title {}", level + 1), game::Game::for_level(level), false, RaceView{}, multipliers});
    }
    game::Game won = busy_fight(3);
    won.run.phase = game::Phase::Won;
    won.score.points = 123456;
    Guidance news;
    news.card_note = "NEW BEST TIME 01:23.45 (-4.10)  NEW BEST SCORE 123456  RANK S";
    cards.push_back({"victory", won, false, won_race(), news});
    game::Game lost = busy_fight(0);
    lost.run.phase = game::Phase::Lost;
    Guidance recap;
    recap.card_note = "HARD GOING? O OPTIONS - ASSISTS CAN SLOW THE GAME OR SOFTEN ITS HITS";
    recap.recap = {"HIT BY SHELLS X4  SHOCKWAVES X3  LIGHTNING X2", "FURTHEST: THE HEART EXPOSED AT 63.2S",
                   "BEST SPLIT: MODULE 1 IN 6.24S (+0.42)",
                   "TIP: TAP LMB AS A SHELL ARRIVES TO CATCH IT, OR KEEP A PLATE BETWEEN YOU AND THE CANNON"};
    RaceView watch;
    watch.can_watch = true;
    cards.push_back({"defeat", lost, false, watch, recap});
    cards.push_back({"pause", busy_fight(3), true, RaceView{}, Guidance{}});
    std::size_t checked = 0;
    // Besides the card's own text, the overlay fills the lines for the records file, the video
    // export, the online rank and the leaderboard, so each card is measured at its tallest.
    each_size_and_scale([&](float w, float h, Overlay overlay, int percent) {
        overlay.records_file = "~/.local/share/ossuvane/with-a-long-folder-name/records-v1.txt";
        overlay.video_export = "EXPORTING VIDEO 1200/12450 FRAMES 8.4/S 22:18 LEFT";
        overlay.online = "WORLD RANK 12 OF 340";
        overlay.leaderboard = "L LEADERBOARD";
        for (const Card& card : cards) {
            SCOPED_TRACE(fmt::format("{} at {}x{}, {}%", card.name, w, h, percent));
            overlay.guidance = &card.guidance;
            const Camera camera = Camera::create(card.game, std::nullopt, w / h);
            const HudLayout l =
                hud_layout(card.game, camera, card.paused, w, h, w / 2.0f, h / 2.0f, card.race, &overlay);
            // Points into `l.lines`, so `l` must stay alive and unchanged while these are in use.
            // Picking out the card's lines first keeps the display under the card out of the pair
            // check.
            std::vector<const LineBox*> lines;
            for (const LineBox& line : l.lines) {
                if (line.card) lines.push_back(&line);
            }
            ASSERT_GT(lines.size(), 8u);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const LineBox& a = *lines[i];
                EXPECT_TRUE(a.x0 >= -0.5f && a.x1 <= w + 0.5f && a.y0 >= -0.5f) << "cut off: " << a.text;
                // The bottom limit is the top of the controls bar, not the window's edge, so a
                // card can be whole inside the window and still fail here.
                EXPECT_LE(a.y1, l.bar_top) << "over the controls bar: " << a.text;
                for (std::size_t j = i + 1; j < lines.size(); ++j) {
                    EXPECT_FALSE(meet(a, *lines[j])) << "\"" << a.text << "\" meets \"" << lines[j]->text << "\"";
                }
                ++checked;
            }
            for (const Area& p : l.panels) {
                EXPECT_LE(p.y + p.height, l.bar_top + 0.5f) << "a panel over the controls bar at " << p.y;
            }
            // A long note may wrap, so no drawn line need hold all of it. It is enough that the
            // note starts with a line's first eight characters, such as "JUMP DAM" on the title
            // cards. The pause card has no note, and the check below lets it pass.
            const bool noted = std::any_of(lines.begin(), lines.end(), [&](const LineBox* b) {
                return card.guidance.card_note.starts_with(b->text.substr(0, 8));
            });
            EXPECT_TRUE(noted || card.guidance.card_note.empty()) << "the note is drawn";
        }
    });
    EXPECT_GT(checked, 3000u);
}

// At 200 % a 1280 x 720 window is narrower than the card: its lines wrap
// instead of running past its edge, and the card stays inside the window.
TEST(HudLayout, ACardWiderThanTheWindowWrapsItsLines) {
    game::Game title = game::Game::for_level(0);
    Overlay overlay;
    overlay.hud_scale = 2.0f;
    const Camera camera = Camera::create(title, std::nullopt, 1280.0f / 720.0f);
    // Takes the card's area from the same size and scale as the overlay, then holds every card
    // line between its sides. If the two scales differed, the lines would be measured against
    // another card.
    const Area card = card_area(1280.0f, 720.0f, false, 2.0f);
    EXPECT_GE(card.x, 0.0f);
    EXPECT_LE(card.x + card.width, 1280.0f);
    const std::vector<LineBox> lines = hud_lines(title, camera, false, 1280, 720, 640, 360, RaceView{}, &overlay);
    std::size_t card_lines = 0;
    for (const LineBox& l : lines) {
        if (!l.card) continue;
        ++card_lines;
        EXPECT_GE(l.x0, card.x);
        EXPECT_LE(l.x1, card.x + card.width) << l.text;
    }
    EXPECT_GT(card_lines, 8u) << "the long lines broke in two";
    const Area entry = options_entry(1280.0f, 720.0f, false, 2.0f);
    EXPECT_FLOAT_EQ(entry.width, 340.0f) << "the click target grows with the scale";
}

TEST(HudLayout, WrapBreaksAtSpacesAndCutsOnlyLongWords) {
    // "BREAK THE" has 9 characters, and " LEG" would make 13, over the limit of 12, so the line
    // breaks there. "LEG OR TEAR" has 11 and just fits.
    EXPECT_EQ(wrap_text("BREAK THE LEG OR TEAR OFF THE CANNON", 12),
              (std::vector<std::string>{"BREAK THE", "LEG OR TEAR", "OFF THE", "CANNON"}));
    // Text that fits on one line keeps its run of three spaces; wrapping must not close up gaps
    // that set parts of a line apart.
    EXPECT_EQ(wrap_text("SCORE 000000   X1", 40), (std::vector<std::string>{"SCORE 000000   X1"}));
    // With no space to break at, the word is cut at the limit: 14 characters give pieces of 6, 6
    // and 2.
    EXPECT_EQ(wrap_text("~/.LOCAL/SHARE", 6), (std::vector<std::string>{"~/.LOC", "AL/SHA", "RE"}));
    // Empty text gives no lines at all, not one empty line, so it takes up no height.
    EXPECT_EQ(wrap_text("", 6), std::vector<std::string>{});
    // In UTF-8 each É takes two bytes. Counted in bytes, a limit of 3 would cut through the middle
    // of a letter.
    EXPECT_EQ(wrap_text("ÉÉÉ ÉÉ", 3), (std::vector<std::string>{"ÉÉÉ", "ÉÉ"})) << "counted by code point";
}

// The display's guidance never stacks more than two lines, the harbour's
// phase first on the port.
TEST(HudLayout, AtMostTwoGuidanceLinesByPriority) {
    // One situation and the texts that must and must not be drawn in it. On the port the boarding
    // line takes second place only when there is no message: with one, the slam warning and the
    // message fill both places.
    struct Case {
        std::size_t level;
        bool message;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const std::string objective0 = "BREAK THE LEG OR TEAR OFF THE CANNON";
    const std::string message = "SHELL CAUGHT - RETURN IT BEFORE IT OVERHEATS";
    const std::string slam = "SLAM INCOMING - HOLD G OR LEAVE BLUE LANE";
    const std::string board = "BOARD THE GIANT - OPEN SERVICE HATCH [C]";
    const Case cases[] = {
        {0, true, {objective0, message}, {}},
        {0, false, {objective0}, {message}},
        {3, true, {slam, message}, {board}},
        {3, false, {slam, board}, {message}},
    };
    for (const Case& c : cases) {
        game::Game g = game::Game::for_level(c.level);
        g.begin();
        g.run.clock = 16.0f;
        if (c.message) {
            g.say(message);
        } else {
            // Runs the message's time out, so that nothing left over from the start of the fight
            // takes the second place from the line expected there.
            g.display.message_time = 0.0f;
        }
        const Camera camera = Camera::create(g, std::nullopt, 1280.0f / 720.0f);
        const std::vector<LineBox> lines = hud_lines(g, camera, false, 1280, 720, 640, 360, RaceView{}, nullptr);
        // Looks for a line with exactly this text. It works because these texts fit whole on one
        // line at this window size and the normal scale; a wrapped line would count as not shown.
        auto has = [&](const std::string& text) {
            for (const LineBox& l : lines) {
                if (l.text == text) return true;
            }
            return false;
        };
        for (const std::string& s : c.shown) EXPECT_TRUE(has(s)) << c.level << ": " << s;
        for (const std::string& s : c.hidden) EXPECT_FALSE(has(s)) << c.level << ": " << s;
        // The second half lets a level without a route hint pass, whatever the search for an empty
        // text may find.
        EXPECT_FALSE(has(std::string(g.port_hint())) && !g.port_hint().empty()) << "the route hint is third";
    }
}

// Sounds shown on screen: one caption each, saying where the sound came from,
// and a marker on that side of the crosshair.
TEST(HudCues, CaptionsSayWhereAndMarkersPointThere) {
    // The angle is in radians from straight ahead, negative to the left: 0.2 is still ahead, 1.2
    // is to the side, and 3.0, close to half a turn, is behind. When the flag is false the angle
    // is ignored, so LOW HEALTH names no side even at 2.0.
    EXPECT_EQ(cue_caption({"CANNON", true, -1.2f, 1.0f}), "[CANNON - LEFT]");
    EXPECT_EQ(cue_caption({"CANNON", true, 1.2f, 1.0f}), "[CANNON - RIGHT]");
    EXPECT_EQ(cue_caption({"STOMP", true, 0.2f, 1.0f}), "[STOMP - AHEAD]");
    EXPECT_EQ(cue_caption({"STOMP", true, -3.0f, 1.0f}), "[STOMP - BEHIND]");
    EXPECT_EQ(cue_caption({"LOW HEALTH", false, 2.0f, 1.0f}), "[LOW HEALTH]");

    game::Game g = game::Game::for_level(0);
    g.begin();
    const Camera camera = Camera::create(g, std::nullopt, 1280.0f / 720.0f);
    // A quarter turn to the left, so the marker should stand level with the crosshair and not
    // above or below it.
    const std::vector<Cue> cues{{"CANNON", true, -1.5708f, 1.0f}};
    Overlay overlay;
    overlay.cues = &cues;
    const std::vector<LineBox> lines = hud_lines(g, camera, false, 1280, 720, 640, 360, RaceView{}, &overlay);
    bool captioned = false;
    for (const LineBox& l : lines) captioned = captioned || l.text == "[CANNON - LEFT]";
    EXPECT_TRUE(captioned);
    // The marker: an orange square left of the crosshair, where none is without the cue.
    Scene with;
    add_hud(with, g, camera, false, 1280, 720, 640, 360, RaceView{}, &overlay);
    // The same frame without the overlay. It shows that the square found comes from the cue and
    // not from something the display draws there anyway.
    Scene without;
    add_hud(without, g, camera, false, 1280, 720, 640, 360, RaceView{}, nullptr);
    auto marker_left = [](const Scene& s) {
        // Shapes are drawn as two triangles, six vertices each, so this steps from one to the next
        // and looks at the first corner only.
        for (std::size_t i = 0; i + 6 <= s.ui.size(); i += 6) {
            // Turns clip space, -1 to 1 with y up, back into pixels of the 1280 x 720 window with
            // y down. An x of -0.09375 gives 0.90625 × 640 = 580, inside the band from 560 to 600
            // that lies left of the crosshair at 640.
            const float x = (s.ui[i].position.x + 1.0f) * 640.0f;
            const float y = (1.0f - s.ui[i].position.y) * 360.0f;
            // The colour is compared exactly, which works only while the marker is drawn in these
            // very constants. Changing its shade, size or distance from the crosshair means
            // changing this test as well.
            if (s.ui[i].color.r == 1.0f && s.ui[i].color.g == 0.62f && x < 600.0f && x > 560.0f &&
                std::fabs(y - 356.0f) < 6.0f) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(marker_left(with));
    EXPECT_FALSE(marker_left(without));
}

}  // namespace
}  // namespace scene
