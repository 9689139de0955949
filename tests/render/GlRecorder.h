// GlRecorder: a GlFunctionTable whose every entry appends a readable line to a list of calls,
// e.g. "glEnable(GL_FOG)", "glFogfv(GL_FOG_COLOR, {0.5, 0.25, 1, 0.1})", "glClear(GL_COLOR_BUFFER_BIT|GL_DEPTH_BUFFER_BIT)".
// The numeric arguments of each call are kept too, for comparisons with a tolerance.
// Results of the calls that return something are set on the recorder.
//
// Every call passes the recorder's checks first (GlCallChecks.h: call order, names, the memory a
// pointer argument promises); a refusal aborts. With keepCalls false the recorder only checks and
// answers, which is what the fuzz targets draw into.
//
// Only one recorder is active at a time (the entries are plain functions): the one constructed
// last; when it is destroyed, the one before it records again. Typical use:
//   GlRecorder gl;            // records into gl.calls
//   gl.install(glTable);      // the process-wide table now records
//   ... code under test ...
//   EXPECT_EQ(gl.lines(), (std::vector<std::string>{"glDisable(GL_FOG)", ...}));
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GlCallChecks.h"
#include "engine/render/GlConstants.h"
#include "engine/render/GlFunctionTable.h"

class GlRecorder {
public:
    struct Call {
        std::string name;             // "glFogf"
        std::string line;             // "glFogf(GL_FOG_DENSITY, 0.25)"
        std::vector<double> numbers;  // every numeric argument in order (enums as their values,
                                      // array elements expanded)
    };

    GlRecorder();
    ~GlRecorder();
    GlRecorder(const GlRecorder&) = delete;
    GlRecorder& operator=(const GlRecorder&) = delete;

    // Points every entry of the table at this recorder's functions.
    void install(GlFunctionTable& table) const;
    // A table with every entry recording.
    static GlFunctionTable table();

    // The checks every call passes.
    GlCallChecks checks;
    // False: no calls, lines or lists are kept (nothing below but the results applies); the
    // checks still run.
    bool keepCalls = true;

    std::vector<Call> calls;
    void clear() { calls.clear(); }
    // The calls compiled into each display list (those between glNewList(name, GL_COMPILE) and
    // glEndList), kept by clear(); compiling a name again replaces them.
    std::map<GLuint, std::vector<Call>> lists;
    GLuint compiling = 0;  // the list being compiled, 0 when none
    // The calls as GL would run them: the compiling of lists left out, each glCallList of a list
    // compiled here replaced by that list's calls (themselves expanded).
    std::vector<Call> executed() const;
    void forEachExecuted(const std::function<void(const Call&)>& visit) const;
    // True: the lines write every number given as a float as "#" (the numbers are kept), which
    // records big worlds much faster.
    bool quietFloats = false;
    std::vector<std::string> lines() const;                 // every line in order
    std::vector<std::string> lines(const std::string& name) const;  // the lines of one function
    std::string text() const;                               // every line, each ended by '\n'
    int count(const std::string& name) const;               // calls of one function
    const Call* last(const std::string& name) const;        // the last call of one function, or null

    // Results.
    // glGenLists(n) returns the first name from here on that begins n names no list uses (the
    // font's lists are in use too), and moves it on past them.
    GLuint nextList = 1;
    bool failGenLists = false;       // glGenLists returns 0
    GLuint nextTexture = 1;          // glGenTextures hands out names from here on
    std::deque<GLenum> errors;       // glGetError pops the front; GL_NO_ERROR when empty
    GLboolean isListResult = GL_TRUE;
    GLboolean isTextureResult = GL_TRUE;
    std::map<GLenum, std::string> strings;  // glGetString; null for names not set
    // glReadPixels fills the pixels through this when set (else it leaves them alone).
    std::function<void(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels)>
        readPixels;

    GlRc createdContext = reinterpret_cast<GlRc>(std::uintptr_t{0xC0});  // wglCreateContext
    GlBool makeCurrentResult = 1;
    GlBool deleteContextResult = 1;
    GlRc currentContext = nullptr;                                        // wglGetCurrentContext
    GlDc currentDc = reinterpret_cast<GlDc>(std::uintptr_t{0xDC});       // wglGetCurrentDC
    int chosenFormat = 1;            // (wgl)ChoosePixelFormat
    GlDword describedFlags = 0x25;   // dwFlags that (wgl)DescribePixelFormat reports
    int describeResult = 1;
    GlBool setFormatResult = 1;      // (wgl)SetPixelFormat
    int currentFormat = 0;           // (wgl)GetPixelFormat
    GlBool swapResult = 1;
    GlBool fontResult = 1;           // wglUseFontBitmapsA/W

    // The recorder that the entries write to (null when none exists).
    static GlRecorder* active();

    // Formats a number the way the lines do: the shortest text that reads back as the same float
    // (float parameters) or double (double parameters).
    static std::string number(float value);
    static std::string number(double value);
    // The name of a GL enumerant, or its value in hex when it has none here.
    static std::string enumName(GLenum value);

private:
    GlRecorder* previous_;
};
