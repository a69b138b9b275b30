#include "port_pilot/port_pilot.h"

namespace game {

Input PortPilot::input(const Game&, std::uint32_t, float) { return Input{}; }

Input PortPilot::travel(const Game&, glm::vec3) { return Input{}; }

}  // namespace game
