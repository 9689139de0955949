/*
 * Puts wrapper functions over part of a GL function table and turns the calls that reach them into
 * counts and draw-state numbers. State calls, material calls and vertices are packed into an Op;
 * take() either stores it in the list being compiled or applies it, and callList() later replays
 * the stored ones through the same apply(). The wrappers are free functions, so they find their
 * tally through the file-wide pointer `active`, which the constructor sets and the destructor
 * clears. The counters start afresh at takeFrame(), while the draw state and the lists carry over
 * from frame to frame.
 */
#include "GlDrawTally.h"

#include <algorithm>
#include <cstring>

#include "engine/render/GlConstants.h"

namespace {

GlDrawTally* active = nullptr;

#define API VANTREL_APIENTRY

// A call made now, or one that goes into the list being compiled.
void take(const GlDrawTally::Op& op) {
    if (!active) return;
    // In a GL_COMPILE list GL only stores the call, so it counts nothing until callList() replays
    // it.
    if (active->compiling())
        active->note(op);
    else
        active->apply(op);
}

GlDrawTally::Op op(GlDrawTally::Op::Kind kind, std::uint32_t a = 0, std::uint32_t b = 0) {
    GlDrawTally::Op o{kind};
    o.a = a;
    o.b = b;
    return o;
}

bool passing = true;  // the per-vertex entries call the replaced ones

void API tBindTexture(GLenum target, GLuint texture) {
    take(op(GlDrawTally::Op::Bind, texture));
    if (active && active->replaced.glBindTexture) active->replaced.glBindTexture(target, texture);
}
void API tEnable(GLenum cap) {
    take(op(GlDrawTally::Op::Enable, cap));
    if (active && active->replaced.glEnable) active->replaced.glEnable(cap);
}
void API tDisable(GLenum cap) {
    take(op(GlDrawTally::Op::Disable, cap));
    if (active && active->replaced.glDisable) active->replaced.glDisable(cap);
}
void API tMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    GlDrawTally::Op o = op(GlDrawTally::Op::Material, face, pname);
    // One value for the shininess, three for the colour indexes, four for the rest: never more
    // than Op::values holds, so the copy below stays inside it.
    o.count = pname == GL_SHININESS ? 1 : pname == GL_COLOR_INDEXES ? 3 : 4;
    if (params) std::memcpy(o.values, params, sizeof(float) * static_cast<std::size_t>(o.count));
    take(o);
    if (active && active->replaced.glMaterialfv) active->replaced.glMaterialfv(face, pname, params);
}
void API tMaterialf(GLenum face, GLenum pname, GLfloat param) {
    GlDrawTally::Op o = op(GlDrawTally::Op::Material, face, pname);
    o.count = 1;
    o.values[0] = param;
    take(o);
    if (active && active->replaced.glMaterialf) active->replaced.glMaterialf(face, pname, param);
}
void API tNewList(GLuint list, GLenum mode) {
    if (active) active->newList(list, mode);
    if (active && active->replaced.glNewList) active->replaced.glNewList(list, mode);
}
void API tEndList() {
    if (active && active->replaced.glEndList) active->replaced.glEndList();
    if (active) active->endList();
}
void API tCallList(GLuint list) {
    if (active && active->replaced.glCallList) active->replaced.glCallList(list);
    if (active) active->callList(list);
}
void API tVertex3fv(const GLfloat* v) {
    // Reported even when `passing` is false: the draw states need each vertex, only the forwarding
    // is dropped.
    take(op(GlDrawTally::Op::Vertex));
    if (passing && active && active->replaced.glVertex3fv) active->replaced.glVertex3fv(v);
}
void API tBegin(GLenum mode) {
    if (passing && active && active->replaced.glBegin) active->replaced.glBegin(mode);
}
void API tEnd() {
    if (passing && active && active->replaced.glEnd) active->replaced.glEnd();
}
void API tNormal3fv(const GLfloat* v) {
    if (passing && active && active->replaced.glNormal3fv) active->replaced.glNormal3fv(v);
}
void API tTexCoord2fv(const GLfloat* v) {
    if (passing && active && active->replaced.glTexCoord2fv) active->replaced.glTexCoord2fv(v);
}
void API tColor3ubv(const GLubyte* v) {
    if (passing && active && active->replaced.glColor3ubv) active->replaced.glColor3ubv(v);
}

// Every wrapped entry: X(field, wrapper).
#define TALLY_ENTRIES(X)             \
    X(glBindTexture, tBindTexture)   \
    X(glEnable, tEnable)             \
    X(glDisable, tDisable)           \
    X(glMaterialfv, tMaterialfv)     \
    X(glMaterialf, tMaterialf)       \
    X(glNewList, tNewList)           \
    X(glEndList, tEndList)           \
    X(glCallList, tCallList)         \
    X(glVertex3fv, tVertex3fv)       \
    X(glBegin, tBegin)               \
    X(glEnd, tEnd)                   \
    X(glNormal3fv, tNormal3fv)       \
    X(glTexCoord2fv, tTexCoord2fv)   \
    X(glColor3ubv, tColor3ubv)

}  // namespace

// `replaced` copies the table before the body overwrites its entries, so the wrappers forward to
// what stood there before and not to themselves. The table is held by reference and must outlive
// the tally, as the destructor writes to it.
GlDrawTally::GlDrawTally(GlFunctionTable& table, bool passVertices) : replaced(table), table_(table) {
    active = this;
    passing = passVertices;
#define TALLY_INSTALL(field, wrapper) table_.field = wrapper;
    TALLY_ENTRIES(TALLY_INSTALL)
#undef TALLY_INSTALL
}

GlDrawTally::~GlDrawTally() {
// Puts back the wrapped entries alone; a change made meanwhile to another entry of the table
// stays.
#define TALLY_RESTORE(field, wrapper) table_.field = replaced.field;
    TALLY_ENTRIES(TALLY_RESTORE)
#undef TALLY_RESTORE
    if (active == this) active = nullptr;
    passing = true;
}

GlDrawTally::Frame GlDrawTally::takeFrame() {
    Frame f = frame_;
    // Binding 5, 7 and 5 again gives binds 3 and textures 2, since named_ holds each name once.
    f.textures = static_cast<int>(named_.size());
    frame_ = Frame();
    named_.clear();
    return f;
}

void GlDrawTally::apply(const Op& o) {
    switch (o.kind) {
    case Op::Bind:
        ++frame_.binds;
        if (std::find(named_.begin(), named_.end(), o.a) == named_.end()) named_.push_back(o.a);
        bound_ = o.a;
        // Marks the number as out of date. It is worked out at the next vertex, so several changes
        // between two vertices cost one lookup.
        state_ = -1;
        break;
    case Op::Enable:
    case Op::Disable:
        if (o.a != GL_TEXTURE_2D) break;
        ++frame_.switches;
        texturing_ = o.kind == Op::Enable ? 1 : 0;
        state_ = -1;
        break;
    case Op::Material:
        ++frame_.materialCalls;
        // A call for back faces alone is counted but leaves the stored material as it was.
        if (o.a != GL_BACK) material_[o.b].assign(o.values, o.values + o.count);
        state_ = -1;
        break;
    case Op::Vertex:
        if (!vertexStates) break;
        if (state_ < 0) state_ = stateNumber();
        vertexStates->push_back(state_);
        break;
    }
}

void GlDrawTally::newList(std::uint32_t name, std::uint32_t mode) {
    // 0 stands for no list being compiled. In the other mode GL runs the calls while it stores
    // them, so they are applied at once.
    compiling_ = mode == GL_COMPILE ? name : 0;
    if (compiling_) lists_[compiling_].clear();
}

void GlDrawTally::endList() { compiling_ = 0; }

void GlDrawTally::callList(std::uint32_t name) {
    const auto list = lists_.find(name);
    if (list == lists_.end()) return;
    ++frame_.listCalls;
    if (std::any_of(list->second.begin(), list->second.end(), [](const Op& o) { return o.kind == Op::Bind; }))
        ++frame_.bindingLists;
    // Replayed into the live state: what the list binds or sets still holds for the vertices drawn
    // after it, as in GL.
    for (const Op& o : list->second) apply(o);
}

// The numbers given so far stay in states_, so vertices from before and after this call can still
// be compared.
void GlDrawTally::forgetState() {
    texturing_ = -1;
    bound_ = -1;
    material_.clear();
    state_ = -1;
}

int GlDrawTally::stateNumber() {
    std::string key = texturing_ == 0 ? "off" : texturing_ == 1 ? "texture " : "texturing unknown, texture ";
    // With texturing off the bound texture does not show, so it stays out of the key: untextured
    // vertices drawn under textures 3 and 8 get the same number if their material is equal.
    if (texturing_ != 0) key += bound_ < 0 ? "unknown" : std::to_string(bound_);
    for (const auto& m : material_) {
        key += " |";
        for (float v : m.second) {
            // The bit pattern keeps values apart that differ only in their last digits, which
            // rounded decimal text could merge.
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            key += " " + std::to_string(bits);
        }
    }
    // size() is read before the insertion, so the first state gets 0 and the second 1. A key
    // already present keeps its number, because emplace then inserts nothing.
    return states_.emplace(key, static_cast<int>(states_.size())).first->second;
}
