/*
 * Checks generated scenes for inconsistencies and collects the findings in a CheckReport, mostly
 * carrying on after a fault so that one run shows many. checkStructure compares the node tree with
 * the worker's lists and inspects objects, templates and textures; checkGameLevel adds what a
 * playable level needs. The image checks read bytes back, save them again, compare, and then run
 * the structural checks on the result. checkStart comes last in them because it starts the scene's
 * flocks, and the comparison needs the scene as it was loaded.
 */
#include "SelfCheck.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/game/KVFlightController.h"
#include "engine/game/KVFlock.h"
#include "engine/game/KVRocket.h"
#include "engine/game/KVSeaObject.h"
#include "engine/game/KVTimerBarController.h"
#include "engine/scene/DrawableViews.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "kit/KitErrors.h"

namespace worldgen {

namespace {

// The node must not be null; an empty name is replaced so that messages stay readable.
std::string nameOf(const KVNode* n) { return n->name.isEmpty() ? std::string("(unnamed)") : n->name.str(); }

// Appends n and its descendants, parents before children. A null child is reported and skipped,
// while a child with a wrong parent link is reported and still followed, so its subtree gets
// checked too. The recursion relies on the child links forming no loop.
void collect(KVNode* n, std::vector<KVNode*>& out, CheckReport& report, const std::string& label) {
    out.push_back(n);
    for (std::size_t i = 0; i < n->childCount(); ++i) {
        KVNode* c = n->childAt(i);
        if (!c) {
            report.fail(label + ": a null child under " + nameOf(n));
            continue;
        }
        if (c->parent != n) report.fail(label + ": " + nameOf(c) + " does not point back at its parent");
        collect(c, out, report, label);
    }
}

// Compares exact class ids, so a further class derived from KVObject would not be recognised until
// it is added here. checkStructure bases a static_cast on this answer.
bool isObjectClass(ClassId id) {
    return id == KVObject::kClassId || id == KVSeaObject::kClassId || id == KVRocket::kClassId;
}

// An animated texture counts as having alpha when it has frames and all of them carry it. The
// class test catches animated textures with one frame or none, which the frame count alone would
// take for plain ones.
bool textureHasAlpha(const KVOpenGLTexture* t) {
    if (t->frameCount() > 1 || t->classId() == KVOpenGLAnimatedTexture::kClassId) {
        for (std::int32_t i = 0; i < t->frameCount(); ++i)
            if (!t->frame(i)->hasAlpha) return false;
        return t->frameCount() > 0;
    }
    return t->hasAlpha != 0;
}

// Used for objects in the tree, templates, explosion templates and the background, so it relies on
// nothing that only tree nodes have.
void checkObject(const KVObject& o, const KVScene& scene, const std::string& label, CheckReport& report) {
    const std::string where = label + ": object " + nameOf(&o);
    if (o.mesh && o.mesh->vertexCount != o.vertexCount)
        report.fail(where + " has " + std::to_string(o.vertexCount) + " vertices but its frame " +
                    std::to_string(o.mesh->vertexCount));
    if (!o.mesh && o.vertexCount != 0) report.fail(where + " counts vertices but has no frame");
    for (std::size_t a = 0; a < o.animations.entries(); ++a) {
        auto* anim = dynamic_cast<KVAnimatedMesh*>(o.animations(a));
        if (!anim) {
            report.fail(where + " has an animation of another class");
            continue;
        }
        if (anim->frameCount() == 0) report.fail(where + " has an animation without frames");
        float last = -1e30f;
        for (std::size_t f = 0; f < anim->frameCount(); ++f) {
            const KVMesh* m = anim->frameAt(f);
            if (!m) {
                report.fail(where + " has a null frame");
                continue;
            }
            // Faces index one shared numbering, so the frames of an animation must have as many
            // vertices as the object; otherwise an index valid in one frame could run past the end
            // of another.
            if (m->vertexCount != o.vertexCount) report.fail(where + " has a frame with another vertex count");
            if ((m->colours != nullptr) != (o.mesh && o.mesh->colours != nullptr))
                report.fail(where + " has frames with and without colours");
            // Equal times are accepted, going back is not: 0, 0.5, 0.5 passes and 0, 0.5, 0.4 is
            // reported. The very low starting value lets the first frame through.
            if (m->time < last) report.fail(where + " has frames out of time order");
            last = m->time;
        }
    }
    // Without colours in the current mesh the count is 0, which leaves -1 as the one acceptable
    // colour index.
    const std::int32_t colourCount = (o.mesh && o.mesh->colours) ? o.vertexCount : 0;
    for (std::size_t i = 0; i < o.faceCount(); ++i) {
        const KVFace* f = o.faceAt(i);
        if (!f) {
            report.fail(where + " has a null face");
            continue;
        }
        // An index of -1 stands for an absent normal, texture coordinate or colour, but is refused
        // for vertices and textures. With 8 vertices, 7 passes while 8 and -1 fail.
        auto in = [](std::int32_t v, std::int32_t n, bool noneAllowed) {
            return (noneAllowed && v == -1) || (v >= 0 && v < n);
        };
        const bool ok = in(f->vertexA, o.vertexCount, false) && in(f->vertexB, o.vertexCount, false) &&
                        in(f->vertexC, o.vertexCount, false) && in(f->normalA, o.normalCount, true) &&
                        in(f->normalB, o.normalCount, true) && in(f->normalC, o.normalCount, true) &&
                        in(f->texCoordA, o.texCoordCount, true) && in(f->texCoordB, o.texCoordCount, true) &&
                        in(f->texCoordC, o.texCoordCount, true) && in(f->colourA, colourCount, true) &&
                        in(f->colourB, colourCount, true) && in(f->colourC, colourCount, true) &&
                        (o.textureCount() == 0 ? f->textureIndex == 0 : in(f->textureIndex, o.textureCount(), false));
        // One bad face is enough for a report; stopping here keeps a systematic mistake from
        // flooding it with a line per face.
        if (!ok) {
            report.fail(where + " face " + std::to_string(i) + " indexes outside its arrays");
            break;
        }
    }
    // Every texture the object wears belongs to the scene.
    for (std::int32_t i = 0; i < o.textureCount(); ++i) {
        const KVOpenGLTexture* t = o.textureAt(i);
        bool listed = false;
        // Textures are matched by address, so an equal copy that is not itself in the list is
        // reported.
        for (std::size_t k = 0; k < scene.textures.entries() && !listed; ++k) listed = scene.textures(k) == t;
        if (!listed)
            report.fail(where + " wears a texture that is not in the scene's list");
        else if (o.drawKind != KVObject::kOpaque && !textureHasAlpha(t))
            report.fail(where + " is alpha-tested or blended but its texture " + t->name.str() + " has no alpha");
    }
    // With textures on, an object without a texture would wear whatever was bound last.
    if (o.faceCount() > 0 && o.textureCount() == 0 && scene.textures.entries() > 0)
        report.fail(where + " has faces but no texture");
    // A constant visibility other than 1 hides the object for good, whereas keys can still change
    // it over time. Sea objects are exempt from this test.
    if (o.faceCount() > 0 && o.visibility.value != 1.0f && !o.visibility.hasKeys() &&
        o.classId() != KVSeaObject::kClassId)
        report.fail(where + " can never be seen (visibility not 1)");
}

}  // namespace

// Gathers the tree first, then notes which lists name each node, and finally compares that with
// the list its class and drawKind call for. Things that may live outside the tree, such as
// templates and the background, are checked separately afterwards.
void checkStructure(const KVScene& scene, const std::string& label, CheckReport& report) {
    const KVWorker& w = scene.worker;
    std::vector<KVNode*> nodes;
    // The cast is needed because collect hands out non-const pointers; the scene is not modified
    // through them.
    collect(const_cast<KVWorker::Root*>(&w.root), nodes, report, label);
    std::unordered_set<const RWCollectable*> tree(nodes.begin(), nodes.end());

    // The positions in this array are the numbers used for expected below and must stay in step
    // with listNames: 0 to 2 for drawing, 3 for cameras, 4 for lights, 5 for flocks.
    const RWOrdered* lists[] = {&w.opaqueObjects, &w.alphaTestedObjects, &w.blendedObjects, &w.cameras, &w.lights,
                                &w.flocks};
    const char* listNames[] = {"opaque", "alpha-tested", "blended", "cameras", "lights", "flocks"};
    // Maps a node to the numbers of the lists that name it, with one entry per mention, so a node
    // listed twice in the same list shows up as well.
    std::unordered_map<const RWCollectable*, std::vector<int>> filed;
    for (int l = 0; l < 6; ++l)
        for (std::size_t i = 0; i < lists[l]->entries(); ++i) {
            const RWCollectable* e = (*lists[l])(i);
            if (!e) {
                report.fail(label + ": a null entry in the " + listNames[l] + " list");
                continue;
            }
            if (!tree.count(e)) report.fail(label + ": the " + listNames[l] + " list names a node outside the tree");
            filed[e].push_back(l);
        }
    for (KVNode* n : nodes) {
        if (n == &w.root) continue;
        // -1 means that the node belongs in no list, which holds for plain nodes that match none
        // of the classes below.
        int expected = -1;
        const ClassId id = n->classId();
        if (isObjectClass(id)) {
            const auto* o = static_cast<const KVObject*>(n);
            expected = o->drawKind == KVObject::kOpaque ? 0 : (o->drawKind == KVObject::kAlphaTested ? 1 : 2);
            checkObject(*o, scene, label, report);
        } else if (id == KVCamera::kClassId) {
            expected = 3;
        } else if (id == KVLight::kClassId) {
            expected = 4;
        } else if (id == KVFlock::kClassId) {
            expected = 5;
        }
        if (n == w.background) expected = -1;  // drawn on its own, never from a list
        // A node that no list names gets an empty vector here. A blended object has to come out as
        // {2}; {}, {0} and {2, 2} are all reported.
        const std::vector<int>& in = filed[n];
        if (expected < 0) {
            if (!in.empty()) report.fail(label + ": " + nameOf(n) + " is in a list it does not belong to");
        } else if (in.size() != 1 || in[0] != expected) {
            report.fail(label + ": " + nameOf(n) + " is not filed exactly once in the " + listNames[expected] +
                        " list");
        }
    }
    for (std::size_t i = 0; i < w.templates.entries(); ++i) {
        auto* o = dynamic_cast<const KVObject*>(w.templates(i));
        if (!o) {
            report.fail(label + ": a template that is not an object");
            continue;
        }
        // Being in the tree as well would make a template part of the visible world instead of a
        // pattern.
        if (tree.count(o)) report.fail(label + ": template " + nameOf(o) + " is also in the tree");
        checkObject(*o, scene, label, report);
        // An explosion template hangs on its rocket and need not be in the template list itself,
        // so it is reached from here.
        if (auto* r = dynamic_cast<const KVRocket*>(o))
            if (r->explosionTemplate) checkObject(*r->explosionTemplate, scene, label, report);
    }
    if (!w.camera)
        report.fail(label + ": no current camera");
    else if (!tree.count(w.camera))
        report.fail(label + ": the current camera is not in the tree");
    // A background without a parent may stand alone, but one with a parent must belong to this
    // tree.
    if (w.background && w.background->parent && !tree.count(w.background))
        report.fail(label + ": the background hangs outside the tree");
    // The loop over the nodes does not see a background that stands outside the tree, so it is
    // checked here.
    if (w.background) checkObject(*w.background, scene, label, report);
    if (scene.fogs.entries() > 0) {
        bool switcher = false;
        // A sea object is what picks a fog for the current view, through fogForView, so without
        // one the fogs would have no effect.
        for (KVNode* n : nodes) switcher = switcher || n->classId() == KVSeaObject::kClassId;
        if (!switcher) report.fail(label + ": fogs but nothing that selects one");
    }
    for (std::size_t i = 0; i < scene.textures.entries(); ++i) {
        auto* t = dynamic_cast<const KVOpenGLTexture*>(scene.textures(i));
        if (!t) {
            report.fail(label + ": a texture entry of another class");
            continue;
        }
        // Frames are tested one by one, so a single empty image inside an animated texture is
        // found too.
        for (std::int32_t f = 0; f < t->frameCount(); ++f) {
            const KVOpenGLTexture* fr = t->frame(f);
            if (!fr->pixels || fr->width < 1 || fr->height < 1)
                report.fail(label + ": texture " + t->name.str() + " has no image");
        }
    }
}

// Tests the names, counts and links that a playable level depends on. It complements
// checkStructure and does not repeat it, so a level needs both.
void checkGameLevel(const KVScene& scene, const std::string& label, CheckReport& report) {
    const KVWorker& w = scene.worker;
    bool bouncer = false;
    for (std::size_t i = 0; i < w.templates.entries(); ++i) {
        auto* r = dynamic_cast<const KVRocket*>(w.templates(i));
        if (r && r->name == KitString("Bouncer")) {
            bouncer = true;
            if (!(r->hitFlags & KVObject::kProjectile)) report.fail(label + ": the rocket template is no projectile");
            if (!r->explosionTemplate) report.fail(label + ": the rocket template has no explosion");
        }
    }
    if (!bouncer) report.fail(label + ": no rocket template named Bouncer");
    // The tests build on each other: the camera must exist before its name is read, and the
    // controller must be non-null before the two pointers are compared, since otherwise two null
    // pointers would pass as a match.
    if (!w.camera || w.camera->name.str().find("gameCam") == std::string::npos)
        report.fail(label + ": the current camera is not the game camera");
    else if (!w.playerController || w.camera->controller != w.playerController)
        report.fail(label + ": the player's controller is not the game camera's flight controller");
    if (w.flocks.entries() != 3)
        report.fail(label + ": " + std::to_string(w.flocks.entries()) + " flocks instead of 3");
    for (std::size_t i = 0; i < w.flocks.entries(); ++i) {
        auto* f = dynamic_cast<const KVFlock*>(w.flocks(i));
        if (!f) continue;
        const std::string& n = f->name.str();
        // The text after the first star names the creature's template: a flock called "a*b" looks
        // for an object called "b". Without a star or a matching object, the remaining tests for
        // that flock are skipped.
        const std::size_t star = n.find('*');
        if (star == std::string::npos) {
            report.fail(label + ": flock " + n + " names no template");
            continue;
        }
        KVObject* t = w.findObject(KitString(n.substr(star + 1)));
        if (!t) {
            report.fail(label + ": flock " + n + " names a template that is not in the scene");
            continue;
        }
        if (!(t->hitFlags & KVObject::kTarget)) report.fail(label + ": creature " + nameOf(t) + " is no target");
        // Two animations are the minimum, with the second one counted as the reaction to a hit.
        if (t->animations.entries() < 2) report.fail(label + ": creature " + nameOf(t) + " has no hit animation");
        for (std::size_t a = 0; a < t->animations.entries(); ++a) {
            auto* anim = dynamic_cast<KVAnimatedMesh*>(t->animations(a));
            // A one-frame animation gets a display list, which would leave the creature in that pose.
            if (anim && anim->frameCount() < 2)
                report.fail(label + ": creature " + nameOf(t) + " has a one-frame animation");
        }
        if (f->boidCount <= 0) report.fail(label + ": flock " + n + " spawns nothing");
    }
    if (!w.timerBar) report.fail(label + ": no countdown bar");
}

// Runs the starting steps in order and turns a Refusal into a report entry. The first refusal ends
// the sequence, so later steps are not tried and at most one entry is added. Other exceptions pass
// through to the caller.
void checkStart(KVScene& scene, const std::string& label, CheckReport& report) {
    try {
        refuseUndrawableViews(scene);
        scene.worker.noteTextures(scene.textures);
        scene.worker.startFlocks(0.0f);
    } catch (const Refusal& r) {
        report.fail(label + ": refused at its start, " + r.what());
    }
}

// A failed read ends the check at once, since there is no scene left to examine. The later steps
// run even when the bytes differ, so that the cause may show up in the report.
void checkFileImage(const Bytes& bytes, const std::string& label, CheckReport& report) {
    std::string error;
    std::unique_ptr<KVScene> back = readFileBytes(bytes, 1, error);
    if (!back) {
        report.fail(label + ": reading it back failed (" + error + ")");
        return;
    }
    // Saving a freshly read scene must reproduce the image byte for byte. This reveals fields that
    // are lost or changed on the way, and it must happen before checkStart alters the scene.
    if (fileBytes(*back) != bytes) report.fail(label + ": saving what was read gives other bytes");
    checkStructure(*back, label + " (read back)", report);
    checkStart(*back, label + " (read back)", report);
}

// Same sequence as checkFileImage, but through the stream encoding, which has no part number.
void checkStreamImage(const Bytes& bytes, const std::string& label, CheckReport& report) {
    std::string error;
    std::unique_ptr<KVScene> back = readStreamBytes(bytes, error);
    if (!back) {
        report.fail(label + ": reading it back failed (" + error + ")");
        return;
    }
    if (streamBytes(*back) != bytes) report.fail(label + ": saving what was read gives other bytes");
    checkStructure(*back, label + " (read back)", report);
    checkStart(*back, label + " (read back)", report);
}

// singleParts holds each part saved as a file of its own, in the order of the parts. An unreadable
// part is reported and the next one is still tried.
void checkMultiPartImage(const Bytes& bytes, const std::vector<Bytes>& singleParts, const std::string& label,
                         CheckReport& report, bool gameLevel) {
    for (std::size_t k = 0; k < singleParts.size(); ++k) {
        const std::string part = label + " part " + std::to_string(k + 1);
        std::string error;
        std::unique_ptr<KVScene> back = readFileBytes(bytes, static_cast<int>(k + 1), error);
        if (!back) {
            report.fail(part + ": reading it failed (" + error + ")");
            continue;
        }
        if (back->partCount != static_cast<int>(singleParts.size()))
            report.fail(part + ": the part count reads as " + std::to_string(back->partCount));
        // Saved with the full part count, the scene could not equal its single-part image. The
        // count is therefore set to 1, after it has been checked and before the bytes are
        // compared.
        back->partCount = 1;
        if (fileBytes(*back) != singleParts[k]) report.fail(part + ": does not read back as the part that was written");
        checkStructure(*back, part + " (read back)", report);
        if (gameLevel) checkGameLevel(*back, part + " (read back)", report);
        checkStart(*back, part + " (read back)", report);
    }
    std::string error;
    // Asks for one part too many: with two parts, part 3. A refusal and an empty scene are both
    // acceptable; nodes or textures would mean that some other data was taken for a body.
    std::unique_ptr<KVScene> none = readFileBytes(bytes, static_cast<int>(singleParts.size() + 1), error);
    if (none && (none->worker.root.childCount() > 0 || none->textures.entries() > 0))
        report.fail(label + ": a part number beyond the parts still read a body");
}

}  // namespace worldgen
