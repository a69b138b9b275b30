#include "play/online.h"

#include <cctype>

#include "play/options_menu.h"

namespace play {

namespace {
BoardCalls calls;

// A reason from the board as the options screen shows it: capitals, one line.
std::string shown_reason(const std::string& why) {
    std::string out;
    for (char c : why.substr(0, 60)) {
        const bool plain = c >= ' ' && c < 0x7F;
        out += plain ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '?';
    }
    return out;
}
}  // namespace

void set_board_calls(const BoardCalls& c) { calls = c; }
const BoardCalls& board_calls() { return calls; }

Registration::~Registration() {
    if (abandon_) *abandon_ = true;
    if (running_.valid()) running_.wait();
}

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
    running_ = std::async(std::launch::async, [server, name, abandon = abandon_, call = calls.register_player] {
        return call(server, name, abandon.get());
    });
}

bool Registration::busy() const {
    return running_.valid() && running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

std::string Registration::status() {
    if (running_.valid() && !busy()) {
        const std::optional<std::string> failure = running_.get();
        status_ = failure ? "NOT REGISTERED: " + shown_reason(*failure) : "REGISTERED AS " + name_;
    }
    return status_;
}

void Registration::forget() {
    if (!busy()) status_.clear();
}

}  // namespace play
