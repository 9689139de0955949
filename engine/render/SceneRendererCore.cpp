// The renderer's registration as the process-wide instance, and the two small operations that
// engine objects call on it (the countdown start of a flock, the fog switch of a sea object).
#include "engine/render/SceneRenderer.h"

#include "engine/render/GlBinding.h"

SceneRenderer* SceneRenderer::instance = nullptr;

SceneRenderer::SceneRenderer() {
    instance = this;
    alphaTestCapable = 1;
}

SceneRenderer::~SceneRenderer() {
    if (instance == this) instance = nullptr;
}

void SceneRenderer::startTimerBar(float duration) { scene.worker.setTimerBar(duration, sceneTime); }

void SceneRenderer::selectFog(int index) {
    if (index == scene.fogIndex) return;
    scene.selectFog(index);
    applyFog();
}
