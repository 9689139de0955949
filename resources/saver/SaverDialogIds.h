// Resource ids of the screen saver's own dialogs: the configuration dialog and its Scenes, Display
// and Sounds pages (the Controls page is shared, SharedDialogIds.h), the scene download dialogs, and
// the small icon of the configuration dialog and the dialogs it opens.
#pragma once

#define IDI_CONFIG_ICON 140

// "Vantrel v2.20 Configuration - DEMO"
#define IDD_CONFIG_DIALOG 113
#define IDC_CONFIG_HELP 9
#define IDC_CONFIG_ABOUT 1024
#define IDC_CONFIG_TABS 1045

// Scenes
#define IDD_SCENES_PAGE 117
#define IDC_SCENE_BROWSE 1004
#define IDC_SCENE_NAME 1009
#define IDC_AUTO_SWITCH 1016
#define IDC_SWITCH_MINUTES 1019
#define IDC_MINUTES_SPIN 1020
#define IDC_NEW_SCENES 1046

// Display
#define IDD_DISPLAY_PAGE 118
#define IDC_MODE_LIST 1006
#define IDC_KEEP_MODE 1007
#define IDC_SWITCH_MODE 1008
#define IDC_DRIVER_BUTTON 1022

// Sounds
#define IDD_SOUNDS_PAGE 119
#define IDC_SOUND_BROWSE 1005
#define IDC_SOUND_FILE 1011
#define IDC_PLAY_WAVE 1013
#define IDC_NO_SOUND 1014
#define IDC_PLAY_HELPER 1015
#define IDC_PLAY_CD 1017
#define IDC_CD_DRIVES 1018

// The progress of one download ("Retrieving Scene from ...").
#define IDD_FETCH_PROGRESS 114
#define IDC_FETCH_PROGRESS 1037
#define IDC_FETCH_NAME 1038
#define IDC_FETCH_SIZE 1039
#define IDC_FETCH_RATE 1042

// The scenes on offer ("New 3D Content from ...!").
#define IDD_NEW_SCENES 115
#define IDC_NEW_SCENES_LIST 1040
#define IDC_NEW_SCENES_GET 1043
#define IDC_NEW_SCENES_HELP 9
