#include "engine/scene/KVCamera.h"

#include "engine/scene/SceneIo.h"

KVCamera::KVCamera(const KitString& cameraName, KVNode* parentNode, float end) : KVNode(cameraName, parentNode, end) {}

KVCamera::KVCamera(const KVCamera& o)
    : KVNode(o), fieldOfView(o.fieldOfView), nearDistance(o.nearDistance), farDistance(o.farDistance) {}

RWCollectable* KVCamera::newInstance() const { return new KVCamera; }
RWCollectable* KVCamera::copy() const { return new KVCamera(*this); }
ClassId KVCamera::classId() const { return kClassId; }
std::uint32_t KVCamera::layoutVersion() const { return kLayoutVersion; }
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
    nearDistance *= s.z;
    if (nearDistance < 1.0f) nearDistance = 1.0f;
    farDistance *= s.z;
}

template <class In>
void KVCamera::restoreFrom(In& in) {
    unsigned version = 0;
    if (!sceneio::readVersion(in, version)) {
        KVNode::clear();
        return;
    }
    KVNode::restoreContents(in);
    fieldOfView = sceneio::readF32(in);
    nearDistance = sceneio::readF32(in);
    farDistance = sceneio::readF32(in);
}

template <class Out>
void KVCamera::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVNode::saveContents(out);
    sceneio::writeF32(out, fieldOfView);
    sceneio::writeF32(out, nearDistance);
    sceneio::writeF32(out, farDistance);
}

void KVCamera::restoreContents(VirtualInStream& s) { restoreFrom(s); }
void KVCamera::restoreContents(BinaryFile& f) { restoreFrom(f); }
void KVCamera::saveContents(VirtualOutStream& s) const { saveTo(s); }
void KVCamera::saveContents(BinaryFile& f) const { saveTo(f); }
