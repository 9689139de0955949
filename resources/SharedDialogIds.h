// Resource ids of the dialogs that the screen saver, the game and the launcher share.
#pragma once

// The OpenGL driver choice ("Korva 3D Configuration").
#define IDD_DRIVER_DIALOG 107
#define IDC_DRIVER_TEXT 1027
#define IDC_DRIVER_HELP 1028
#define IDC_DRIVER_LIST 1029

// The Controls page: steering, the up/down swap and the screenshot folder (the screen saver's
// configuration dialog and the launcher's game settings dialog).
#define IDD_CONTROLS_PAGE 130
#define IDC_STEER_KEYBOARD 1100
#define IDC_STEER_JOYSTICK 1101
#define IDC_STEER_MOUSE 1102
#define IDC_SWAP_UP_DOWN 1103
#define IDC_SNAPSHOT_FOLDER 1104
#define IDC_SNAPSHOT_BROWSE 1105
