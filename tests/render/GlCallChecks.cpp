/*
 * Follows a run of GL and WGL calls and aborts when one breaks a rule it checks: order, names,
 * stack depth, sizes or pointers. The state it keeps is its own: the open glBegin, the list being
 * compiled, the names handed out, the matrix and attribute stacks and the vertex arrays. A call
 * compiled between glNewList and glEndList is judged within that list, and each finished list
 * keeps one flag, primitiveSafe, that later calls of it are judged by. Names must be handed out
 * before use, and checkReleased ends a run by demanding that lists and textures were deleted.
 */
#include "GlCallChecks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/render/GlConstants.h"

namespace {

// The smallest stack depths GL 1.1 guarantees.
constexpr std::size_t kModelviewStack = 32;
// The depth counts the current matrix too, so two levels allow a single push.
constexpr std::size_t kProjectionStack = 2;
constexpr std::size_t kTextureStack = 2;
constexpr std::size_t kAttributeStack = 16;
// Pixel formats the engine's constants leave out.
constexpr GLenum kColourIndex = 0x1900;
constexpr GLenum kStencilIndex = 0x1901;

std::string number(std::uint64_t v) { return std::to_string(v); }

// Names as disjoint ranges first -> one past the last.
using Ranges = std::map<GLuint, std::uint64_t>;

// The range that holds name, or end.
Ranges::const_iterator rangeOf(const Ranges& r, GLuint name) {
    // With ranges 1 -> 4 and 10 -> 12, name 3 finds 10, steps back to 1 and is held because 3 < 4;
    // name 4 is in neither. The ranges being disjoint, no earlier one needs a look.
    auto it = r.upper_bound(name);
    if (it == r.begin()) return r.end();
    --it;
    return name < it->second ? it : r.end();
}

// Cuts the names from first up to but not including end out of the ranges, splitting one that
// sticks out on both sides: 1 -> 10 without 3 -> 5 leaves 1 -> 3 and 5 -> 10.
void removeRange(Ranges& r, std::uint64_t first, std::uint64_t end) {
    auto it = r.upper_bound(static_cast<GLuint>(first));
    if (it != r.begin()) --it;
    while (it != r.end() && it->first < end) {
        const std::uint64_t a = it->first, b = it->second;
        if (b <= first) {
            ++it;
            continue;
        }
        // The erase comes before the pieces go back in, since the left piece reuses the key just
        // erased.
        it = r.erase(it);
        if (a < first) r[static_cast<GLuint>(a)] = first;
        if (b > end) r[static_cast<GLuint>(end)] = b;
    }
}

void addRange(Ranges& r, std::uint64_t first, std::uint64_t end) {
    // Overlaps go first, so the ranges stay disjoint and rangeOf can rely on one step back.
    // Neighbours that merely touch remain separate entries.
    removeRange(r, first, end);
    r[static_cast<GLuint>(first)] = end;
}

int components(GLenum format) {
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case kColourIndex:
    case GL_DEPTH_COMPONENT:
    case kStencilIndex: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

int typeBytes(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES: return 2;
    case GL_3_BYTES: return 3;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
    }
}

// Bytes of an image of width x height pixels, each row padded to the alignment (0 when empty).
std::uint64_t imageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type, GLint alignment,
                         const char* call) {
    const int c = components(format), b = typeBytes(type);
    // The last three are types of list names for glCallLists; they have a size but describe no
    // pixels.
    if (c == 0 || b == 0 || type == GL_2_BYTES || type == GL_3_BYTES || type == GL_4_BYTES)
        GlCallChecks::refuse(std::string(call) + " with format " + number(format) + " and type " + number(type));
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t row = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(c * b);
    const std::uint64_t a = static_cast<std::uint64_t>(alignment);
    // Rounds up to the alignment. Three GL_RGB pixels of unsigned bytes make a row of 9 bytes and
    // a stride of 12 at alignment 4; two such rows take 12 + 9 = 21 bytes, as the last one needs
    // no padding.
    const std::uint64_t stride = (row + a - 1) / a * a;
    return stride * static_cast<std::uint64_t>(height - 1) + row;
}

// A list name of glCallLists as the offset from the list base it stands for (GL adds it to the base
// in unsigned arithmetic, so a negative one wraps).
template <class T>
std::uint64_t nameAt(const unsigned char* at) {
    T v;
    // Copied because the address need not be aligned for T.
    std::memcpy(&v, at, sizeof v);
    // -1 is widened to 2^64 - 1; added to a list base of 10 and cut to 32 bits it gives 9.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
}

}  // namespace

// Does not return, and the callers count on that: calledList would go on to dereference the end
// iterator, and arrayPointer a null array.
void GlCallChecks::refuse(const std::string& what) {
    std::fprintf(stderr, "GL call refused: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void GlCallChecks::readBytes(const void* p, std::size_t n, const char* what) {
    if (n == 0) return;
    if (!p) refuse(std::string(what) + " given a null pointer for " + number(n) + " bytes");
    // volatile keeps the compiler from dropping reads whose values are not used, so a pointer to
    // too little memory can show here rather than later. Nothing is read for n = 0, where null is
    // accepted.
    const volatile unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) (void)bytes[i];
}

int GlCallChecks::fogValues(GLenum pname) { return pname == GL_FOG_COLOR ? 4 : 1; }

int GlCallChecks::lightValues(GLenum pname) {
    switch (pname) {
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return 1;
    default: return 4;
    }
}

int GlCallChecks::materialValues(GLenum pname) {
    return pname == GL_SHININESS ? 1 : pname == GL_COLOR_INDEXES ? 3 : 4;
}

int GlCallChecks::lightModelValues(GLenum pname) { return pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1; }

// ---- order ------------------------------------------------------------------------------------

void GlCallChecks::enter(const char* name, Kind kind) {
    // Immediate calls take effect at once even while a list is compiled, so they are checked
    // against the running state below.
    if (compilingList() && kind != Kind::Immediate) {
        // Compiled, not run: the list's own glBegin decides.
        if (listPrimitive_ && kind != Kind::Vertex)
            refuse(std::string(name) + " between glBegin and glEnd in list " + number(compiling_));
        if (kind != Kind::Vertex) compiled_.primitiveSafe = false;
        return;
    }
    if (primitive_ && kind != Kind::Vertex) refuse(std::string(name) + " between glBegin and glEnd");
}

void GlCallChecks::begin(GLenum mode) {
    if (mode > GL_POLYGON) refuse("glBegin(" + number(mode) + "): no such primitive");
    if (compilingList()) {
        if (listPrimitive_) refuse("glBegin after glBegin in list " + number(compiling_));
        // The list gets a glBegin state of its own, and primitive_ stays untouched because nothing
        // is drawn yet.
        listPrimitive_ = true;
        compiled_.primitiveSafe = false;
        return;
    }
    if (primitive_) refuse("glBegin after glBegin");
    primitive_ = true;
}

void GlCallChecks::end() {
    if (compilingList()) {
        // A list has to open the primitive it ends, so one that would close its caller's glBegin
        // is refused.
        if (!listPrimitive_) refuse("glEnd without glBegin in list " + number(compiling_));
        listPrimitive_ = false;
        compiled_.primitiveSafe = false;
        return;
    }
    if (!primitive_) refuse("glEnd without glBegin");
    primitive_ = false;
}

void GlCallChecks::newList(GLuint list, GLenum mode) {
    if (primitive_) refuse("glNewList between glBegin and glEnd");
    if (compilingList()) refuse("glNewList(" + number(list) + ") while list " + number(compiling_) + " is compiled");
    if (mode != GL_COMPILE)
        refuse("glNewList(" + number(list) + ") in mode " + number(mode) + ": only GL_COMPILE lists are followed");
    if (list == 0) refuse("glNewList(0)");
    // Stricter than GL, which accepts a list name it never handed out. Names set by fontLists
    // count too.
    if (rangeOf(listNames_, list) == listNames_.end())
        refuse("glNewList(" + number(list) + "): a name glGenLists did not hand out (or deleted)");
    compiling_ = list;
    // The earlier contents under this name stay in lists_ until endList replaces them.
    compiled_ = List();
    listPrimitive_ = false;
}

void GlCallChecks::endList() {
    if (!compilingList()) refuse("glEndList without glNewList");
    if (listPrimitive_) refuse("glEndList between glBegin and glEnd in list " + number(compiling_));
    lists_[compiling_] = compiled_;
    compiling_ = 0;
}

// Finds the list or refuses, where GL silently ignores a call of a list that was not defined.
// Inside a compilation the list being built is refused as well, because it would call itself.
const GlCallChecks::List& GlCallChecks::calledList(GLuint list, const char* call) const {
    if (compilingList() && list == compiling_)
        refuse(std::string(call) + " of list " + number(list) + " while it is compiled");
    const auto it = lists_.find(list);
    if (it == lists_.end()) {
        if (rangeOf(listNames_, list) == listNames_.end())
            refuse(std::string(call) + " of list " + number(list) + ", a name not handed out (or deleted)");
        refuse(std::string(call) + " of list " + number(list) + " before it was compiled");
    }
    return it->second;
}

void GlCallChecks::noteCall(const List& callee, const char* call) {
    if (compilingList()) {
        if (listPrimitive_ && !callee.primitiveSafe)
            refuse(std::string(call) + " between glBegin and glEnd in list " + number(compiling_) +
                   " of a list that holds calls refused there");
        // The flag is passed up: a list that calls an unfit list is itself unfit inside a
        // primitive.
        compiled_.primitiveSafe = compiled_.primitiveSafe && callee.primitiveSafe;
        return;
    }
    if (primitive_ && !callee.primitiveSafe)
        refuse(std::string(call) + " between glBegin and glEnd of a list that holds calls refused there");
}

void GlCallChecks::callList(GLuint list) { noteCall(calledList(list, "glCallList"), "glCallList"); }

void GlCallChecks::callLists(GLsizei n, GLenum type, const GLvoid* lists) {
    if (n < 0) refuse("glCallLists(" + std::to_string(n) + ")");
    const int size = typeBytes(type);
    if (size == 0 || type == GL_DOUBLE) refuse("glCallLists with type " + number(type));
    const std::size_t count = static_cast<std::size_t>(n);
    readBytes(lists, count * static_cast<std::size_t>(size), "glCallLists");
    const unsigned char* bytes = static_cast<const unsigned char*>(lists);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* at = bytes + i * static_cast<std::size_t>(size);
        std::uint64_t offset = 0;
        switch (type) {
        case GL_BYTE: offset = nameAt<GLbyte>(at); break;
        case GL_SHORT: offset = nameAt<GLshort>(at); break;
        case GL_UNSIGNED_SHORT: offset = nameAt<GLushort>(at); break;
        case GL_INT: offset = nameAt<GLint>(at); break;
        case GL_UNSIGNED_INT: offset = nameAt<GLuint>(at); break;
        case GL_FLOAT: offset = nameAt<GLfloat>(at); break;
        // The byte-group types put the high byte first whatever the machine's order: 1, 2 means 1
        // * 256 + 2 = 258.
        case GL_2_BYTES: offset = at[0] * 256u + at[1]; break;
        case GL_3_BYTES: offset = (at[0] * 256u + at[1]) * 256u + at[2]; break;
        case GL_4_BYTES: offset = ((at[0] * 256u + at[1]) * 256u + at[2]) * 256u + at[3]; break;
        default: offset = at[0]; break;  // GL_UNSIGNED_BYTE
        }
        const GLuint list = static_cast<GLuint>(listBase_ + offset);
        noteCall(calledList(list, "glCallLists"), "glCallLists");
    }
}

void GlCallChecks::listBase(GLuint base) {
    // A glListBase compiled into a list is not run at that moment, so the base followed here
    // stays.
    if (!compilingList()) listBase_ = base;
}

// ---- list and texture names ---------------------------------------------------------------------

void GlCallChecks::genLists(GLuint first, GLsizei range) {
    if (range < 0) refuse("glGenLists(" + std::to_string(range) + ")");
    // A first of 0 is GL's answer for no names, so nothing is recorded.
    if (first == 0 || range == 0) return;
    const std::uint64_t end = static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(range);
    // freeLists gives back the very name it starts from when the whole block is free there, so
    // another answer means an overlap.
    if (freeLists(first, range) != first || end > 0xFFFFFFFFull)
        refuse("glGenLists(" + std::to_string(range) + ") answered " + number(first) + ", names in use");
    addRange(listNames_, first, end);
}

// Finds the lowest block of range free names at or after from. With 1 to 3 in use, two names from
// 0 start at 1, overlap, move to 4 and give 4.
GLuint GlCallChecks::freeLists(GLuint from, GLsizei range) const {
    std::uint64_t first = from == 0 ? 1 : from;
    const std::uint64_t n = range > 0 ? static_cast<std::uint64_t>(range) : 0;
    for (const auto& [a, b] : listNames_) {
        if (b <= first) continue;
        if (a >= first + n) break;
        first = b;  // overlaps: try after it
    }
    // The 64-bit sum avoids a wrap; 0, which no list can have, says that no block fits.
    return first + n <= 0xFFFFFFFFull ? static_cast<GLuint>(first) : 0u;
}

bool GlCallChecks::listExists(GLuint list) const { return lists_.count(list) != 0; }

void GlCallChecks::deleteLists(GLuint list, GLsizei range) {
    if (range < 0) refuse("glDeleteLists(" + number(list) + ", " + std::to_string(range) + ")");
    const std::uint64_t end = static_cast<std::uint64_t>(list) + static_cast<std::uint64_t>(range);
    if (compilingList() && compiling_ >= list && compiling_ < end)
        refuse("glDeleteLists of list " + number(compiling_) + " while it is compiled");
    removeRange(listNames_, list, end);
    // An end past 32 bits would wrap to a small name when cast, so the deletion then runs to the
    // end of the map.
    lists_.erase(lists_.lower_bound(list), end > 0xFFFFFFFFull ? lists_.end() : lists_.lower_bound(static_cast<GLuint>(end)));
}

void GlCallChecks::fontLists(GLuint base, GLuint count) {
    if (compilingList()) refuse("wglUseFontBitmaps while list " + number(compiling_) + " is compiled");
    if (count == 0) return;
    if (base == 0) refuse("wglUseFontBitmaps with list base 0");
    const std::uint64_t end = static_cast<std::uint64_t>(base) + count;
    // The font lists take their names without glGenLists, even ones already handed out, and have
    // contents at once, so they can be called without a glNewList.
    addRange(listNames_, base, end);
    for (std::uint64_t n = base; n < end; ++n) lists_[static_cast<GLuint>(n)].primitiveSafe = false;  // glBitmap
}

void GlCallChecks::genTextures(GLsizei n, const GLuint* textures) {
    if (n < 0) refuse("glGenTextures(" + std::to_string(n) + ")");
    readBytes(textures, static_cast<std::size_t>(n) * sizeof(GLuint), "glGenTextures");
    for (GLsizei k = 0; k < n; ++k) {
        // insert reports false for a name already present, which also catches the same name twice
        // in one answer.
        if (textures[k] == 0 || !textures_.insert(textures[k]).second)
            refuse("glGenTextures answered " + number(textures[k]) + ", a name in use");
    }
}

void GlCallChecks::deleteTextures(GLsizei n, const GLuint* textures) {
    if (n < 0) refuse("glDeleteTextures(" + std::to_string(n) + ")");
    readBytes(textures, static_cast<std::size_t>(n) * sizeof(GLuint), "glDeleteTextures");
    for (GLsizei k = 0; k < n; ++k) textures_.erase(textures[k]);
}

void GlCallChecks::bindTexture(GLenum target, GLuint texture) {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_1D) refuse("glBindTexture with target " + number(target));
    if (texture != 0 && !textures_.count(texture))
        refuse("glBindTexture(" + number(texture) + "): a name glGenTextures did not hand out (or deleted)");
}

void GlCallChecks::texImage2D(GLint level, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                              const GLvoid* pixels) {
    if (level < 0 || width < 0 || height < 0 || border < 0 || border > 1)
        refuse("glTexImage2D(level " + std::to_string(level) + ", " + std::to_string(width) + " x " +
               std::to_string(height) + ", border " + std::to_string(border) + ")");
    const std::uint64_t bytes = imageBytes(width, height, format, type, unpackAlignment_, "glTexImage2D");
    // GL accepts null pixels and leaves the image undefined; the format, type and sizes have been
    // checked by then.
    if (pixels) readBytes(pixels, static_cast<std::size_t>(bytes), "glTexImage2D");
}

void GlCallChecks::pixelStore(GLenum pname, GLint param) {
    if (pname != GL_UNPACK_ALIGNMENT && pname != GL_PACK_ALIGNMENT) return;
    if (param != 1 && param != 2 && param != 4 && param != 8)
        refuse("glPixelStorei alignment " + std::to_string(param));
    (pname == GL_UNPACK_ALIGNMENT ? unpackAlignment_ : packAlignment_) = param;
}

void GlCallChecks::readPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
    if (width < 0 || height < 0) refuse("glReadPixels of " + std::to_string(width) + " x " + std::to_string(height));
    // The buffer is read although GL writes to it; touching each byte tests that the memory for
    // the full image is there.
    readBytes(pixels, static_cast<std::size_t>(imageBytes(width, height, format, type, packAlignment_, "glReadPixels")),
              "glReadPixels");
}

// ---- stacks -----------------------------------------------------------------------------------

std::size_t& GlCallChecks::matrixDepth() {
    return matrixMode_ == GL_PROJECTION ? projectionDepth_ : matrixMode_ == GL_TEXTURE ? textureDepth_ : modelviewDepth_;
}

void GlCallChecks::matrixMode(GLenum mode) {
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE)
        refuse("glMatrixMode(" + number(mode) + ")");
    if (!compilingList()) matrixMode_ = mode;
}

void GlCallChecks::pushMatrix() {
    // Compiled pushes are not run now, so they do not count toward the depth.
    if (compilingList()) return;
    const std::size_t limit =
        matrixMode_ == GL_PROJECTION ? kProjectionStack : matrixMode_ == GL_TEXTURE ? kTextureStack : kModelviewStack;
    if (matrixDepth() >= limit) refuse("glPushMatrix past a stack of " + number(limit) + " matrices");
    ++matrixDepth();
}

void GlCallChecks::popMatrix() {
    if (compilingList()) return;
    if (matrixDepth() <= 1) refuse("glPopMatrix with no matrix pushed");
    --matrixDepth();
}

void GlCallChecks::pushAttrib(GLbitfield mask) {
    if (compilingList()) return;
    if (attributes_.size() >= kAttributeStack) refuse("glPushAttrib past a stack of 16");
    attributes_.push_back({mask, listBase_});
}

void GlCallChecks::popAttrib() {
    if (compilingList()) return;
    if (attributes_.empty()) refuse("glPopAttrib with nothing pushed");
    // The list base is saved with each push, but comes back when that push's mask asked for list
    // state.
    if (attributes_.back().mask & GL_LIST_BIT) listBase_ = attributes_.back().listBase;
    attributes_.pop_back();
}

// ---- vertex arrays ----------------------------------------------------------------------------

GlCallChecks::Array* GlCallChecks::array(GLenum which) {
    switch (which) {
    case GL_VERTEX_ARRAY: return &vertices_;
    case GL_NORMAL_ARRAY: return &normals_;
    case GL_COLOR_ARRAY: return &colours_;
    case GL_TEXTURE_COORD_ARRAY: return &texCoords_;
    default: return nullptr;
    }
}

void GlCallChecks::clientState(GLenum which, bool enabled) {
    if (Array* a = array(which)) a->enabled = enabled;
}

// The pointer is stored, not read: the data behind it may be filled in later, up to
// glArrayElement. The enabled flag is carried over, since glEnableClientState may come before or
// after.
void GlCallChecks::arrayPointer(GLenum which, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    Array* a = array(which);
    if (!a || size < 1 || size > 4 || stride < 0 || typeBytes(type) == 0)
        refuse("array pointer of size " + std::to_string(size) + ", type " + number(type) + ", stride " +
               std::to_string(stride));
    *a = Array{a->enabled, size, type, stride, pointer};
}

void GlCallChecks::arrayElement(GLint i) {
    if (i < 0) refuse("glArrayElement(" + std::to_string(i) + ")");
    for (const Array* a : {&vertices_, &normals_, &colours_, &texCoords_}) {
        if (!a->enabled) continue;
        if (!a->pointer) refuse("glArrayElement with an enabled array that has no pointer");
        const std::size_t element = static_cast<std::size_t>(a->size * typeBytes(a->type));
        // A stride of 0 means packed elements: with three floats an element is 12 bytes and
        // element 2 starts at byte 24.
        const std::size_t stride = a->stride ? static_cast<std::size_t>(a->stride) : element;
        readBytes(static_cast<const unsigned char*>(a->pointer) + static_cast<std::size_t>(i) * stride, element,
                  "glArrayElement");
    }
}

// ---- the end of a run -------------------------------------------------------------------------

void GlCallChecks::checkReleased() const {
    if (primitive_) refuse("a glBegin never ended");
    if (compilingList()) refuse("list " + number(compiling_) + " never ended");
    // The message names the lowest range; its end is one past the last name, hence the - 1.
    if (!listNames_.empty())
        refuse("display lists from " + number(listNames_.begin()->first) + " to " +
               number(listNames_.begin()->second - 1) + " never deleted");
    if (!textures_.empty()) refuse("texture " + number(*textures_.begin()) + " never deleted");
}
