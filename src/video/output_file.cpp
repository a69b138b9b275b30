#include "video/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/durable_file.h"

namespace video {

std::optional<std::string> check_output(const std::filesystem::path& out) {
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0) return std::nullopt;  // a new file
    if (S_ISDIR(st.st_mode)) return common::errno_text(EISDIR);
    if (!S_ISREG(st.st_mode)) return common::errno_text(ESPIPE);
    return std::nullopt;
}

std::variant<TemporaryFile, std::string> TemporaryFile::create(const std::filesystem::path& out) {
    const std::filesystem::path name = "." + out.filename().string() + ".XXXXXX.part";
    std::string pattern = (out.parent_path() / name).string();
    std::vector<char> chars(pattern.begin(), pattern.end());
    chars.push_back('\0');
    const int fd = ::mkstemps(chars.data(), 5);
    if (fd < 0) return common::errno_text(errno);
    // mkstemp makes the file private; the video gets the mode of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return TemporaryFile(std::filesystem::path(chars.data()));
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

TemporaryFile::~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::optional<std::string> TemporaryFile::put_in_place(const std::filesystem::path& out) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return common::errno_text(errno);
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(path_.c_str(), out.c_str()) != 0) err = errno;
    if (err != 0) return common::errno_text(err);
    path_.clear();
    return common::sync_directory(out.parent_path());
}

}  // namespace video
