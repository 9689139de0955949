// Cameras and fogs whose values can show a view. A camera with a field of view of no number, or at
// or beyond 0 or 180 degrees, a near plane at or behind the eye, or a far plane not beyond the near
// one, makes a projection that shows nothing of the world; a fog of no numbers turns the whole view
// into its colour. A world that holds such a camera or fog would play as a flat screen for its
// whole length: it is refused when it starts.
#pragma once

class KVCamera;
class KVFog;
class KVScene;

bool cameraCanDraw(const KVCamera& camera);
bool fogCanDraw(const KVFog& fog);

// Throws Refusal (view) when a camera that can become current (the current one, those of the
// camera list, and those of the templates the world clones into its tree) or a fog the world can
// select (the current fog values and the fog list: sea objects switch between its entries) cannot
// draw.
void refuseUndrawableViews(const KVScene& scene);
