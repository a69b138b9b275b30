#include "game/game.h"
#include "gravity/gravity.h"
#include "port/walkway.h"

namespace game {

void Game::step_port_level(const Input&, glm::vec3) {}

}  // namespace game
