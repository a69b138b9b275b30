/*
 * Answers which actions a key, mouse button or controller button has, and changes the player's key
 * bindings. Rebindable keys are looked up in the Bindings handed in, all other controls in
 * CONTROLS. Nothing is kept between calls.
 */
#include "settings/keys.h"

namespace settings {

namespace {

// A match past the sixth is dropped, so a control with more actions needs a larger array.
void add(Matches& m, Action a) {
    if (m.count < m.actions.size()) m.actions[m.count++] = a;
}

}  // namespace

std::optional<Action> action_for(const Bindings& bindings, Key key) {
    if (key == keys::NONE) return std::nullopt;
    for (std::size_t i = 0; i < BINDING_COUNT; ++i) {
        if (bindings[i] == key) return CONTROLS[i].action;
    }
    return std::nullopt;
}

bool rebind(Bindings& bindings, Action action, Key key) {
    if (key == keys::NONE || key == keys::ESCAPE || key > keys::LAST || !rebindable(action)) return false;
    const std::size_t i = index_of(action);
    for (std::size_t j = 0; j < BINDING_COUNT; ++j) {
        // bindings[i] must still hold the old key here, so the store comes after the loop: with
        // Jump on 44 and Dash on 8, giving Dash 44 leaves Jump on 8.
        if (j != i && bindings[j] == key) bindings[j] = bindings[i];
    }
    bindings[i] = key;
    return true;
}

Matches actions_of_key(const Bindings& bindings, Key key) {
    Matches m;
    // Unused key slots hold NONE, so without this return it would match Lift, Drop and the spare
    // slots of other fixed rows.
    if (key == keys::NONE) return m;
    if (std::optional<Action> bound = action_for(bindings, key)) add(m, *bound);
    for (std::size_t i = BINDING_COUNT; i < ACTION_COUNT; ++i) {
        const Binding& row = CONTROLS[i];
        bool uses = row.key == key;
        for (Key k : row.more_keys) uses = uses || k == key;
        if (uses) add(m, row.action);
    }
    return m;
}

Matches actions_of_button(Pad button, Where where) {
    Matches m;
    if (button == Pad::None) return m;
    for (const Binding& row : CONTROLS) {
        for (const PadUse& use : row.pad) {
            if (use.button != button) continue;
            if (where == Where::Anywhere || use.where == Where::Anywhere || use.where == where) {
                add(m, row.action);
                break;
            }
        }
    }
    return m;
}

Matches actions_of_mouse(Mouse button) {
    Matches m;
    if (button == Mouse::None) return m;
    for (const Binding& row : CONTROLS) {
        if (row.mouse == button) add(m, row.action);
    }
    return m;
}

}  // namespace settings
