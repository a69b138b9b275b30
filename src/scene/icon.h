// The window's icon, drawn from the shapes of the desktop icon
// (data/linux/com.braxo.Ossuvane.svg): the harbour-blue tile with its cyan
// rim and the colossard's glowing heart. The window system shows it in task
// bars and switchers where no desktop entry names the window.
#pragma once

#include <cstdint>
#include <vector>

namespace scene {

// `size` x `size` pixels, rows from the top, 4 bytes a pixel in the order
// red, green, blue, alpha (straight alpha).
std::vector<std::uint8_t> window_icon(std::uint32_t size);

}  // namespace scene
