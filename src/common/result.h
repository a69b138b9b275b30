// The result of a step that can fail for a reason outside the program (a
// file, the display, the GL driver): its value, or the message saying why
// not. See the error policy in src/ERRORS.md.
#pragma once

#include <string>
#include <variant>

namespace common {

template <typename T>
using Result = std::variant<T, std::string>;

// The message of a failed result, or nullptr when it holds its value:
//   Result<Shader> made = compile(...);
//   if (std::string* error = failure(made)) return std::move(*error);
//   Shader& shader = std::get<Shader>(made);
template <typename T>
std::string* failure(std::variant<T, std::string>& result) {
    return std::get_if<std::string>(&result);
}

template <typename T>
const std::string* failure(const std::variant<T, std::string>& result) {
    return std::get_if<std::string>(&result);
}

}  // namespace common
