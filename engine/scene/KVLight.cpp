#include "engine/scene/KVLight.h"

#include "engine/anim/RestoreChecks.h"
#include "engine/scene/SceneIo.h"

KVLight::KVLight(const KitString& lightName, KVNode* parentNode, std::int32_t lightKind)
    : KVNode(lightName, parentNode, -1.0f), kind(lightKind) {}

KVLight::KVLight(const KVLight& o)
    : KVNode(o),
      glLight(o.glLight),
      kind(o.kind),
      lightFlag(o.lightFlag),
      position(o.position),
      spotCutoff(o.spotCutoff) {
    colour = o.colour;
}

RWCollectable* KVLight::newInstance() const { return new KVLight; }
RWCollectable* KVLight::copy() const { return new KVLight(*this); }
ClassId KVLight::classId() const { return kClassId; }
std::uint32_t KVLight::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVLight::storedSize() const {
    SizeScope scope(this);
    return KVNode::storedSize() + colour.recordSize() + 28;
}

void KVLight::rewind() { colour.compactKeys(); }

int KVLight::update(float t, const Matrix& parentMatrix) {
    colour.update(t, 1);
    return KVNode::update(t, parentMatrix);
}

template <class In>
void KVLight::restoreFrom(In& in) {
    unsigned version = 0;
    if (!sceneio::readVersion(in, version)) {
        KVNode::clear();
        return;
    }
    KVNode::restoreContents(in);
    kind = sceneio::readI32(in);
    lightFlag = sceneio::readI32(in);
    if (!sceneio::ok(in)) return;
    restoreObject(in, &colour);
    claimEmbedded(colour);
    spotCutoff = sceneio::readF32(in);
    position.restorePoint(in);
}

template <class Out>
void KVLight::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVNode::saveContents(out);
    sceneio::writeI32(out, kind);
    sceneio::writeI32(out, lightFlag);
    colour.saveObject(out);
    sceneio::writeF32(out, spotCutoff);
    position.savePoint(out);
}

void KVLight::restoreContents(VirtualInStream& s) { restoreFrom(s); }
void KVLight::restoreContents(BinaryFile& f) { restoreFrom(f); }
void KVLight::saveContents(VirtualOutStream& s) const { saveTo(s); }
void KVLight::saveContents(BinaryFile& f) const { saveTo(f); }
