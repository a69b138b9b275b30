#include "play/options_menu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "settings/rows.h"

namespace play {
namespace {

using settings::Settings;

std::span<const settings::Row> setting_rows() { return settings::rows(); }

// The list: the settings, one row per key binding, then the two entries.
std::size_t key_row(std::size_t i) { return i - setting_rows().size(); }
bool is_setting(std::size_t i) { return i < setting_rows().size(); }
bool is_key(std::size_t i) { return !is_setting(i) && key_row(i) < settings::BINDING_COUNT; }
std::size_t reset_row() { return setting_rows().size() + settings::BINDING_COUNT; }
std::size_t back_row() { return reset_row() + 1; }

}  // namespace

std::size_t OptionsMenu::row_count() { return back_row() + 1; }

void OptionsMenu::open() {
    open_ = true;
    selected_ = 0;
    first_ = 0;
    capturing_.reset();
    moved_.reset();
}

void OptionsMenu::close() {
    open_ = false;
    capturing_.reset();
}

void OptionsMenu::move(int delta) {
    moved_.reset();
    const std::size_t n = row_count();
    selected_ = (selected_ + n + static_cast<std::size_t>(delta + static_cast<int>(n))) % n;
}

bool OptionsMenu::select(std::size_t index) {
    if (index >= row_count()) return false;
    if (index != selected_) moved_.reset();
    selected_ = index;
    return true;
}

OptionsMenu::Outcome OptionsMenu::adjust(Settings& s, int direction) {
    if (!is_setting(selected_)) return Outcome::None;
    moved_.reset();
    const Settings before = s;
    settings::step(setting_rows()[selected_], s, direction);
    return s == before ? Outcome::None : Outcome::Changed;
}

OptionsMenu::Outcome OptionsMenu::activate(Settings& s) {
    moved_.reset();
    if (is_setting(selected_)) return adjust(s, 1);
    if (is_key(selected_)) {
        capturing_ = settings::CONTROLS[key_row(selected_)].action;
        return Outcome::Capture;
    }
    if (selected_ == reset_row()) {
        const Settings before = s;
        s = Settings{};
        return s == before ? Outcome::None : Outcome::Changed;
    }
    close();
    return Outcome::Close;
}

OptionsMenu::Outcome OptionsMenu::capture_key(Settings& s, settings::Key key) {
    if (!capturing_) return Outcome::None;
    const settings::Action action = *capturing_;
    const settings::Bindings before = s.keys;
    if (!settings::rebind(s.keys, action, key)) return Outcome::None;
    capturing_.reset();
    moved_.reset();
    // The action that had the key now has the rebound action's old one.
    for (std::size_t j = 0; j < settings::BINDING_COUNT; ++j) {
        if (j != settings::index_of(action) && before[j] == key && s.keys[j] != key) {
            moved_ = Moved{settings::CONTROLS[j].action, s.keys[j]};
        }
    }
    return s.keys == before ? Outcome::None : Outcome::Changed;
}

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
    for (const settings::Row& r : setting_rows()) o.rows.push_back({std::string(r.label), settings::shown(r, s)});
    for (std::size_t i = 0; i < settings::BINDING_COUNT; ++i) {
        const bool asking = capturing_ && settings::index_of(*capturing_) == i;
        o.rows.push_back({"KEY " + std::string(settings::CONTROLS[i].label),
                          asking ? std::string("PRESS A KEY") : key_name(s.keys[i])});
    }
    o.rows.push_back({"RESET TO DEFAULTS", ""});
    o.rows.push_back({"BACK", ""});
    o.selected = selected_;
    o.first = first_shown(visible_rows);
    if (capturing_) {
        o.footer = fmt::format("PRESS A KEY FOR {}   ESC CANCELS",
                               settings::binding_of(*capturing_).label);
    } else if (moved_) {
        o.footer = moved_notice(moved_->action, key_name(moved_->key));
    } else {
        o.footer = "UP/DOWN CHOOSE   LEFT/RIGHT CHANGE   ENTER SELECT   ESC BACK";
    }
    return o;
}

std::string moved_notice(settings::Action action, std::string_view key_name) {
    std::string name(settings::binding_of(action).id);
    for (char& c : name) {
        if (c == '_') c = ' ';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return fmt::format("{} MOVED TO {}", name, key_name);
}

}  // namespace play
