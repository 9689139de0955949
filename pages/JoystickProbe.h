// Whether a joystick answers, as one seam: the number of joystick devices the system supports and
// whether the first joystick reports its position. Seam<JoystickProbe>::current() is the system's
// (the multimedia joystick functions on Windows; natively there is never a joystick) unless a
// stand-in is installed.
#pragma once

#include "platform/seams/Seam.h"

class JoystickProbe {
public:
    virtual ~JoystickProbe() = default;
    // joyGetNumDevs.
    virtual unsigned deviceCount() = 0;
    // joyGetPos on the first joystick succeeds.
    virtual bool firstJoystickAnswers() = 0;

    static JoystickProbe& system();
};

// A device count above zero and the first joystick answering; the position is asked for only when
// the count allows a joystick.
bool joystickPresent();
