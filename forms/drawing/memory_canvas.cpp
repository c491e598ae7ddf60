// SPDX-License-Identifier: MIT
#include "forms/drawing/memory_canvas.hpp"

#include <cstddef>

namespace forms {

// Zeroes the pixels and then binds them again, because assigning may move the storage that the
// earlier view points into.
void MemoryCanvas::Resize(int width, int height) {
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    Bind({pixels_.data(), width, height, width});
}

TColor MemoryCanvas::Pixel(int x, int y) const { return PixelToColor(Buffer().Row(y)[x]); }

}  // namespace forms
