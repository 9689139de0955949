/*
 * Moves settings between the record and a working copy; begin() must come first, since end() would
 * otherwise set useGL to the initial 1.
 */
#include "settings/SettingsEdit.h"

#include "settings/DriverChoice.h"

SettingsEdit::SettingsEdit(SettingsRecord& record) : record_(record), copy_(record.flavour) {}

void SettingsEdit::begin() {
    copy_.copyFrom(record_);
    useGLAtBegin_ = useGL;
    kept_ = false;
}

long SettingsEdit::keep() {
    record_.copyFrom(copy_);
    kept_ = true;
    return record_.save();
}

bool SettingsEdit::end() {
    if (!kept_) useGL = useGLAtBegin_;
    return kept_;
}
