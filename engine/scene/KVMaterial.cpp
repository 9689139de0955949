#include "engine/scene/KVMaterial.h"

#include "engine/scene/SceneIo.h"

RWCollectable* KVMaterial::newInstance() const { return new KVMaterial; }
RWCollectable* KVMaterial::copy() const { return new KVMaterial(*this); }
ClassId KVMaterial::classId() const { return kClassId; }
std::uint32_t KVMaterial::storedSize() const { return 60; }
std::uint32_t KVMaterial::layoutVersion() const { return kLayoutVersion; }

template <class In>
void KVMaterial::restoreFrom(In& in) {
    unsigned version = 0;
    if (!sceneio::readVersion(in, version)) return;
    if (version != kLayoutVersion) {
        markNewerVersion(in);
        return;
    }
    RWCollectable::restoreContents(in);
    ambient.restorePoint(in);
    diffuse.restorePoint(in);
    specular.restorePoint(in);
    shininess = sceneio::readF32(in);
    emission.restorePoint(in);
    twoSided = sceneio::readI32(in);
}

template <class Out>
void KVMaterial::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    ambient.savePoint(out);
    diffuse.savePoint(out);
    specular.savePoint(out);
    sceneio::writeF32(out, shininess);
    emission.savePoint(out);
    sceneio::writeI32(out, twoSided);
}

void KVMaterial::restoreContents(VirtualInStream& s) { restoreFrom(s); }
void KVMaterial::restoreContents(BinaryFile& f) { restoreFrom(f); }
void KVMaterial::saveContents(VirtualOutStream& s) const { saveTo(s); }
void KVMaterial::saveContents(BinaryFile& f) const { saveTo(f); }
