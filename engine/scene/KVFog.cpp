/*
 * Stores, restores and scales one record of fog settings, whose fields are read in the same fixed
 * order as they are written.
 */
#include "engine/scene/KVFog.h"

#include "engine/scene/SceneIo.h"

KVFog::KVFog(const KitString& fogName) : name(fogName) {}

PERSISTENT_CLASS_DEFS(KVFog)
std::uint32_t KVFog::storedSize() const { return static_cast<std::uint32_t>(32 + name.length()); }

void KVFog::scale(const Point& s) {
    // An s.z of 2 turns the default range 0 to 1000 into 0 to 2000.
    start *= s.z;
    end *= s.z;
}

template <class In>
void KVFog::restoreFrom(In& in) {
    unsigned version = 0;
    // When the version is refused, the record keeps its present values.
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    RWCollectable::restoreContents(in);
    name.restoreContents(in);
    mode = contentsio::readI32(in);
    colour.restorePoint(in);
    start = contentsio::readF32(in);
    end = contentsio::readF32(in);
}

template <class Out>
void KVFog::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    name.saveContents(out);
    contentsio::writeI32(out, mode);
    colour.savePoint(out);
    contentsio::writeF32(out, start);
    contentsio::writeF32(out, end);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVFog)
