// The text of the renderer's statistics overlay, formatted apart from its drawing.
#pragma once

#include <cstddef>

class SceneRenderer;

// Formats "FPS: %2.0f for %i triangles\n(ms): render %2.2f, transform %2.2f, collide %2.2f" from
// the renderer's stage times (fps 0 when they add up to 0) into text (at most size bytes with the
// terminating NUL).
void formatStatistics(const SceneRenderer& renderer, char* text, std::size_t size);
