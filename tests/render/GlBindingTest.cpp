// The GL binding against a scripted module loader and the call recorder: the order in which the
// 86 names are looked up and where each comes from, the flags derived from the library name, what
// happens to the table when a load fails, the pixel-format descriptor and its failures, and the
// context calls.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlRecorder.h"
#include "engine/render/GlBinding.h"
#include "platform/seams/FakeSeams.h"

namespace {

// Every name the table resolves, in the order it must resolve them.
const char* const kOpenGlNames[] = {
    "glArrayElement", "glAlphaFunc", "glBegin", "glBindTexture", "glBlendFunc", "glCallList", "glCallLists",
    "glClear", "glClearColor", "glClearDepth", "glColor3f", "glColor3fv", "glColor3ubv", "glColorPointer",
    "glCullFace", "glDeleteLists", "glDeleteTextures", "glDepthFunc", "glDepthMask", "glDisable",
    "glDisableClientState", "glEnable", "glEnableClientState", "glEnd", "glEndList", "glFinish", "glFogf",
    "glFogfv", "glFogi", "glFrustum", "glGenLists", "glGenTextures", "glGetError", "glGetString", "glHint",
    "glIsList", "glIsTexture", "glLightModelfv", "glLightf", "glLightfv", "glListBase", "glLoadIdentity",
    "glLoadMatrixf", "glMaterialf", "glMaterialfv", "glMatrixMode", "glMultMatrixf", "glNewList", "glNormal3fv",
    "glNormalPointer", "glOrtho", "glPixelStorei", "glPopAttrib", "glPopMatrix", "glPushAttrib", "glPushMatrix",
    "glRasterPos2i", "glReadPixels", "glShadeModel", "glTexCoord2fv", "glTexCoordPointer", "glTexEnvf",
    "glTexImage2D", "glTexParameterf", "glVertex3fv", "glVertexPointer", "glViewport"};
// These 14 follow the 67 OpenGL names, so indexes 0 to 80 are expected from the GL library.
const char* const kWglNames[] = {
    "wglChoosePixelFormat", "wglCreateContext", "wglDeleteContext", "wglDescribePixelFormat",
    "wglGetCurrentContext", "wglGetCurrentDC", "wglGetDefaultProcAddress", "wglGetPixelFormat",
    "wglGetProcAddress", "wglMakeCurrent", "wglSetPixelFormat", "wglSwapBuffers", "wglUseFontBitmapsA",
    "wglUseFontBitmapsW"};
// The binding asks the GL library for these too and turns to GDI32 when it has none.
const char* const kGdiNames[] = {"ChoosePixelFormat", "DescribePixelFormat", "GetPixelFormat", "SetPixelFormat",
                                 "SwapBuffers"};

void unsetSplash() {
#if defined(_WIN32)
    // _putenv with nothing after the equals sign removes the variable from the environment.
    _putenv("FX_GLIDE_NO_SPLASH=");
#else
    unsetenv("FX_GLIDE_NO_SPLASH");
#endif
}

// The two functions serve as addresses that tell which module an entry was taken from; the tests
// compare them and do not call them.
void fromGl() {}
void fromGdi() {}

// The order is that of the lookups, so that names[i] belongs to entries()[i].
std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const char* n : kOpenGlNames) names.push_back(n);
    for (const char* n : kWglNames) names.push_back(n);
    for (const char* n : kGdiNames) names.push_back(n);
    return names;
}

// The table's entries, in declaration order, as untyped values.
std::vector<ModuleProc> entries(const GlFunctionTable& t) {
    std::vector<ModuleProc> out;
// The entry list applies this macro to each entry, so a table entry added there is picked up here
// without another edit. The cast gives entries of different signatures one comparable type.
#define VANTREL_TEST_ENTRY(result, name, params) out.push_back(reinterpret_cast<ModuleProc>(t.name));
    VANTREL_GL_ENTRIES(VANTREL_TEST_ENTRY)
#undef VANTREL_TEST_ENTRY
    return out;
}

int nonNullEntries(const GlFunctionTable& t) {
    int n = 0;
    for (ModuleProc p : entries(t)) n += p != nullptr;
    return n;
}

// The table, the library handles and the flags are globals shared by the tests, so they are put
// back before and after each one.
class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { resetBinding(); }
    void TearDown() override { resetBinding(); }

    static void resetBinding() {
        clearGlFunctions();
        // The handles are dropped without a free: they were given out by a fake loader and stand
        // for no real library.
        glLibrary = nullptr;
        gdiLibrary = nullptr;
        systemGl = 1;
        alphaTestCapable = 1;
        colourBits = 16;
    }

    // A GL library that exports the OpenGL and WGL names, and GDI32 with the GDI names (and, like
    // the real one, some OpenGL-looking names it must not be asked for first).
    void addStandardModules(const std::string& glName) {
        FakeModuleLoader::Module& gl = loader.add(glName);
        for (const char* n : kOpenGlNames) gl.exports[n] = &fromGl;
        for (const char* n : kWglNames) gl.exports[n] = &fromGl;
        FakeModuleLoader::Module& gdi = loader.add("GDI32.dll");
        for (const char* n : kGdiNames) gdi.exports[n] = &fromGdi;
        gdi.exports["glClear"] = &fromGdi;
    }

    FakeModuleLoader loader;
    // Declared after loader, so it is destroyed first and does not outlast the loader it refers
    // to.
    SeamOverride<ModuleLoader> useLoader{loader};
};

TEST_F(BindingTest, ResolvesAllEntriesInOrderFromTheGlLibraryThenGdi) {
    addStandardModules("opengl32.dll");
    ASSERT_EQ(loadGlLibrary("opengl32.dll"), 1);

    // Both libraries are loaded before the first lookup. Each GDI name takes two lines, a miss in
    // #1 and a hit in #2, which gives 2 + 67 + 14 + 10 = 93 lines.
    std::vector<std::string> expected = {"load opengl32.dll -> #1", "load GDI32.dll -> #2"};
    for (const char* n : kOpenGlNames) expected.push_back(std::string("proc #1 ") + n + " -> found");
    for (const char* n : kWglNames) expected.push_back(std::string("proc #1 ") + n + " -> found");
    for (const char* n : kGdiNames) {
        expected.push_back(std::string("proc #1 ") + n + " -> null");
        expected.push_back(std::string("proc #2 ") + n + " -> found");
    }
    EXPECT_EQ(loader.log, expected);

    const std::vector<ModuleProc> got = entries(glTable);
    ASSERT_EQ(got.size(), 86u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // 67 OpenGL and 14 WGL names come first, so the GDI entries are 81 to 85.
        const bool gdiEntry = i >= 81;
        EXPECT_EQ(got[i], gdiEntry ? &fromGdi : &fromGl) << allNames()[i];
    }
    // GDI32 exports glClear here as well, so this entry would differ if GDI32 were asked first.
    EXPECT_EQ(glTable.glClear, reinterpret_cast<GlFunctionTable::glClear_fn>(&fromGl));
    EXPECT_EQ(loader.nameOf(glLibrary), "opengl32.dll");
    EXPECT_EQ(loader.nameOf(gdiLibrary), "GDI32.dll");
}

// entries() and allNames() are matched by index in another test, so this holds the copy of the
// names here to the one the binding uses.
TEST_F(BindingTest, TheNameListMatchesTheTable) {
    const std::vector<std::string> names = allNames();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kGlEntryCount));
    for (int i = 0; i < kGlEntryCount; ++i) EXPECT_EQ(names[i], kGlEntryNames[i]) << i;
}

TEST_F(BindingTest, ANameNoModuleExportsStaysNull) {
    addStandardModules("3dfxvgl.dll");
    // These names are missing from GDI32 too, so both lookups fail. The load still succeeds and 86
    // - 2 = 84 entries are filled.
    loader.modules["3dfxvgl.dll"].exports.erase("glIsTexture");
    loader.modules["3dfxvgl.dll"].exports.erase("wglUseFontBitmapsW");
    ASSERT_EQ(loadGlLibrary("3dfxvgl.dll"), 1);
    EXPECT_EQ(glTable.glIsTexture, nullptr);
    EXPECT_EQ(glTable.wglUseFontBitmapsW, nullptr);
    EXPECT_EQ(nonNullEntries(glTable), 84);
}

TEST_F(BindingTest, FlagsFollowTheLibraryName) {
    struct Case {
        const char* name;
        int alphaBefore;
        int systemAfter;
        int alphaAfter;
    };
    // systemGl becomes 1 when the name contains opengl32.dll, path or no path, and 0 otherwise.
    // The name vexogl.dll clears alphaTestCapable, and the other names leave it as it was.
    const Case cases[] = {
        {"opengl32.dll", 1, 1, 1},
        {"C:\\WINDOWS\\SYSTEM32\\opengl32.dll", 1, 1, 1},
        {"opengl32.dll", 0, 1, 0},  // an earlier clear is not undone
        {"vexogl.dll", 1, 0, 0},
        {"3dfxvgl.dll", 1, 0, 1},
        {"3dfxvgl.dll", 0, 0, 0},
        {"OPENGL32.DLL", 1, 0, 1},  // the search is case-sensitive
        {"VEXOGL.DLL", 1, 0, 1},
        {"vexogl.dl", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addStandardModules(c.name);
        // The flag starts at the opposite of the expected value, so a load that did not write it
        // would fail the case.
        systemGl = 1 - c.systemAfter;
        alphaTestCapable = c.alphaBefore;
        EXPECT_EQ(loadGlLibrary(c.name), 1);
        EXPECT_EQ(systemGl, c.systemAfter);
        EXPECT_EQ(alphaTestCapable, c.alphaAfter);
    }
}

TEST_F(BindingTest, FlagsAndSplashVariableAreSetEvenWhenTheLoadFails) {
    // Without this the variable could be left from an earlier load in the same process and the
    // check would prove nothing.
    unsetSplash();
    systemGl = 1;
    // No module was added, so the GL library cannot be found. The name alone decides the flags,
    // and neither they nor the variable wait for a successful load.
    EXPECT_EQ(loadGlLibrary("vexogl.dll"), 0);
    const char* splash = std::getenv("FX_GLIDE_NO_SPLASH");
    ASSERT_NE(splash, nullptr);
    EXPECT_STREQ(splash, "1");
    EXPECT_EQ(systemGl, 0);
    EXPECT_EQ(alphaTestCapable, 0);
}

TEST_F(BindingTest, ASecondLoadFreesTheFirstLibrariesAndRefillsEveryEntry) {
    addStandardModules("opengl32.dll");
    addStandardModules("3dfxvgl.dll");
    // glFogi is filled by the first library and absent from the second, so a null entry shows that
    // the old address was overwritten.
    loader.modules["3dfxvgl.dll"].exports.erase("glFogi");
    ASSERT_EQ(loadGlLibrary("opengl32.dll"), 1);
    loader.log.clear();
    ASSERT_EQ(loadGlLibrary("3dfxvgl.dll"), 1);
    ASSERT_GE(loader.log.size(), 4u);
    // Each library is freed just before its successor is loaded, GL first and GDI32 second, even
    // though GDI32 has the same name.
    EXPECT_EQ(loader.log[0], "free #1");
    EXPECT_EQ(loader.log[1], "load 3dfxvgl.dll -> #3");
    EXPECT_EQ(loader.log[2], "free #2");
    EXPECT_EQ(loader.log[3], "load GDI32.dll -> #4");
    EXPECT_EQ(glTable.glFogi, nullptr);  // nothing survives from the freed library
    EXPECT_EQ(loader.loaded, 2);
}

// A failed load empties the table (entries may point into the library just freed) and keeps no GL
// library loaded.
TEST_F(BindingTest, AFailedLoadLeavesNoEntryAndNoLibraryBehind) {
    struct Case {
        const char* what;
        bool glLoads;
        bool gdiLoads;
    };
    const Case cases[] = {{"GL library missing", false, true},
                          {"GDI32 missing", true, false},
                          {"both missing", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeModuleLoader fresh;
        // Overrides the fixture's loader for this one case, so that handle numbers and the loaded
        // count start afresh.
        SeamOverride<ModuleLoader> useFresh(fresh);
        resetBinding();
        FakeModuleLoader::Module& first = fresh.add("opengl32.dll");
        first.exportsEverything = true;
        fresh.add("GDI32.dll").exportsEverything = true;
        // A full table to begin with, or the zero entries found after the failed load would prove
        // nothing.
        ASSERT_EQ(loadGlLibrary("opengl32.dll"), 1);
        ASSERT_EQ(nonNullEntries(glTable), 86);

        if (c.glLoads) fresh.add("3dfxvgl.dll").exportsEverything = true;
        if (!c.gdiLoads) fresh.modules.erase("GDI32.dll");
        EXPECT_EQ(loadGlLibrary("3dfxvgl.dll"), 0);
        EXPECT_EQ(nonNullEntries(glTable), 0);
        EXPECT_EQ(glLibrary, nullptr);
        // With the GL library missing, GDI32 stays: 1. With GDI32 missing, the GL library just
        // loaded is freed again: 0. With both missing, the earlier GDI32 has been freed as well:
        // 0.
        EXPECT_EQ(fresh.loaded, c.gdiLoads ? 1 : 0);  // at most GDI32 stays loaded
        EXPECT_EQ(gdiLibrary != nullptr, c.gdiLoads);
    }
}

// ---- pixel format and context ----

class PixelFormatTest : public BindingTest {
protected:
    void SetUp() override {
        // The base class clears the table, so it has to run before the recorder puts its entries
        // in.
        BindingTest::SetUp();
        gl.install(glTable);
    }
    GlRecorder gl;
    FakeMessageBoxes boxes;
    SeamOverride<MessageBoxes> useBoxes{boxes};
    GlDc dc = reinterpret_cast<GlDc>(std::uintptr_t{0x51});
};

TEST_F(PixelFormatTest, AsksForADoubleBufferedRgbaFormatWithTheDepthForTheColourBits) {
    struct Case {
        int system;
        int bits;
        const char* prefix;
        const char* descriptor;
    };
    // The flags 0x25 are PFD_DOUBLEBUFFER (1), PFD_DRAW_TO_WINDOW (4) and PFD_SUPPORT_OPENGL
    // (0x20). 16 colour bits ask for 16 bits of depth, and both 24 and 32 ask for 24. The system
    // library goes through the GDI functions, another library through the wgl ones.
    const Case cases[] = {
        {1, 16, "", "{nSize=40, nVersion=1, dwFlags=0x25, cColorBits=16, cDepthBits=16}"},
        {1, 24, "", "{nSize=40, nVersion=1, dwFlags=0x25, cColorBits=24, cDepthBits=24}"},
        {1, 32, "", "{nSize=40, nVersion=1, dwFlags=0x25, cColorBits=32, cDepthBits=24}"},
        {0, 16, "wgl", "{nSize=40, nVersion=1, dwFlags=0x25, cColorBits=16, cDepthBits=16}"},
        {0, 32, "wgl", "{nSize=40, nVersion=1, dwFlags=0x25, cColorBits=32, cDepthBits=24}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + std::to_string(c.bits));
        gl.clear();
        systemGl = c.system;
        gl.chosenFormat = 7;
        EXPECT_EQ(setPixelFormat(dc, c.bits), 1);
        const std::string p = c.prefix;
        // The three calls come in this order, and the chosen format 7 is passed on to the other
        // two.
        EXPECT_EQ(gl.lines(), (std::vector<std::string>{
                                  p + "ChoosePixelFormat(0x51, " + c.descriptor + ") -> 7",
                                  p + "DescribePixelFormat(0x51, 7, 40)",
                                  p + "SetPixelFormat(0x51, 7, " + c.descriptor + ") -> TRUE",
                              }));
        EXPECT_EQ(colourBits, c.bits);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(PixelFormatTest, EachFailingStepShowsItsMessageAndStops) {
    struct Case {
        int system;
        const char* failure;  // a result that fails, or an entry missing from the table
        const char* message;
        const char* lastCall;
    };
    // An entry missing from the table counts as a failure of its step, with the same message.
    // lastCall is then the step before it, or empty when the first step is the missing one.
    const Case cases[] = {
        {1, "choose", "ChoosePixelFormat failed", "ChoosePixelFormat"},
        {0, "choose", "wglChoosePixelFormat failed", "wglChoosePixelFormat"},
        {1, "palette", "Needs palette", "DescribePixelFormat"},
        {0, "palette", "Needs palette", "wglDescribePixelFormat"},
        {1, "set", "SetPixelFormat failed", "SetPixelFormat"},
        {0, "set", "wglSetPixelFormat failed", "wglSetPixelFormat"},
        {1, "no choose", "ChoosePixelFormat failed", ""},
        {1, "no describe", "Needs palette", "ChoosePixelFormat"},
        {0, "no set", "wglSetPixelFormat failed", "wglDescribePixelFormat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failure) + " " + c.message);
        GlRecorder gl;  // fresh results for each case
        // Installing again also refills the entry that the previous case set to null.
        gl.install(glTable);
        boxes.shown.clear();
        systemGl = c.system;
        const std::string f = c.failure;
        if (f == "choose") gl.chosenFormat = 0;
        if (f == "palette") gl.describedFlags = 0x25 | 0x80;
        if (f == "set") gl.setFormatResult = 0;
        if (f == "no choose") glTable.ChoosePixelFormat = nullptr;
        if (f == "no describe") glTable.DescribePixelFormat = nullptr;
        if (f == "no set") glTable.wglSetPixelFormat = nullptr;

        EXPECT_EQ(setPixelFormat(dc, 16), 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, "Error");
        EXPECT_EQ(boxes.shown[0].type, 0u);  // MB_OK
        EXPECT_EQ(boxes.shown[0].owner, nullptr);
        const std::string last = gl.calls.empty() ? std::string() : gl.calls.back().name;
        EXPECT_EQ(last, c.lastCall);
    }
}

TEST_F(PixelFormatTest, WithAnEmptyTableTheChooseStepFails) {
    clearGlFunctions();
    systemGl = 0;
    EXPECT_EQ(setPixelFormat(dc, 24), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "wglChoosePixelFormat failed");
    // The requested colour depth is kept although no format was set; the fixture had put 16 there.
    EXPECT_EQ(colourBits, 24);
}

TEST_F(PixelFormatTest, CreatesAContextAndMakesItCurrent) {
    gl.createdContext = reinterpret_cast<GlRc>(std::uintptr_t{0xC0});
    EXPECT_EQ(createGlContext(dc), reinterpret_cast<GlRc>(std::uintptr_t{0xC0}));
    EXPECT_EQ(gl.lines(), (std::vector<std::string>{"wglCreateContext(0x51) -> 0xc0", "wglMakeCurrent(0x51, 0xc0)"}));
}

TEST_F(PixelFormatTest, AContextThatCannotBeMadeOrSelectedIsReportedAsNone) {
    gl.createdContext = nullptr;
    EXPECT_EQ(createGlContext(dc), nullptr);
    EXPECT_EQ(gl.lines(), (std::vector<std::string>{"wglCreateContext(0x51) -> null"}));

    gl.clear();
    gl.createdContext = reinterpret_cast<GlRc>(std::uintptr_t{0xC1});
    // The context exists but cannot be selected; it must be deleted, since the caller gets null
    // and could not delete it.
    gl.makeCurrentResult = 0;
    EXPECT_EQ(createGlContext(dc), nullptr);
    EXPECT_EQ(gl.lines(), (std::vector<std::string>{"wglCreateContext(0x51) -> 0xc1", "wglMakeCurrent(0x51, 0xc1)",
                                                    "wglDeleteContext(0xc1)"}));
}

TEST_F(PixelFormatTest, ReleaseDeselectsThenDeletesAGivenContext) {
    EXPECT_EQ(releaseGlContext(reinterpret_cast<GlRc>(std::uintptr_t{0xC0})), nullptr);
    EXPECT_EQ(gl.lines(), (std::vector<std::string>{"wglMakeCurrent(null, null)", "wglDeleteContext(0xc0)"}));
    gl.clear();
    // Without a context there is nothing to delete, but the current one is still deselected.
    EXPECT_EQ(releaseGlContext(nullptr), nullptr);
    EXPECT_EQ(gl.lines(), (std::vector<std::string>{"wglMakeCurrent(null, null)"}));
}

}  // namespace
