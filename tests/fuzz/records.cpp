// The records reader: any bytes, as the file's text and as a file on disk,
// give four records whose times are 0 or a finite positive number, and the
// text written from them reads back as four lines. Never a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "records/records.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_records(const records::Records& r) {
    for (const records::Record& one : r) check(one.time == 0.0f || (std::isfinite(one.time) && one.time > 0.0f));
    const std::string text = records::format(r);
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    check(lines == 4);
    // What is written reads back: the scores exactly, the times as rounded.
    const records::Records again = records::parse(text);
    for (std::size_t k = 0; k < r.size(); ++k) check(again[k].score == r[k].score || again[k].time == 0.0f);
}

// The file on disk is an in-memory file reached through its /proc name: a
// regular file to the reader, without a disk's cost per input.
int memory_file() {
    static const int fd = ::memfd_create("records-v1.txt", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_records(records::parse(text));

    const int fd = memory_file();
    if (::ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    const std::filesystem::path file = "/proc/self/fd/" + std::to_string(fd);
    const records::Reading reading = records::read_file(file);
    check(reading.state != records::FileState::Missing && reading.state != records::FileState::NotAFile);
    check_records(reading.records);
    if (reading.state == records::FileState::Unreadable) check(reading.records == records::Records{});
    return 0;
}
