// Resource and control ids of TavrelSetup.exe.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_SCHEME_EDITOR 102
#define IDR_MAINFRAME 128
#define IDD_KEY_MAPPING 129
#define IDD_SCHEME_NAME 130

// The About entry of the main dialog's system menu.
#define IDM_ABOUTBOX 0x0010

// Main dialog.
#define IDC_APPLICATION_PATH 1001
#define IDC_SCHEME_COMBO 1002
#define IDC_NEW_SCHEME 1007
#define IDC_DELETE_SCHEME 1011
#define IDC_ADD_MAPPING 1012
#define IDC_MODIFY_MAPPING 1013
#define IDC_DELETE_MAPPING 1014
#define IDC_MAPPING_LIST 1015
#define IDC_SAVE_SCHEME_AS 1016

// Mapping dialog.
#define IDC_DESCRIPTION 1000
#define IDC_TARGET_UP 1005
#define IDC_TARGET_DOWN 1006
#define IDC_SOURCE_HOTKEY 1009
#define IDC_TARGET_HOTKEY 1010
#define IDC_TARGET_LIST 1015
#define IDC_TARGET_ADD 1018
#define IDC_TARGET_REMOVE 1019

// Name dialog.
#define IDC_SCHEME_NAME 1017
