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
