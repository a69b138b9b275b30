// Where the game keeps its files. Every module that reads or writes a file of
// the player's asks here; nothing else looks at HOME or the XDG variables.
//
// On Linux and other free desktops the folders follow the XDG base directory
// rules: data (records, replays, screenshots) under $XDG_DATA_HOME/ossuvane,
// default ~/.local/share/ossuvane; settings under $XDG_CONFIG_HOME/ossuvane,
// default ~/.config/ossuvane; state under $XDG_STATE_HOME/ossuvane, default
// ~/.local/state/ossuvane. An XDG variable that is unset, empty or not an
// absolute path is ignored and the default is used. On macOS both folders are
// ~/Library/Application Support/BRAXO/Ossuvane, where the game always kept
// its records. On Windows both folders are %APPDATA%\Ossuvane (the roaming
// application data, as every Windows program keeps its settings). Without a usable HOME (unset, empty or relative) and no usable
// XDG variable a folder is absent: the game then keeps nothing on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace paths {

// The variables the folders are derived from, as the process sees them;
// nullopt for an unset variable.
struct Environment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> appdata;  // Windows: %APPDATA%, in UTF-8
    std::optional<std::string> xdg_state_home;
};

Environment process_environment();

// The game's own folders.
std::optional<std::filesystem::path> data_dir(const Environment& env);
std::optional<std::filesystem::path> config_dir(const Environment& env);
// What the game keeps of how this machine ran it (never a choice of the
// player's): $XDG_STATE_HOME/ossuvane, default ~/.local/state/ossuvane; on
// macOS and Windows the data folder.
std::optional<std::filesystem::path> state_dir(const Environment& env);

// Files and folders inside them.
std::optional<std::filesystem::path> records_file(const Environment& env);
std::optional<std::filesystem::path> replays_dir(const Environment& env);
std::optional<std::filesystem::path> screenshots_dir(const Environment& env);
std::optional<std::filesystem::path> videos_dir(const Environment& env);  // the cards' video exports
std::optional<std::filesystem::path> splits_file(const Environment& env);  // beside the records
std::optional<std::filesystem::path> settings_file(const Environment& env);
// The render scale the `auto` quality last settled on (render/auto_scale.h).
std::optional<std::filesystem::path> auto_scale_file(const Environment& env);

// Where earlier builds kept the records on every platform:
// ~/Library/Application Support/BRAXO/Ossuvane/records-v1.txt. Read once when
// the records file above does not exist yet; never written or removed.
std::optional<std::filesystem::path> legacy_records_file(const Environment& env);

// Why a folder above is absent, for messages: "HOME is unset or not an
// absolute path" (on Windows, of APPDATA).
std::string_view no_folder_reason();

// The same, for the process's own environment.
inline std::optional<std::filesystem::path> data_dir() { return data_dir(process_environment()); }
inline std::optional<std::filesystem::path> config_dir() { return config_dir(process_environment()); }
inline std::optional<std::filesystem::path> records_file() { return records_file(process_environment()); }
inline std::optional<std::filesystem::path> replays_dir() { return replays_dir(process_environment()); }
inline std::optional<std::filesystem::path> screenshots_dir() { return screenshots_dir(process_environment()); }
inline std::optional<std::filesystem::path> videos_dir() { return videos_dir(process_environment()); }
inline std::optional<std::filesystem::path> splits_file() { return splits_file(process_environment()); }
inline std::optional<std::filesystem::path> settings_file() { return settings_file(process_environment()); }
inline std::optional<std::filesystem::path> auto_scale_file() { return auto_scale_file(process_environment()); }
inline std::optional<std::filesystem::path> legacy_records_file() {
    return legacy_records_file(process_environment());
}

// `p` as a player would type it: inside the home folder it starts "~/"
// (HOME as `env` has it, when usable); anywhere else it is unchanged.
std::string for_display(const std::filesystem::path& p, const Environment& env);

// The file a chain of symbolic links at `p` ends at (`p` itself when it is
// no link). A dangling link gives the name it points to, so a first write
// creates the file there; after 40 hops (a loop) the last name reached.
// Writers save through a link rather than replace it with a plain file.
std::filesystem::path follow_links(std::filesystem::path p);

}  // namespace paths
