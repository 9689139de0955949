/*
 * Holds the vertex arrays of single frames and turns a list of such frames into the shape at a
 * given time. Evaluation wraps the time into the animation's length, searches for the two frames
 * around it, and either returns one of them or blends both into a mesh supplied by the caller.
 * That target must already have its arrays, since blending never allocates. Saving and restoring
 * keep the two counts and the array bytes in step, including the older layout with float colours.
 */
#include "engine/scene/KVMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/anim/FrameWork.h"
#include "engine/scene/SceneIo.h"
#include "engine/scene/SceneLists.h"
#include "persistence/OwnedParts.h"

// ---- KVMesh -------------------------------------------------------------------------------

KVMesh::KVMesh(const KVMesh& o) : RWCollectable(o), time(o.time), displayList(o.displayList) {
    // A source without positions is copied as an empty mesh: vertexCount stays 0 whatever the
    // source says.
    if (o.vertexCount > 0 && o.positions) {
        allocate(o.vertexCount, o.colours != nullptr);
        std::memcpy(positions, o.positions, sizeof(float) * 3 * static_cast<std::size_t>(vertexCount));
        if (o.colours) std::memcpy(colours, o.colours, 3 * static_cast<std::size_t>(vertexCount));
    }
}

KVMesh::~KVMesh() { freeArrays(); }

void KVMesh::freeArrays() {
    delete[] positions;
    delete[] colours;
    positions = nullptr;
    colours = nullptr;
    vertexCount = 0;
}

void KVMesh::allocate(std::int32_t n, bool withColours) {
    freeArrays();
    if (n <= 0) return;
    positions = new float[3 * static_cast<std::size_t>(n)]();
    if (withColours) colours = new unsigned char[3 * static_cast<std::size_t>(n)]();
    // Set last, so that the count never promises vertices before the arrays exist.
    vertexCount = n;
}

PERSISTENT_CLASS_DEFS(KVMesh)

std::uint32_t KVMesh::storedSize() const {
    const std::uint32_t n = vertexCount > 0 ? static_cast<std::uint32_t>(vertexCount) : 0;
    // Version, time, vertex count and colour count take 4 bytes each; a vertex adds 12, or 15 with
    // colours. Ten coloured vertices make 16 + 150 = 166 bytes.
    return 4 + 4 + 4 + 12 * n + 4 + (colours ? 3 * n : 0);
}

int KVMesh::compare(const RWCollectable* other) const {
    const KVMesh* m = dynamic_cast<const KVMesh*>(other);
    if (!m) return RWCollectable::compare(other);
    return sceneio::compareTimes(time, m->time);
}

bool KVMesh::isEqual(const RWCollectable* other) const {
    const KVMesh* m = dynamic_cast<const KVMesh*>(other);
    // The times must match exactly, and a NaN time equals nothing, not even itself.
    return m && m->time == time;
}

void KVMesh::scale(const Point& s) {
    if (!positions) return;
    for (std::int32_t i = 0; i < vertexCount; ++i) {
        positions[3 * i] *= s.x;
        positions[3 * i + 1] *= s.y;
        positions[3 * i + 2] *= s.z;
    }
}

namespace {
// A version 100 colour component in 0..1 as a byte: the low 8 bits of the truncated value x 255.
unsigned char colourByte(float v) {
    // 0.5 gives 127.5 and so 127. Values outside 0..1 wrap instead of being clamped: 1.01 gives
    // 257 and so 1, and -0.1 gives -25 and so 231. NaN and infinity become 0.
    const double scaled = static_cast<double>(v) * 255.0;
    if (!std::isfinite(scaled)) return 0;
    return static_cast<unsigned char>(truncToInt<long long>(scaled) & 0xFF);
}
}  // namespace

template <class In>
void KVMesh::restoreFrom(In& in) {
    unsigned version = 0;
    // The version is checked before the old arrays are freed, so a refused version leaves the mesh
    // as it was.
    if (!contentsio::readVersion(in, version, {100, 101})) return;
    RWCollectable::restoreContents(in);
    freeArrays();
    time = contentsio::readF32(in);
    std::int32_t n = 0;
    if (!contentsio::readCount(in, 12, n)) return;
    if (n > 0) {
        allocate(n, false);
        contentsio::readF32s(in, positions, 3 * static_cast<std::size_t>(n));
    }
    // Version 100 stores a colour component as a 4-byte float, version 101 as a single byte.
    const std::uint64_t componentSize = version == 100 ? 4 : 1;
    std::int32_t m = 0;
    if (!contentsio::readCount(in, 3 * componentSize, m) || m == 0) return;
    if (m != n) {
        // Colours that do not match the vertices are dropped; their bytes are consumed so that
        // the fields behind them are read in step.
        contentsio::skipBytes(in, static_cast<std::uint64_t>(m) * 3 * componentSize);
        return;
    }
    // Allocated here directly because allocate would free the positions just read.
    colours = new unsigned char[3 * static_cast<std::size_t>(m)]();
    if (version == 100) {
        std::vector<float> values(3 * static_cast<std::size_t>(m), 0.0f);
        contentsio::readF32s(in, values.data(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) colours[i] = colourByte(values[i]);
    } else {
        contentsio::readBytes(in, colours, 3 * static_cast<std::size_t>(m));
    }
}

template <class Out>
void KVMesh::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    contentsio::writeF32(out, time);
    // The count written must match the bytes that follow, so missing positions are replaced by
    // zeros for the full count.
    const std::int32_t n = vertexCount > 0 ? vertexCount : 0;
    contentsio::writeI32(out, n);
    if (positions)
        contentsio::writeF32s(out, positions, 3 * static_cast<std::size_t>(n));
    else
        contentsio::writeZeros(out, 12 * static_cast<std::uint64_t>(n));
    const std::int32_t m = colours ? n : 0;
    contentsio::writeI32(out, m);
    if (m > 0) contentsio::writeBytes(out, colours, 3 * static_cast<std::size_t>(m));
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVMesh)

// ---- KVAnimatedMesh -----------------------------------------------------------------------

KVAnimatedMesh::KVAnimatedMesh(const KVAnimatedMesh& o) : RWCollectable(o), frames(RWOrdered::defaultCapacity) {
    // Null entries are kept, so a frame has the same index in the copy as in the source.
    for (RWCollectable* e : o.frames) frames.insert(e ? e->copy() : nullptr);
}

KVAnimatedMesh::~KVAnimatedMesh() { frames.clearAndDestroy(); }

PERSISTENT_CLASS_DEFS(KVAnimatedMesh)
std::uint32_t KVAnimatedMesh::storedSize() const {
    SizeScope scope(this);
    return 4 + frames.recordSize();
}

void KVAnimatedMesh::rewind() { frames.resize(frames.entries()); }

KVMesh* KVAnimatedMesh::frameAt(std::size_t i) const { return sceneio::elementAs<KVMesh>(frames, i); }

bool KVAnimatedMesh::holdsFrame(const KVMesh* m) const {
    if (!m) return false;
    for (RWCollectable* e : frames)
        if (e == m) return true;
    return false;
}

void KVAnimatedMesh::scale(const Point& s) {
    for (RWCollectable* e : frames)
        if (KVMesh* m = dynamic_cast<KVMesh*>(e)) m->scale(s);
}

// The search begins at frame 1 so that the result always has a predecessor, which evaluate uses as
// the start of the segment. Missing frames enter the index as NaN to keep positions in the index
// equal to positions in the list. Without an index the same search runs as a linear scan.
std::size_t KVAnimatedMesh::firstFrameReaching(float t) {
    const std::size_t n = frames.entries();
    const timesearch::Rising* index = frameIndex_.of(&frames, [&] {
        std::vector<float> times(n);
        for (std::size_t i = 0; i < n; ++i) {
            const KVMesh* m = frameAt(i);
            times[i] = m ? m->time : std::nanf("");
        }
        return timesearch::Rising(times, 1);
    });
    if (index) return index->first(t, false);
    for (std::size_t i = 1; i < n; ++i) {
        ++frameTally.steps;
        const KVMesh* b = frameAt(i);
        if (b && b->time >= t) return i;
    }
    return timesearch::npos;
}

// With frames at times 0, 1 and 2, t = 2.5 wraps to 0.5 and blends frames 0 and 1 half and half,
// while t = 2 wraps to 0 and shows frame 0 again.
KVMesh* KVAnimatedMesh::evaluate(float t, KVMesh* target) {
    const std::size_t n = frames.entries();
    if (n == 0) return nullptr;
    KVMesh* last = frameAt(n - 1);
    const float length = last ? last->time : 0.0f;
    // A length of 0 is left out because fmod by zero yields NaN.
    if (length != 0.0f) t = std::fmod(t, length);

    // The segment starts at the frame before the first one (from frame 1 on) that reaches t;
    // when none does, both ends are the last frame.
    KVMesh* a = frameAt(0);
    KVMesh* b = nullptr;
    // A time before the first frame, such as a negative t, whose sign fmod keeps, skips the search
    // and shows frame 0 alone.
    if (a && a->time <= t && n >= 2) {
        const std::size_t i = firstFrameReaching(t);
        if (i != timesearch::npos) {
            a = frameAt(i - 1);
            b = frameAt(i);
        } else {
            a = b = last;
        }
    }
    if (!target) return a;
    blend(target, a, b, t);
    // A display list holds the vertices of one frame, so the target can borrow it only when the
    // animation has a single frame; otherwise its vertices change with time.
    target->displayList = (n == 1 && a) ? a->displayList : -1;
    return target;
}

void KVAnimatedMesh::blend(KVMesh* target, const KVMesh* a, const KVMesh* b, float t) {
    if (!a || !target || target == a) return;
    // Equal times go to the copy below, which avoids dividing by zero.
    if (b && b->time != a->time) {
        if (!target->positions || !a->positions || !b->positions) return;
        // Frames at times 1 and 3 with t = 1.5 give f = 0.25, so a coordinate going from 4 to 8
        // becomes 5. Colours are not blended; the target keeps its own.
        const float f = (t - a->time) / (b->time - a->time);
        const std::int32_t count = std::min({target->vertexCount, a->vertexCount, b->vertexCount});
        frameTally.vertices += static_cast<std::uint64_t>(count > 0 ? count : 0);
        for (std::int32_t i = 0; i < 3 * count; ++i)
            target->positions[i] = a->positions[i] + f * (b->positions[i] - a->positions[i]);
        return;
    }
    // When the vertex counts differ, the target keeps its previous shape.
    if (target->vertexCount != 0 && target->vertexCount == a->vertexCount && target->positions && a->positions) {
        frameTally.vertices += static_cast<std::uint64_t>(a->vertexCount);
        const std::size_t n = 3 * static_cast<std::size_t>(a->vertexCount);
        std::memcpy(target->positions, a->positions, n * sizeof(float));
        if (target->colours && a->colours) std::memcpy(target->colours, a->colours, n);
    }
}

template <class In>
void KVAnimatedMesh::restoreFrom(In& in) {
    // The old frames go before the version is read, so a refused version leaves an animation
    // without frames.
    frames.clearAndDestroy();
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, {kLayoutVersion})) return;
    RWCollectable::restoreContents(in);
    restoreOwnedList<KVMesh>(in, frames);
}

template <class Out>
void KVAnimatedMesh::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    frames.saveObject(out);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVAnimatedMesh)

void KVAnimatedMesh::ownedParts(OwnedParts& parts) const { parts.ownedList<KVMesh>(frames, "frames"); }
