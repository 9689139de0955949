// KVCamera: a node that carries the projection of a view; the renderer looks through the current
// camera and the scene content derives its visibility cone from it.
#pragma once

#include <cstdint>

#include "engine/scene/KVNode.h"

class KVCamera : public KVNode {
public:
    static constexpr ClassId kClassId = 0x046A;
    static constexpr std::uint32_t kLayoutVersion = 100;

    float fieldOfView = 45.0f;  // full vertical angle in degrees
    float nearDistance = 3.0f;
    float farDistance = 30.0f;

    explicit KVCamera(const KitString& cameraName = KitString(), KVNode* parentNode = nullptr, float end = -1.0f);
    KVCamera(const KVCamera& o);
    ~KVCamera() override = default;

    // Every stored version is read in the one layout.
    PERSISTENT_CLASS_DECLS

    // A camera with the node part cloned (children cloned) and the three values.
    KVNode* clone() const override;
    // The node's scale, then nearDistance x s.z (at least 1) and farDistance x s.z.
    void scale(const Point& s) override;
    ContentList contentList() const override { return ContentList::Cameras; }

private:
    PERSISTENT_CONTENTS_TEMPLATES
};
