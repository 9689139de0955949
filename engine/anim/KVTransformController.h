// KVTransformController: moves a scene-graph node. Owns a position, a scale and a rotation track,
// evaluates them at the node's local time and composes the node's world matrix
// parent x T(position) x R(rotation) x S(scale). Base of every other controller, which replace
// update() and add fields of their own.
#pragma once

#include "engine/anim/KVQuat.h"
#include "engine/anim/KVTracks.h"
#include "engine/anim/Matrix.h"
#include "engine/anim/Point.h"
#include "persistence/RWCollectable.h"

#include <cstdint>

class OwnedParts;
class KVTransformController : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0476;
    static constexpr std::uint32_t kLayoutVersion = 100;

    float lastTime = 0.0f;     // kept by derived controllers that integrate over time; not stored
    Matrix matrix;             // world matrix of the last update; identity at first; not stored
    KVAnimatedPoint position;  // value (1, 1, 1) at construction
    KVAnimatedPoint scale;     // value (1, 1, 1)
    KVAnimatedQuat rotation;   // identity
    int loop = 1;              // handed to every track evaluation; not stored

    KVTransformController() = default;
    // A new controller (identity matrix, loop 1) assigned from o.
    KVTransformController(const KVTransformController& o);
    // Assigns the three tracks (values and copies of the keys) and lastTime; matrix and loop stay.
    // Assigning a controller to itself changes nothing.
    KVTransformController& operator=(const KVTransformController& o);
    ~KVTransformController() override;

    // Stored: u32 version, then the tracks as records in the order position, rotation, scale.
    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    virtual void rewind();  // compacts the key lists
    virtual int isActive() const;
    virtual int isAnimated() const;
    virtual int getLoop() const;
    virtual void setLoop(int on);
    virtual void clearKeys();
    virtual float duration() const;
    virtual int getInverseMatrix(Matrix& out) const;
    virtual void rotateKeys(const KVQuat& q);
    virtual int getPositionScaleAxisAngle(Point& pos, Point& scl, Point& axis, float& degrees) const;
    virtual int getPositionScaleRotation(Point& pos, Point& scl, KVQuat& rot) const;
    // Evaluates the tracks at t and sets matrix = parent x T x R x S.
    virtual int update(float t, const Matrix& parent);
    virtual int addRotationKey(const KVQuat& q, float t);
    virtual int addPositionKey(const Point& p, float t);
    virtual int addScaleKey(const Point& s, float t);
    virtual void scalePositionKeys(const Point& s);
    virtual void translatePositionKeys(const Point& d);
    virtual void fixRotationKeySigns();
    // True for a controller whose node goes along to the new camera when another camera becomes
    // the current one (billboards, environments): false for this class.
    virtual bool followsCamera() const { return false; }

    // How the controller places its node, as the estimates made before a world plays see it: they
    // work placements out without updating anything.
    enum class Placement {
        Timed,          // by its tracks and the parent matrix alone: placementAt
        HandFlown,      // by its values as they stand while flown by hand (placementAsSet), by its
                        // tracks while they play back (placementAt)
        TurnsToViewer,  // at its own place, turned with the viewer: placementAt without the turn
        Roams,          // moves by itself (steered creatures, rockets in flight): not known ahead
    };
    virtual Placement placement() const { return Placement::Timed; }
    // The matrix update (t, parent) gives while the tracks drive the values (a track without keys
    // keeps its value). Nothing changes, the tracks' values included.
    virtual void placementAt(float t, const Matrix& parent, Matrix& out) const;
    // parent x T x R x S with the values as they stand.
    void placementAsSet(const Matrix& parent, Matrix& out) const;

protected:
    // matrix = base x T(position) x R(rotation) x S(scale) with the current values.
    void composeFrom(const Matrix& base);
    // matrix = matrix x R(rotation) x S(scale) with the current values.
    void applyRotationAndScale();
    // m = m x R(rotation) x S(scale).
    static void rotateAndScale(Matrix& m, const KVQuat& rotation, const Point& scale);
    // out = base x T(position) x R(rotation) x S(scale).
    static void compose(const Matrix& base, const Point& position, const KVQuat& rotation, const Point& scale,
                        Matrix& out);
    // The values the tracks give at t, as update sets them: a track without keys keeps its value,
    // before its first key a position or scale is (0, 0, 0) and a rotation the identity.
    Point positionAt(float t) const;
    Point scaleAt(float t) const;
    KVQuat rotationAt(float t) const;
    // The stored base part, for derived controllers (their own version first, then this).
    void saveControllerPart(VirtualOutStream& s) const { KVTransformController::saveContents(s); }
    void saveControllerPart(BinaryFile& f) const { KVTransformController::saveContents(f); }
    void restoreControllerPart(VirtualInStream& s) { KVTransformController::restoreContents(s); }
    void restoreControllerPart(BinaryFile& f) { KVTransformController::restoreContents(f); }

private:
    PERSISTENT_CONTENTS_TEMPLATES
};
