/*
 * Holds a position, a rotation and a scale track and turns them into one world matrix. update runs
 * the tracks at a time, which sets their value members, and composeFrom then builds matrix from
 * those. placementAt takes the same values into locals instead, so it gives a matrix ahead of time
 * without touching the controller. Both ways end in compose, which keeps their results in step.
 * storedSize, saveTo and restoreFrom describe one stored layout and have to change together.
 */
#include "engine/anim/KVTransformController.h"

#include "persistence/RestoreOwnership.h"
#include "persistence/ContentsIo.h"
#include "persistence/ObjectRecords.h"
#include "persistence/OwnedParts.h"

// The members first take their defaults, then the assignment fills in the tracks and lastTime. A
// copy of a controller with loop 0 therefore starts with loop 1.
KVTransformController::KVTransformController(const KVTransformController& o) : RWCollectable(o) {
    KVTransformController::operator=(o);
}

KVTransformController& KVTransformController::operator=(const KVTransformController& o) {
    if (this == &o) return *this;
    position = o.position;
    scale = o.scale;
    rotation = o.rotation;
    lastTime = o.lastTime;
    return *this;
}

// clearKeys is virtual; the qualified name shows that this class's version runs, as the derived
// part is already gone here.
KVTransformController::~KVTransformController() { KVTransformController::clearKeys(); }

PERSISTENT_CLASS_DEFS(KVTransformController)

std::uint32_t KVTransformController::storedSize() const {
    // Has to stand before the first nested size is taken, and stays in force until the return.
    SizeScope scope(this);
    // The 4 bytes are the version that saveTo writes ahead of the base contents.
    return 4 + RWCollectable::storedSize() + position.recordSize() + rotation.recordSize() + scale.recordSize();
}

// Stored order: position, rotation, scale (not the declared order).
template <class Out>
void KVTransformController::saveTo(Out& out) const {
    insertUnsigned(out, kLayoutVersion);
    RWCollectable::saveContents(out);
    position.saveObject(out);
    rotation.saveObject(out);
    scale.saveObject(out);
}

// The version is read and not compared.
template <class In>
void KVTransformController::restoreFrom(In& in) {
    // A failed read ends the restore at that point, so the tracks after it keep what they had.
    // lastTime, matrix and loop are not touched; matrix stays that of the last update.
    unsigned version = 0;
    if (!contentsio::readVersion(in, version, contentsio::KnownVersions::any())) return;
    RWCollectable::restoreContents(in);
    if (!contentsio::ok(in)) return;
    restoreEmbedded(in, position);
    if (!contentsio::ok(in)) return;
    restoreEmbedded(in, rotation);
    if (!contentsio::ok(in)) return;
    restoreEmbedded(in, scale);
}

PERSISTENT_CONTENTS_VIA_TEMPLATES(KVTransformController)

void KVTransformController::rewind() {
    position.compactKeys();
    scale.compactKeys();
    rotation.compactKeys();
}

int KVTransformController::isActive() const { return 1; }

int KVTransformController::isAnimated() const {
    return (position.hasKeys() || scale.hasKeys() || rotation.hasKeys()) ? 1 : 0;
}

int KVTransformController::getLoop() const { return loop; }
void KVTransformController::setLoop(int on) { loop = on; }

void KVTransformController::clearKeys() {
    position.clearKeys();
    scale.clearKeys();
    rotation.clearKeys();
}

// The longest of the tracks that have keys. With position at 2.0, no scale keys and rotation at
// 3.5 the result is 3.5; without any keys it is 0.
float KVTransformController::duration() const {
    float d = 0.0f;
    if (position.hasKeys()) d = position.duration();
    if (scale.hasKeys() && scale.duration() > d) d = scale.duration();
    if (rotation.hasKeys() && rotation.duration() > d) d = rotation.duration();
    return d;
}

// Inverts the matrix of the last update, so a change to the tracks shows only after the next one.
int KVTransformController::getInverseMatrix(Matrix& out) const {
    matrix.invertMatrix(out);
    return 1;
}

void KVTransformController::rotateKeys(const KVQuat& q) { rotation.rotateKeys(q); }

int KVTransformController::getPositionScaleAxisAngle(Point& pos, Point& scl, Point& axis, float& degrees) const {
    pos = position.value;
    scl = scale.value;
    rotation.value.toAxisAngle(axis, degrees);
    return 1;
}

int KVTransformController::getPositionScaleRotation(Point& pos, Point& scl, KVQuat& rot) const {
    pos = position.value;
    scl = scale.value;
    rot = rotation.value;
    return 1;
}

void KVTransformController::composeFrom(const Matrix& base) {
    compose(base, position.value, rotation.value, scale.value, matrix);
}

// Multiplies onto matrix as it stands: a second call in a row would turn and scale the node twice.
void KVTransformController::applyRotationAndScale() { rotateAndScale(matrix, rotation.value, scale.value); }

void KVTransformController::rotateAndScale(Matrix& m, const KVQuat& q, const Point& s) {
    Matrix r;
    q.toMatrix(r);
    // m is both operand and result, which multiply allows. Rotation goes in before scale, so a
    // point is scaled along the node's own axes first and turned afterwards.
    m.multiply(m, r);
    Matrix d;
    // Clears the ones of the new identity; setDiagonal then writes all four diagonal elements, the
    // last as 1.
    d.zero();
    d.setDiagonal(s);
    m.multiply(m, d);
}

int KVTransformController::update(float t, const Matrix& parent) {
    // The tracks come before composeFrom, which reads the values they set.
    rotation.update(t, loop);
    scale.update(t, loop);
    position.update(t, loop);
    composeFrom(parent);
    return 1;
}

// ---- placements worked out without an update --------------------------------------------------

void KVTransformController::compose(const Matrix& base, const Point& p, const KVQuat& q, const Point& s, Matrix& out) {
    // Copying base first lets out be the same matrix as base. With an identity base, p = (5, 0,
    // 0), no turn and scale 2, the point (1, 0, 0) is scaled to 2 and then moved to x = 7.
    out = base;
    Matrix t;
    t.setTranslation(p);
    out.multiply(out, t);
    rotateAndScale(out, q, s);
}

Point KVTransformController::positionAt(float t) const {
    if (!position.hasKeys()) return position.value;
    // Evaluated into a local so that position.value stays as it is; that value is also the answer
    // when evaluate reports failure. scaleAt and rotationAt follow the same pattern.
    Point p(0.0f, 0.0f, 0.0f);
    return position.evaluate(p, t, loop) ? p : position.value;
}

Point KVTransformController::scaleAt(float t) const {
    if (!scale.hasKeys()) return scale.value;
    Point s(0.0f, 0.0f, 0.0f);
    return scale.evaluate(s, t, loop) ? s : scale.value;
}

KVQuat KVTransformController::rotationAt(float t) const {
    if (!rotation.hasKeys()) return rotation.value;
    KVQuat q;
    return rotation.evaluate(q, t, loop) ? q : rotation.value;
}

void KVTransformController::placementAt(float t, const Matrix& parent, Matrix& out) const {
    // Uses the current loop setting, as update does, so a later setLoop can change the result for
    // the same t.
    compose(parent, positionAt(t), rotationAt(t), scaleAt(t), out);
}

void KVTransformController::placementAsSet(const Matrix& parent, Matrix& out) const {
    compose(parent, position.value, rotation.value, scale.value, out);
}

int KVTransformController::addRotationKey(const KVQuat& q, float t) { return rotation.addKey(q, t); }
int KVTransformController::addPositionKey(const Point& p, float t) { return position.addKey(p, t); }
int KVTransformController::addScaleKey(const Point& s, float t) { return scale.addKey(s, t); }
void KVTransformController::scalePositionKeys(const Point& s) { position.scaleKeys(s); }
void KVTransformController::translatePositionKeys(const Point& d) { position.translateKeys(d); }
void KVTransformController::fixRotationKeySigns() { rotation.fixSigns(); }

void KVTransformController::ownedParts(OwnedParts& parts) const {
    parts.embedded(position, "position");
    parts.embedded(rotation, "rotation");
    parts.embedded(scale, "scale");
}
