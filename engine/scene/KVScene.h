// KVScene: the stored world and the root record of every scene file and of the built-in world.
// Scene-wide settings (ambient colour, the fog list and the current fog, duration), the textures,
// and the embedded scene content KVWorker with the node tree. A scene file may carry several
// parts, alternative bodies that share their textures; selectedPart chooses the one that is read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/anim/Point.h"
#include "engine/scene/KVWorker.h"
#include "kit/KitErrors.h"
#include "kit/RWOrdered.h"
#include "persistence/RWCollectable.h"

class OwnedParts;
class KVObject;
class KVOpenGLTexture;

class KVScene : public RWCollectable {
public:
    static constexpr ClassId kClassId = 0x0469;
    static constexpr std::uint32_t kLayoutVersion = 103;

    Point ambient{0.0f, 0.0f, 0.0f};

    int fogIndex = -1;  // index in fogs of the current fog; -1 none
    Point fogColour{0.1f, 0.2f, 0.2f};
    float fogStart = 0.0f;
    float fogEnd = 100.0f;
    int fogMode = 0;
    RWOrdered textures{64};  // KVOpenGLTexture*; owned
    RWOrdered fogs{1};       // KVFog*; owned
    KVWorker worker;
    float duration = 0.0f;
    int partCount = 1;
    int selectedPart = 1;             // 1-based
    KVObject* extraObject = nullptr;  // owned

    KVScene();
    // Member-wise: the texture and fog lists hold the same pointers; the content is KVWorker's copy.
    KVScene(const KVScene& o);
    KVScene& operator=(const KVScene&) = delete;
    ~KVScene() override;

    PERSISTENT_CLASS_DECLS
    // What the object owns and borrows, for the ownership check (persistence/OwnedParts.h).
    void ownedParts(OwnedParts& parts) const;

    // Slot 13.
    virtual void rewind();

    // Empties the content and destroys textures and fogs; fogIndex -1, duration 0, partCount 1.
    void clear();
    // index -1 (no fog) or an index of fogs; anything else changes nothing.
    void selectFog(int index);
    // Sum of the frame counts of all textures.
    int textureFrameCount() const;
    // Every frame of every texture, in list order (a frame may be null).
    std::vector<KVOpenGLTexture*> textureFrames() const;

private:
    PERSISTENT_CONTENTS_TEMPLATES
    template <class In>
    void restoreBody(In& in, unsigned version);
    template <class Out>
    void saveBody(Out& out) const;
    // The multi-part layout (file encoding only).
    template <class In>
    void restoreParts(In& in, unsigned version);
    // Frees the shared objects of a multi-part file that neither the textures nor another holder
    // took.
    void releaseShared(const std::vector<RWCollectable*>& objects);
    // A node pointer that the content only borrows (a node's parent, a template a flock does not
    // own) and that leads out of the nodes the scene owns becomes null.
    void dropBorrowedNodesOutside();
    // After a body is read: a texture that an object names and the scene's list does not becomes
    // the scene's (appended to textures) when no other holder owns it; every object entry that is
    // neither the scene's nor a frame of one becomes null in place (indices keep their textures).
    void settleObjectTextures();
};

class BinaryFile;
class VirtualInStream;

// Reads a whole world into scene as the programs load one: true when the outermost record is the
// scene, the input is still good and every object the read created has an owner. Otherwise the
// scene is cleared and the objects the read created that nobody claimed (held at most by borrowed
// references) are freed, so a damaged world neither shows half read nor leaks. Never throws.
// When it refuses the world and why is given, *why says why: the Refusal the read threw; "not a
// scene" for a file without the mark of one, or an empty one; "version" for a layout newer than its
// class reads; "ownership" for objects that no holder claimed; "cut record" for data that ends or
// fails to read inside a record.
bool loadWorld(VirtualInStream& in, KVScene& scene, std::optional<Refusal>* why = nullptr);
// The file encoding: a read that stops at the end of the file is a short read, hence failed.
bool loadWorld(BinaryFile& in, KVScene& scene, std::optional<Refusal>* why = nullptr);
