// EXPORT VIDEO on the victory and defeat cards: the run just played is
// rendered into the videos folder by the game's own "--export-video", run as
// a child process at low priority. The child has its own GL context, so the
// window's frames are not disturbed, and the window only reads the child's
// progress lines when they come, so the game stays responsive. One export
// runs at a time; a second request while one runs is refused with a line.
// Quitting the game (or dropping the exporter) stops the child, which then
// removes its partial file itself; the child also stops when the game dies.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "replay/journal.h"

namespace app {

// Niceness the export runs at: it takes what the game leaves over.
constexpr int EXPORT_NICENESS = 10;

class VideoExporter {
public:
    VideoExporter() = default;
    ~VideoExporter();
    VideoExporter(const VideoExporter&) = delete;
    VideoExporter& operator=(const VideoExporter&) = delete;

    // The game that exports (empty: this very program) and what it is told
    // besides the journal and the file (the tests ask for small videos).
    std::filesystem::path program;
    std::vector<std::string> extra_args;

    // Starts exporting `journal` into `dir` (made if missing) as
    // "<its replay name>.webm"; said in one line and on the card. Refused
    // while an export runs.
    void request(const replay::Journal& journal, const std::filesystem::path& dir);
    // Takes what the child said since the last call, without waiting, and
    // notices its end.
    void poll();
    // Stops a running export and waits for the child to clean up.
    void stop();

    bool running() const { return child_ > 0; }
    // The card's line: "EXPORTING VIDEO 120/1200 FRAMES 8.4/S 2:08 LEFT",
    // "VIDEO SAVED: L1-...webm", "VIDEO NOT SAVED: <why>" or
    // "AN EXPORT IS ALREADY RUNNING"; empty before the first request.
    const std::string& status() const { return status_; }

private:
    void read_available();
    void take_line(const std::string& line);
    void ended(int wait_status);

    pid_t child_ = -1;
    int errors_ = -1;                 // the child's standard error, non-blocking
    std::string pending_;             // a line not yet complete
    std::string last_error_;          // the child's "Error: ..." line
    std::filesystem::path journal_;   // the journal handed over, removed at the end
    std::filesystem::path out_;
    std::string status_;
};

}  // namespace app
