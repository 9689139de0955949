// The checks of the GL recorder: call sequences GL would refuse end the process with a message
// naming the fault; buffers shorter than a call promises are read past their end (which
// AddressSanitizer reports); what GL allows passes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GlRecorder.h"
#include "engine/render/GlBinding.h"

namespace {

// Each case is a short run of GL calls played into a new recorder, through the function table or
// directly on its checks. The refusal cases and the short-buffer cases must kill a death-test
// child, and the output is matched to tell the expected fault from another one. The last test
// takes the opposite side: it runs in the test process itself, where one refusal would abort the
// run, and ends by requiring that no name is left undeleted.
struct Refused {
    const char* what;
    const char* message;  // a regular expression for the report
    std::function<void(GlFunctionTable&)> calls;
};

// Runs calls through a fresh checking recorder (in the death test's child process).
void runChecked(const std::function<void(GlFunctionTable&)>& calls, bool keepCalls) {
    // The recorder has to exist before the calls run and outlive them: table() takes no recorder,
    // and some cases reach this one through GlRecorder::active().
    GlRecorder gl;
    gl.keepCalls = keepCalls;
    GlFunctionTable t = GlRecorder::table();
    calls(t);
}

// A compiled list holding one bind (a call refused between glBegin and glEnd).
GLuint listWithBind(GlFunctionTable& t) {
    // Call this outside glBegin, since handing out names is itself refused there. The list and
    // texture are left undeleted, so it suits only cases that end in a refusal.
    const GLuint list = t.glGenLists(1);
    GLuint texture = 0;
    t.glGenTextures(1, &texture);
    t.glNewList(list, GL_COMPILE);
    t.glBindTexture(GL_TEXTURE_2D, texture);
    t.glEndList();
    return list;
}

// In each case only the last call may be at fault. If an earlier one were refused, the report
// would carry another message and the match would fail. The messages are regular expressions
// searched for within the output, hence the escaped parentheses.
const Refused kRefused[] = {
    {"glEnd alone", "glEnd without glBegin", [](GlFunctionTable& t) { t.glEnd(); }},
    {"glBegin twice", "glBegin after glBegin",
     [](GlFunctionTable& t) {
         t.glBegin(GL_TRIANGLES);
         t.glBegin(GL_TRIANGLES);
     }},
    {"a bind inside glBegin", "glBindTexture between glBegin and glEnd",
     [](GlFunctionTable& t) {
         t.glBegin(GL_TRIANGLES);
         t.glBindTexture(GL_TEXTURE_2D, 0);
     }},
    {"glGetError inside glBegin", "glGetError between glBegin and glEnd",
     [](GlFunctionTable& t) {
         t.glBegin(GL_TRIANGLES);
         t.glGetError();
     }},
    {"no such primitive", "no such primitive", [](GlFunctionTable& t) { t.glBegin(10); }},
    {"glEndList alone", "glEndList without glNewList", [](GlFunctionTable& t) { t.glEndList(); }},
    {"two lists at once", "while list [0-9]+ is compiled",
     [](GlFunctionTable& t) {
         // Both names are handed out, so the second glNewList can be refused only because the
         // first list is still open.
         const GLuint first = t.glGenLists(2);
         t.glNewList(first, GL_COMPILE);
         t.glNewList(first + 1, GL_COMPILE);
     }},
    {"a list name never handed out", "glNewList\\(5\\): a name glGenLists did not hand out",
     [](GlFunctionTable& t) { t.glNewList(5, GL_COMPILE); }},
    {"a list called before it was compiled", "glCallList of list [0-9]+ before it was compiled",
     [](GlFunctionTable& t) { t.glCallList(t.glGenLists(1)); }},
    {"a deleted list called", "glCallList of list [0-9]+, a name not handed out \\(or deleted\\)",
     [](GlFunctionTable& t) {
         // The list is compiled before it is deleted, so the refusal comes from the deletion and
         // not from a list that was never compiled.
         const GLuint list = t.glGenLists(1);
         t.glNewList(list, GL_COMPILE);
         t.glEndList();
         t.glDeleteLists(list, 1);
         t.glCallList(list);
     }},
    {"a list left inside its glBegin", "glEndList between glBegin and glEnd in list",
     [](GlFunctionTable& t) {
         t.glNewList(t.glGenLists(1), GL_COMPILE);
         t.glBegin(GL_TRIANGLES);
         t.glEndList();
     }},
    {"a bind compiled inside the list's glBegin", "glBindTexture between glBegin and glEnd in list",
     [](GlFunctionTable& t) {
         t.glNewList(t.glGenLists(1), GL_COMPILE);
         t.glBegin(GL_TRIANGLES);
         t.glBindTexture(GL_TEXTURE_2D, 0);
     }},
    {"a list of a bind called inside glBegin", "of a list that holds calls refused there",
     [](GlFunctionTable& t) {
         // Built before glBegin, because the name calls inside the helper would otherwise be
         // refused first.
         const GLuint list = listWithBind(t);
         t.glBegin(GL_TRIANGLES);
         t.glCallList(list);
     }},
    {"a texture name never handed out", "glBindTexture\\(7\\): a name glGenTextures did not hand out",
     [](GlFunctionTable& t) { t.glBindTexture(GL_TEXTURE_2D, 7); }},
    {"a deleted texture bound", "glBindTexture\\([0-9]+\\): a name glGenTextures did not hand out \\(or deleted\\)",
     [](GlFunctionTable& t) {
         GLuint texture = 0;
         t.glGenTextures(1, &texture);
         t.glDeleteTextures(1, &texture);
         t.glBindTexture(GL_TEXTURE_2D, texture);
     }},
    {"a pop of the last matrix", "glPopMatrix with no matrix pushed", [](GlFunctionTable& t) { t.glPopMatrix(); }},
    {"the projection stack overrun", "glPushMatrix past a stack of 2 matrices",
     [](GlFunctionTable& t) {
         // The projection stack starts with one matrix and GL guarantees only two: the first push
         // fills it, the second would make three.
         t.glMatrixMode(GL_PROJECTION);
         t.glPushMatrix();
         t.glPushMatrix();
     }},
    {"a pop of no attributes", "glPopAttrib with nothing pushed", [](GlFunctionTable& t) { t.glPopAttrib(); }},
    {"a glyph past the font's 255", "glCallLists of list 256, a name not handed out",
     [](GlFunctionTable& t) {
         // 255 glyphs from base 1 take lists 1 to 255. Byte 0xff with list base 1 gives 255 + 1 =
         // 256, one past the last.
         t.wglUseFontBitmapsA(t.wglGetCurrentDC(), 0, 255, 1);
         t.glListBase(1);
         t.glCallLists(1, GL_UNSIGNED_BYTE, "\xff");
     }},
    {"a null vector", "glLightfv given a null pointer",
     [](GlFunctionTable& t) { t.glLightfv(GL_LIGHT0, GL_POSITION, nullptr); }},
    {"a texture left at the end", "texture [0-9]+ never deleted",
     [](GlFunctionTable& t) {
         GLuint texture = 0;
         t.glGenTextures(1, &texture);
         GlRecorder::active()->checks.checkReleased();
     }},
    {"a list left at the end", "display lists from [0-9]+ to [0-9]+ never deleted",
     [](GlFunctionTable& t) {
         // Names count as left over from the moment they are handed out, even if nothing was
         // compiled into them.
         t.glGenLists(3);
         GlRecorder::active()->checks.checkReleased();
     }},
};

TEST(GlCallChecks, RefusesWhatGlWouldRefuse) {
    // This style runs the test binary anew for each child instead of only forking, and must be set
    // before the first EXPECT_DEATH.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.what);
        // Both settings must give the same refusal, so the checks may not depend on whether calls
        // are kept.
        for (bool keepCalls : {true, false}) EXPECT_DEATH(runChecked(c.calls, keepCalls), c.message);
    }
}

#ifdef __SANITIZE_ADDRESS__
TEST(GlCallChecks, ReadsAllAPointerPromises) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Short {
        const char* what;
        std::function<void(GlFunctionTable&)> calls;
    };
    const Short cases[] = {
        {"a 2 x 2 RGBA image of 15 bytes",
         [](GlFunctionTable& t) {
             // 2 x 2 texels of 4 bytes need 16, so the read runs over by a single byte.
             std::vector<unsigned char> pixels(15);
             t.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             t.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
         }},
        {"a 3 x 2 RGB image without its rows' padding to 4",
         [](GlFunctionTable& t) {
             // A row is 3 x 3 = 9 bytes, padded to 12 by the default alignment of 4, so the image
             // reaches to byte 12 + 9 = 21. With alignment 1, 18 bytes would be enough.
             std::vector<unsigned char> pixels(18);  // the second row starts at byte 12
             t.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
         }},
        {"a matrix of 12 floats",
         [](GlFunctionTable& t) {
             std::vector<GLfloat> m(12);
             t.glMultMatrixf(m.data());
         }},
        {"a colour of 3 floats for GL_DIFFUSE",
         [](GlFunctionTable& t) {
             // GL_DIFFUSE takes four values, alpha included.
             std::vector<GLfloat> colour(3);
             t.glMaterialfv(GL_FRONT, GL_DIFFUSE, colour.data());
         }},
        {"5 list names in 4 bytes",
         [](GlFunctionTable& t) {
             // With list base 0, 'a' names list 97, which the font provides. Without the font, the
             // unknown name could be refused and the expected overflow report would not appear.
             t.wglUseFontBitmapsA(t.wglGetCurrentDC(), 0, 255, 1);
             std::vector<char> names(4, 'a');
             t.glCallLists(5, GL_UNSIGNED_BYTE, names.data());
         }},
        {"a vertex array indexed past its end",
         [](GlFunctionTable& t) {
             // Nine floats hold vertices 0 to 2; element 3 would need floats 9 to 11.
             std::vector<GLfloat> vertices(9);
             t.glEnableClientState(GL_VERTEX_ARRAY);
             t.glVertexPointer(3, GL_FLOAT, 0, vertices.data());
             t.glBegin(GL_TRIANGLES);
             t.glArrayElement(3);
         }},
    };
    for (const Short& c : cases) {
        SCOPED_TRACE(c.what);
        // The match is on AddressSanitizer's own report, so a refusal by the checks does not pass
        // here. The buffers are vectors because that report names the heap.
        EXPECT_DEATH(runChecked(c.calls, false), "heap-buffer-overflow");
    }
}
#endif

TEST(GlCallChecks, PassesWhatGlAllows) {
    GlRecorder gl;
    GlFunctionTable t = GlRecorder::table();
    // The font first, then lists after it: glGenLists hands out names the font does not use.
    t.wglUseFontBitmapsA(t.wglGetCurrentDC(), 0, 255, 1);
    // The font holds 1 to 255, so the first two free names in a row are 256 and 257.
    const GLuint first = t.glGenLists(2);
    EXPECT_EQ(first, 256u);
    GLuint texture = 0;
    t.glGenTextures(1, &texture);
    const GLfloat v[3] = {0, 0, 0};
    // A list of vertices may be called between glBegin and glEnd; one with its own glBegin may not.
    t.glNewList(first, GL_COMPILE);
    t.glNormal3fv(v);
    t.glVertex3fv(v);
    t.glEndList();
    t.glNewList(first + 1, GL_COMPILE);
    t.glBindTexture(GL_TEXTURE_2D, texture);
    t.glBegin(GL_TRIANGLES);
    // The called list must already be compiled at this point, and it fits inside this list's
    // glBegin because it holds only a normal and a vertex.
    t.glCallList(first);
    t.glEnd();
    t.glEndList();
    t.glPushMatrix();
    t.glCallList(first + 1);
    t.glBegin(GL_TRIANGLES);
    t.glCallList(first);
    // GL_SHININESS reads one value, so the three floats of v are enough.
    t.glMaterialfv(GL_FRONT, GL_SHININESS, v);
    t.glEnd();
    t.glPopMatrix();
    // The font's glyphs, with the list base restored by the attribute stack.
    t.glListBase(first);
    // Saves list base 256, so that the glyph base set next lasts only until glPopAttrib.
    t.glPushAttrib(GL_LIST_BIT);
    t.glListBase(1);
    // With base 1, the bytes 70, 80 and 83 call lists 71, 81 and 84.
    t.glCallLists(3, GL_UNSIGNED_BYTE, "FPS");
    t.glPopAttrib();
    // The explicit count of 2 lets a zero byte stand as a list offset. This call stays outside
    // glBegin because the second list opens its own.
    t.glCallLists(2, GL_UNSIGNED_BYTE, "\x00\x01");  // first and first + 1 again
    // The second list still holds a bind of this texture, so it must not be called from here on.
    t.glDeleteTextures(1, &texture);
    t.glDeleteLists(first, 2);
    t.glDeleteLists(1, 256);  // the font, and a name beyond it that nothing uses
    gl.checks.checkReleased();
    EXPECT_EQ(gl.count("glCallLists"), 2);
}

}  // namespace
