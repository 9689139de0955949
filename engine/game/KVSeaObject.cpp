/*
 * Compares the camera height with the water height while culling and tells the scene host which
 * fog to use, but only when the choice changes. The last choice lives in currentFog, which copying
 * and saving carry along, so a copy does not announce its fog again until the computed index
 * differs.
 */
#include "engine/game/KVSeaObject.h"

#include "engine/scene/KVWorker.h"
#include "engine/scene/SceneHost.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"

KVSeaObject::KVSeaObject(const KitString& objectName, KVNode* parentNode) : KVObject(objectName, parentNode, -1.0f) {}

KVSeaObject::KVSeaObject(const KVSeaObject& o) : KVObject() {
    assign(o);  // the visibility track keeps stepping: assignment leaves its mode alone
    currentFog = o.currentFog;
    fogAbove = o.fogAbove;
    fogBelow = o.fogBelow;
}

PERSISTENT_CLASS_DEFS(KVSeaObject)

std::uint32_t KVSeaObject::storedSize() const { return KVObject::storedSize() + 16; }

template <class Out>
void KVSeaObject::saveTo(Out& out) const {
    // This version word and the three 4-byte indices make up the 16 bytes that storedSize adds to
    // the object part.
    insertUnsigned(out, kLayoutVersion);
    KVObject::saveContents(out);
    contentsio::writeI32(out, currentFog);
    contentsio::writeI32(out, fogAbove);
    contentsio::writeI32(out, fogBelow);
}

template <class In>
void KVSeaObject::restoreFrom(In& in) {
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    KVObject::restoreContents(in);
    if (!contentsio::ok(in)) return;
    contentsio::readI32Into(in, currentFog);
    contentsio::readI32Into(in, fogAbove);
    contentsio::readI32Into(in, fogBelow);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVSeaObject)

std::int32_t KVSeaObject::fogForView(const CullView& view) const {
    if (!controller) return kFogOff;
    const float surface = controller->matrix.m[13];
    return surface < view.eye.y ? fogAbove : fogBelow;
}

int KVSeaObject::cull(float t, const CullView& view) {
    KVObject::cull(t, view);
    const std::int32_t index = fogForView(view);
    if (index == currentFog) return 1;
    // Stored before the host is looked up, so without a host the change still counts as made.
    currentFog = index;
    if (SceneHost* host = KVWorker::hostOf(*this)) host->selectFog(index);
    return 1;
}
