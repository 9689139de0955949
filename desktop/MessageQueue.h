// The programs' main loop turn (screen saver and game alike): every waiting message is taken and
// dispatched before a frame runs.
#pragma once

// Dispatches the messages waiting in the thread's queue; false once WM_QUIT (or a failed
// GetMessageA) came, and the loop is to end.
bool dispatchWaitingMessages();
