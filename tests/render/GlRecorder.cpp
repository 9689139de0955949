/*
 * Stands in for GL, WGL and a few GDI functions: an entry has its call checked, records it as a
 * line of text with its numbers, and gives the caller a canned answer where one is due. It builds
 * a Line, whose constructor reports the call to the checks, runs its own check if it has one,
 * appends the arguments and ends with done(), which stores the call. The entries are free
 * functions and reach the recorder through activeRecorder, set by the constructor and put back by
 * the destructor. The query functions at the end read the stored calls, as made or with display
 * lists expanded.
 */
#include "GlRecorder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/render/GlPixelFormat.h"

namespace {

// Element of the tables that enumName() and Line::bits() search from front to back.
struct EnumName {
    const char* name;
    GLenum value;
};
#include "GlEnumNames.inc"

// The recorder that the entries write to: the newest one alive, or null. GL entries carry no
// context argument, so it has to be file-wide.
GlRecorder* activeRecorder = nullptr;

std::string hex(unsigned long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", v);
    return buf;
}

// The shortest "%g" text that reads back as the same value; plain digits (no exponent) for
// magnitudes from 1e-4 up to the limit.
template <typename T>
std::string shortest(T v, int maxDigits, double plainLimit) {
    char buf[48];
    const double a = std::fabs(static_cast<double>(v));
    // Zero has no magnitude to compare with the lower bound, so it is let in by itself.
    const bool plain = a == 0 || (a >= 1e-4 && a < plainLimit);
    for (int p = 1; p <= maxDigits; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(v));
        // "%g" turns to an exponent when the number has more integer digits than the precision:
        // 100 gives "1e+02" at one and two digits and is taken only at three, as "100". The limits
        // passed in match maxDigits, so below them the last precision has no exponent.
        if (plain && std::strchr(buf, 'e')) continue;
        // The text is narrowed back to T before the comparison. For 0.1f this accepts "0.1";
        // compared as doubles the two would differ and the text would grow to "0.100000001". A NaN
        // equals nothing, so it leaves the loop with the text of the last precision.
        if (static_cast<T>(std::strtod(buf, nullptr)) == v) break;
    }
    return buf;
}

// Nine significant digits are enough to bring any finite float back exactly.
std::string floatText(float v) { return shortest(v, 9, 1e9); }

using Kind = GlCallChecks::Kind;

// One call: passed through the active recorder's checks when it is made, then, while the recorder
// keeps its calls, its line under construction, appended to the recorder by done().
class Line {
public:
    // The kind goes to the checks and is not stored with the call. Entries marked Vertex are those
    // GL allows between glBegin and glEnd. The GL entries marked Immediate are those GL carries
    // out at once even while a display list is being compiled, such as glGenLists or glReadPixels.
    explicit Line(const char* name, Kind kind = Kind::State)
        : name_(name), keep_(activeRecorder && activeRecorder->keepCalls) {
        // Runs before the entry's own check and whether or not calls are kept, so turning
        // keepCalls off saves the text and the memory but loses no check.
        if (activeRecorder) activeRecorder->checks.enter(name, kind);
        if (!keep_) return;
        call_.name = name;
        call_.line = std::string(name) + "(";
    }
    // The other appenders end here: it writes the separating comma and adds no number. Text passed
    // straight to it therefore shows in the line but not in call_.numbers, which holds the numeric
    // arguments alone, in their order.
    Line& raw(const std::string& text) {
        if (!keep_) return *this;
        if (args_++) call_.line += ", ";
        call_.line += text;
        return *this;
    }
    Line& e(GLenum v) {
        if (!keep_) return *this;
        // The number is stored besides the name because done() and expandInto() read arguments
        // back by position.
        call_.numbers.push_back(v);
        return raw(GlRecorder::enumName(v));
    }
    Line& i(long long v) {
        if (!keep_) return *this;
        call_.numbers.push_back(static_cast<double>(v));
        return raw(std::to_string(v));
    }
    Line& f(float v) {
        if (!keep_) return *this;
        call_.numbers.push_back(v);
        // quietFloats changes the text alone; the exact value is still in the numbers.
        return raw(quiet() ? std::string("#") : floatText(v));
    }
    // Not subject to quietFloats: doubles, such as the planes of glFrustum, are written out in
    // full.
    Line& d(double v) {
        if (!keep_) return *this;
        call_.numbers.push_back(v);
        return raw(GlRecorder::number(v));
    }
    // A float parameter that carries an enumerant (texture filters, wrap and environment modes).
    Line& fe(float v) {
        if (!keep_) return *this;
        const GLenum asEnum = static_cast<GLenum>(v);
        // The value is shown as a name only if it is a whole number that the table knows.
        // enumName() answers hex text for an unknown value, hence the test of the prefix: 0.5
        // becomes 0, differs from it and is written as a float, while 9729 is GL_LINEAR and gets
        // its name if the table lists it.
        if (v >= 0 && static_cast<float>(asEnum) == v && GlRecorder::enumName(asEnum).compare(0, 3, "GL_") == 0) {
            call_.numbers.push_back(v);
            return raw(GlRecorder::enumName(asEnum));
        }
        return f(v);
    }
    Line& fv(const GLfloat* v, int n) {
        if (quiet()) return array(v, n, [](GLfloat) { return std::string("#"); });
        return array(v, n, floatText);
    }
    Line& uv(const GLuint* v, int n) { return array(v, n, [](GLuint x) { return std::to_string(x); }); }
    Line& ubv(const GLubyte* v, int n) { return array(v, n, [](GLubyte x) { return std::to_string(x); }); }
    Line& bits(GLbitfield mask) {
        if (!keep_) return *this;
        call_.numbers.push_back(mask);
        // Tested first, or the mask would be spelled out bit by bit.
        if (mask == GL_ALL_ATTRIB_BITS) return raw("GL_ALL_ATTRIB_BITS");
        std::string s;
        GLbitfield rest = mask;
        for (const EnumName& b : kBitNames) {
            if (rest & b.value) {
                if (!s.empty()) s += "|";
                s += b.name;
                // A bit that has been named is taken out, so `rest` ends up with the bits no table
                // entry covers.
                rest &= ~b.value;
            }
        }
        // Unnamed bits are added in hex so that none is lost from the line; a mask of 0 gives
        // "0x0" and not an empty argument.
        if (rest || s.empty()) {
            if (!s.empty()) s += "|";
            s += hex(rest);
        }
        return raw(s);
    }
    Line& primitive(GLenum mode) {
        if (!keep_) return *this;
        // Indexed by the mode itself, as GL numbers the primitives 0 to 9 in this order. A lookup
        // by value alone could not serve here: 1 is GL_LINES as a primitive but GL_ONE as a blend
        // factor.
        static const char* const names[] = {"GL_POINTS", "GL_LINES", "GL_LINE_LOOP", "GL_LINE_STRIP",
                                            "GL_TRIANGLES", "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN",
                                            "GL_QUADS", "GL_QUAD_STRIP", "GL_POLYGON"};
        call_.numbers.push_back(mode);
        return raw(mode < 10 ? std::string(names[mode]) : hex(mode));
    }
    // The factors 0 and 1 share their values with other enumerants, so they are named here before
    // the general table is asked.
    Line& blend(GLenum factor) {
        if (!keep_) return *this;
        call_.numbers.push_back(factor);
        if (factor == GL_ZERO) return raw("GL_ZERO");
        if (factor == GL_ONE) return raw("GL_ONE");
        return raw(GlRecorder::enumName(factor));
    }
    Line& boolean(GLboolean v) {
        if (!keep_) return *this;
        call_.numbers.push_back(v);
        return raw(v == GL_FALSE ? "GL_FALSE" : v == GL_TRUE ? "GL_TRUE" : std::to_string(v));
    }
    // A handle is written as its address and adds no number, so the positions in call_.numbers
    // skip it.
    Line& handle(const void* p) { return raw(p ? hex(reinterpret_cast<std::uintptr_t>(p)) : std::string("null")); }
    // Tells only whether a pointer was given: an address would change from run to run and make
    // lines impossible to compare.
    Line& data(const void* p) { return raw(p ? "data" : "null"); }
    Line& descriptor(const GlPixelFormatDescriptor* pfd) {
        if (!keep_) return *this;
        if (!pfd) return raw("null");
        std::string s = "{";
        auto field = [&](const char* name, unsigned long long v, bool asHex = false) {
            // Fields that are zero are left out, so the line shows just what the caller filled in;
            // a descriptor of zeros gives "{}".
            if (!v) return;
            // A length above 1 means that a field already follows the opening brace.
            if (s.size() > 1) s += ", ";
            s += std::string(name) + "=" + (asHex ? hex(v) : std::to_string(v));
        };
        field("nSize", pfd->nSize);
        field("nVersion", pfd->nVersion);
        field("dwFlags", pfd->dwFlags, true);
        field("iPixelType", pfd->iPixelType);
        field("cColorBits", pfd->cColorBits);
        field("cRedBits", pfd->cRedBits);
        field("cRedShift", pfd->cRedShift);
        field("cGreenBits", pfd->cGreenBits);
        field("cGreenShift", pfd->cGreenShift);
        field("cBlueBits", pfd->cBlueBits);
        field("cBlueShift", pfd->cBlueShift);
        field("cAlphaBits", pfd->cAlphaBits);
        field("cAlphaShift", pfd->cAlphaShift);
        field("cAccumBits", pfd->cAccumBits);
        field("cAccumRedBits", pfd->cAccumRedBits);
        field("cAccumGreenBits", pfd->cAccumGreenBits);
        field("cAccumBlueBits", pfd->cAccumBlueBits);
        field("cAccumAlphaBits", pfd->cAccumAlphaBits);
        field("cDepthBits", pfd->cDepthBits);
        field("cStencilBits", pfd->cStencilBits);
        field("cAuxBuffers", pfd->cAuxBuffers);
        field("iLayerType", pfd->iLayerType);
        field("bReserved", pfd->bReserved);
        field("dwLayerMask", pfd->dwLayerMask, true);
        field("dwVisibleMask", pfd->dwVisibleMask, true);
        field("dwDamageMask", pfd->dwDamageMask, true);
        return raw(s + "}");
    }
    // Appends what the call returned: "glGenLists(2) -> 1".
    Line& result(const std::string& text) {
        if (!keep_) return *this;
        // Kept aside, because the closing bracket is written by done(); it can thus be set at any
        // point before done().
        returned_ = text;
        return *this;
    }
    // Must be the last call on a Line, since call_ is moved away at the end. A Line that never
    // reaches it leaves no trace among the calls, though its checks have run.
    void done() {
        if (!keep_) return;
        call_.line += ")";
        if (!returned_.empty()) call_.line += " -> " + returned_;
        if (!activeRecorder) return;
        GlRecorder& r = *activeRecorder;
        // The glNewList and glEndList calls frame a list and are not part of it, so these two
        // branches change `compiling` without storing the call in the list.
        if (call_.name == "glEndList") {
            r.compiling = 0;
        } else if (call_.name == "glNewList") {
            // Relies on rNewList() appending the list first and the mode second. Only GL_COMPILE
            // holds calls back; in the other mode they take effect where they stand, so
            // `compiling` stays 0 and they are kept in `calls` alone.
            r.compiling = call_.numbers[1] == GL_COMPILE ? static_cast<GLuint>(call_.numbers[0]) : 0;
            // A name compiled again starts empty, as GL replaces the old contents.
            if (r.compiling) r.lists[r.compiling].clear();
        } else if (r.compiling) {
            // A copy, since the call also goes into `calls` below. `calls` is the full log in the
            // order made, and expandInto() skips the compiled stretches in it.
            r.lists[r.compiling].push_back(call_);
        }
        r.calls.push_back(std::move(call_));
    }

private:
    static bool quiet() { return activeRecorder && activeRecorder->quietFloats; }
    // "{a, b, ...}" of n values written by text, or "null"; every value is a number of the call.
    // GL reads all n values, so the checks do too (a null pointer is refused).
    template <class T, class Text>
    Line& array(const T* v, int n, Text text) {
        // Comes before the test of keep_, so the memory is checked even when nothing is recorded,
        // and before the loop below reads it. A count of zero or less asks for 0 bytes.
        GlCallChecks::readBytes(v, n > 0 ? static_cast<std::size_t>(n) * sizeof(T) : 0u, name_);
        if (!keep_) return *this;
        // No numbers are added for a null array, so the arguments after it would move forward in
        // call_.numbers.
        if (!v) return raw("null");
        std::string s = "{";
        for (int k = 0; k < n; ++k) {
            if (k) s += ", ";
            s += text(v[k]);
            call_.numbers.push_back(v[k]);
        }
        return raw(s + "}");
    }

    const char* name_;
    // Read once at the start of the call, so a change of keepCalls takes effect with the next
    // Line.
    bool keep_;
    GlRecorder::Call call_;
    int args_ = 0;
    std::string returned_;
};

// For entries that need the recorder to answer: names to hand out, preset results, queued errors.
// Entries that return nothing mostly go through checks() instead and do nothing when no recorder
// is alive.
GlRecorder& rec() {
    // Entries called with no recorder alive would be a test fault; fail loudly.
    if (!activeRecorder) {
        std::fprintf(stderr, "GlRecorder: a recording entry was called with no recorder alive\n");
        std::abort();
    }
    return *activeRecorder;
}

std::string boolText(GlBool b) { return b ? "TRUE" : "FALSE"; }
// The active recorder's checks; calls made with no recorder alive are neither checked nor recorded.
GlCallChecks* checks() { return activeRecorder ? &activeRecorder->checks : nullptr; }

#define API VANTREL_APIENTRY

void API rArrayElement(GLint i) {
    // The shape of an entry with a check of its own: the Line comes first so that the general
    // check sees the call before the specific one, and the arguments are written last.
    Line l("glArrayElement", Kind::Vertex);
    if (GlCallChecks* c = checks()) c->arrayElement(i);
    l.i(i).done();
}
void API rAlphaFunc(GLenum func, GLclampf ref) { Line("glAlphaFunc").e(func).f(ref).done(); }
void API rBegin(GLenum mode) {
    Line l("glBegin", Kind::Vertex);  // the check of a glBegin inside another is begin's
    if (GlCallChecks* c = checks()) c->begin(mode);
    l.primitive(mode).done();
}
void API rBindTexture(GLenum target, GLuint texture) {
    Line l("glBindTexture");
    if (GlCallChecks* c = checks()) c->bindTexture(target, texture);
    l.e(target).i(texture).done();
}
void API rBlendFunc(GLenum s, GLenum d) { Line("glBlendFunc").blend(s).blend(d).done(); }
void API rCallList(GLuint list) {
    Line l("glCallList", Kind::Vertex);
    if (GlCallChecks* c = checks()) c->callList(list);
    l.i(list).done();
}
void API rCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
    Line l("glCallLists", Kind::Vertex);
    if (GlCallChecks* c = checks()) c->callLists(n, type, lists);
    l.i(n).e(type);
    // Bytes are how text is drawn with font lists, so they are shown as the string itself; n gives
    // the length, as the data need not end in a zero. Other types show only whether there was
    // data.
    if (lists && n > 0 && type == GL_UNSIGNED_BYTE) {
        l.raw("\"" + std::string(static_cast<const char*>(lists), static_cast<std::size_t>(n)) + "\"");
    } else {
        l.data(lists);
    }
    l.done();
}
void API rClear(GLbitfield mask) { Line("glClear").bits(mask).done(); }
void API rClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) { Line("glClearColor").f(r).f(g).f(b).f(a).done(); }
void API rClearDepth(GLclampd depth) { Line("glClearDepth").d(depth).done(); }
void API rColor3f(GLfloat r, GLfloat g, GLfloat b) { Line("glColor3f", Kind::Vertex).f(r).f(g).f(b).done(); }
void API rColor3fv(const GLfloat* v) { Line("glColor3fv", Kind::Vertex).fv(v, 3).done(); }
void API rColor3ubv(const GLubyte* v) { Line("glColor3ubv", Kind::Vertex).ubv(v, 3).done(); }
void arrayPointer(const char* name, GLenum array, GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    Line l(name, Kind::Immediate);
    if (GlCallChecks* c = checks()) c->arrayPointer(array, size, type, stride, p);
    // glNormalPointer has no size argument. The 3 that rNormalPointer() passes serves the check
    // and must not appear in the line.
    if (array != GL_NORMAL_ARRAY) l.i(size);
    l.e(type).i(stride).data(p).done();
}
void API rColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    arrayPointer("glColorPointer", GL_COLOR_ARRAY, size, type, stride, p);
}
void API rCullFace(GLenum mode) { Line("glCullFace").e(mode).done(); }
void API rDeleteLists(GLuint list, GLsizei range) {
    Line l("glDeleteLists", Kind::Immediate);
    if (GlCallChecks* c = checks()) c->deleteLists(list, range);
    l.i(list).i(range).done();
}
void API rDeleteTextures(GLsizei n, const GLuint* textures) {
    Line l("glDeleteTextures", Kind::Immediate);
    // The check gets the names before they are read for the line below.
    if (GlCallChecks* c = checks()) c->deleteTextures(n, textures);
    l.i(n).uv(textures, n).done();
}
void API rDepthFunc(GLenum func) { Line("glDepthFunc").e(func).done(); }
void API rDepthMask(GLboolean flag) { Line("glDepthMask").boolean(flag).done(); }
void API rDisable(GLenum cap) { Line("glDisable").e(cap).done(); }
void API rDisableClientState(GLenum a) {
    Line l("glDisableClientState", Kind::Immediate);
    if (GlCallChecks* c = checks()) c->clientState(a, false);
    l.e(a).done();
}
void API rEnable(GLenum cap) { Line("glEnable").e(cap).done(); }
void API rEnableClientState(GLenum a) {
    Line l("glEnableClientState", Kind::Immediate);
    if (GlCallChecks* c = checks()) c->clientState(a, true);
    l.e(a).done();
}
void API rEnd() {
    Line l("glEnd", Kind::Vertex);  // allowed only there: the check is end's
    if (GlCallChecks* c = checks()) c->end();
    l.done();
}
void API rEndList() {
    Line l("glEndList", Kind::Immediate);
    if (GlCallChecks* c = checks()) c->endList();
    l.done();
}
void API rFinish() { Line("glFinish", Kind::Immediate).done(); }
void API rFogf(GLenum pname, GLfloat param) { Line("glFogf").e(pname).f(param).done(); }
void API rFogfv(GLenum pname, const GLfloat* params) {
    // The number of floats behind the pointer depends on pname, so it is asked of the checks; too
    // large a count would read past the caller's array. The light, light model and material
    // entries do the same.
    Line("glFogfv").e(pname).fv(params, GlCallChecks::fogValues(pname)).done();
}
void API rFogi(GLenum pname, GLint param) {
    Line l("glFogi");
    l.e(pname);
    // The fog mode is an enumerant passed as an integer; other parameters are plain numbers.
    if (pname == GL_FOG_MODE) l.e(static_cast<GLenum>(param));
    else l.i(param);
    l.done();
}
void API rFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Line("glFrustum").d(l).d(r).d(b).d(t).d(n).d(f).done();
}
GLuint API rGenLists(GLsizei range) {
    Line l("glGenLists", Kind::Immediate);
    GlRecorder& g = rec();
    GLuint first = 0;
    // A failure asked for by the test, or a range that is not positive, leaves `first` at 0, which
    // is how GL reports that no lists were made.
    if (!g.failGenLists && range > 0) {
        // Names no list uses, as GL hands out (the font's lists among them).
        first = g.checks.freeLists(g.nextList, range);
        // The search goes on after the block just given: 3 lists from 5 on move nextList to 8.
        // When no room was found it stays where it was.
        if (first != 0) g.nextList = first + static_cast<GLuint>(range);
    }
    // Told of failures too, with 0 as the first name.
    g.checks.genLists(first, range);
    l.i(range).result(std::to_string(first)).done();
    return first;
}
void API rGenTextures(GLsizei n, GLuint* textures) {
    Line l("glGenTextures", Kind::Immediate);
    GlRecorder& g = rec();
    // The names are filled in before the line is written, so the line shows what the caller
    // received. Each name is handed out once, as the counter only goes up.
    for (GLsizei k = 0; k < n && textures; ++k) textures[k] = g.nextTexture++;
    g.checks.genTextures(n, textures);
    l.i(n).uv(textures, n).done();
}
GLenum API rGetError() {
    Line l("glGetError", Kind::Immediate);
    GlRecorder& g = rec();
    GLenum e = GL_NO_ERROR;
    // Hands out the queued errors one per call in their order and then GL_NO_ERROR, so a caller
    // that loops until there is no error comes to an end.
    if (!g.errors.empty()) {
        e = g.errors.front();
        g.errors.pop_front();
    }
    // GL_NO_ERROR is 0, a value shared with other enumerants, so it is named here and not looked
    // up.
    l.result(e == GL_NO_ERROR ? "GL_NO_ERROR" : GlRecorder::enumName(e)).done();
    return e;
}
const GLubyte* API rGetString(GLenum name) {
    Line l("glGetString", Kind::Immediate);
    GlRecorder& g = rec();
    auto it = g.strings.find(name);
    l.e(name).done();
    // Points into the string the recorder holds, so it is good only while that entry is unchanged
    // and the recorder lives. A name that was not set up gives null.
    return it == g.strings.end() ? nullptr : reinterpret_cast<const GLubyte*>(it->second.c_str());
}
void API rHint(GLenum target, GLenum mode) { Line("glHint").e(target).e(mode).done(); }
GLboolean API rIsList(GLuint list) {
    Line l("glIsList", Kind::Immediate);
    // A preset answer; it does not depend on which lists were made. rIsTexture() works in the same
    // way.
    GLboolean r = rec().isListResult;
    l.i(list).result(r ? "GL_TRUE" : "GL_FALSE").done();
    return r;
}
GLboolean API rIsTexture(GLuint texture) {
    Line l("glIsTexture", Kind::Immediate);
    GLboolean r = rec().isTextureResult;
    l.i(texture).result(r ? "GL_TRUE" : "GL_FALSE").done();
    return r;
}
void API rLightModelfv(GLenum pname, const GLfloat* params) {
    Line("glLightModelfv").e(pname).fv(params, GlCallChecks::lightModelValues(pname)).done();
}
void API rLightf(GLenum light, GLenum pname, GLfloat param) { Line("glLightf").e(light).e(pname).f(param).done(); }
void API rLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    Line("glLightfv").e(light).e(pname).fv(params, GlCallChecks::lightValues(pname)).done();
}
void API rListBase(GLuint base) {
    Line l("glListBase");
    if (GlCallChecks* c = checks()) c->listBase(base);
    l.i(base).done();
}
void API rLoadIdentity() { Line("glLoadIdentity").done(); }
void API rLoadMatrixf(const GLfloat* m) { Line("glLoadMatrixf").fv(m, 16).done(); }
void API rMaterialf(GLenum face, GLenum pname, GLfloat param) {
    Line("glMaterialf", Kind::Vertex).e(face).e(pname).f(param).done();
}
void API rMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    Line("glMaterialfv", Kind::Vertex).e(face).e(pname).fv(params, GlCallChecks::materialValues(pname)).done();
}
void API rMatrixMode(GLenum mode) {
    Line l("glMatrixMode");
    if (GlCallChecks* c = checks()) c->matrixMode(mode);
    l.e(mode).done();
}
void API rMultMatrixf(const GLfloat* m) { Line("glMultMatrixf").fv(m, 16).done(); }
void API rNewList(GLuint list, GLenum mode) {
    Line l("glNewList", Kind::Immediate);
    if (GlCallChecks* c = checks()) c->newList(list, mode);
    l.i(list).e(mode).done();
}
void API rNormal3fv(const GLfloat* v) { Line("glNormal3fv", Kind::Vertex).fv(v, 3).done(); }
void API rNormalPointer(GLenum type, GLsizei stride, const GLvoid* p) {
    arrayPointer("glNormalPointer", GL_NORMAL_ARRAY, 3, type, stride, p);
}
void API rOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    Line("glOrtho").d(l).d(r).d(b).d(t).d(n).d(f).done();
}
void API rPixelStorei(GLenum pname, GLint param) {
    Line l("glPixelStorei", Kind::Immediate);
    if (GlCallChecks* c = checks()) c->pixelStore(pname, param);
    l.e(pname).i(param).done();
}
void API rPopAttrib() {
    Line l("glPopAttrib");
    if (GlCallChecks* c = checks()) c->popAttrib();
    l.done();
}
void API rPopMatrix() {
    Line l("glPopMatrix");
    if (GlCallChecks* c = checks()) c->popMatrix();
    l.done();
}
void API rPushAttrib(GLbitfield mask) {
    Line l("glPushAttrib");
    if (GlCallChecks* c = checks()) c->pushAttrib(mask);
    l.bits(mask).done();
}
void API rPushMatrix() {
    Line l("glPushMatrix");
    if (GlCallChecks* c = checks()) c->pushMatrix();
    l.done();
}
void API rRasterPos2i(GLint x, GLint y) { Line("glRasterPos2i").i(x).i(y).done(); }
void API rReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels) {
    Line l("glReadPixels", Kind::Immediate);
    GlRecorder& g = rec();
    g.checks.readPixels(w, h, format, type, pixels);
    l.i(x).i(y).i(w).i(h).e(format).e(type).data(pixels).done();
    // The callback stands in for the framebuffer and may fill `pixels`. It runs after done(), so
    // the call is already among the recorded ones when it is entered. Without a callback the
    // buffer stays untouched.
    if (g.readPixels) g.readPixels(x, y, w, h, format, type, pixels);
}
void API rShadeModel(GLenum mode) { Line("glShadeModel").e(mode).done(); }
void API rTexCoord2fv(const GLfloat* v) { Line("glTexCoord2fv", Kind::Vertex).fv(v, 2).done(); }
void API rTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    arrayPointer("glTexCoordPointer", GL_TEXTURE_COORD_ARRAY, size, type, stride, p);
}
void API rTexEnvf(GLenum target, GLenum pname, GLfloat param) { Line("glTexEnvf").e(target).e(pname).fe(param).done(); }
void API rTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                     GLenum format, GLenum type, const GLvoid* pixels) {
    Line l("glTexImage2D");
    if (GlCallChecks* c = checks()) c->texImage2D(level, w, h, border, format, type, pixels);
    l.e(target).i(level);
    // Values up to 4 are the old way of giving the number of components and are written as
    // numbers; larger ones are format enumerants.
    if (internalformat > 4) l.e(static_cast<GLenum>(internalformat));
    else l.i(internalformat);
    l.i(w).i(h).i(border).e(format).e(type).data(pixels).done();
}
void API rTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    Line("glTexParameterf").e(target).e(pname).fe(param).done();
}
void API rVertex3fv(const GLfloat* v) { Line("glVertex3fv", Kind::Vertex).fv(v, 3).done(); }
void API rVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    arrayPointer("glVertexPointer", GL_VERTEX_ARRAY, size, type, stride, p);
}
void API rViewport(GLint x, GLint y, GLsizei w, GLsizei h) { Line("glViewport").i(x).i(y).i(w).i(h).done(); }

// WGL and GDI: none of them may come between glBegin and glEnd.
int choose(const char* name, GlDc dc, const GlPixelFormatDescriptor* pfd) {
    Line l(name, Kind::Immediate);
    int r = rec().chosenFormat;
    l.handle(dc).descriptor(pfd).result(std::to_string(r)).done();
    return r;
}
int describe(const char* name, GlDc dc, int format, unsigned int bytes, GlPixelFormatDescriptor* pfd) {
    Line l(name, Kind::Immediate);
    GlRecorder& g = rec();
    l.handle(dc).i(format).i(bytes).done();
    // Filled only if the caller's buffer holds the whole structure. It is cleared first, so that
    // everything but the size, version and flags reads as zero. The return value is the preset one
    // in either case, also for a null buffer, with which callers ask for the number of formats.
    if (pfd && bytes >= sizeof *pfd) {
        std::memset(pfd, 0, sizeof *pfd);
        pfd->nSize = sizeof *pfd;
        pfd->nVersion = 1;
        pfd->dwFlags = g.describedFlags;
    }
    return g.describeResult;
}
GlBool setFormat(const char* name, GlDc dc, int format, const GlPixelFormatDescriptor* pfd) {
    Line l(name, Kind::Immediate);
    GlBool r = rec().setFormatResult;
    l.handle(dc).i(format).descriptor(pfd).result(boolText(r)).done();
    return r;
}
int getFormat(const char* name, GlDc dc) {
    Line l(name, Kind::Immediate);
    int r = rec().currentFormat;
    l.handle(dc).result(std::to_string(r)).done();
    return r;
}
GlBool swap(const char* name, GlDc dc) {
    Line l(name, Kind::Immediate);
    GlBool r = rec().swapResult;
    // Recorded without its result, so the line is the same whether the swap is set to succeed or
    // fail.
    l.handle(dc).done();
    return r;
}
GlBool useFont(const char* name, GlDc dc, GlDword first, GlDword count, GlDword listBase) {
    Line l(name, Kind::Immediate);
    GlRecorder& g = rec();
    GlBool r = g.fontResult;
    // Font lists come into being without glNewList, so the checks are told of them here; a call
    // set to fail makes none.
    if (r) g.checks.fontLists(listBase, count);
    l.handle(dc).i(first).i(count).i(listBase).result(boolText(r)).done();
    return r;
}

int API wChoosePixelFormat(GlDc dc, const GlPixelFormatDescriptor* pfd) { return choose("wglChoosePixelFormat", dc, pfd); }
GlRc API wCreateContext(GlDc dc) {
    Line l("wglCreateContext", Kind::Immediate);
    GlRc r = rec().createdContext;
    l.handle(dc).result(r ? hex(reinterpret_cast<std::uintptr_t>(r)) : std::string("null")).done();
    return r;
}
GlBool API wDeleteContext(GlRc rc) {
    Line l("wglDeleteContext", Kind::Immediate);
    GlBool r = rec().deleteContextResult;
    l.handle(rc).done();
    return r;
}
int API wDescribePixelFormat(GlDc dc, int f, unsigned int n, GlPixelFormatDescriptor* pfd) {
    return describe("wglDescribePixelFormat", dc, f, n, pfd);
}
GlRc API wGetCurrentContext() {
    Line l("wglGetCurrentContext", Kind::Immediate);
    GlRc r = rec().currentContext;
    l.done();
    return r;
}
GlDc API wGetCurrentDC() {
    Line l("wglGetCurrentDC", Kind::Immediate);
    GlDc r = rec().currentDc;
    l.done();
    return r;
}
GlProc API wGetDefaultProcAddress(const char* name) {
    // Null is written as an empty name, since a std::string must not be built from a null pointer.
    // The answer is null whatever the name, so a caller sees no extension functions.
    Line("wglGetDefaultProcAddress", Kind::Immediate).raw(std::string("\"") + (name ? name : "") + "\"").done();
    return nullptr;
}
int API wGetPixelFormat(GlDc dc) { return getFormat("wglGetPixelFormat", dc); }
GlProc API wGetProcAddress(const char* name) {
    Line("wglGetProcAddress", Kind::Immediate).raw(std::string("\"") + (name ? name : "") + "\"").done();
    return nullptr;
}
GlBool API wMakeCurrent(GlDc dc, GlRc rc) {
    Line l("wglMakeCurrent", Kind::Immediate);
    GlBool r = rec().makeCurrentResult;
    l.handle(dc).handle(rc).done();
    return r;
}
GlBool API wSetPixelFormat(GlDc dc, int f, const GlPixelFormatDescriptor* pfd) { return setFormat("wglSetPixelFormat", dc, f, pfd); }
GlBool API wSwapBuffers(GlDc dc) { return swap("wglSwapBuffers", dc); }
GlBool API wUseFontBitmapsA(GlDc dc, GlDword a, GlDword b, GlDword c) { return useFont("wglUseFontBitmapsA", dc, a, b, c); }
GlBool API wUseFontBitmapsW(GlDc dc, GlDword a, GlDword b, GlDword c) { return useFont("wglUseFontBitmapsW", dc, a, b, c); }
int API gChoosePixelFormat(GlDc dc, const GlPixelFormatDescriptor* pfd) { return choose("ChoosePixelFormat", dc, pfd); }
int API gDescribePixelFormat(GlDc dc, int f, unsigned int n, GlPixelFormatDescriptor* pfd) {
    return describe("DescribePixelFormat", dc, f, n, pfd);
}
int API gGetPixelFormat(GlDc dc) { return getFormat("GetPixelFormat", dc); }
GlBool API gSetPixelFormat(GlDc dc, int f, const GlPixelFormatDescriptor* pfd) { return setFormat("SetPixelFormat", dc, f, pfd); }
GlBool API gSwapBuffers(GlDc dc) { return swap("SwapBuffers", dc); }

#undef API

}  // namespace

// Recorders nest: the newest takes the calls, and the one before it gets them again afterwards.
// They are linked by plain pointers, so they have to be destroyed in the reverse order of their
// making.
GlRecorder::GlRecorder() : previous_(activeRecorder) { activeRecorder = this; }

GlRecorder::~GlRecorder() {
    // A recorder that is no longer the active one must not take the place from the one that is.
    if (activeRecorder == this) activeRecorder = previous_;
}

GlRecorder* GlRecorder::active() { return activeRecorder; }

// The functions put in are the same for every recorder and write to whichever is active when they
// are called, not to the one that made the table. A new entry has to be written above and also
// assigned here, or the field keeps the default of GlFunctionTable.
GlFunctionTable GlRecorder::table() {
    GlFunctionTable t;
    t.glArrayElement = rArrayElement;
    t.glAlphaFunc = rAlphaFunc;
    t.glBegin = rBegin;
    t.glBindTexture = rBindTexture;
    t.glBlendFunc = rBlendFunc;
    t.glCallList = rCallList;
    t.glCallLists = rCallLists;
    t.glClear = rClear;
    t.glClearColor = rClearColor;
    t.glClearDepth = rClearDepth;
    t.glColor3f = rColor3f;
    t.glColor3fv = rColor3fv;
    t.glColor3ubv = rColor3ubv;
    t.glColorPointer = rColorPointer;
    t.glCullFace = rCullFace;
    t.glDeleteLists = rDeleteLists;
    t.glDeleteTextures = rDeleteTextures;
    t.glDepthFunc = rDepthFunc;
    t.glDepthMask = rDepthMask;
    t.glDisable = rDisable;
    t.glDisableClientState = rDisableClientState;
    t.glEnable = rEnable;
    t.glEnableClientState = rEnableClientState;
    t.glEnd = rEnd;
    t.glEndList = rEndList;
    t.glFinish = rFinish;
    t.glFogf = rFogf;
    t.glFogfv = rFogfv;
    t.glFogi = rFogi;
    t.glFrustum = rFrustum;
    t.glGenLists = rGenLists;
    t.glGenTextures = rGenTextures;
    t.glGetError = rGetError;
    t.glGetString = rGetString;
    t.glHint = rHint;
    t.glIsList = rIsList;
    t.glIsTexture = rIsTexture;
    t.glLightModelfv = rLightModelfv;
    t.glLightf = rLightf;
    t.glLightfv = rLightfv;
    t.glListBase = rListBase;
    t.glLoadIdentity = rLoadIdentity;
    t.glLoadMatrixf = rLoadMatrixf;
    t.glMaterialf = rMaterialf;
    t.glMaterialfv = rMaterialfv;
    t.glMatrixMode = rMatrixMode;
    t.glMultMatrixf = rMultMatrixf;
    t.glNewList = rNewList;
    t.glNormal3fv = rNormal3fv;
    t.glNormalPointer = rNormalPointer;
    t.glOrtho = rOrtho;
    t.glPixelStorei = rPixelStorei;
    t.glPopAttrib = rPopAttrib;
    t.glPopMatrix = rPopMatrix;
    t.glPushAttrib = rPushAttrib;
    t.glPushMatrix = rPushMatrix;
    t.glRasterPos2i = rRasterPos2i;
    t.glReadPixels = rReadPixels;
    t.glShadeModel = rShadeModel;
    t.glTexCoord2fv = rTexCoord2fv;
    t.glTexCoordPointer = rTexCoordPointer;
    t.glTexEnvf = rTexEnvf;
    t.glTexImage2D = rTexImage2D;
    t.glTexParameterf = rTexParameterf;
    t.glVertex3fv = rVertex3fv;
    t.glVertexPointer = rVertexPointer;
    t.glViewport = rViewport;
    t.wglChoosePixelFormat = wChoosePixelFormat;
    t.wglCreateContext = wCreateContext;
    t.wglDeleteContext = wDeleteContext;
    t.wglDescribePixelFormat = wDescribePixelFormat;
    t.wglGetCurrentContext = wGetCurrentContext;
    t.wglGetCurrentDC = wGetCurrentDC;
    t.wglGetDefaultProcAddress = wGetDefaultProcAddress;
    t.wglGetPixelFormat = wGetPixelFormat;
    t.wglGetProcAddress = wGetProcAddress;
    t.wglMakeCurrent = wMakeCurrent;
    t.wglSetPixelFormat = wSetPixelFormat;
    t.wglSwapBuffers = wSwapBuffers;
    t.wglUseFontBitmapsA = wUseFontBitmapsA;
    t.wglUseFontBitmapsW = wUseFontBitmapsW;
    t.ChoosePixelFormat = gChoosePixelFormat;
    t.DescribePixelFormat = gDescribePixelFormat;
    t.GetPixelFormat = gGetPixelFormat;
    t.SetPixelFormat = gSetPixelFormat;
    t.SwapBuffers = gSwapBuffers;
    return t;
}

// Replaces the whole table, so a wrapper such as a GlDrawTally has to be put on afterwards.
void GlRecorder::install(GlFunctionTable& t) const { t = table(); }

// In the order made, with calls inside a list definition included and called lists not expanded.
std::vector<std::string> GlRecorder::lines() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.line);
    return out;
}

std::vector<std::string> GlRecorder::lines(const std::string& name) const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.name == name) out.push_back(c.line);
    return out;
}

namespace {

// Visits what GL would have carried out: definitions of GL_COMPILE lists are skipped and a
// glCallList is replaced by the calls of its list. For example, a list 1 compiled with glBegin and
// glEnd and then called gives just glBegin, glEnd. glCallLists is not expanded but visited as it
// is.
void expandInto(const GlRecorder& r, const std::vector<GlRecorder::Call>& calls,
                const std::function<void(const GlRecorder::Call&)>& visit, int depth) {
    bool compiling = false;
    for (const GlRecorder::Call& c : calls) {
        if (c.name == "glNewList") {
            compiling = c.numbers[1] == GL_COMPILE;
            // The glNewList of a GL_COMPILE list is dropped with its contents. One that also
            // executes goes on to the visitor, and so do its calls and its glEndList.
            if (compiling) continue;
        }
        if (c.name == "glEndList" && compiling) {
            compiling = false;
            continue;
        }
        if (compiling) continue;
        // The depth limit ends a list that calls itself. GL guarantees 64 levels of nesting as a
        // minimum; past it the glCallList itself is visited.
        if (c.name == "glCallList" && depth < 64) {
            const auto list = r.lists.find(static_cast<GLuint>(c.numbers[0]));
            // A list with no recorded contents cannot be expanded, so its glCallList falls through
            // to the visitor and stays visible.
            if (list != r.lists.end()) {
                expandInto(r, list->second, visit, depth + 1);
                continue;
            }
        }
        visit(c);
    }
}

}  // namespace

// Passes the calls on by reference without copying the log, which matters on long recordings;
// executed() is the form that collects copies.
void GlRecorder::forEachExecuted(const std::function<void(const Call&)>& visit) const {
    expandInto(*this, calls, visit, 0);
}

std::vector<GlRecorder::Call> GlRecorder::executed() const {
    std::vector<Call> out;
    forEachExecuted([&out](const Call& c) { out.push_back(c); });
    return out;
}

std::string GlRecorder::text() const {
    std::string out;
    for (const Call& c : calls) out += c.line + "\n";
    return out;
}

int GlRecorder::count(const std::string& name) const {
    int n = 0;
    // The comparison adds 1 or 0. Calls made inside a list count once, where they were compiled,
    // however often the list is called.
    for (const Call& c : calls) n += c.name == name;
    return n;
}

// Points into `calls`, so it must not be used after further calls are recorded or the log is
// cleared: the vector may move its elements. Null if there was no such call.
const GlRecorder::Call* GlRecorder::last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

std::string GlRecorder::number(float value) { return floatText(value); }

// Seventeen digits bring any finite double back exactly; the plain limit goes up with them.
std::string GlRecorder::number(double value) { return shortest(value, 17, 1e17); }

std::string GlRecorder::enumName(GLenum value) {
    // The first match wins, so where several enumerants share a value the order of the table
    // decides the name. Line gives primitives and the blend factors 0 and 1 their own handling for
    // that reason.
    for (const EnumName& e : kEnumNames)
        if (e.value == value) return e.name;
    return hex(value);
}
