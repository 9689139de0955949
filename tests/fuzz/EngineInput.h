// The first byte of an engine fuzz input, which the fuzz target reads and the seed writers write:
// bit 0 the encoding of the rest (1 the file encoding, 0 the stream encoding), bits 1 and 2 the run
// mode a scene is played in (0 the game, 1 the screen saver, 2 the preview, 3 the game steered by
// joystick), bits 3 to 5 the stored level of the game's settings (levels 3 to 5 play part 2 of a
// multi-part file), bit 6 a file name without "demo" (not played as the game), bit 7 a GL library
// without the alpha test.
#pragma once

#include <cstdint>

#include "tests/fuzz/WorldPlay.h"

struct EngineInput {
    bool file = false;
    PlayOptions play;

    static EngineInput decode(std::uint8_t first) {
        EngineInput in;
        in.file = (first & 1) != 0;
        const int mode = (first >> 1) & 3;
        in.play.runMode = mode == 3 ? 0 : mode;
        in.play.joystick = mode == 3;
        in.play.level = (first >> 3) & 7;
        in.play.gameScene = (first & 0x40) == 0;
        in.play.alphaTest = (first & 0x80) == 0;
        return in;
    }

    std::uint8_t encode() const {
        const int mode = play.joystick ? 3 : play.runMode & 3;
        return static_cast<std::uint8_t>((file ? 1 : 0) | mode << 1 | (play.level & 7) << 3 |
                                         (play.gameScene ? 0 : 0x40) | (play.alphaTest ? 0 : 0x80));
    }
};
