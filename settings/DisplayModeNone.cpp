// Builds without a screen of their own: nothing can be queried and a change goes nowhere.
#include "settings/DisplayMode.h"

namespace {
class NoDisplaySystem : public DisplaySystem {
public:
    bool queryScreen(ScreenFacts&) override { return false; }
    void changeSettings(const DisplayModeRequest*, std::uint32_t) override {}
};
}  // namespace

DisplaySystem& DisplaySystem::system() {
    static NoDisplaySystem system;
    return system;
}
