/*
 * Fills the class tables that the persistence code works from, for the scene classes and, through
 * registerAnimClasses, the animation classes. Each class first gets a creator function under its
 * numeric id and its name. The classes that hold other objects are then entered a second time with
 * what they own and borrow, which the ownership check uses.
 */
#include "engine/scene/SceneClasses.h"

#include "engine/anim/AnimClasses.h"
#include "engine/scene/KVCamera.h"
#include "engine/scene/KVFace.h"
#include "engine/scene/KVFog.h"
#include "engine/scene/KVLight.h"
#include "engine/scene/KVMaterial.h"
#include "engine/scene/KVMesh.h"
#include "engine/scene/KVNode.h"
#include "engine/scene/KVObject.h"
#include "engine/scene/KVOpenGLTexture.h"
#include "engine/scene/KVScene.h"
#include "engine/scene/KVWorker.h"
#include "persistence/ClassFactory.h"
#include "persistence/OwnedParts.h"

void registerSceneClasses() {
    registerAnimClasses();
    registerClass(createInstance<KVNode>, KVNode::kClassId, "KVNode");
    registerClass(createInstance<KVFace>, KVFace::kClassId, "KVFace");
    registerClass(createInstance<KVObject>, KVObject::kClassId, "KVObject");
    registerClass(createInstance<KVOpenGLTexture>, KVOpenGLTexture::kClassId, "KVOpenGLTexture");
    registerClass(createInstance<KVCamera>, KVCamera::kClassId, "KVCamera");
    registerClass(createInstance<KVOpenGLAnimatedTexture>, KVOpenGLAnimatedTexture::kClassId,
                  "KVOpenGLAnimatedTexture");
    registerClass(createInstance<KVLight>, KVLight::kClassId, "KVLight");
    registerClass(createInstance<KVMesh>, KVMesh::kClassId, "KVMesh");
    registerClass(createInstance<KVAnimatedMesh>, KVAnimatedMesh::kClassId, "KVAnimatedMesh");
    registerClass(createInstance<KVMaterial>, KVMaterial::kClassId, "KVMaterial");
    registerClass(createInstance<KVFog>, KVFog::kClassId, "KVFog");
    // The world record and the content embedded in it are separate classes with their own ids,
    // 0x0469 and 0x0478, so each needs its own entry.
    registerClass(createInstance<KVScene>, KVScene::kClassId, "KVScene");
    registerClass(createInstance<KVWorker>, KVWorker::kClassId, "KVWorker");
    // What each class that holds other objects owns and borrows (OwnedParts.h).
    registerPartsOf<KVNode>();
    // A new class with an ownedParts method needs a line in this group as well as a creator above;
    // without it the ownership check is not told of the objects it holds.
    registerPartsOf<KVObject>();
    registerPartsOf<KVCamera>();
    registerPartsOf<KVOpenGLAnimatedTexture>();
    registerPartsOf<KVLight>();
    registerPartsOf<KVAnimatedMesh>();
    registerPartsOf<KVScene>();
    registerPartsOf<KVWorker>();
}
