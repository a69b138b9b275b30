/*
 * Holds the table of board calls, turns failure reasons into text for the screen, and runs a
 * registration in the background. `start` refuses bad input before any call is made; afterwards
 * the outcome is collected by `status`, which must be polled for the text to move on from
 * "REGISTERING...".
 */
#include "play/online.h"

#include <cctype>
#include <string_view>

#include "play/options_menu.h"

namespace play {

namespace {
BoardCalls calls;
}  // namespace

std::string shown_words(const std::string& why) {
    std::string out;
    for (char c : why) {
        const bool plain = c >= ' ' && c < 0x7F;
        out += plain ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '?';
    }
    if (out.size() <= SHOWN_WORDS_LONGEST) return out;
    // Too long: cut before the last word that does not fit whole (a single
    // word longer than the line is cut where the line ends), with an ellipsis.
    const std::size_t room = SHOWN_WORDS_LONGEST - 3;
    // A space exactly at `room` counts too, as the words before it still fit with the three dots.
    std::size_t cut = out.rfind(' ', room);
    if (cut == std::string::npos || cut == 0) cut = room;
    while (cut > 0 && std::string_view(" :,;-").find(out[cut - 1]) != std::string_view::npos) --cut;
    return out.substr(0, cut) + "...";
}

void set_board_calls(const BoardCalls& c) { calls = c; }
const BoardCalls& board_calls() { return calls; }

void Registration::start(const std::string& server, const std::string& name) {
    if (busy()) return;
    if (server.empty()) {
        status_ = "NOT REGISTERED: NAME A BOARD FIRST";
        return;
    }
    if (name.size() < PLAYER_NAME_SHORTEST) {
        status_ = "NOT REGISTERED: A NAME HAS 3 TO 16 LETTERS";
        return;
    }
    if (!calls.register_player) {
        status_ = "NOT REGISTERED: THIS BUILD HAS NO BOARD CLIENT";
        return;
    }
    name_ = name;
    status_ = "REGISTERING...";
    running_.start([server, name, call = calls.register_player](const std::atomic<bool>* abandon) {
        return call(server, name, abandon);
    });
}

bool Registration::busy() const { return running_.busy(); }

std::string Registration::status() {
    // The outer optional says the call has finished; the inner one holds the reason it failed and
    // is empty on success.
    if (std::optional<std::optional<std::string>> done = running_.take()) {
        status_ = *done ? "NOT REGISTERED: " + shown_words(**done) : "REGISTERED AS " + name_;
    }
    return status_;
}

void Registration::forget() {
    // A running registration keeps its status line.
    if (!busy()) status_.clear();
}

}  // namespace play
