/*
 * Copies, saves, restores and animates a light, which is a node with a colour track and a few
 * plain fields added. Saving and restoring run the node part first and then the light's fields,
 * whose order must be the same in both because nothing in the stored data marks where a field
 * begins.
 */
#include "engine/scene/KVLight.h"

#include "persistence/RestoreOwnership.h"
#include "engine/scene/SceneIo.h"
#include "persistence/OwnedParts.h"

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

PERSISTENT_CLASS_DEFS(KVLight)
std::uint32_t KVLight::storedSize() const {
    SizeScope scope(this);
    // The 28 bytes are the version, kind, lightFlag and spotCutoff at 4 each, plus 12 for
    // position.
    return KVNode::storedSize() + colour.recordSize() + 28;
}

void KVLight::rewind() { colour.compactKeys(); }

int KVLight::update(float t, const Matrix& parentMatrix) {
    // The colour track runs on t as received, whereas the node part subtracts startTime first.
    colour.update(t, 1);
    return KVNode::update(t, parentMatrix);
}

template <class In>
void KVLight::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) {
        // Without a usable version only the node part is emptied; the light's own fields keep
        // their values.
        KVNode::clear();
        return;
    }
    KVNode::restoreContents(in);
    kind = contentsio::readI32(in);
    lightFlag = contentsio::readI32(in);
    if (!contentsio::ok(in)) return;
    restoreEmbedded(in, colour);
    spotCutoff = contentsio::readF32(in);
    position.restorePoint(in);
}

template <class Out>
void KVLight::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    KVNode::saveContents(out);
    contentsio::writeI32(out, kind);
    contentsio::writeI32(out, lightFlag);
    colour.saveObject(out);
    contentsio::writeF32(out, spotCutoff);
    position.savePoint(out);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVLight)

void KVLight::ownedParts(OwnedParts& parts) const {
    KVNode::ownedParts(parts);
    parts.embedded(colour, "colour");
}
