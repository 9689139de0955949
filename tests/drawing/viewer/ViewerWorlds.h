// Worlds for the test-only viewer and benchmark: one built here, and the authored ones read from
// their files.
#pragma once

#include <string>

class SceneRenderer;

// The view: a camera 2 units in front of the z = 0 plane looking down -z, 90 degrees vertical
// field of view. On that plane: a red quad (vertex colours, no texture) over the whole left half of
// the view and a quad with a green 8 x 8 texture over the top right quarter; the bottom right
// quarter shows the clear colour (black).
void buildTestWorld(SceneRenderer& renderer);

// Reads a scene file (".tnt"; a name containing "demo" runs its first flock as the game) or, for a
// name ending in ".bin", the built-in world in the stream encoding. False with a message on error.
bool loadWorld(SceneRenderer& renderer, const std::string& path, std::string& error);
