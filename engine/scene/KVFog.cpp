#include "engine/scene/KVFog.h"

#include "engine/scene/SceneIo.h"

KVFog::KVFog(const KitString& fogName) : name(fogName) {}

RWCollectable* KVFog::newInstance() const { return new KVFog; }
RWCollectable* KVFog::copy() const { return new KVFog(*this); }
ClassId KVFog::classId() const { return kClassId; }
std::uint32_t KVFog::layoutVersion() const { return kLayoutVersion; }
std::uint32_t KVFog::storedSize() const { return static_cast<std::uint32_t>(32 + name.length()); }

void KVFog::scale(const Point& s) {
    start *= s.z;
    end *= s.z;
}

template <class In>
void KVFog::restoreFrom(In& in) {
    unsigned version = 0;
    if (!sceneio::readVersion(in, version)) return;
    if (version != kLayoutVersion) {
        markNewerVersion(in);
        return;
    }
    RWCollectable::restoreContents(in);
    name.restoreContents(in);
    mode = sceneio::readI32(in);
    colour.restorePoint(in);
    start = sceneio::readF32(in);
    end = sceneio::readF32(in);
}

template <class Out>
void KVFog::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    name.saveContents(out);
    sceneio::writeI32(out, mode);
    colour.savePoint(out);
    sceneio::writeF32(out, start);
    sceneio::writeF32(out, end);
}

void KVFog::restoreContents(VirtualInStream& s) { restoreFrom(s); }
void KVFog::restoreContents(BinaryFile& f) { restoreFrom(f); }
void KVFog::saveContents(VirtualOutStream& s) const { saveTo(s); }
void KVFog::saveContents(BinaryFile& f) const { saveTo(f); }
