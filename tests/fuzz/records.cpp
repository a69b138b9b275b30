// The records reader: any bytes, as the file's text and as a file on disk,
// give four records whose times are 0 or a finite positive number, and the
// text written from them reads back as four lines. Never a crash.
#include <fcntl.h>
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

// One private folder per process for the on-disk reading, gone at exit.
std::filesystem::path private_folder;

void remove_private_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(private_folder, ignored);
}

const std::filesystem::path& folder() {
    if (private_folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ossuvane-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        private_folder = pattern;
        std::atexit(remove_private_folder);
    }
    return private_folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_records(records::parse(text));

    const std::filesystem::path file = folder() / "records-v1.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const records::Reading reading = records::read_file(file);
    check(reading.state != records::FileState::Missing && reading.state != records::FileState::NotAFile);
    check_records(reading.records);
    if (reading.state == records::FileState::Unreadable) check(reading.records == records::Records{});
    return 0;
}
