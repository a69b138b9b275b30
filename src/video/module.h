// Finding and loading the encoder module (see video/encoder.h). Only the
// export calls this; until then the libav libraries are not in the process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "video/encoder.h"

namespace video {

// Where the module is looked for, first found wins: beside the executable
// (a build tree), then in the install's module folder relative to it.
std::vector<std::filesystem::path> module_candidates(const std::filesystem::path& executable_dir);

// The loaded module. It stays loaded while this lives; every encoder it made
// must be gone first.
class Module {
public:
    // Loads the first candidate beside the running executable; fails with
    // the loader's reason for the first one that exists, or names the
    // places looked in.
    static std::variant<Module, std::string> load();
    Module(Module&& other) noexcept;
    Module& operator=(Module&&) = delete;
    ~Module();

    // A new encoder writing `settings.path`, or why there is none.
    std::variant<std::unique_ptr<Encoder>, std::string> make_encoder(const EncoderSettings& settings) const;

private:
    Module(void* handle, MakeEncoder make) : handle_(handle), make_(make) {}
    void* handle_ = nullptr;
    MakeEncoder make_ = nullptr;
};

}  // namespace video
