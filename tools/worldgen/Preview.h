// A small software renderer for looking at worlds without a GL context: z-buffer, textures,
// vertex colours, simple lighting, alpha test, blending and linear fog, drawn in the renderer's
// order (background, opaque, alpha-tested, blended back to front).
#pragma once

#include <string>

class KVScene;

namespace worldgen {

// Runs the scene to time t through the given camera (index in the camera list) and writes the
// picture as a binary PPM file. The scene is started (reset, flocks) first.
bool writePreview(KVScene& scene, int cameraIndex, float t, const std::string& path, int width = 480, int height = 360);

}  // namespace worldgen
