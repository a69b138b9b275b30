// The game's side of the board: `ossuvane --register NAME --server URL` and
// `ossuvane --submit FILE --server URL`.
//
// Registering keeps the name and the token the board made (shown only once)
// in board-accounts.txt in the game's data folder, one line per server
// ("URL NAME TOKEN"), readable by the player alone (mode 0600). Submitting
// sends the journal with them and waits for the board's verdict.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace board_client {

struct Account {
    std::string server, name, token;
};

// The account registered on `server`, from board-accounts.txt.
std::optional<Account> account_for(const std::string& server);

// Registers `name` on `server` and keeps the token in board-accounts.txt;
// the reason it could not, in one line. `abandon` set: given up at once.
std::optional<std::string> register_player(const std::string& server, const std::string& name,
                                           const std::atomic<bool>* abandon);
// The name registered on `server`; empty: none.
std::string account_name(const std::string& server);

// Prints "REGISTER NAME ok: token kept in FILE"; or returns the error.
std::optional<std::string> run_register(const std::string& name, const std::string& server);
// Prints "SUBMIT FILE accepted rank=R t=19.94" or "SUBMIT FILE rejected:
// <reason>" (then returns the empty error: nothing more to say, status 1);
// returns an error when the board cannot be reached or refused the
// submission itself.
std::optional<std::string> run_submit(const std::string& file, const std::string& server);

}  // namespace board_client
