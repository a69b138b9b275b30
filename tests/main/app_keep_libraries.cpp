// Test support: with libudev in the process, as it is once SDL watches for
// controllers, Mesa's software driver keeps a few device records until exit.
// SDL unloads the driver when its video shuts down, which would leave those
// allocations unnamed in the leak report; pinned here, the driver stays
// mapped and they stay attributed to it (see scripts/lsan.supp).
#include <dlfcn.h>

namespace {

void* pin(const char* path) { return dlopen(path, RTLD_NOW | RTLD_NODELETE); }

const void* const PINNED_DRIVER = pin("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so");

}  // namespace
