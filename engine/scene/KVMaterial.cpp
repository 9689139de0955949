/*
 * Saves and restores a material's lighting values as one record of fixed size, so a field added to
 * saveTo needs the same place in restoreFrom and a new storedSize.
 */
#include "engine/scene/KVMaterial.h"

#include "engine/scene/SceneIo.h"

// The 60 bytes are the version (4), four colours (48), shininess (4) and twoSided (4).
PERSISTENT_CLASS_DEFS(KVMaterial)
std::uint32_t KVMaterial::storedSize() const { return 60; }

template <class In>
void KVMaterial::restoreFrom(In& in) {
    unsigned version = 0;
    // A refused version leaves the current values untouched.
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    RWCollectable::restoreContents(in);
    ambient.restorePoint(in);
    diffuse.restorePoint(in);
    specular.restorePoint(in);
    shininess = contentsio::readF32(in);
    emission.restorePoint(in);
    twoSided = contentsio::readI32(in);
}

template <class Out>
void KVMaterial::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    ambient.savePoint(out);
    diffuse.savePoint(out);
    specular.savePoint(out);
    contentsio::writeF32(out, shininess);
    emission.savePoint(out);
    contentsio::writeI32(out, twoSided);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVMaterial)
