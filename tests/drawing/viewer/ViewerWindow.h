// A plain top-level window for the test-only viewer and benchmark programs, kept apart from the
// engine headers (<windows.h> and the scene classes do not mix).
#pragma once

// Opens a visible popup window of the given client size at (0, 0); null on failure. *dc receives
// its device context.
void* openViewerWindow(int width, int height, void** dc);
// Dispatches every pending message.
void pumpViewerMessages();
void closeViewerWindow(void* window, void* dc);
// Milliseconds from a steady clock.
double viewerMilliseconds();
