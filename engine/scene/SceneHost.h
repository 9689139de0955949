// SceneHost: what the game objects of a world ask of the program that shows it. A flock starts the
// countdown bar and reports the game it referees as won or timed out, a rocket reports its
// explosion, the sea object switches the fog. The renderer hosts the content of its scene
// (KVWorker::setHost); the objects reach the host of the content whose tree they hang in
// (KVNode::world). A content without a host (read by a tool, or held by a test) plays without them.
#pragma once

class SceneHost {
public:
    // Starts the countdown bar for duration seconds from the current scene time.
    virtual void startTimerBar(float duration) = 0;
    // Makes fog index the scene's current one (-1: no fog), when it is not already.
    virtual void selectFog(int index) = 0;
    // The played flock has no creatures left.
    virtual void raiseWon() = 0;
    // The played flock's time limit has passed.
    virtual void raiseTimedOut() = 0;
    // A rocket exploded, and how far from the player (only when the scene has a player).
    virtual void raiseExploded() = 0;
    virtual void setExplosionDistance(float distance) = 0;

protected:
    ~SceneHost() = default;
};
