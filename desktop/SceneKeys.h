// The keys the screen saver and the game answer alike: F1 and F2 change the camera, F3 writes a
// screenshot, F4 starts or ends a screenshot series, F5 shows or hides the statistics, and the keys
// the director polls itself (the arrows, space and control) are left to it.
#pragma once

#include "engine/director/SceneDirector.h"
#include "kit/KitString.h"

// True when the key is one of these.
bool isSceneKey(unsigned key);
// What the key does to the director (a frame thread job: cameras and screenshots call GL). Cameras
// change and screenshots are taken only when the program can draw (it has a GL context).
void applySceneKey(SceneDirector& director, unsigned key, const KitString& snapshotDir, bool canDraw);
