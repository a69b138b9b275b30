// The options screen: a list of every setting, the key bindings, "RESET TO
// DEFAULTS" and "BACK", changed with the arrows, Enter, the wheel, clicks or
// the controller. Every change lands in the `Settings` at once; the play core
// saves them and the window shell applies them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "scene/hud.h"
#include "settings/settings.h"

namespace play {

class OptionsMenu {
public:
    // What an action on the menu did.
    enum class Outcome { None, Changed, Capture, Close };

    bool is_open() const { return open_; }
    void open();
    void close();

    std::size_t selected() const { return selected_; }
    // Whose key the next key press sets, while "press a key" is up.
    std::optional<settings::Action> capturing() const { return capturing_; }

    // Up (-1) or down (+1), wrapping.
    void move(int delta);
    // Selects row `index` of the whole list (a click); false when there is none.
    bool select(std::size_t index);
    // Left (-1) or right (+1) on the selected row.
    Outcome adjust(settings::Settings& s, int direction);
    // Enter, a click or South: the selected row's action.
    Outcome activate(settings::Settings& s);
    // The key pressed while capturing: bound (swapping on conflict); Escape
    // (or the controller's East) cancels by calling `cancel_capture`. A swap
    // is said in the footer ("FORWARD MOVED TO E") until the next choice.
    Outcome capture_key(settings::Settings& s, settings::Key key);
    void cancel_capture() { capturing_.reset(); }

    // The screen as the HUD draws it, with `key_name` naming bound keys.
    scene::OptionsScreen screen(const settings::Settings& s,
                                const std::function<std::string(settings::Key)>& key_name,
                                std::size_t visible_rows) const;
    // The first row shown when `visible_rows` fit (keeps the selection in view).
    std::size_t first_shown(std::size_t visible_rows) const;

    static std::size_t row_count();

private:
    bool open_ = false;
    std::size_t selected_ = 0;
    mutable std::size_t first_ = 0;
    std::optional<settings::Action> capturing_;
    // The action that took over the old key in the last rebinding's swap.
    struct Moved {
        settings::Action action;
        settings::Key key;
    };
    std::optional<Moved> moved_;
};

// "FORWARD MOVED TO E": the action's name in the settings file, in capitals
// with spaces, and the key it now has.
std::string moved_notice(settings::Action action, std::string_view key_name);

}  // namespace play
