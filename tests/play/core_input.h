// A key or controller button pressed and let go at once on the play core.
#pragma once

#include "play/core.h"
#include "settings/keys.h"

namespace core_input {

inline void tap(play::Core& c, settings::Key k) {
    c.key(k, true);
    c.key(k, false);
}

inline void push(play::Core& c, settings::Pad b) {
    c.button(b, true);
    c.button(b, false);
}

}  // namespace core_input
