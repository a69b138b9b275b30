/*
 * Runs one video export at a time as a child process and turns what the child prints into a status
 * line. request() writes the journal to a temporary file, forks, and keeps the read end of a pipe
 * that serves as the child's standard error. After that poll() has to be called again and again:
 * it drains the pipe and notices when the child has exited. Both poll() and stop() finish through
 * ended(), which closes the pipe, deletes the journal and resets child_, the field that running()
 * tests.
 */
#include "main/app_export.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "replay/library.h"

namespace app {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

VideoExporter::~VideoExporter() { stop(); }

void VideoExporter::request(const replay::Journal& journal, const std::filesystem::path& dir) {
    // Collects a child that has already exited, so a finished export that was not polled since
    // does not block a new one.
    poll();
    if (running()) {
        fmt::print(stderr, "an export is already running ({}); this one is not started\n", out_.string());
        // Only the status changes: out_ and journal_ still belong to the running export, and
        // ended() needs them.
        status_ = "AN EXPORT IS ALREADY RUNNING";
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string stem = replay::file_stem(journal.header);
    out_ = dir / (stem + ".webm");
    journal_ = dir / ("." + stem + ".ossrep");
    const std::filesystem::path executable =
        program.empty() ? std::filesystem::read_symlink("/proc/self/exe", error) : program;
    auto refused = error ? std::optional<std::string>(error.message())
                         : replay::write_file(journal_.string(), replay::encode(journal));
    int pipe_ends[2] = {-1, -1};
    // Both ends close themselves at exec. The copy that dup2 puts on standard error does not
    // inherit the flag, so it is the one write end the exporting program keeps.
    if (!refused && ::pipe2(pipe_ends, O_CLOEXEC) != 0) refused = std::error_code(errno, std::generic_category()).message();
    if (refused) {
        fmt::print(stderr, "video not exported: {}\n", *refused);
        status_ = "VIDEO NOT SAVED: " + *refused;
        std::filesystem::remove(journal_, error);
        return;
    }
    const std::string game = executable.string();
    std::vector<std::string> args = {game, "--export-video", journal_.string(), out_.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // Built before the fork, because allocating memory is not safe between fork and exec. The
    // pointers lead into args, which must not change afterwards.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    child_ = ::fork();
    if (child_ == 0) {
        // Only calls that are safe between fork and exec from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal will come; the changed
        // parent id reveals that.
        if (::getppid() != parent) ::_exit(1);
        ::setpriority(PRIO_PROCESS, 0, EXPORT_NICENESS);
        ::dup2(pipe_ends[1], STDERR_FILENO);
        ::execv(game.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    // After a failed fork child_ is negative, so ended() will not run and the pipe and journal are
    // released here.
    if (child_ < 0) {
        ::close(pipe_ends[0]);
        status_ = "VIDEO NOT SAVED: " + std::error_code(errno, std::generic_category()).message();
        std::filesystem::remove(journal_, error);
        return;
    }
    errors_ = pipe_ends[0];
    ::fcntl(errors_, F_SETFL, ::fcntl(errors_, F_GETFL) | O_NONBLOCK);
    pending_.clear();
    last_error_.clear();
    status_ = "EXPORTING VIDEO";
    fmt::print(stderr, "exporting the run to {}\n", out_.string());
}

void VideoExporter::take_line(const std::string& line) {
    // Both prefixes are 7 characters long: "export 120/1200 frames" becomes "EXPORTING VIDEO
    // 120/1200 FRAMES". Lines with neither prefix are dropped.
    if (line.rfind("export ", 0) == 0) status_ = "EXPORTING VIDEO " + upper(line.substr(7));
    if (line.rfind("Error: ", 0) == 0) last_error_ = line.substr(7);
}

void VideoExporter::read_available() {
    char buffer[1024];
    for (ssize_t n; (n = ::read(errors_, buffer, sizeof buffer)) > 0;) {
        pending_.append(buffer, static_cast<std::size_t>(n));
        // Splitting at a carriage return as well picks up progress that is rewritten in place. An
        // unfinished tail stays in pending_ for the next read.
        for (std::size_t end; (end = pending_.find_first_of("\r\n")) != std::string::npos;) {
            take_line(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
    }
}

void VideoExporter::poll() {
    if (!running()) return;
    read_available();
    int wait_status = 0;
    if (::waitpid(child_, &wait_status, WNOHANG) == child_) ended(wait_status);
}

void VideoExporter::ended(int wait_status) {
    // The child may have written its last lines after the previous read, so the pipe is drained
    // once more before it closes; otherwise the reason for a failure could be lost.
    read_available();
    ::close(errors_);
    errors_ = -1;
    child_ = -1;
    std::error_code error;
    std::filesystem::remove(journal_, error);
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
        status_ = "VIDEO SAVED: " + out_.filename().string();
        fmt::print(stderr, "video saved: {}\n", out_.string());
        return;
    }
    // A failed execv, for example, exits with 127 and prints no "Error: " line, so the general
    // wording is used.
    const std::string why = last_error_.empty() ? std::string("the export stopped") : last_error_;
    status_ = "VIDEO NOT SAVED: " + why;
    fmt::print(stderr, "video not exported: {}\n", why);
}

void VideoExporter::stop() {
    if (!running()) return;
    ::kill(child_, SIGTERM);
    int wait_status = 0;
    // A signal can interrupt the wait; it is repeated so that the child is reaped before ended()
    // runs.
    while (::waitpid(child_, &wait_status, 0) < 0 && errno == EINTR) {
    }
    ended(wait_status);
}

}  // namespace app
