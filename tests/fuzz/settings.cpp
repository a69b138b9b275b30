// The settings reader: any bytes as settings.toml give settings within their
// ranges and problem lines of one line each; written back and read again
// they give the same settings with nothing to complain about. Never a crash.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/rows.h"
#include "settings/settings.h"

namespace {

void check_at(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "settings fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define check(ok) check_at((ok), __LINE__)

bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

void check_ranges(const settings::Settings& s) {
    check(within(s.sensitivity, 0.1f, 10.0f));
    check(within(s.fov, 60.0f, 100.0f));
    check(within(s.dead_zone, 0.0f, 0.9f));
    check(within(s.look_speed, 0.1f, 10.0f));
    check(within(s.response_curve, 1.0f, 3.0f));
    for (const settings::Row& row : settings::rows()) check(settings::allowed(row, s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const settings::Loaded loaded = settings::parse(text, "settings.toml");
    check_ranges(loaded.settings);
    for (const std::string& line : loaded.problems) check(!line.empty() && line.find('\n') == std::string::npos);

    // Written over what was read, or from nothing when that was unusable.
    const std::string written = settings::format(loaded.settings, loaded.keep_aside ? "" : loaded.text);
    const settings::Loaded again = settings::parse(written, "settings.toml");
    check(again.settings == loaded.settings);
    check(!again.keep_aside);
    return 0;
}
