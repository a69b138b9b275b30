// The one rule for every file the game writes, tried on hostile folders with
// each of the game's writers: records, splits and journals.
#include "common/durable_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ghost/splits.h"
#include "records/records.h"
#include "replay/journal.h"

// Named: the unity build compiles this file together with others that have helpers of the same names.
namespace file_rule_test {

namespace fs = std::filesystem;

fs::path fresh_dir() {
    fs::path dir = fs::path(testing::TempDir()) /
                   (std::string("ossuvane_file_rule_") + testing::UnitTest::GetInstance()->current_test_info()->name() +
                    "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A socket bound at `p`, left there (its descriptor closed).
bool make_socket(const fs::path& p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (p.string().size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, p.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

struct Writer {
    const char* kind;      // as the refusal names it
    const char* name;      // the file's name
    std::string good;      // what a file of this kind holds
    std::function<std::optional<std::string>(const fs::path&)> save;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = [] {
        records::Records r{};
        r[1] = {20, 2.0f};
        ghost::SplitsBook book;
        book.best[0].push_back({"won", 3140});
        replay::Journal j;
        j.events.push_back(replay::Event{replay::EventKind::LevelStart, 1, 0, 0});
        const std::string journal = replay::encode(j);
        return std::vector<Writer>{
            {"records file", "records-v1.txt", records::format(r), [r](const fs::path& p) { return records::save(p, r); }},
            {"splits file", "splits-v1.txt", ghost::format(book), [book](const fs::path& p) { return ghost::save(p, book); }},
            {"journal", "run.ossrep", journal, [journal](const fs::path& p) { return replay::write_file(p.string(), journal); }},
        };
    }();
    return all;
}

std::vector<fs::path> kept_aside(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (e.path().filename().string().starts_with(file.filename().string() + ".bad-")) out.push_back(e.path());
    }
    return out;
}

// A device, pipe, socket or folder in the file's place is refused in one
// line naming it, and stays what it was. (--record-pilot /dev/null, run as
// root, once turned the system's /dev/null into a regular file.)
TEST(FileRule, WhatIsNotAFileIsRefusedAndLeftAsItIs) {
    const fs::path dir = fresh_dir();
    struct Place {
        const char* what;
        std::function<bool(const fs::path&)> make;
        std::function<bool(const fs::path&)> still;
    };
    const auto is = [](mode_t type) {
        return [type](const fs::path& p) {
            struct stat st {};
            return ::lstat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
        };
    };
    std::vector<Place> places = {
        {"a named pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, is(S_IFIFO)},
        {"a socket", make_socket, is(S_IFSOCK)},
        {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, is(S_IFDIR)},
    };
    if (::geteuid() == 0) {
        places.push_back({"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
                          is(S_IFCHR)});
    }
    for (const Writer& w : writers()) {
        for (const Place& place : places) {
            const fs::path file = dir / w.name;
            fs::remove_all(file);
            ASSERT_TRUE(place.make(file)) << place.what;
            const auto refused = w.save(file);
            ASSERT_TRUE(refused) << w.kind << " over " << place.what;
            EXPECT_EQ(*refused, file.string() + " is " + place.what + ", not a " + w.kind + "; left alone");
            EXPECT_TRUE(place.still(file)) << w.kind << " over " << place.what;
            // ... and through a link to it.
            const fs::path link = dir / (std::string("link-") + w.name);
            fs::remove(link);
            fs::create_symlink(file, link);
            const auto through = w.save(link);
            ASSERT_TRUE(through) << w.kind << " through a link to " << place.what;
            EXPECT_TRUE(place.still(file));
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    fs::remove_all(dir);
}

// A link is written through only to a file of its kind (or an empty one);
// a link to anything else, or to nothing, is refused and nothing behind it
// is moved or changed. (A records link to a copy of a password file once had
// it overwritten with four record lines.)
TEST(FileRule, ALinkIsFollowedOnlyToAFileOfItsKind) {
    const fs::path dir = fresh_dir();
    const std::string passwords = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n";
    const std::string binary("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    for (const Writer& w : writers()) {
        const fs::path file = dir / w.name;
        const fs::path target = dir / (std::string("elsewhere-") + w.name);
        struct Case {
            const char* what;
            std::optional<std::string> there;  // none: nothing there
            bool written;
        } cases[] = {
            {"a text file of someone else's", passwords, false},
            {"a binary", binary, false},
            {"nothing", std::nullopt, false},
            {"an empty file", std::string(), true},
            {"a file of its kind", w.good, true},
        };
        for (const Case& c : cases) {
            fs::remove(file);
            fs::remove(target);
            if (c.there) write(target, *c.there);
            fs::create_symlink(target.filename(), file);
            const auto result = w.save(file);
            EXPECT_EQ(!result.has_value(), c.written) << w.kind << " to " << c.what << ": " << result.value_or("");
            EXPECT_TRUE(fs::is_symlink(file)) << w.kind << " to " << c.what;
            if (!c.written) {
                EXPECT_EQ(fs::exists(target), c.there.has_value()) << w.kind << " to " << c.what;
                if (c.there) {
                    EXPECT_EQ(read(target), *c.there) << w.kind << " to " << c.what;
                }
                EXPECT_TRUE(kept_aside(target).empty()) << "nothing moved aside behind a link";
            }
        }
    }
    fs::remove_all(dir);
}

// A regular file that does not read as the kind written is kept beside it
// before anything is written. ("my notes", or one hand-edited records line
// "5000 30,500", once became "0 0.000" without a word.)
TEST(FileRule, AFileOfAnotherKindIsKeptAsideFirst) {
    const fs::path dir = fresh_dir();
    for (const Writer& w : writers()) {
        for (const std::string& there : {std::string("my notes\n"), std::string("5000 30,500\n")}) {
            const fs::path file = dir / w.name;
            for (const fs::path& old : kept_aside(file)) fs::remove(old);
            write(file, there);
            testing::internal::CaptureStderr();
            EXPECT_EQ(w.save(file), std::nullopt) << w.kind;
            const std::string said = testing::internal::GetCapturedStderr();
            const std::vector<fs::path> kept = kept_aside(file);
            ASSERT_EQ(kept.size(), 1u) << w.kind << " over " << there;
            EXPECT_EQ(read(kept[0]), there);
            EXPECT_EQ(said, file.string() + " is not a " + w.kind + "; kept it as " + kept[0].string() + "\n");
            // A file of its kind is simply replaced, with nothing said.
            testing::internal::CaptureStderr();
            EXPECT_EQ(w.save(file), std::nullopt);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(kept_aside(file).size(), 1u);
        }
    }
    fs::remove_all(dir);
}

// Readers never block on a pipe: a journal named by --check or --replay that
// is a FIFO is refused at once.
TEST(FileRule, ReadersRefuseAPipeWithoutWaiting) {
    const fs::path dir = fresh_dir();
    const fs::path fifo = dir / "pipe.ossrep";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = replay::read_file(fifo.string());
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_EQ(std::get<std::string>(read), "is a named pipe, not a file");
    auto header = replay::read_header_file(fifo.string());
    EXPECT_TRUE(std::holds_alternative<std::string>(header));
    const common::OpenedFile opened = common::open_regular(fifo);
    EXPECT_EQ(opened.fd, -1);
    EXPECT_EQ(opened.problem, "is a named pipe, not a file");
    fs::remove_all(dir);
}

// Temporary files a killed writer left are removed at the next write in that
// folder: ours by name and a process that is gone, never anyone else's.
TEST(FileRule, StaleTemporariesOfOursAreRemovedAtTheNextWrite) {
    const fs::path dir = fresh_dir();
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(getppid());
    struct Entry {
        std::string name;
        bool removed;
    } entries[] = {
        {".shot.png." + dead + "-0.tmp", true},  // a capture killed mid-write
        {"run.ossrep." + dead + ".tmp", true},
        {".shot.png." + alive + "-0.tmp", false},
        {"notes.txt." + dead + ".tmp", false},  // not the kind written here
        {"shot.png.tmp", false},
    };
    for (const Entry& e : entries) write(dir / e.name, "x");
    common::remove_stale_temporaries(dir, dir / "next.png");
    ASSERT_EQ(replay::write_file((dir / "next.ossrep").string(), writers()[2].good), std::nullopt);
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
    fs::remove_all(dir);
}

}  // namespace file_rule_test
