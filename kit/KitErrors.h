// The collection kit's exception family. Every failure inside the kit and the persistence layer is
// thrown as one of these; loaders catch RWxmsg and report failure by their result.
#pragma once

#include <exception>
#include <string>

class RWxmsg : public std::exception {
public:
    RWxmsg() = default;
    explicit RWxmsg(const char* msg) : msg_(msg ? msg : "") {}
    explicit RWxmsg(std::string msg) : msg_(std::move(msg)) {}
    const char* why() const noexcept { return msg_.c_str(); }
    const char* what() const noexcept override { return msg_.c_str(); }

private:
    std::string msg_;
};

// Out of memory.
class RWxalloc : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

// Bad data from outside the program (a wrong file magic, ...).
class RWExternalErr : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

class RWFileErr : public RWExternalErr {
public:
    using RWExternalErr::RWExternalErr;
};

class RWStreamErr : public RWExternalErr {
public:
    using RWExternalErr::RWExternalErr;
};

// An inconsistency: a bad back-reference, an unregistered class id, a broken invariant.
class RWInternalErr : public RWxmsg {
public:
    using RWxmsg::RWxmsg;
};

// An index outside a collection's bounds.
class RWBoundsErr : public RWInternalErr {
public:
    using RWInternalErr::RWInternalErr;
};

// Why a world, or a record of one, was refused: what the data asked for that the program will not
// do, or what it holds that cannot be read or shown.
enum class RefusalReason {
    FrameWork,    // a frame would do more work than a frame may (faces, nodes, binds, lookups, ...)
    ScreenFill,   // the faces would cover the view more times over than a frame may fill
    Creatures,    // more creatures than the flocks may hold
    Copies,       // clones or copies of templates past what a world may make
    Projectiles,  // more projectiles in flight than the collide stage may test
    Depth,        // records nested, or a node tree grown, deeper than allowed
    Class,        // a record of a class the place does not take, or of no registered class
    Version,      // a layout version newer than the class knows
    CutRecord,    // the data ends, or fails to read, inside a record
    Reference,    // a reference to no object read before, or to one of the wrong kind
    Ownership,    // an object two holders would own, or one that would own itself
    View,         // a camera or a fog that cannot draw
    SlowFrames,   // frames that take too long to draw
    NotAScene     // data that is not a scene at all (a wrong file magic, an empty file)
};

// The short name of a reason, as the programs and tools print it ("frame work", "cut record", ...).
inline const char* refusalName(RefusalReason reason) {
    switch (reason) {
    case RefusalReason::FrameWork:
        return "frame work";
    case RefusalReason::ScreenFill:
        return "screen fill";
    case RefusalReason::Creatures:
        return "creatures";
    case RefusalReason::Copies:
        return "copies";
    case RefusalReason::Projectiles:
        return "projectiles";
    case RefusalReason::Depth:
        return "depth";
    case RefusalReason::Class:
        return "class";
    case RefusalReason::Version:
        return "version";
    case RefusalReason::CutRecord:
        return "cut record";
    case RefusalReason::Reference:
        return "reference";
    case RefusalReason::Ownership:
        return "ownership";
    case RefusalReason::View:
        return "view";
    case RefusalReason::SlowFrames:
        return "slow frames";
    case RefusalReason::NotAScene:
        return "not a scene";
    }
    return "unknown";
}

// The one refusal: every bound and check on what a world holds throws it, with its reason and a
// line that says what was refused ("a frame of 300000 units, 262144 allowed"). It is an internal
// error of the kit's family, so every handler of those still takes it.
class Refusal : public RWInternalErr {
public:
    Refusal(RefusalReason reason, const std::string& detail)
        : RWInternalErr(std::string(refusalName(reason)) + (detail.empty() ? "" : ": " + detail)), reason_(reason) {}
    explicit Refusal(RefusalReason reason) : Refusal(reason, std::string()) {}
    RefusalReason reason() const noexcept { return reason_; }

private:
    RefusalReason reason_;
};
