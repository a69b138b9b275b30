/*
 * Holds the state of the options screen and turns moves, clicks, typed text and key presses into
 * changes to the caller's Settings. One fixed list of rows gives an index the same meaning for
 * selecting, acting and drawing. While `editing_` holds a value, move, adjust and activate work on
 * the typed text instead of the list, and the Settings change only when finish_edit accepts that
 * text. activate can also start a key capture, which capture_key completes. Nothing is saved here;
 * the returned Outcome tells the caller what happened.
 */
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

// The board's address row, which the player's name and REGISTER follow.
bool is_server_row(const settings::Row& r) { return r.table == "online" && r.key == "server"; }

// The list: the settings (the name and REGISTER after the board's address),
// one row per key binding, then the two entries.
const std::vector<OptionsMenu::Place>& list() {
    // Built on the first call and never changed after, so a row keeps its index for the whole run.
    // With the address at row i, the name is row i + 1 and REGISTER row i + 2.
    static const std::vector<OptionsMenu::Place> places = [] {
        using Entry = OptionsMenu::Entry;
        std::vector<OptionsMenu::Place> out;
        for (std::size_t i = 0; i < setting_rows().size(); ++i) {
            out.push_back({Entry::Setting, i});
            if (is_server_row(setting_rows()[i])) {
                out.push_back({Entry::PlayerName, 0});
                out.push_back({Entry::Register, 0});
            }
        }
        for (std::size_t i = 0; i < settings::BINDING_COUNT; ++i) out.push_back({Entry::Key, i});
        out.push_back({Entry::Reset, 0});
        out.push_back({Entry::Back, 0});
        return out;
    }();
    return places;
}

const settings::Row& server_row() {
    for (const settings::Row& r : setting_rows()) {
        if (is_server_row(r)) return r;
    }
    return setting_rows()[0];  // unreachable: the table has the row
}

// What a controller spells with: the name's letters, or an address's.
constexpr std::string_view ADDRESS_LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789.:/-_";
std::string_view letters_of(OptionsMenu::Field field) {
    return field == OptionsMenu::Field::PlayerName ? PLAYER_NAME_LETTERS : ADDRESS_LETTERS;
}
// In bytes. Both type() and adjust() check it before adding a character, so either way of entering
// text stops at the same length.
std::size_t longest(OptionsMenu::Field field) { return field == OptionsMenu::Field::PlayerName ? PLAYER_NAME_LONGEST : 200; }

// A typed character as the field keeps it (names in capitals), or 0 when it takes none.
char kept(OptionsMenu::Field field, char c) {
    if (field == OptionsMenu::Field::PlayerName && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The bytes of a multi-byte UTF-8 character fail this test whether char is signed (negative)
    // or unsigned (0x80 and up), so they are dropped one by one.
    if (field == OptionsMenu::Field::Server) return c > ' ' && c < 0x7F ? c : '\0';
    return PLAYER_NAME_LETTERS.find(c) != std::string_view::npos ? c : '\0';
}

}  // namespace

std::size_t OptionsMenu::row_count() { return list().size(); }

// An index past the end gives the last row, BACK.
OptionsMenu::Place OptionsMenu::place_of(std::size_t index) { return list()[std::min(index, row_count() - 1)]; }

std::optional<OptionsMenu::Field> OptionsMenu::editing() const {
    if (!editing_) return std::nullopt;
    return editing_->field;
}

void OptionsMenu::open() {
    open_ = true;
    selected_ = 0;
    first_ = 0;
    capturing_.reset();
    moved_.reset();
    editing_.reset();
    refused_.clear();
}

void OptionsMenu::close() {
    open_ = false;
    capturing_.reset();
    editing_.reset();
}

void OptionsMenu::move(int delta) {
    if (editing_) {
        // The last letter turns over through the field's letters.
        const std::string_view letters = letters_of(editing_->field);
        if (editing_->text.empty()) {
            editing_->text.push_back(letters[0]);
            return;
        }
        char& last = editing_->text.back();
        // An address may hold typed characters that are not in the letters, such as a capital.
        // find() then gives npos, which is cut to the last index, so turning up from there lands
        // on the first letter.
        const std::size_t at = std::min(letters.find(last), letters.size() - 1);
        // The size is added before the cast so that -1 never becomes a huge unsigned number. For a
        // name (38 letters), 'A' at 0 turned by -1 gives (0 + 38 + 37) % 38 = 37, the '-'.
        last = letters[(at + letters.size() + static_cast<std::size_t>(delta + static_cast<int>(letters.size()))) %
                       letters.size()];
        return;
    }
    moved_.reset();
    refused_.clear();
    const std::size_t n = row_count();
    // Wraps the same way: -1 from row 0 selects BACK, and +1 from BACK selects row 0.
    selected_ = (selected_ + n + static_cast<std::size_t>(delta + static_cast<int>(n))) % n;
}

bool OptionsMenu::select(std::size_t index) {
    // A click is refused while a row is being edited, so the text stays with the row it belongs
    // to.
    if (index >= row_count() || editing_) return false;
    if (index != selected_) {
        moved_.reset();
        refused_.clear();
    }
    selected_ = index;
    return true;
}

OptionsMenu::Outcome OptionsMenu::adjust(Settings& s, int direction) {
    if (editing_) {
        if (direction < 0) {
            erase();
        } else if (editing_->text.size() < longest(editing_->field)) {
            editing_->text.push_back(letters_of(editing_->field)[0]);
        }
        return Outcome::None;
    }
    const Place at = place_of(selected_);
    if (at.entry != Entry::Setting) return Outcome::None;
    moved_.reset();
    // The copy shows whether the step did anything: a step that leaves the value as it was reports
    // None, and the caller has nothing to save or apply.
    const Settings before = s;
    settings::step(setting_rows()[at.index], s, direction);
    return s == before ? Outcome::None : Outcome::Changed;
}

OptionsMenu::Outcome OptionsMenu::activate(Settings& s) {
    moved_.reset();
    // This comes before `refused_` is cleared and the row is looked up: while editing, Enter ends
    // the edit and starts no row's action.
    if (editing_) return finish_edit(s);
    refused_.clear();
    const Place at = place_of(selected_);
    switch (at.entry) {
        case Entry::Setting:
            if (is_server_row(setting_rows()[at.index])) {
                editing_ = Editing{Field::Server, s.server};
                return Outcome::None;
            }
            return adjust(s, 1);
        case Entry::PlayerName: editing_ = Editing{Field::PlayerName, player_name_}; return Outcome::None;
        case Entry::Register: return Outcome::Register;
        case Entry::Key: capturing_ = settings::CONTROLS[at.index].action; return Outcome::Capture;
        case Entry::Reset: {
            const Settings before = s;
            // Resets the address and the key bindings too, since both live in the Settings. The
            // player's name is the menu's own and stays.
            s = Settings{};
            return s == before ? Outcome::None : Outcome::Changed;
        }
        case Entry::Back: break;
    }
    close();
    return Outcome::Close;
}

OptionsMenu::Outcome OptionsMenu::finish_edit(Settings& s) {
    // The edit is taken out first, so every path that returns without putting it back has closed
    // the editor.
    Editing done = std::move(*editing_);
    editing_.reset();
    if (done.field == Field::PlayerName) {
        player_name_ = std::move(done.text);
        // The name is not part of the Settings, so the caller is told nothing changed.
        return Outcome::None;
    }
    const settings::Row& row = server_row();
    if (!row.accepts(done.text)) {
        refused_ = fmt::format("THE BOARD'S ADDRESS {}", row.must);
        // Reopens the editor with the refused text, so the player can correct it instead of typing
        // it again. The Settings still hold the old address.
        editing_ = std::move(done);
        return Outcome::None;
    }
    if (done.text == s.server) return Outcome::None;
    s.server = std::move(done.text);
    return Outcome::Changed;
}

void OptionsMenu::type(std::string_view text) {
    if (!editing_) return;
    for (char c : text) {
        const char k = kept(editing_->field, c);
        if (k != '\0' && editing_->text.size() < longest(editing_->field)) editing_->text.push_back(k);
    }
}

void OptionsMenu::erase() {
    if (editing_ && !editing_->text.empty()) editing_->text.pop_back();
}

OptionsMenu::Outcome OptionsMenu::capture_key(Settings& s, settings::Key key) {
    if (!capturing_) return Outcome::None;
    const settings::Action action = *capturing_;
    const settings::Bindings before = s.keys;
    // When rebind refuses the key, `capturing_` stays set and the next key press is tried for the
    // same action.
    if (!settings::rebind(s.keys, action, key)) return Outcome::None;
    capturing_.reset();
    moved_.reset();
    // The action that had the key now has the rebound action's old one.
    for (std::size_t j = 0; j < settings::BINDING_COUNT; ++j) {
        // If FORWARD held W and an action on E is given W, FORWARD now holds E: before[j] was W,
        // s.keys[j] is not, and the notice names FORWARD and E. A key that nobody held leaves no
        // notice.
        if (j != settings::index_of(action) && before[j] == key && s.keys[j] != key) {
            moved_ = Moved{settings::CONTROLS[j].action, s.keys[j]};
        }
    }
    return s.keys == before ? Outcome::None : Outcome::Changed;
}

// Scrolls no further than needed, starting from the `first_` of the last call, which is why that
// member is mutable. With 10 rows visible, `first_` 0 and row 12 selected, it becomes 12 + 1 - 10
// = 3, showing rows 3 to 12.
std::size_t OptionsMenu::first_shown(std::size_t visible_rows) const {
    if (visible_rows == 0) return selected_;
    if (selected_ < first_) first_ = selected_;
    if (selected_ >= first_ + visible_rows) first_ = selected_ + 1 - visible_rows;
    return first_;
}

scene::OptionsScreen OptionsMenu::screen(const Settings& s,
                                         const std::function<std::string(settings::Key)>& key_name,
                                         std::size_t visible_rows, std::string_view registration) const {
    scene::OptionsScreen o;
    o.heading = "OPTIONS";
    const auto typed = [this](Field field, std::string value) {
        // The underscore marks the cursor on screen and is never part of the stored text.
        if (editing_ && editing_->field == field) return editing_->text + "_";
        return value;
    };
    // Each place must add exactly one row: `selected` and `first` below are indices into list()
    // and are used as they are for `o.rows`.
    for (const Place& at : list()) {
        switch (at.entry) {
            case Entry::Setting: {
                const settings::Row& r = setting_rows()[at.index];
                const std::string value = settings::shown(r, s);
                o.rows.push_back({std::string(r.label), is_server_row(r) ? typed(Field::Server, value) : value});
                break;
            }
            case Entry::PlayerName:
                o.rows.push_back({"ONLINE: PLAYER NAME",
                                  typed(Field::PlayerName, player_name_.empty() ? "NONE" : player_name_)});
                break;
            case Entry::Register: o.rows.push_back({"ONLINE: REGISTER", std::string(registration)}); break;
            case Entry::Key: {
                const bool asking = capturing_ && settings::index_of(*capturing_) == at.index;
                o.rows.push_back({"KEY " + std::string(settings::CONTROLS[at.index].label),
                                  asking ? std::string("PRESS A KEY") : key_name(s.keys[at.index])});
                break;
            }
            case Entry::Reset: o.rows.push_back({"RESET TO DEFAULTS", ""}); break;
            case Entry::Back: o.rows.push_back({"BACK", ""}); break;
        }
    }
    o.selected = selected_;
    o.first = first_shown(visible_rows);
    // The order matters: a refused address is still open for editing, so the refusal has to be
    // tested before the editing help or it would never be seen.
    if (capturing_) {
        o.footer = fmt::format("PRESS A KEY FOR {}   ESC CANCELS",
                               settings::binding_of(*capturing_).label);
    } else if (!refused_.empty()) {
        o.footer = refused_;
    } else if (editing_) {
        o.footer = "TYPE, OR UP/DOWN AND RIGHT   LEFT ERASES   ENTER KEEPS   ESC CANCELS";
    } else if (moved_) {
        o.footer = moved_notice(moved_->action, key_name(moved_->key));
    } else {
        o.footer = "UP/DOWN CHOOSE   LEFT/RIGHT CHANGE   ENTER SELECT   ESC BACK";
    }
    return o;
}

std::string moved_notice(settings::Action action, std::string_view key_name) {
    // An id such as move_left would read MOVE LEFT.
    std::string name(settings::binding_of(action).id);
    for (char& c : name) {
        if (c == '_') c = ' ';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return fmt::format("{} MOVED TO {}", name, key_name);
}

}  // namespace play
