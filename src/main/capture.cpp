#include "main/capture.h"

namespace app {

std::optional<std::string> run_capture(const game::Game&, const std::string&,
                                       std::optional<std::string_view>) {
    return std::string("no renderer in this build yet");
}

}  // namespace app
