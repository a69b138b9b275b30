/*
 * Gives the video a temporary file to grow in and moves it to its final name once complete.
 * output_target settles the final path, create reserves the temporary name, and put_in_place ends
 * the file's time as a temporary.
 */
#include "video/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/durable_file.h"

namespace video {

namespace {

// A WebM file starts with the EBML magic number.
constexpr std::string_view EBML_MAGIC{"\x1a\x45\xdf\xa3", 4};
bool reads_as_webm(std::string_view bytes) { return bytes.starts_with(EBML_MAGIC); }
const common::FileKind WEBM_VIDEO{"WebM video", 0, reads_as_webm, EBML_MAGIC.size()};

}  // namespace

std::variant<std::filesystem::path, std::string> output_target(const std::filesystem::path& out) {
    return common::prepare_target(out, WEBM_VIDEO);
}

std::variant<TemporaryFile, std::string> TemporaryFile::create(const std::filesystem::path& out) {
    std::filesystem::path path = common::temporary_beside(out);
    // O_EXCL refuses a name that already exists, so no other file is emptied or later unlinked by
    // mistake.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return common::errno_text(errno);
    ::close(fd);
    return TemporaryFile(std::move(path));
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
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete video.
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(path_.c_str(), out.c_str()) != 0) err = errno;
    if (err != 0) return common::errno_text(err);
    // The temporary name is gone, so the destructor must not unlink it.
    path_.clear();
    return common::sync_directory(out.parent_path());
}

}  // namespace video
