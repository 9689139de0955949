// Message boxes shown to the user (MessageBoxA).
#pragma once

#include "platform/seams/Seam.h"

class MessageBoxes {
public:
    // The MB_ / ID values the programs use.
    static constexpr unsigned kOk = 0x0;                // MB_OK
    static constexpr unsigned kIconError = 0x10;        // MB_ICONHAND
    static constexpr unsigned kIconWarning = 0x30;      // MB_ICONEXCLAMATION
    static constexpr unsigned kIconInformation = 0x40;  // MB_ICONASTERISK
    static constexpr int kIdOk = 1;                     // IDOK

    virtual ~MessageBoxes() = default;
    // Shows text with a caption; owner is the owner window (HWND) or null. Returns the button
    // pressed (an ID value), 0 when the box could not be shown.
    virtual int show(void* owner, const char* text, const char* caption, unsigned type) = 0;

    // The system's message boxes (outside Windows a line on the standard error stream).
    static MessageBoxes& system();
};

inline MessageBoxes& messageBoxes() { return Seam<MessageBoxes>::current(); }
