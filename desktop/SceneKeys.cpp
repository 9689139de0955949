#include "desktop/SceneKeys.h"

#include <windows.h>

bool handleSceneKey(SceneDirector& director, unsigned key, const KitString& snapshotDir, bool canDraw) {
    switch (key) {
    case VK_F1:
        if (canDraw) director.previousCamera();
        return true;
    case VK_F2:
        if (canDraw) director.nextCamera();
        return true;
    case VK_F3:
        if (canDraw) director.takeSnapshot(snapshotDir);
        return true;
    case VK_F4:
        if (canDraw) director.toggleSnapshotSeries(snapshotDir);
        return true;
    case VK_F5:
        director.showStatistics = director.showStatistics ? 0 : 1;
        return true;
    case VK_CONTROL:
    case VK_SPACE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;  // the director polls these for steering and fire
    default:
        return false;
    }
}
