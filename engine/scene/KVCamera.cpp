/*
 * Copies, scales and stores a camera as its node part followed by field of view, near and far
 * distance, an order that restoreFrom and saveTo must keep alike.
 */
#include "engine/scene/KVCamera.h"

#include "engine/scene/SceneIo.h"

KVCamera::KVCamera(const KitString& cameraName, KVNode* parentNode, float end) : KVNode(cameraName, parentNode, end) {}

KVCamera::KVCamera(const KVCamera& o)
    : KVNode(o), fieldOfView(o.fieldOfView), nearDistance(o.nearDistance), farDistance(o.farDistance) {}

PERSISTENT_CLASS_DEFS(KVCamera)
std::uint32_t KVCamera::storedSize() const { return KVNode::storedSize() + 16; }

KVNode* KVCamera::clone() const {
    KVCamera* c = new KVCamera;
    copyNodePartInto(*c, true);
    c->fieldOfView = fieldOfView;
    c->nearDistance = nearDistance;
    c->farDistance = farDistance;
    return c;
}

void KVCamera::scale(const Point& s) {
    KVNode::scale(s);
    // The floor of 1 applies to the near distance only: with the defaults 3 and 30, s.z = 0.1
    // gives near 1 instead of 0.3, and far 3.
    nearDistance *= s.z;
    if (nearDistance < 1.0f) nearDistance = 1.0f;
    farDistance *= s.z;
}

template <class In>
void KVCamera::restoreFrom(In& in) {
    unsigned version = 0;
    // When the version is refused, the three view values keep what they held before the call.
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) {
        KVNode::clear();
        return;
    }
    KVNode::restoreContents(in);
    fieldOfView = contentsio::readF32(in);
    nearDistance = contentsio::readF32(in);
    farDistance = contentsio::readF32(in);
}

template <class Out>
void KVCamera::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVNode::saveContents(out);
    contentsio::writeF32(out, fieldOfView);
    contentsio::writeF32(out, nearDistance);
    contentsio::writeF32(out, farDistance);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVCamera)
