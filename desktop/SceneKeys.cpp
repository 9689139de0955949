/*
 * Separates recognizing a key, which needs no director, from acting on it. The two switches list
 * their keys independently, so a new key with an action belongs in both.
 */
#include "desktop/SceneKeys.h"

#include <windows.h>

bool isSceneKey(unsigned key) {
    switch (key) {
    case VK_F1:
    case VK_F2:
    case VK_F3:
    case VK_F4:
    case VK_F5:
    case VK_CONTROL:
    case VK_SPACE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

void applySceneKey(SceneDirector& director, unsigned key, const KitString& snapshotDir, bool canDraw) {
    switch (key) {
    case VK_F1:
        if (canDraw) director.previousCamera();
        break;
    case VK_F2:
        if (canDraw) director.nextCamera();
        break;
    case VK_F3:
        if (canDraw) director.takeSnapshot(snapshotDir);
        break;
    case VK_F4:
        if (canDraw) director.toggleSnapshotSeries(snapshotDir);
        break;
    case VK_F5:
        // Works without canDraw because it only flips a flag between 0 and 1; the cases above call
        // into the director.
        director.showStatistics = director.showStatistics ? 0 : 1;
        break;
    default:
        break;  // the director polls the arrows, space and control for steering and fire
    }
}
