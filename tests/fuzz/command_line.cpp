// The command line: any argument list, split from the input at NUL bytes,
// is read into options that hold what the header promises, or refused with
// a message. Never a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "main/command_line.h"
#include "main/prepare.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"ossuvane"};
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(arg);

    auto parsed = app::parse_options(args);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        check(!error->empty());
    } else {
        const app::Options& o = std::get<app::Options>(parsed);
        if (!o.verify) {
            check(game::level_in_range(o.level));
            check(o.time >= 0.0f && o.time <= 300.0f);
            check(o.route <= 3);
            check(!o.capture_path || o.capture);
            check(!(o.capture_path && o.frames));
            check(app::advance_steps(o.time) <= 36000);
        }
    }

    // Each argument through the number readers on its own.
    for (const std::string& a : args) {
        auto value = app::parse_f32(a);
        if (auto* error = std::get_if<std::string>(&value)) check(!error->empty());
        auto u32 = app::parse_u32(a);
        auto u64 = app::parse_u64(a);
        // A value that fits 32 bits reads the same as 64 bits.
        if (auto* small = std::get_if<std::uint32_t>(&u32)) {
            check(std::holds_alternative<std::uint64_t>(u64) && std::get<std::uint64_t>(u64) == *small);
        }
    }
    return 0;
}
