#pragma once
// Folders a test works in, under the temporary folder (TEST_TMPDIR or
// TMPDIR, else /tmp), named by the process too, since test runs of other
// checkouts may share the temporary folder at the same time. Each goes away
// when the test program that made it ends, whatever the test did with it
// (or started the game to do), so a run of the suites leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace scratch {

// The folders this program made, each with the process that made it: at the
// end a process removes only its own, so a forked child that exits leaves
// its parent's folders in place.
class Made {
public:
    static Made& folders() {
        static Made made;
        return made;
    }
    void add(const std::filesystem::path& dir) {
        std::lock_guard<std::mutex> hold(lock_);
        made_.emplace_back(::getpid(), dir);
    }
    ~Made() {
        const pid_t self = ::getpid();
        for (const auto& [maker, dir] : made_) {
            std::error_code ignored;
            if (maker == self) std::filesystem::remove_all(dir, ignored);
        }
    }

private:
    Made() = default;
    std::mutex lock_;
    std::vector<std::pair<pid_t, std::filesystem::path>> made_;
};

// NAME-<pid> under the temporary folder, gone (as is anything left there
// from before) and removed again when the program ends: for a folder the
// code under test makes itself.
inline std::filesystem::path dir_path(const std::string& name) {
    std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    Made::folders().add(dir);
    return dir;
}

// The same folder, made and empty.
inline std::filesystem::path fresh_dir(const std::string& name) {
    std::filesystem::path dir = dir_path(name);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace scratch
