// The scene's named colours (linear rgb; alpha is the material code for world
// geometry, opacity for the display).
#pragma once

#include <glm/vec4.hpp>

namespace scene {

constexpr glm::vec4 OXIDE{0.46f, 0.24f, 0.10f, 0.0f};
constexpr glm::vec4 DARK_STEEL{0.045f, 0.065f, 0.085f, 0.0f};
constexpr glm::vec4 STEEL{0.15f, 0.21f, 0.24f, 0.0f};
constexpr glm::vec4 CYAN_GLOW{0.04f, 0.85f, 1.0f, 2.2f};
constexpr glm::vec4 ORANGE_GLOW{0.95f, 0.43f, 0.08f, 1.7f};

constexpr glm::vec4 HUD_WHITE{0.84f, 0.91f, 0.90f, 1.0f};
constexpr glm::vec4 HUD_CYAN{0.22f, 0.85f, 0.95f, 1.0f};
constexpr glm::vec4 HUD_ORANGE{1.0f, 0.62f, 0.22f, 1.0f};

}  // namespace scene
