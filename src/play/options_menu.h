// The options screen: a list of every setting, the board's player name and
// REGISTER beside the board's address, the key bindings, "RESET TO DEFAULTS"
// and "BACK", changed with the arrows, Enter, the wheel, clicks or the
// controller. Every change lands in the `Settings` at once; the play core
// saves them and the window shell applies them.
//
// The board's address and the player's name are typed: Enter on the row
// opens it for editing, typed text and Backspace change it, Enter keeps it,
// Escape puts it back. A controller spells it: up and down turn the last
// letter over, right adds a letter, left takes one away, South keeps it and
// East puts it back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/hud.h"
#include "settings/settings.h"

namespace play {

class OptionsMenu {
public:
    // What an action on the menu did.
    enum class Outcome { None, Changed, Capture, Close, Register };
    // What a row of the list is.
    enum class Entry : std::uint8_t { Setting, PlayerName, Register, Key, Reset, Back };
    // A typed row.
    enum class Field : std::uint8_t { Server, PlayerName };

    bool is_open() const { return open_; }
    void open();
    void close();

    std::size_t selected() const { return selected_; }
    // Whose key the next key press sets, while "press a key" is up.
    std::optional<settings::Action> capturing() const { return capturing_; }
    // The typed row being edited, if any, and its text so far (empty: none).
    std::optional<Field> editing() const;
    std::string_view typed() const { return editing_ ? std::string_view(editing_->text) : std::string_view(); }

    // Up (-1) or down (+1), wrapping; while editing, the last letter turns over.
    void move(int delta);
    // Selects row `index` of the whole list (a click); false when there is none.
    bool select(std::size_t index);
    // Left (-1) or right (+1) on the selected row; while editing, a letter
    // taken away or added.
    Outcome adjust(settings::Settings& s, int direction);
    // Enter, a click or South: the selected row's action; while editing, the
    // text is kept (a server address the settings refuse stays open, and the
    // footer says why).
    Outcome activate(settings::Settings& s);
    // The key pressed while capturing: bound (swapping on conflict); Escape
    // (or the controller's East) cancels by calling `cancel_capture`. A swap
    // is said in the footer ("FORWARD MOVED TO E") until the next choice.
    Outcome capture_key(settings::Settings& s, settings::Key key);
    void cancel_capture() { capturing_.reset(); }
    // Typed text (UTF-8) for the row being edited: the characters the row
    // takes are added, anything else is dropped.
    void type(std::string_view text);
    // Backspace while editing.
    void erase();
    // Escape or East while editing: the row keeps what it had.
    void cancel_edit() {
        editing_.reset();
        refused_.clear();
    }

    // The player's name on the board (kept here until REGISTER sends it).
    const std::string& player_name() const { return player_name_; }
    void set_player_name(std::string name) { player_name_ = std::move(name); }

    // The screen as the HUD draws it, with `key_name` naming bound keys;
    // `registration` is the REGISTER row's value ("REGISTERING...").
    scene::OptionsScreen screen(const settings::Settings& s,
                                const std::function<std::string(settings::Key)>& key_name,
                                std::size_t visible_rows, std::string_view registration = {}) const;
    // The first row shown when `visible_rows` fit (keeps the selection in view).
    std::size_t first_shown(std::size_t visible_rows) const;

    static std::size_t row_count();
    // What row `index` of the list is, and which setting or binding it shows.
    struct Place {
        Entry entry;
        std::size_t index = 0;  // into settings::rows() or settings::CONTROLS
    };
    static Place place_of(std::size_t index);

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
    struct Editing {
        Field field;
        std::string text;
    };
    std::optional<Editing> editing_;
    std::string player_name_;
    std::string refused_;  // why the last typed address was not kept; empty: nothing to say
    Outcome finish_edit(settings::Settings& s);
};

// "FORWARD MOVED TO E": the action's name in the settings file, in capitals
// with spaces, and the key it now has.
std::string moved_notice(settings::Action action, std::string_view key_name);

// The characters a player's name on the board may have, and its lengths.
constexpr std::string_view PLAYER_NAME_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
constexpr std::size_t PLAYER_NAME_SHORTEST = 3;
constexpr std::size_t PLAYER_NAME_LONGEST = 16;

}  // namespace play
