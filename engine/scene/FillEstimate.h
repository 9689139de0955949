// What the faces of a world can cover on screen, estimated as the world starts. Drawing a frame
// costs what its faces fill as much as how many they are: a face that covers the whole view costs
// milliseconds under Mesa's llvmpipe and on the cards of the Windows 2000 era, whatever the count of
// faces says. The estimate counts screens: each face's share of the view, at most 1, summed over
// the faces, for the most one view can hold at once over every camera that can become current,
// every place its tracks take it and every way it may look.
//
// A face's share from the eye is at most K x the solid angle it takes up, K turning steradians into
// screens where they show widest (at the corners of a 4:3 view of the camera's field of view); only
// what lies beyond the near plane and within reach of the far plane is drawn, and only the front of
// a one-sided face. The solid angle is measured exactly near the eye (Van Oosterom and Strackee) and
// bounded farther away from the face's plane and bounding sphere; groups of faces far enough away
// count as a whole, from sums over their planes. The way the view looks is not known (the user turns
// it, tracks rotate it): faces are binned by their direction from the eye, and the most is taken
// over view cones around a set of directions that leaves no way of looking more than a few degrees
// from one of them, each cone holding what any view near its direction may take in.
//
// Cameras and objects are placed by their tracks at every key time, and at enough times between
// them that from one to the next the eye moves no farther than twice its near distance or than the
// way to the nearest face (a face that fills the view between two keys is found). A hand-flown camera
// counts where it stands too. Pictures that turn to face the viewer count turned any way about their
// pivot; what stands around the eye (a sky) is placed around it. Creatures and other objects that
// move by themselves count in every direction at once, seen from no nearer than their flock keeps
// its creatures apart (or than their own size). A shot of the gun counts its rocket as it leaves the
// eye and its explosion. The world is not changed: tracks are evaluated, never written.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/StartBudget.h"

class KVWorker;

namespace fill {

// The most screens a world may cover at once (the start budget's bound, StartBudget.h).
constexpr double kMaxScreens = budget::kMaxScreens;

// What the views of one lens (the cameras of one field of view, near and far distance) can hold.
struct View {
    double still = 0.0;    // the most the faces cover at once, the objects that roam aside
    double roaming = 0.0;  // creatures and other objects that move by themselves
    double shot = 0.0;     // one shot of the gun: its rocket leaving the eye, its explosion
    // What the roaming part and a shot are worked out with.
    double screensPerSteradian = 0.0;
    double nearDistance = 0.0;
};

struct Estimate {
    std::vector<View> views;
    // The most screens any view holds with `shots` shots showing.
    double screens(std::uint64_t shots = 0) const;
};

// The estimate for the content as it stands (its flocks started).
Estimate estimate(const KVWorker& content);
// The roaming part and the shot of every view again, for the content as it stands now (after a
// spawn).
void updateRoaming(const KVWorker& content, Estimate& e);

}  // namespace fill
