// Resource and command identifiers shared by both titles.
#pragma once

#define IDR_MAINMENU 102
#define IDI_MAIN 103
#define IDR_ACCEL 104
#define IDD_KEYCONFIG 108

#define IDC_RESET 1031
#define IDC_KEY_FIRST 1100  // edits 1100-1111: A B X Y L R Start Select Up Down Left Right

#define IDM_RESTART 40002
#define IDM_EXIT 40004
#define IDM_FULLSCREEN 40006
#define IDM_PADCONFIG 40010
#define IDM_PAUSE 40020
