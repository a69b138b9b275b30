// The splits reader: any bytes give a book or, for a newer format, nothing;
// never a crash. A book writes out to text that reads back as the same book,
// the lines it could not read included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ghost/splits.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ghost::Parsed read = ghost::parse(text);
    if (read.newer) {
        check(read.book == ghost::SplitsBook{});
        return 0;
    }
    for (std::size_t level = 0; level < game::LEVEL_COUNT; ++level) (void)read.book.sum_of_best(level);
    const ghost::Parsed again = ghost::parse(ghost::format(read.book));
    check(!again.newer);
    check(again.book == read.book);
    return 0;
}
