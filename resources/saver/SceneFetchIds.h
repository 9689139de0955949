// Resource ids of the scene download dialogs of the screen saver.
#pragma once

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

// The saver's small icon, shown in the dialogs' captions.
#define IDI_SAVER_SMALL 140
