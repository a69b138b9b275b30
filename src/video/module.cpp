/*
 * Finds the encoder's shared library near the running executable, loads it and looks up the one
 * function that makes encoders. A Module comes only from a successful load, so make_encoder has a
 * function to call unless the Module was moved from.
 */
#include "video/module.h"

#include <dlfcn.h>

#include <system_error>

#include <fmt/core.h>

#ifndef OSSUVANE_VIDEO_MODULE_DIR
#error "the build passes the installed module folder, relative to the executable's, as OSSUVANE_VIDEO_MODULE_DIR"
#endif

namespace video {

std::vector<std::filesystem::path> module_candidates(const std::filesystem::path& executable_dir) {
    return {executable_dir / ENCODER_MODULE,
            (executable_dir / OSSUVANE_VIDEO_MODULE_DIR / ENCODER_MODULE).lexically_normal()};
}

std::variant<Module, std::string> Module::load() {
    std::error_code error;
    // The link leads to the real executable, however the game was started, by PATH or through a
    // symbolic link.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fmt::format("cannot find the running executable: {}", error.message());
    std::string looked;
    for (const std::filesystem::path& candidate : module_candidates(executable.parent_path())) {
        if (!std::filesystem::exists(candidate, error)) {
            looked += looked.empty() ? candidate.string() : ", " + candidate.string();
            continue;
        }
        // RTLD_NOW resolves every function at once, so a missing library function is reported here
        // and not in the middle of an export.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return fmt::format("cannot load the video encoder: {}", dlerror());
        auto make = reinterpret_cast<MakeEncoder>(dlsym(handle, MAKE_ENCODER_SYMBOL));
        if (!make) {
            dlclose(handle);
            return fmt::format("{} has no {}", candidate.string(), MAKE_ENCODER_SYMBOL);
        }
        return Module(handle, make);
    }
    return fmt::format("the video encoder is not installed (looked for {})", looked);
}

Module::Module(Module&& other) noexcept : handle_(other.handle_), make_(other.make_) {
    other.handle_ = nullptr;
    other.make_ = nullptr;
}

// The module is never unloaded: libvpx and libav keep process-wide state
// (thread pools, codec tables) that unloading under them would leave dangling.
Module::~Module() = default;

std::variant<std::unique_ptr<Encoder>, std::string> Module::make_encoder(const EncoderSettings& settings) const {
    std::string error;
    Encoder* made = make_(ENCODER_ABI, settings, error);
    // Null means that the module has put its reason in error; otherwise the caller takes
    // ownership.
    if (!made) return error;
    return std::unique_ptr<Encoder>(made);
}

}  // namespace video
