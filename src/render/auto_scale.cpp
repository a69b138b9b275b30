/*
 * Turns a render scale into one line of text and back, and keeps that line in a file. The parser
 * alone decides which texts count: reading goes through it, and so does the check that
 * KEPT_SCALE_FILE hands to the file writer, so both sides agree on what a valid file is.
 */
#include "render/auto_scale.h"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "common/durable_file.h"
#include "common/posix.h"

namespace render {
namespace {

namespace fs = std::filesystem;

// Shared by the writer and the parser, trailing space included; a change here makes files already
// kept read as no scale.
constexpr std::string_view PREFIX = "auto render scale ";
constexpr std::size_t MAX_BYTES = 64;

bool reads_as_kept_scale(std::string_view bytes) { return parse_kept_scale(bytes).has_value(); }

const common::FileKind KEPT_SCALE_FILE{"render scale state file", MAX_BYTES, reads_as_kept_scale};

}  // namespace

std::string format_kept_scale(float scale) { return fmt::format("{}{:.2f}\n", PREFIX, scale); }

std::optional<float> parse_kept_scale(std::string_view text) {
    if (!text.starts_with(PREFIX)) return std::nullopt;
    text.remove_prefix(PREFIX.size());
    if (text.ends_with('\n')) text.remove_suffix(1);
    float scale = 0.0f;
    // Fixed notation stops at an exponent, so "7.5e-1" leaves "e-1" unread and the end check below
    // refuses it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale,
                                              std::chars_format::fixed);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // Negated so that NaN, which from_chars accepts as "nan", is refused too.
    if (!(scale >= 0.5f && scale <= 1.0f)) return std::nullopt;
    return scale;
}

std::optional<float> read_kept_scale(const fs::path& file) {
    // Never blocking: a named pipe in its place is no state file.
    const common::OpenedFile opened = common::open_regular(file);
    if (opened.fd < 0) return std::nullopt;
    const common::SmallRead read = common::read_small(opened.fd, MAX_BYTES);
    ::close(opened.fd);
    if (read.status != common::SmallRead::Status::Read) return std::nullopt;
    return parse_kept_scale(read.text);
}

std::optional<std::string> save_kept_scale(const fs::path& file, float scale) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return common::replace_file(file, format_kept_scale(scale), KEPT_SCALE_FILE);
}

}  // namespace render
