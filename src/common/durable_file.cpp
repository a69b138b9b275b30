#include "common/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace common {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::optional<std::string> write_durably(const std::filesystem::path& tmp, std::string_view text) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno_text(errno);
    int err = 0;
    for (std::size_t done = 0; done < text.size() && err == 0;) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            err = errno;
        }
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) return std::nullopt;
    ::unlink(tmp.c_str());
    return errno_text(err);
}

std::optional<std::string> sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_text(errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL) return errno_text(err);
    return std::nullopt;
}

SmallRead read_small(int fd, std::size_t max_bytes) {
    SmallRead out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.text.append(buffer, static_cast<std::size_t>(n));
            if (out.text.size() > max_bytes) {
                out.status = SmallRead::Status::TooLarge;
                return out;
            }
        } else if (n == 0) {
            return out;
        } else if (errno != EINTR) {
            out.status = SmallRead::Status::Failed;
            out.error = errno;
            return out;
        }
    }
}

}  // namespace common
