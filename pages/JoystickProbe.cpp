/*
 * Joins the current probe's two answers into one and, outside Windows, supplies a system probe
 * that reports no devices.
 */
#include "pages/JoystickProbe.h"

bool joystickPresent() {
    JoystickProbe& probe = Seam<JoystickProbe>::current();
    return probe.deviceCount() != 0 && probe.firstJoystickAnswers();
}

#ifndef _WIN32
namespace {
class NoJoystick : public JoystickProbe {
public:
    unsigned deviceCount() override { return 0; }
    bool firstJoystickAnswers() override { return false; }
};
}  // namespace

JoystickProbe& JoystickProbe::system() {
    static NoJoystick probe;
    return probe;
}
#endif
