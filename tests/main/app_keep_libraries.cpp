// Test support: with libudev in the process, as it is once SDL watches for
// controllers, Mesa's software driver keeps a few device records until exit.
// SDL unloads the driver when its video shuts down, which would leave those
// allocations unnamed in the leak report; pinned here for every test of the
// program, the driver stays mapped and they stay attributed to it (see
// scripts/lsan.supp).
#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace {

bool pin_software_driver() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri",
                            "/usr/lib/dri"}) {
        const std::string driver = std::string(dir) + "/swrast_dri.so";
        std::error_code ec;
        if (std::filesystem::exists(driver, ec)) return dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr;
    }
    return false;
}

const bool PINNED = pin_software_driver();

}  // namespace
