/*
 * Runs the options screen's list: setting rows, then one row per key binding, then reset and back.
 * A single index, selected_, says which row is meant, and the small index helpers turn it into a
 * setting, a key or one of the last two entries. move and select change that index; adjust and
 * activate act on the caller's Settings and return an Outcome telling the caller what happened.
 * Activating a key row starts a capture, which capture_key or close ends. screen builds the rows
 * in the same order as the helpers count them, so the two must change together.
 */
#include "main/app_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace app {
namespace {

using settings::Settings;

// One setting row: its label, its value as shown and one step either way.
struct Row {
    // Points at a string literal in setting_rows, so it stays valid for the whole run.
    std::string_view label;
    // Plain function pointers: the lambdas in setting_rows convert to them only as long as they
    // capture nothing.
    std::string (*value)(const Settings&);
    // The int is the direction, -1 or 1. The on/off rows and WIDTH CAP ignore it, since either way
    // leads to the other value.
    void (*step)(Settings&, int);
};

// v moved one step on the grid of `step` within lo..hi.
float step_float(float v, float step, float lo, float hi, int dir) {
    // Rounding after the division puts an off-grid value back on the grid: with a step of 0.1,
    // 1.04 going up is 10.4 + 1 = 11.4, rounded to 11, so 1.1. It also keeps float error from
    // piling up over many steps.
    const float moved = std::round(v / step + static_cast<float>(dir)) * step;
    return std::clamp(moved, lo, hi);
}

// The division drops the units before stepping, so 45 goes up to 50 but down to 30. The sum is
// signed so that 0 going down gives -10, which the clamp brings back to 0, instead of wrapping
// round.
std::uint32_t step_percent(std::uint32_t v, int dir) {
    const int moved = static_cast<int>(v) / 10 * 10 + dir * 10;
    return static_cast<std::uint32_t>(std::clamp(moved, 0, 100));
}

// Steps through a fixed list and wraps at both ends. In MULTISAMPLING, 0 going down is index (0 +
// 4 + 3) % 4 = 3, the value 1. Adding N before the cast keeps the number from going negative, for
// a dir no lower than -N.
template <std::size_t N>
std::uint32_t cycle(const std::array<std::uint32_t, N>& values, std::uint32_t v, int dir) {
    // A value that is not in the list counts as the first entry, so a step up from it gives the
    // second.
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        if (values[i] == v) at = i;
    }
    return values[(at + N + static_cast<std::size_t>(dir + static_cast<int>(N))) % N];
}

// These are the orders in which the rows step, not sorted ranges. In all three lists 0 is "auto",
// which chosen_quality leaves to the preset.
constexpr std::array<std::uint32_t, 12> RENDER_SCALES{0, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100};
constexpr std::array<std::uint32_t, 4> MULTISAMPLING{0, 4, 2, 1};
constexpr std::array<std::uint32_t, 3> SHADOW_FILTERS{0, 9, 1};

std::string on_off(bool b) { return b ? "ON" : "OFF"; }
std::string percent(std::uint32_t v) { return fmt::format("{}%", v); }

const std::vector<Row>& setting_rows() {
    // Built once, on the first call. The position of a row here is its index in the menu, and the
    // key rows start right after the last one, so adding a row moves them without further changes.
    static const std::vector<Row> rows{
        {"MOUSE SENSITIVITY", [](const Settings& s) { return fmt::format("{:.1f}", s.sensitivity); },
         [](Settings& s, int d) { s.sensitivity = step_float(s.sensitivity, 0.1f, 0.1f, 10.0f, d); }},
        {"INVERT Y", [](const Settings& s) { return on_off(s.invert_y); },
         [](Settings& s, int) { s.invert_y = !s.invert_y; }},
        {"FIELD OF VIEW", [](const Settings& s) { return fmt::format("{:.0f}°", s.fov); },
         [](Settings& s, int d) { s.fov = step_float(s.fov, 2.0f, 60.0f, 100.0f, d); }},
        {"HEAD BOB AND SHAKE", [](const Settings& s) { return percent(s.head_motion); },
         [](Settings& s, int d) { s.head_motion = step_percent(s.head_motion, d); }},
        {"SCREEN FLASH", [](const Settings& s) { return percent(s.screen_flash); },
         [](Settings& s, int d) { s.screen_flash = step_percent(s.screen_flash, d); }},
        {"MASTER VOLUME", [](const Settings& s) { return percent(s.master_volume); },
         [](Settings& s, int d) { s.master_volume = step_percent(s.master_volume, d); }},
        {"MUSIC VOLUME", [](const Settings& s) { return percent(s.music_volume); },
         [](Settings& s, int d) { s.music_volume = step_percent(s.music_volume, d); }},
        {"EFFECTS VOLUME", [](const Settings& s) { return percent(s.effects_volume); },
         [](Settings& s, int d) { s.effects_volume = step_percent(s.effects_volume, d); }},
        {"VSYNC", [](const Settings& s) { return on_off(s.vsync); },
         [](Settings& s, int) { s.vsync = !s.vsync; }},
        {"FRAME CAP", [](const Settings& s) { return settings::frame_cap_text(s.frame_cap); },
         [](Settings& s, int d) { s.frame_cap = cycle(settings::FRAME_CAPS, s.frame_cap, d); }},
        {"3-D RENDER SCALE",
         [](const Settings& s) { return settings::render_scale_text(s.quality.render_scale); },
         [](Settings& s, int d) { s.quality.render_scale = cycle(RENDER_SCALES, s.quality.render_scale, d); }},
        {"MULTISAMPLING", [](const Settings& s) { return settings::multisampling_text(s.quality.multisampling); },
         [](Settings& s, int d) { s.quality.multisampling = cycle(MULTISAMPLING, s.quality.multisampling, d); }},
        {"SHADOW FILTER", [](const Settings& s) { return settings::shadow_filter_text(s.quality.shadow_filter); },
         [](Settings& s, int d) { s.quality.shadow_filter = cycle(SHADOW_FILTERS, s.quality.shadow_filter, d); }},
        {"FULL SCREEN", [](const Settings& s) { return on_off(s.full_screen); },
         [](Settings& s, int) { s.full_screen = !s.full_screen; }},
        {"WIDTH CAP", [](const Settings& s) { return fmt::format("{}", s.width_cap); },
         [](Settings& s, int) { s.width_cap = s.width_cap == 1440 ? 1920 : 1440; }},
        {"PAUSE ON FOCUS LOSS", [](const Settings& s) { return on_off(s.pause_on_focus_loss); },
         [](Settings& s, int) { s.pause_on_focus_loss = !s.pause_on_focus_loss; }},
        {"GHOST OF THE BEST RUN", [](const Settings& s) { return on_off(s.ghost); },
         [](Settings& s, int) { s.ghost = !s.ghost; }},
        {"STICK DEAD ZONE", [](const Settings& s) { return fmt::format("{:.2f}", s.dead_zone); },
         [](Settings& s, int d) { s.dead_zone = step_float(s.dead_zone, 0.05f, 0.0f, 0.9f, d); }},
        {"STICK LOOK SPEED", [](const Settings& s) { return fmt::format("{:.1f}", s.look_speed); },
         [](Settings& s, int d) { s.look_speed = step_float(s.look_speed, 0.1f, 0.1f, 10.0f, d); }},
        {"STICK RESPONSE CURVE", [](const Settings& s) { return fmt::format("{:.2f}", s.response_curve); },
         [](Settings& s, int d) { s.response_curve = step_float(s.response_curve, 0.25f, 1.0f, 3.0f, d); }},
    };
    return rows;
}

// The list: the settings, one row per key binding, then the two entries.
std::size_t key_row(std::size_t i) { return i - setting_rows().size(); }
// key_row subtracts unsigned numbers and would wrap for a setting's index, so callers ask
// is_setting first, as is_key does.
bool is_setting(std::size_t i) { return i < setting_rows().size(); }
bool is_key(std::size_t i) { return !is_setting(i) && key_row(i) < settings::ACTION_COUNT; }
std::size_t reset_row() { return setting_rows().size() + settings::ACTION_COUNT; }
std::size_t back_row() { return reset_row() + 1; }

}  // namespace

std::size_t OptionsMenu::row_count() { return back_row() + 1; }

// Each opening starts at the top row, unscrolled and with no capture left over.
void OptionsMenu::open() {
    open_ = true;
    selected_ = 0;
    first_ = 0;
    capturing_.reset();
}

void OptionsMenu::close() {
    open_ = false;
    capturing_.reset();
}

void OptionsMenu::move(int delta) {
    const std::size_t n = row_count();
    // n is added before the cast so that a negative delta stays representable: from row 0, -1
    // gives (0 + n + n - 1) % n, the last row. delta must not be below -n.
    selected_ = (selected_ + n + static_cast<std::size_t>(delta + static_cast<int>(n))) % n;
}

bool OptionsMenu::select(std::size_t index) {
    // An index past the end leaves the selection as it was, so a click below the last row does
    // nothing.
    if (index >= row_count()) return false;
    selected_ = index;
    return true;
}

OptionsMenu::Outcome OptionsMenu::adjust(Settings& s, int direction) {
    if (!is_setting(selected_)) return Outcome::None;
    // Comparing with a copy catches steps that the limits swallow: a volume at 100 stepped up
    // stays at 100 and reports None.
    const Settings before = s;
    setting_rows()[selected_].step(s, direction);
    return s == before ? Outcome::None : Outcome::Changed;
}

OptionsMenu::Outcome OptionsMenu::activate(Settings& s) {
    if (is_setting(selected_)) return adjust(s, 1);
    if (is_key(selected_)) {
        // Nothing in the settings changes yet; the binding is written when capture_key gets an
        // accepted key.
        capturing_ = settings::KEY_TABLE[key_row(selected_)].action;
        return Outcome::Capture;
    }
    if (selected_ == reset_row()) {
        const Settings before = s;
        // Replaces the whole struct, so the key bindings and the quality choices go back to their
        // defaults as well.
        s = Settings{};
        return s == before ? Outcome::None : Outcome::Changed;
    }
    close();
    return Outcome::Close;
}

OptionsMenu::Outcome OptionsMenu::capture_key(Settings& s, settings::Key key) {
    if (!capturing_) return Outcome::None;
    const settings::Bindings before = s.keys;
    // A refused key leaves capturing_ set, so the row goes on asking for another one.
    if (!settings::rebind(s.keys, *capturing_, key)) return Outcome::None;
    capturing_.reset();
    // Pressing the key already bound ends the capture but reports None. The whole table is
    // compared, not just the one action's entry.
    return s.keys == before ? Outcome::None : Outcome::Changed;
}

// Scrolls just far enough to keep the selection in view and remembers the position in first_, even
// though the method is const. With 5 visible rows, first_ at 0 and row 7 selected, first_ becomes
// 7 + 1 - 5 = 3. App::options_mouse adds the clicked line to this result, so it must pass the same
// row count as the drawing did.
std::size_t OptionsMenu::first_shown(std::size_t visible_rows) const {
    if (visible_rows == 0) return selected_;
    if (selected_ < first_) first_ = selected_;
    if (selected_ >= first_ + visible_rows) first_ = selected_ + 1 - visible_rows;
    return first_;
}

scene::OptionsScreen OptionsMenu::screen(const Settings& s,
                                         const std::function<std::string(settings::Key)>& key_name,
                                         std::size_t visible_rows) const {
    scene::OptionsScreen o;
    o.heading = "OPTIONS";
    for (const Row& r : setting_rows()) o.rows.push_back({std::string(r.label), r.value(s)});
    for (std::size_t i = 0; i < settings::ACTION_COUNT; ++i) {
        // Only the row of the action being captured shows the prompt in place of its key.
        const bool asking = capturing_ && settings::index_of(*capturing_) == i;
        o.rows.push_back({"KEY " + std::string(settings::KEY_TABLE[i].label),
                          asking ? std::string("PRESS A KEY") : key_name(s.keys[i])});
    }
    o.rows.push_back({"RESET TO DEFAULTS", ""});
    o.rows.push_back({"BACK", ""});
    o.selected = selected_;
    o.first = first_shown(visible_rows);
    if (capturing_) {
        o.footer = fmt::format("PRESS A KEY FOR {}   ESC CANCELS",
                               settings::binding_of(*capturing_).label);
    } else {
        o.footer = "UP/DOWN CHOOSE   LEFT/RIGHT CHANGE   ENTER SELECT   ESC BACK";
    }
    return o;
}

}  // namespace app
