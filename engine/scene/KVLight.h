// KVLight: a node whose position and direction come from its transform and whose colour may be
// animated. The renderer assigns it a GL light when a scene starts.
#pragma once

#include <cstdint>

#include "engine/anim/KVTracks.h"
#include "engine/scene/KVNode.h"

class OwnedParts;
class KVLight : public KVNode {
public:
    static constexpr ClassId kClassId = 0x047A;
    static constexpr std::uint32_t kLayoutVersion = 100;
    static constexpr std::int32_t kSpot = 2;

    std::int32_t glLight = -1;   // GL_LIGHT0 + index, assigned by the renderer; not stored
    std::int32_t kind = 0;       // 0, 1 or 2 (spot)
    std::int32_t lightFlag = 1;  // stored and copied
    KVAnimatedPoint colour;      // (r, g, b), value (1, 1, 1)
    Point position;              // stored and copied; the light's place is its node transform
    float spotCutoff = 1.3f;     // degrees, for kind 2

    explicit KVLight(const KitString& lightName = KitString(), KVNode* parentNode = nullptr,
                     std::int32_t lightKind = 0);
    // The node copy and every field; the colour track gets its own copy of the keys.
    KVLight(const KVLight& o);
    ~KVLight() override = default;

    // Every stored version is read in the one layout.
    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Trims the colour track's key list; the node part is not rewound.
    void rewind() override;
    // The colour at t (looping over its keys), then the node's update.
    int update(float t, const Matrix& parentMatrix) override;
    ContentList contentList() const override { return ContentList::Lights; }

private:
    PERSISTENT_CONTENTS_TEMPLATES
};
