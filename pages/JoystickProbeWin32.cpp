/*
 * Answers the probe through the multimedia joystick functions; the position read is dropped, since
 * just the call's result code matters.
 */
#include "pages/JoystickProbe.h"

#include <windows.h>
#include <mmsystem.h>

namespace {
class SystemJoystick : public JoystickProbe {
public:
    unsigned deviceCount() override { return joyGetNumDevs(); }
    bool firstJoystickAnswers() override {
        JOYINFO info;
        return joyGetPos(JOYSTICKID1, &info) == JOYERR_NOERROR;
    }
};
}  // namespace

JoystickProbe& JoystickProbe::system() {
    static SystemJoystick probe;
    return probe;
}
