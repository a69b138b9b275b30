// Test support for the command-line tests: a command line as the program
// gets it, and its options read from it.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "main/command_line.h"

namespace command_line_fixture {

// The program's name followed by `words`.
inline std::vector<std::string> line(std::initializer_list<const char*> words) {
    std::vector<std::string> args{"ossuvane"};
    for (const char* w : words) args.emplace_back(w);
    return args;
}

inline std::variant<app::Options, std::string> parse(std::initializer_list<const char*> words) {
    std::vector<std::string> args = line(words);
    return app::parse_options(std::span<const std::string>(args));
}

// The options of a line that must be accepted; a refusal fails the test.
inline app::Options parsed(std::initializer_list<const char*> words) {
    auto result = parse(words);
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << "unexpected error: " << *error;
        return app::Options{};
    }
    return std::get<app::Options>(result);
}

}  // namespace command_line_fixture
