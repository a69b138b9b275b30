// The theme's accents for the player's colour vision (access.colour).
//
// The game tells its things apart by shape as well as by colour (the heart's
// crossed rings, a shell's trail, the weak points' rings and pulses, the sign
// of a split), and its warm accents come in three hues normal vision tells
// apart: red (shells in flight, stomp marks), orange (the weak points, the
// giant's glows, the HUD's orange) and amber (the freed heart). Each kind of
// colour blindness gets three hues of its own that it still tells apart from
// each other and from the rust and steel around them: blue, yellow and pale
// for red or green weakness, red, violet and green for blue weakness. The cool
// accents (cyan, blue) read well for all and stay. The remap is a pass over
// the built frame's vertices: "normal" leaves them untouched.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene.h"

namespace scene {

enum class Vision : std::uint8_t { Normal = 0, Protan = 1, Deutan = 2, Tritan = 3 };

// The setting's value (0..3, see settings.h) as a vision; anything else is normal.
Vision vision_of(std::uint32_t setting);

// The accent colours among `world` (emissive: material code above 0) or
// `ui` vertices (bright and saturated) moved to the vision's hues, each
// keeping its brightness and its alpha.
void remap_world_accents(std::vector<Vertex>& world, Vision vision);
void remap_ui_accents(std::vector<Vertex>& ui, Vision vision);

}  // namespace scene
