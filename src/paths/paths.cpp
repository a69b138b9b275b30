/*
 * Turns environment values into the game's folder and file paths. A raw variable passes through
 * absolute, which drops unusable values, then a folder function picks the layout for the platform
 * at compile time, and inside appends a name. An absent folder travels down this chain as nullopt,
 * so callers must test a result before using it. Nothing here creates a folder or file;
 * follow_links alone consults the file system.
 */
#include "paths/paths.h"

#include <cstdlib>

namespace paths {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppFolder = "ossuvane";
constexpr const char* kLegacyFolder = "Library/Application Support/BRAXO/Ossuvane";
constexpr const char* kRecordsName = "records-v1.txt";
[[maybe_unused]] constexpr const char* kWindowsFolder = "Ossuvane";  // Windows: %APPDATA%\Ossuvane

std::optional<std::string> variable(const char* name) {
#ifdef _WIN32
    // The wide environment, so a user name outside the code page survives.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wide_name.c_str());
    if (value == nullptr) return std::nullopt;
    // UTF-8 here pairs with the u8string in absolute, which reads the bytes back the same way.
    const std::u8string utf8 = fs::path(value).u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    const char* value = std::getenv(name);
    // Must come before the std::string is built, which a null pointer would make undefined. A
    // variable set to nothing passes as an empty string and is dropped in absolute.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

// A variable's value when it names an absolute path; unset, empty and
// relative values do not count.
std::optional<fs::path> absolute(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    fs::path path(std::u8string(value->begin(), value->end()));
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// $VARIABLE/ossuvane, else $HOME/<fallback>/ossuvane.
[[maybe_unused]] std::optional<fs::path> xdg_dir(const std::optional<std::string>& variable_value, const Environment& env,
                                const char* fallback) {
    // With HOME=/home/u, a value of /srv/d gives /srv/d/ossuvane, while the relative value d falls
    // through to /home/u/<fallback>/ossuvane.
    if (const auto base = absolute(variable_value)) return *base / kAppFolder;
    if (const auto home = absolute(env.home)) return *home / fallback / kAppFolder;
    return std::nullopt;
}

// Passing nullopt through lets calls nest without checks between them. The name must be relative,
// because appending an absolute path would replace the folder.
std::optional<fs::path> inside(const std::optional<fs::path>& dir, const char* name) {
    if (!dir) return std::nullopt;
    return *dir / name;
}

}  // namespace

Environment process_environment() {
    // Designated initializers must keep the order in which Environment declares its fields.
    return Environment{
        .home = variable("HOME"),
        .xdg_data_home = variable("XDG_DATA_HOME"),
        .xdg_config_home = variable("XDG_CONFIG_HOME"),
        .appdata = variable("APPDATA"),
        .xdg_state_home = variable("XDG_STATE_HOME"),
    };
}

std::optional<fs::path> data_dir(const Environment& env) {
#if defined(_WIN32)
    return inside(absolute(env.appdata), kWindowsFolder);
#elif defined(__APPLE__)
    return inside(absolute(env.home), kLegacyFolder);
#else
    return xdg_dir(env.xdg_data_home, env, ".local/share");
#endif
}

std::optional<fs::path> config_dir(const Environment& env) {
#if defined(_WIN32)
    return inside(absolute(env.appdata), kWindowsFolder);
#elif defined(__APPLE__)
    return inside(absolute(env.home), kLegacyFolder);
#else
    return xdg_dir(env.xdg_config_home, env, ".config");
#endif
}

std::optional<fs::path> state_dir(const Environment& env) {
#if defined(_WIN32) || defined(__APPLE__)
    return data_dir(env);
#else
    return xdg_dir(env.xdg_state_home, env, ".local/state");
#endif
}

std::string_view no_folder_reason() {
#ifdef _WIN32
    return "APPDATA is unset or not an absolute path";
#else
    return "HOME is unset or not an absolute path";
#endif
}

std::optional<fs::path> records_file(const Environment& env) { return inside(data_dir(env), kRecordsName); }
std::optional<fs::path> replays_dir(const Environment& env) { return inside(data_dir(env), "replays"); }
std::optional<fs::path> screenshots_dir(const Environment& env) { return inside(data_dir(env), "screenshots"); }
std::optional<fs::path> videos_dir(const Environment& env) { return inside(data_dir(env), "videos"); }
std::optional<fs::path> splits_file(const Environment& env) { return inside(data_dir(env), "splits-v1.txt"); }
std::optional<fs::path> settings_file(const Environment& env) { return inside(config_dir(env), "settings.toml"); }
std::optional<fs::path> auto_scale_file(const Environment& env) {
    return inside(state_dir(env), "auto-render-scale-v1.txt");
}

std::optional<fs::path> legacy_records_file(const Environment& env) {
    // On macOS this is the same path as records_file, since data_dir uses the same folder there.
    return inside(inside(absolute(env.home), kLegacyFolder), kRecordsName);
}

std::string for_display(const fs::path& p, const Environment& env) {
    const std::string text = p.string();
    const auto home = absolute(env.home);
    if (!home) return text;
    std::string base = home->string();
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With the root as home, shortening would touch every absolute path.
    if (base == "/") return text;
    // The slash test keeps a sibling folder whole: for base /home/u, /home/u/x becomes ~/x but
    // /home/u2/x stays. The strict size test keeps the index in range and leaves the home folder
    // itself unshortened.
    if (text.size() > base.size() && text.compare(0, base.size(), base) == 0 && text[base.size()] == '/') {
        return "~" + text.substr(base.size());
    }
    return text;
}

fs::path follow_links(fs::path p) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        // The error_code form reports a missing path as no link instead of throwing, so a dangling
        // chain ends at its target name.
        if (!fs::is_symlink(p, ec)) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target counts from the folder holding the link, not the working directory:
        // /a/b pointing to c/d gives /a/c/d.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p;
}

}  // namespace paths
