// Resource ids of the dialogs that the screen saver, the game and the launcher share.
#pragma once

// The OpenGL driver choice ("Korva 3D Configuration").
#define IDD_DRIVER_DIALOG 107
#define IDC_DRIVER_TEXT 1027
#define IDC_DRIVER_HELP 1028
#define IDC_DRIVER_LIST 1029
