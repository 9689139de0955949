// What a settings dialog edits: a copy of the program's settings record. The pages store their
// controls into the copy (whenever a page closes, at Cancel too), and the driver chooser sets the
// process-wide useGL at once; only keeping the edit (OK) makes the copy the record and saves it.
// An edit that ends otherwise (Cancel, Escape, the close box) leaves the record and useGL as they
// were when it began.
#pragma once

#include "settings/SaverSettings.h"

class SettingsEdit {
public:
    explicit SettingsEdit(SettingsRecord& record);
    SettingsEdit(const SettingsEdit&) = delete;
    SettingsEdit& operator=(const SettingsEdit&) = delete;

    // Starts an edit: the copy takes every field of the record, and useGL is remembered.
    void begin();
    // The copy the pages edit.
    SettingsRecord& edited() { return copy_; }
    // The record takes the copy's fields and is saved; returns the save's status. useGL stays as
    // chosen.
    long keep();
    // Ends the edit; unless it was kept, useGL goes back to what it was at the start. Returns
    // whether the edit was kept.
    bool end();

private:
    SettingsRecord& record_;
    SaverSettings copy_;
    int useGLAtBegin_ = 1;
    bool kept_ = false;
};
