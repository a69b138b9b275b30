// Compares the game's sine and cosine with the C library's sinf and cosf on
// every one of the 2^32 floats, on as many threads as asked (default 8):
//   build/trig_check [threads]
// Prints the count of floats whose bits differ and the first few of them;
// the status is 0 only when there are none. A NaN matches any NaN. Run it on
// the machine whose C library is the reference (glibc on x86-64 with FMA)
// after any change to src/common/trig.cpp; it takes a minute or two.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "common/trig.h"

namespace {

bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

struct Tally {
    std::atomic<std::uint64_t> sine{0}, cosine{0};
    std::mutex lock;
    std::vector<std::uint32_t> first;

    void note(std::uint32_t bits) {
        std::lock_guard<std::mutex> hold(lock);
        if (first.size() < 20) first.push_back(bits);
    }
};

void check_slice(std::uint64_t begin, std::uint64_t end, Tally& tally) {
    std::uint64_t sines = 0, cosines = 0;
    for (std::uint64_t u = begin; u < end; ++u) {
        float x = std::bit_cast<float>(static_cast<std::uint32_t>(u));
        bool sine_ok = same(common::sine(x), std::sin(x));
        bool cosine_ok = same(common::cosine(x), std::cos(x));
        sines += sine_ok ? 0 : 1;
        cosines += cosine_ok ? 0 : 1;
        if (!sine_ok || !cosine_ok) tally.note(static_cast<std::uint32_t>(u));
    }
    tally.sine += sines;
    tally.cosine += cosines;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = argc > 1 ? static_cast<unsigned>(std::max(1, std::atoi(argv[1]))) : 8u;
    constexpr std::uint64_t ALL = std::uint64_t{1} << 32;
    constexpr std::uint64_t SLICE = std::uint64_t{1} << 24;
    std::atomic<std::uint64_t> next{0};
    Tally tally;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::uint64_t at = next.fetch_add(SLICE); at < ALL; at = next.fetch_add(SLICE)) {
                check_slice(at, at + SLICE, tally);
            }
        });
    }
    for (std::thread& t : pool) t.join();
    std::sort(tally.first.begin(), tally.first.end());
    for (std::uint32_t bits : tally.first) {
        float x = std::bit_cast<float>(bits);
        std::printf("differs at %a (0x%08x): sine %a, sinf %a; cosine %a, cosf %a\n", static_cast<double>(x), bits,
                    static_cast<double>(common::sine(x)), static_cast<double>(std::sin(x)),
                    static_cast<double>(common::cosine(x)), static_cast<double>(std::cos(x)));
    }
    std::printf("%llu floats: sine differs on %llu, cosine on %llu\n", static_cast<unsigned long long>(ALL),
                static_cast<unsigned long long>(tally.sine.load()),
                static_cast<unsigned long long>(tally.cosine.load()));
    return tally.sine == 0 && tally.cosine == 0 ? 0 : 1;
}
