/*
 * Writes each message box as a "caption: text" line on standard error and answers OK at once,
 * without waiting for anyone.
 */
#include "platform/seams/MessageBoxes.h"

#if !defined(_WIN32)
#include <cstdio>

namespace {

class StderrMessages : public MessageBoxes {
public:
    int show(void*, const char* text, const char* caption, unsigned) override {
        std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
        return kIdOk;
    }
};

}  // namespace

MessageBoxes& MessageBoxes::system() {
    static StderrMessages boxes;
    return boxes;
}
#endif
