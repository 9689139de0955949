// The renderer as the host of its scene's content, and the two operations of a host that need more
// than a flag (the countdown start of a flock, the fog switch of a sea object).
#include "engine/render/SceneRenderer.h"

#include "engine/render/GlBinding.h"

SceneRenderer::SceneRenderer() {
    scene.worker.setHost(this);
    alphaTestCapable = 1;
}

SceneRenderer::~SceneRenderer() { scene.worker.setHost(nullptr); }

void SceneRenderer::startTimerBar(float duration) { scene.worker.setTimerBar(duration, sceneTime); }

void SceneRenderer::selectFog(int index) {
    if (index == scene.fogIndex) return;
    scene.selectFog(index);
    applyFog();
}
