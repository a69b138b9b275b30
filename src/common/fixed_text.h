// A short text assembled at compile time, for table rows whose words are
// built from a count (the level keys' names, the usage line of --level).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace common {

template <std::size_t Capacity>
struct FixedText {
    std::array<char, Capacity> chars{};
    std::size_t size = 0;

    constexpr FixedText& add(std::string_view text) {
        for (char c : text) chars[size++] = c;
        return *this;
    }
    // A decimal number without leading zeros.
    constexpr FixedText& add(std::size_t number) {
        std::size_t scale = 1;
        while (number / scale >= 10) scale *= 10;
        for (; scale > 0; scale /= 10) chars[size++] = static_cast<char>('0' + number / scale % 10);
        return *this;
    }
    constexpr std::string_view view() const { return {chars.data(), size}; }
};

}  // namespace common
