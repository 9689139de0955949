// KVNode: the transform pass through the tree, queries, copies, clones and ownership.
#include "engine/scene/KVLight.h"
#include "engine/scene/KVNode.h"
#include "kit/RWSortedVector.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Builds small node trees by hand, runs passes and edits over them, and checks what reaches each
// level. Two helper nodes stand in as children: one keeps the time and matrix of its last update,
// the other writes its name and the operation to a shared log, so order and depth can be read from
// outside. Expected matrices are rebuilt separately as parent times local. Parts made with new
// pass to the node that holds them, because default flags make it their owner; a test deletes by
// hand only what it has detached, copied or cloned.
constexpr float kTol = 1e-5f;

// Element failures do not stop the test, so one run shows all the wrong entries. A tolerance of 0
// demands exact equality, which fits a matrix that should be passed on without any arithmetic.
void expectMatrix(const Matrix& a, const Matrix& b, float tol = kTol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Builds translation times rotation times scale, so a point is scaled first, then turned, then
// moved. With scale 2, 90 degrees about z and translation (0,2,0), the point (1,0,0) becomes
// (2,0,0), then (0,2,0), then (0,4,0). The first argument of multiply receives the product, so m
// is both left factor and result.
Matrix trs(const Point& t, const KVQuat& r, const Point& s) {
    Matrix m;
    m.setTranslation(t);
    Matrix rm;
    r.toMatrix(rm);
    m.multiply(m, rm);
    Matrix sm;
    sm.setDiagonal(s);
    m.multiply(m, sm);
    return m;
}

// Sets the track values directly and adds no keys. A track without keys leaves its value alone on
// update, so the transform stays constant at whatever time the tree is updated. The caller must
// hand the result to an owner.
KVTransformController* makeController(const Point& t, const KVQuat& r, const Point& s) {
    auto* c = new KVTransformController();
    c->position.value = t;
    c->rotation.value = r;
    c->scale.value = s;
    return c;
}

// A node class that records the times and matrices it is handed.
class ProbeNode : public KVNode {
public:
    using KVNode::KVNode;
    // Records first, then hands over to the base update, which does the real work. Without that
    // call the nodes below a probe would get no update and their matrices would stay unset.
    int update(float t, const Matrix& parentMatrix) override {
        lastT = t;
        lastParent = parentMatrix;
        return KVNode::update(t, parentMatrix);
    }
    // No test passes this time, so a probe that was never updated cannot match by chance.
    float lastT = -100;
    Matrix lastParent;
};

// A derived node without a clone of its own.
class PlainDerived : public KVNode {
public:
    using KVNode::KVNode;
};

}  // namespace

TEST(Node, NewNode) {
    KVNode n;
    EXPECT_TRUE(n.name.isEmpty());
    EXPECT_EQ(n.controller, nullptr);
    EXPECT_EQ(n.parent, nullptr);
    EXPECT_EQ(n.childCount(), 0u);
    // Both ownership bits are set: the node frees its controller and its children. With flags 0 it
    // frees neither.
    EXPECT_EQ(n.flags, 3u);
    // A negative end time means the node never expires; the isAlive cases below rely on this.
    EXPECT_EQ(n.endTime, -1);
    EXPECT_EQ(n.startTime, 0);
    EXPECT_EQ(n.classId(), 0x0465);
    EXPECT_EQ(n.layoutVersion(), 102u);
    EXPECT_EQ(n.reservedQuery(1, 2, 3, 4), 0);
}

TEST(Node, UpdateThreeLevelsDeep) {
    // root (T) -> middle (no controller) -> child (R) -> grandchild (S)
    KVNode root("root");
    root.controller = makeController(Point(1, 0, 0), KVQuat(), Point(1, 1, 1));
    auto* middle = new ProbeNode("middle");
    auto* child = new KVNode("child");
    child->controller = makeController(Point(0, 2, 0), KVQuat(Point(0, 0, 1), 90), Point(1, 1, 1));
    auto* grand = new ProbeNode("grand");
    grand->controller = makeController(Point(0, 0, 3), KVQuat(), Point(2, 2, 2));
    root.addChild(middle);
    middle->addChild(child);
    child->addChild(grand);
    EXPECT_EQ(grand->parent, child);

    Matrix world;
    world.setTranslation(Point(0, 0, -10));
    // The result is 1 because the root has a controller of its own; the bare node further down
    // gives 0 for the same call.
    EXPECT_EQ(root.update(4, world), 1);

    Matrix expectRoot;
    // A controller's matrix holds the accumulated transform, not the local one, so each expected
    // matrix is the one from the level above times the local one.
    world.multiply(expectRoot, trs(Point(1, 0, 0), KVQuat(), Point(1, 1, 1)));
    expectMatrix(root.controller->matrix, expectRoot);
    expectMatrix(middle->lastParent, expectRoot);  // the middle node passes it on unchanged
    Matrix expectChild;
    expectRoot.multiply(expectChild, trs(Point(0, 2, 0), KVQuat(Point(0, 0, 1), 90), Point(1, 1, 1)));
    expectMatrix(child->controller->matrix, expectChild);
    // The child must finish its own matrix before it updates its children, or the grandchild would
    // be handed a stale one.
    expectMatrix(grand->lastParent, expectChild);
    Matrix expectGrand;
    expectChild.multiply(expectGrand, trs(Point(0, 0, 3), KVQuat(), Point(2, 2, 2)));
    expectMatrix(grand->controller->matrix, expectGrand);

    // the grandchild's origin: (0,0,3) turned about z stays, moved by (0,2,0), (1,0,0), (0,0,-10)
    const Point o = grand->controller->matrix.transformPoint(Point(0, 0, 0));
    EXPECT_NEAR(o.x, 1, kTol);
    EXPECT_NEAR(o.y, 2, kTol);
    EXPECT_NEAR(o.z, -7, kTol);
    // its x axis: scaled by 2, turned to +y
    const Point x = grand->controller->matrix.transformVector(Point(1, 0, 0));
    EXPECT_NEAR(x.y, 2, kTol);
    // No node in this tree has a start time, so the root's time arrives unshifted three levels
    // down.
    EXPECT_EQ(grand->lastT, 4);

    // a node without controller reports 0 and hands its parent's matrix down
    KVNode bare;
    auto* probe = new ProbeNode();
    bare.addChild(probe);
    EXPECT_EQ(bare.update(1, world), 0);
    expectMatrix(probe->lastParent, world, 0);
}

// Local time is t minus startTime, held at 0 from below: with startTime 2, t = 1 gives 0 and not
// -1, and t = 7.5 gives 5.5.
TEST(Node, StartTimeShiftsLocalTime) {
    KVNode n;
    n.controller = new KVTransformController();
    n.controller->setLoop(0);
    n.controller->addPositionKey(Point(0, 0, 0), 0);
    // The x value runs from 0 to 10 over ten units of time, so the position reads back the local
    // time directly.
    n.controller->addPositionKey(Point(10, 0, 0), 10);
    auto* probe = new ProbeNode();
    n.addChild(probe);
    n.startTime = 2;
    struct Case {
        float t, local;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}, {7.5f, 5.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        n.update(c.t, Matrix());
        EXPECT_NEAR(n.controller->position.value.x, c.local, kTol);
        // The child receives the shifted time, not the caller's, so a start time of its own would
        // count from its parent's.
        EXPECT_EQ(probe->lastT, c.local);
    }
}

// The end time is inclusive: with 5, the node is alive at 5 and gone at 5.001. Times before the
// start time still count as alive, as -3 shows.
TEST(Node, IsAlive) {
    KVNode forever;
    KVNode dies("d", nullptr, 5);
    struct Case {
        float t;
        int forever, dies;
    } cases[] = {{-3, 1, 1}, {0, 1, 1}, {5, 1, 1}, {5.001f, 1, 0}, {1e9f, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(forever.isAlive(c.t), c.forever) << c.t;
        EXPECT_EQ(dies.isAlive(c.t), c.dies) << c.t;
    }
}

TEST(Node, QueriesWithoutControllerLeaveOutputsAlone) {
    KVNode n;
    Point p(7, 7, 7), s(8, 8, 8), a(9, 9, 9);
    float angle = 42;
    KVQuat q(0.5f, 0.5f, 0.5f, 0.5f);
    Matrix m;
    // Moves the matrix off its identity default, so a query that reset it would be noticed.
    m.m[3] = 5;
    EXPECT_EQ(n.getPosition(p), 0);
    EXPECT_EQ(n.getZAxis(p), 0);
    EXPECT_EQ(n.getPositionAxisAngle(p, a, angle), 0);
    EXPECT_EQ(n.getPositionScaleAxisAngle(p, s, a, angle), 0);
    EXPECT_EQ(n.getPositionScaleRotation(p, s, q), 0);
    EXPECT_EQ(n.getMatrix(m), 0);
    EXPECT_EQ(n.getInverseMatrix(m), 0);
    EXPECT_EQ(p, Point(7, 7, 7));
    EXPECT_EQ(s, Point(8, 8, 8));
    EXPECT_EQ(a, Point(9, 9, 9));
    EXPECT_EQ(angle, 42);
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(m.m[3], 5);
    // nothing to move either
    n.translate(Point(1, 1, 1));
    n.scale(Point(2, 2, 2));
    n.rotateKeys(KVQuat());
    n.setTransform(Point(), Point(), KVQuat());
}

TEST(Node, QueriesWithController) {
    KVNode n;
    n.controller = makeController(Point(1, 2, 3), KVQuat(Point(0, 1, 0), 90), Point(2, 2, 2));
    // With an identity parent, the controller's matrix equals the local transform, so the numbers
    // expected below are the ones given to makeController.
    n.update(0, Matrix());
    Point p, s, a;
    float angle = 0;
    KVQuat q;
    EXPECT_EQ(n.getPosition(p), 1);
    EXPECT_EQ(p, Point(1, 2, 3));
    EXPECT_EQ(n.getZAxis(p), 1);
    EXPECT_NEAR(p.x, 2, kTol);  // third column: z turned to +x, scaled by 2
    EXPECT_EQ(n.getPositionAxisAngle(p, a, angle), 1);
    EXPECT_NEAR(a.y, 1, kTol);
    EXPECT_NEAR(angle, 90, 1e-3f);
    EXPECT_EQ(n.getPositionScaleAxisAngle(p, s, a, angle), 1);
    EXPECT_EQ(s, Point(2, 2, 2));
    EXPECT_EQ(n.getPositionScaleRotation(p, s, q), 1);
    // A quaternion holds the sine of half the angle: 90 degrees about y gives sin 45 = 0.7071 in
    // y.
    EXPECT_NEAR(q.y, 0.70710678f, kTol);
    Matrix m, inv, id;
    EXPECT_EQ(n.getMatrix(m), 1);
    EXPECT_EQ(n.getInverseMatrix(inv), 1);
    m.multiply(id, inv);
    expectMatrix(id, Matrix());

    // Writes the track values at once, in the order position, scale, rotation; no update is needed
    // before they can be read back.
    n.setTransform(Point(4, 5, 6), Point(1, 1, 1), KVQuat());
    EXPECT_EQ(n.controller->position.value, Point(4, 5, 6));
    EXPECT_EQ(n.controller->rotation.value.w, 1);
}

TEST(Node, TranslateOwnKeysScaleWholeSubtree) {
    KVNode root;
    root.controller = new KVTransformController();
    root.controller->addPositionKey(Point(1, 1, 1), 0);
    auto* child = new KVNode();
    child->controller = new KVTransformController();
    child->controller->addPositionKey(Point(1, 2, 3), 0);
    root.addChild(child);

    root.translate(Point(10, 0, 0));
    EXPECT_EQ(root.controller->position.keyAt(0)->value, Point(11, 1, 1));
    // The child's keys are relative to its parent, so moving the root's keys already carries the
    // child along. Shifting both would move it twice.
    EXPECT_EQ(child->controller->position.keyAt(0)->value, Point(1, 2, 3));

    root.scale(Point(2, 3, 4));
    EXPECT_EQ(root.controller->position.keyAt(0)->value, Point(22, 3, 4));
    // Scaling does go down the tree, component by component: (1,2,3) times (2,3,4) gives (2,6,12).
    EXPECT_EQ(child->controller->position.keyAt(0)->value, Point(2, 6, 12));

    root.controller->addRotationKey(KVQuat(), 0);
    child->controller->addRotationKey(KVQuat(), 0);
    root.rotateKeys(KVQuat(Point(1, 0, 0), 90));
    // The turn reaches the child's keys as well: an identity key turned by 90 degrees about x has
    // sin 45 in x.
    EXPECT_NEAR(child->controller->rotation.keyAt(0)->value.x, 0.70710678f, kTol);

    root.rewind();
    EXPECT_EQ(root.children.capacity(), 1u);
}

TEST(Node, CopyAndCloneKeepParentAndOwnTheirParts) {
    KVNode holder("holder");
    auto* src = new KVNode("src", nullptr, 12);
    holder.addChild(src);
    src->controller = makeController(Point(1, 2, 3), KVQuat(), Point(1, 1, 1));
    src->controller->addPositionKey(Point(5, 5, 5), 1);
    // Differs from the default so that the check for 0 below proves the start time is not carried
    // over, unlike the end time.
    src->startTime = 4;
    auto* a = new KVNode("a");
    auto* b = new KVNode("b");
    src->addChild(a);
    src->addChild(b);
    b->addChild(new KVNode("b1"));

    for (bool viaClone : {false, true}) {
        SCOPED_TRACE(viaClone ? "clone" : "copy");
        // copy() returns the collectable base type and needs the cast; clone() returns a node
        // directly. Both must give the same result.
        KVNode* c = viaClone ? src->clone() : static_cast<KVNode*>(src->copy());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, KitString("src"));
        EXPECT_EQ(c->parent, &holder);           // keeps the parent pointer
        EXPECT_EQ(holder.childCount(), 1u);      // but is not among its children
        EXPECT_EQ(c->endTime, 12);
        EXPECT_EQ(c->startTime, 0);
        EXPECT_EQ(c->flags, 3u);                 // owns what it copied
        ASSERT_NE(c->controller, nullptr);
        EXPECT_NE(c->controller, src->controller);
        EXPECT_EQ(c->controller->position.keyCount(), 1u);
        EXPECT_NE(c->controller->position.keyAt(0), src->controller->position.keyAt(0));
        ASSERT_EQ(c->childCount(), 2u);
        EXPECT_EQ(c->childAt(0)->name, KitString("a"));
        EXPECT_NE(c->childAt(0), a);
        // Only the top of the copy keeps the old parent. Copied children must point to the copy,
        // or they would refer to the source tree.
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(c->childAt(i)->parent, c);
        ASSERT_EQ(c->childAt(1)->childCount(), 1u);
        EXPECT_EQ(c->childAt(1)->childAt(0)->parent, c->childAt(1));
        delete c;  // frees its own copies only
    }
    // The source must be whole after both deletions, which shows that no key list or child was
    // shared.
    EXPECT_EQ(src->controller->position.keyCount(), 1u);
    EXPECT_EQ(src->childAt(1)->childCount(), 1u);
}

TEST(Node, CopyOfANodeWithoutControllerHasNone) {
    KVNode n("n");
    n.flags = 0;
    KVNode copy(n);
    EXPECT_EQ(copy.controller, nullptr);
    // The source's 0 is not taken over: a copy holds its own parts, so it must be the one to free
    // them.
    EXPECT_EQ(copy.flags, 3u);
}

TEST(Node, CloneOfADerivedClassWithoutItsOwnCloneIsAPlainNode) {
    // A light has no clone of its own: its clone (and that of a light among the children) is a
    // plain node.
    struct Case {
        const char* what;
        std::function<KVNode*(const char*)> make;
    } cases[] = {
        {"derived", [](const char* n) -> KVNode* { return new PlainDerived(n); }},
        {"light", [](const char* n) -> KVNode* { return new KVLight(n); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::unique_ptr<KVNode> d(k.make("light-like"));
        d->addChild(k.make("kid"));
        KVNode* c = d->clone();
        // typeid compares the exact dynamic type. A dynamic_cast to KVNode would also succeed for
        // a derived object and prove nothing.
        EXPECT_EQ(typeid(*c), typeid(KVNode));
        EXPECT_EQ(c->name, KitString("light-like"));
        ASSERT_EQ(c->childCount(), 1u);
        EXPECT_EQ(typeid(*c->childAt(0)), typeid(KVNode));
        EXPECT_EQ(c->childAt(0)->parent, c);
        delete c;
    }
}

TEST(Node, ClearHonoursTheOwnershipFlags) {
    auto* controller = new KVTransformController();
    auto* child = new KVNode("kid");
    {
        // The inner scope also runs the destructor, so the controller and the child must outlive
        // both clear() and the end of the node.
        KVNode n;
        n.flags = 0;
        n.controller = controller;
        n.addChild(child);
        n.clear();
        EXPECT_EQ(n.controller, nullptr);
        EXPECT_EQ(n.childCount(), 0u);
        EXPECT_EQ(n.flags, 0u);
    }
    // still alive: they belong to someone else
    EXPECT_EQ(child->name, KitString("kid"));
    controller->setLoop(0);

    KVNode owner;
    owner.controller = controller;
    owner.addChild(child);
    // The owner's destructor still runs after this, so clear() must drop its pointers as well as
    // free what they point to.
    owner.clear();  // flags 3: both go (the sanitizer checks they are freed exactly once)
    EXPECT_EQ(owner.controller, nullptr);
    EXPECT_EQ(owner.childCount(), 0u);
}

TEST(Node, AddAndRemoveChild) {
    KVNode n;
    auto* c = new KVNode("c");
    n.addChild(c);
    EXPECT_EQ(c->parent, &n);
    EXPECT_TRUE(n.removeChild(c));
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_FALSE(n.removeChild(c));
    // Removal gives the child back to the caller, so the node no longer frees it.
    delete c;
}

namespace {

// Records the tree operations that reach it, in order.
class RecordingNode : public KVNode {
public:
    RecordingNode(const char* nm, std::vector<std::string>* log) : KVNode(nm), log_(log) {}
    void reset(float t) override {
        // The cast to int keeps the log text short: 3 is logged as "3" and not as "3.000000".
        log_->push_back(std::string(name.c_str()) + " reset " + std::to_string(int(t)));
        KVNode::reset(t);
    }
    int cull(float t, const CullView& view) override {
        log_->push_back(std::string(name.c_str()) + " cull " + std::to_string(int(t)));
        return KVNode::cull(t, view);
    }
    void replaceReference(RWCollectable* old, RWCollectable* replacement) override {
        log_->push_back(std::string(name.c_str()) + " replace");
        KVNode::replaceReference(old, replacement);
    }

private:
    // Not owned. The log must outlive the node, so the test declares it before the tree.
    std::vector<std::string>* log_;
};

}  // namespace

TEST(Node, TreeOperationsVisitEveryChildInOrder) {
    // a plain root over a, b; b over b1: the plain node hands each operation to its children
    // in order and does nothing of its own
    std::vector<std::string> log;
    KVNode root("root");
    root.addChild(new RecordingNode("a", &log));
    auto* b = new RecordingNode("b", &log);
    root.addChild(b);
    // Placed under b to show the order goes depth first: b is logged before b1 because a node
    // records itself before it passes the call on.
    b->addChild(new RecordingNode("b1", &log));
    const CullView view;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expect;
    } cases[] = {
        {"reset", [&] { root.reset(3); }, {"a reset 3", "b reset 3", "b1 reset 3"}},
        {"cull", [&] { EXPECT_EQ(root.cull(4, view), 1); }, {"a cull 4", "b cull 4", "b1 cull 4"}},
        {"replaceReference", [&] { root.replaceReference(&root, nullptr); }, {"a replace", "b replace", "b1 replace"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one log, so it must be emptied before each run.
        log.clear();
        c.run();
        EXPECT_EQ(log, c.expect);
    }
    KVNode leaf;
    EXPECT_EQ(leaf.cull(0, view), 1);
}

TEST(Node, RewindTrimsTheWholeTree) {
    KVNode root;
    root.controller = new KVTransformController();
    root.controller->addPositionKey(Point(1, 1, 1), 0);
    auto* child = new KVNode();
    child->controller = new KVTransformController();
    child->controller->addRotationKey(KVQuat(), 0);
    child->controller->addRotationKey(KVQuat(Point(0, 1, 0), 10), 1);
    child->addChild(new KVNode());
    child->addChild(new KVNode());
    root.addChild(child);
    // Spare room is a precondition: if the list were already tight, the trim checked below would
    // prove nothing.
    ASSERT_GT(child->children.capacity(), 2u);
    root.rewind();
    EXPECT_EQ(root.children.capacity(), 1u);
    EXPECT_EQ(child->children.capacity(), 2u);
    // A key list starts with the container's default capacity, so 1 here means it was cut down to
    // its single key.
    EXPECT_EQ(root.controller->position.keys->capacity(), 1u);
    EXPECT_EQ(child->controller->rotation.keys->capacity(), 2u);
}
