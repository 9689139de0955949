// Screenshot files. The writers are static members of SceneRenderer (declared in SceneRenderer.h,
// defined in Screenshots.cpp beside the renderer's beginSnapshots, endSnapshots and writeSnapshot):
//
// - writeTga (path, pixels, width, height): an uncompressed 24-bit TGA file (18-byte header, the
//   rows bottom row first, each pixel blue-green-red, the 26-byte TGA 2.0 footer). 1 on success;
//   0 when the pixels are null, a side is not in 1..65535, or the file cannot be created or written
//   (a file that failed half-way is removed). Shows no message.
// - writeJpegFile (path, pixels, width, height, quality): a baseline JPEG file through libjpeg,
//   top row first. 1 on success; 0 for null pixels or a side below 1 (quietly), for a file that
//   cannot be created ("JpegFile :\nCan't open <path>\n" in a box captioned "JPEG Error"), or for a
//   fatal library error (the library's message in a box captioned "JPEG Fatal Error"); a failed
//   file is removed. Library warnings appear in a box captioned "JPEG Error".
// - writeSnapshotImage (name, pixels, width, height, format): format 1 writes name + ".tga", any
//   other name + ".jpg" at quality 100.
//
// Pixels are GL_RGB bytes, three per pixel, rows packed tightly, the bottom row first (the order
// glReadPixels gives). Messages go through the MessageBoxes seam.
#pragma once

#include "kit/KitString.h"

// The path of screenshot number counter: folder followed directly by "scrn%04i" (no separator is
// added; the configured folder ends with its own). Without extension.
KitString snapshotPath(const KitString& folder, int counter);
