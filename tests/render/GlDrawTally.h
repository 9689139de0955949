// GlDrawTally: counts what the drawing sends to GL frame by frame, the calls inside display lists
// counted whenever a list is called: texture binds (and how many textures they name), material
// calls, switches of GL_TEXTURE_2D, list calls. On request it also tells, for every vertex drawn,
// the draw state it is drawn in (the texture bound or texturing off, and the material), as a
// number that is equal for equal states, so that two ways of drawing one scene can be compared.
//
// It wraps the entries of a GlFunctionTable that it follows; each wrapped entry calls the entry it
// replaced (the system's GL, or a GlRecorder), except the per-vertex entries (glBegin to glEnd)
// when `passVertices` is false: a recorder then stays fast on big worlds. Only one tally is
// installed at a time; the destructor puts the replaced entries back.
//   GlRecorder gl; gl.install(glTable);
//   GlDrawTally tally(glTable, false);
//   renderer.render();
//   const GlDrawTally::Frame f = tally.takeFrame();
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/render/GlFunctionTable.h"

class GlDrawTally {
public:
    struct Frame {
        int binds = 0;          // glBindTexture
        int textures = 0;       // distinct names among them
        int materialCalls = 0;  // glMaterialfv and glMaterialf
        int switches = 0;       // glEnable and glDisable of GL_TEXTURE_2D
        int listCalls = 0;      // glCallList of a list compiled while the tally was installed
        int bindingLists = 0;   // those of them whose list binds a texture
    };

    GlDrawTally(GlFunctionTable& table, bool passVertices);
    ~GlDrawTally();
    GlDrawTally(const GlDrawTally&) = delete;
    GlDrawTally& operator=(const GlDrawTally&) = delete;

    // The figures since the last call (or the installation); starts the next frame.
    Frame takeFrame();

    // When set, every vertex drawn appends the number of its draw state here.
    std::vector<int>* vertexStates = nullptr;
    // From here on the draw state counts as unknown until calls set it, so that a vertex drawn in
    // whatever state happened to be left before is told apart from one drawn in a state set for it.
    void forgetState();

    // What the wrapped entries report (public for them; not for the tests).
    struct Op {
        enum Kind { Bind, Enable, Disable, Material, Vertex } kind;
        std::uint32_t a = 0, b = 0;  // Bind: name; Enable/Disable: cap; Material: face, pname
        float values[4] = {0, 0, 0, 0};
        int count = 0;               // values given
    };
    void apply(const Op& op);           // a call made now, or one that a called list makes
    void newList(std::uint32_t name, std::uint32_t mode);
    void endList();
    void callList(std::uint32_t name);
    bool compiling() const { return compiling_ != 0; }
    void note(const Op& op) { lists_[compiling_].push_back(op); }

    GlFunctionTable replaced;  // the entries as they were before the tally

private:
    int stateNumber();

    GlFunctionTable& table_;
    std::map<std::uint32_t, std::vector<Op>> lists_;
    std::uint32_t compiling_ = 0;
    Frame frame_;
    std::vector<std::uint32_t> named_;  // names bound this frame
    // The draw state as the calls left it.
    int texturing_ = -1;         // 1 on, 0 off, -1 unknown
    std::int64_t bound_ = -1;    // -1 unknown
    std::map<std::uint32_t, std::vector<float>> material_;  // by parameter (front faces)
    int state_ = -1;                                        // its number, -1 after a change
    std::map<std::string, int> states_;
};
