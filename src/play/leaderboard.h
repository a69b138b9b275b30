// The LEADERBOARD card: the level's top ten on the board, the player's own
// row, the rules version it ranks and when it was fetched. It opens from the
// title and victory cards, fetches off the frame and shows the last list it
// fetched (kept in the data folder) with "OFFLINE" and the reason when the
// board cannot be reached. It is drawn as the options screen is, so it
// scrolls and takes clicks the same way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "play/online.h"
#include "scene/hud.h"

namespace play {

class LeaderboardCard {
public:
    bool is_open() const { return open_; }
    // Opens on `level` (0-based) of `server` and starts fetching.
    void open(const std::string& server, std::size_t level, const std::string& name,
              const std::filesystem::path& cache_dir);
    void close() { open_ = false; }
    // Up (-1) or down (+1) the list.
    void move(int delta);
    // Selects row `index` (a click); false when there is none.
    bool select(std::size_t index);
    std::size_t selected() const { return selected_; }
    // Enter, a click or South: BACK closes the card; true when it did.
    bool activate();
    // The card as the HUD draws it (takes the fetch once it is done).
    scene::OptionsScreen screen(std::size_t visible_rows);
    // The list shown, once fetched.
    const std::optional<BoardView>& view() const { return view_; }
    bool fetching() const { return fetch_.busy(); }

private:
    bool open_ = false;
    std::size_t level_ = 0;
    std::size_t selected_ = 0;
    std::size_t first_ = 0;
    std::size_t rows_ = 1;  // rows in the last screen made
    std::optional<BoardView> view_;
    Errand<BoardView> fetch_;
};

}  // namespace play
