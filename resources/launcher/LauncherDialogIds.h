// Resource ids of the launcher's own resources: its dialog, the game settings dialog with its
// Display and Sounds pages (the Controls page and the driver chooser are shared,
// SharedDialogIds.h), the icon, the picture and the two sounds.
#pragma once

#define IDI_LAUNCHER_ICON 103
#define IDB_LAUNCHER_PICTURE 113
// Sounds: complete wave file images of the custom type below.
#define IDR_START_SOUND 110
#define IDR_CLICK_SOUND 111
#define RT_LAUNCHER_SOUND 400

// "Vantrel v2.2 Rovanta Launcher!"
#define IDD_LAUNCHER_DIALOG 101
#define IDC_HELP_BUTTON 1018
#define IDC_CHANGE_SETTINGS 1020
#define IDC_NEW_GAME 1021
#define IDC_RESUME_GAME 1023
#define IDC_ABOUT_BUTTON 1027

// "Rovanta(tm) v2.20 Configuration - DEMO"
#define IDD_GAME_SETTINGS 102
#define IDC_GAME_SETTINGS_HELP 9
#define IDC_GAME_SETTINGS_TABS 1033

// Display
#define IDD_GAME_DISPLAY_PAGE 114
#define IDC_GAME_DRIVER_BUTTON 1005
#define IDC_GAME_MODE_LIST 1006
#define IDC_GAME_FULL_SCREEN 1007

// Sounds
#define IDD_GAME_SOUNDS_PAGE 115
#define IDC_PLAY_MUSIC 1025
#define IDC_PLAY_EFFECTS 1026
