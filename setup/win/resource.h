// Resource and control ids of TavrelSetup.exe.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_SCHEME_EDITOR 102
#define IDR_MAINFRAME 128
#define IDD_KEY_MAPPING 129
#define IDD_SCHEME_NAME 130

// The editor's texts (STRINGTABLE of TavrelSetup.rc, one per language).
#define IDS_NO_SCHEME_OPEN 200
#define IDS_GET_SCHEME_FAILED 201
#define IDS_SELECT_SCHEME 202
#define IDS_CONFIRM_DELETE_SCHEME 203
#define IDS_SCHEME_CHANGED 204
#define IDS_DELETE_FAILED 205
#define IDS_INVALID_SCHEME 206
#define IDS_SELECT_ITEM 207
#define IDS_CONFIRM_DELETE_MAPPING 208
#define IDS_INVALID_KEY 209
#define IDS_SELECT_KEY 210
#define IDS_NAME_EMPTY 211
#define IDS_NAME_NOT_FILE_NAME 212
#define IDS_PATH_NOT_ANSI 213
#define IDS_DESCRIPTION_NOT_ANSI 214
#define IDS_CONFIRM_CAPTION 215
#define IDS_COMMAND_FAILED 216
#define IDS_FOLDER_UNSPELLABLE 217
// The mapping list's column headers.
#define IDS_COLUMN_FROM 224
#define IDS_COLUMN_TO 225
#define IDS_COLUMN_DESCRIPTION 226
// The file error box: its pattern, the operations, the reasons that are no system error.
#define IDS_FILE_ERROR 232
#define IDS_OPERATION_CREATE 233
#define IDS_OPERATION_WRITE 234
#define IDS_OPERATION_REPLACE 235
#define IDS_OPERATION_SAVE 236
#define IDS_SYSTEM_ERROR 237
#define IDS_REASON_PATH_TOO_LONG 238
#define IDS_REASON_SCHEME_TOO_LARGE 239
// What a command was doing, for the file error box.
#define IDS_DOING_REBUILD_INDEX 248
#define IDS_DOING_NEW_SCHEME 249
#define IDS_DOING_SAVE_SCHEME 250
#define IDS_DOING_SAVE_SCHEME_AS 251
#define IDS_DOING_FILE 252

// The About entry of the main dialog's system menu.
#define IDM_ABOUTBOX 0x0010

// About box: the language in force.
#define IDC_ABOUT_LANGUAGE 1020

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
