// GlCallChecks: what a GL library would refuse in the calls that reach it, and what it would read
// of the memory they point at. The GL recorder (GlRecorder) runs every call through them, so every
// test and fuzz run that draws into a recorder is checked:
// - order: glBegin/glEnd and glNewList/glEndList pair up (also within a list), nothing opens twice;
//   between glBegin and glEnd only what GL allows there (vertices, normals, texture coordinates,
//   colours, materials, array elements, and calls of lists that hold nothing else); the matrix and
//   attribute stacks neither underflow nor pass the depths every GL 1.1 library has;
// - names: a display list is compiled into a name glGenLists handed out and called only once it is
//   compiled and until it is deleted (the font's lists, which wglUseFontBitmaps makes, count as
//   compiled); a texture is bound by 0 or a name glGenTextures handed out and not yet deleted;
// - memory: every pointer is read as far as the call promises (a texture image its width x height
//   x components with the unpack alignment, a matrix 16 floats, a light, material, fog or light
//   model vector as many values as its parameter takes, list and texture names as many as asked,
//   the enabled vertex arrays as far as glArrayElement indexes them), so that under AddressSanitizer
//   a buffer shorter than the call promises shows as a read past its end.
// A refusal is a fault of the code that made the call: it is written to stderr as
// "GL call refused: ..." and the process aborts.
//
// Calls compiled into a display list (GL_COMPILE) are checked against the list (its own glBegin
// and glEnd, the names it uses) and change nothing of the state GL runs with until it is called;
// the calls GL never compiles (name and memory management, client state, queries, pixel storage
// and reading) run at once, as in GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/render/GlFunctionTable.h"

class GlCallChecks {
public:
    enum class Kind {
        State,      // compiled into a list; refused between glBegin and glEnd
        Vertex,     // compiled into a list; allowed between glBegin and glEnd
        Immediate,  // never compiled: runs at once; refused between glBegin and glEnd
    };

    // Every call first: refused between glBegin and glEnd unless its kind is allowed there; a
    // compiled call is noted in the list being compiled.
    void enter(const char* name, Kind kind);

    void begin(GLenum mode);
    void end();
    void newList(GLuint list, GLenum mode);
    void endList();
    void callList(GLuint list);
    void callLists(GLsizei n, GLenum type, const GLvoid* lists);
    void listBase(GLuint base);
    // The names handed out by glGenLists(range), which answered first (0: none).
    void genLists(GLuint first, GLsizei range);
    void deleteLists(GLuint list, GLsizei range);
    // The lists wglUseFontBitmaps made: count glyph lists from base on.
    void fontLists(GLuint base, GLuint count);
    // The first name from `from` on (at least 1) that begins `range` names no list uses.
    GLuint freeLists(GLuint from, GLsizei range) const;
    bool listExists(GLuint list) const;

    void genTextures(GLsizei n, const GLuint* textures);
    void deleteTextures(GLsizei n, const GLuint* textures);
    void bindTexture(GLenum target, GLuint texture);
    void texImage2D(GLint level, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                    const GLvoid* pixels);
    void pixelStore(GLenum pname, GLint param);
    void readPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);

    void matrixMode(GLenum mode);
    void pushMatrix();
    void popMatrix();
    void pushAttrib(GLbitfield mask);
    void popAttrib();

    void clientState(GLenum array, bool enabled);
    void arrayPointer(GLenum array, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
    void arrayElement(GLint i);

    // Reads n bytes at p, each one (nothing for n 0; a null p with n > 0 is refused).
    static void readBytes(const void* p, std::size_t n, const char* what);
    // How many values a vector parameter takes.
    static int fogValues(GLenum pname);
    static int lightValues(GLenum pname);
    static int materialValues(GLenum pname);
    static int lightModelValues(GLenum pname);

    // For the end of a run whose scene was released: no glBegin or list left open, no list or
    // texture name left undeleted.
    void checkReleased() const;

    [[noreturn]] static void refuse(const std::string& what);

private:
    struct List {
        bool primitiveSafe = true;  // holds only calls allowed between glBegin and glEnd
    };
    struct Array {
        bool enabled = false;
        GLint size = 0;
        GLenum type = 0;
        GLsizei stride = 0;
        const GLvoid* pointer = nullptr;
    };
    struct Attributes {
        GLbitfield mask;
        GLuint listBase;
    };

    bool compilingList() const { return compiling_ != 0; }
    // The list that a list call names: compiled and not deleted; safe tells whether it may be
    // called between glBegin and glEnd.
    const List& calledList(GLuint list, const char* call) const;
    void noteCall(const List& callee, const char* call);
    std::size_t& matrixDepth();
    Array* array(GLenum which);

    bool primitive_ = false;      // glBegin ran, glEnd not yet
    GLuint compiling_ = 0;        // the list glNewList opened, 0 when none
    List compiled_;               // what the list being compiled holds so far
    bool listPrimitive_ = false;  // the list being compiled has a glBegin without its glEnd
    // Names in use as display lists, as disjoint ranges first -> one past the last; handed out by
    // glGenLists or made by wglUseFontBitmaps, until deleted.
    std::map<GLuint, std::uint64_t> listNames_;
    std::map<GLuint, List> lists_;  // the compiled ones among them
    std::set<GLuint> textures_;     // texture names handed out and not deleted
    GLuint listBase_ = 0;
    GLenum matrixMode_ = 0x1700;  // GL_MODELVIEW
    std::size_t modelviewDepth_ = 1, projectionDepth_ = 1, textureDepth_ = 1;
    std::vector<Attributes> attributes_;
    GLint unpackAlignment_ = 4, packAlignment_ = 4;
    Array vertices_, normals_, colours_, texCoords_;
};
