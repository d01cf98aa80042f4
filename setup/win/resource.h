// Resource and control ids of TavrelSetup.exe.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_SCHEME_EDITOR 102
#define IDR_MAINFRAME 128
#define IDD_KEY_MAPPING 129
#define IDD_SCHEME_NAME 130

// The editor's texts (STRINGTABLE of TavrelSetup.rc, one per language).
#define IDS_NO_SCHEME_OPEN 400
#define IDS_GET_SCHEME_FAILED 401
#define IDS_SELECT_SCHEME 402
#define IDS_SCHEME_CHANGED 404
#define IDS_DELETE_FAILED 405
#define IDS_INVALID_SCHEME 406
#define IDS_SELECT_ITEM 407
#define IDS_CONFIRM_DELETE_MAPPING 408
#define IDS_INVALID_KEY 409
#define IDS_SELECT_KEY 410
#define IDS_NAME_EMPTY 411
#define IDS_NAME_NOT_FILE_NAME 412
#define IDS_PATH_NOT_ANSI 413
#define IDS_DESCRIPTION_NOT_ANSI 414
#define IDS_COMMAND_FAILED 416
#define IDS_FOLDER_UNSPELLABLE 417
// The mapping list's column headers.
#define IDS_COLUMN_FROM 424
#define IDS_COLUMN_TO 425
#define IDS_COLUMN_DESCRIPTION 426
// The file error box: its pattern, the operations, the reasons that are no system error.
#define IDS_FILE_ERROR 432
#define IDS_OPERATION_CREATE 433
#define IDS_OPERATION_WRITE 434
#define IDS_OPERATION_REPLACE 435
#define IDS_OPERATION_SAVE 436
#define IDS_SYSTEM_ERROR 437
#define IDS_REASON_PATH_TOO_LONG 438
#define IDS_REASON_SCHEME_TOO_LARGE 439
// What a command was doing, for the file error box.
#define IDS_DOING_REBUILD_INDEX 448
#define IDS_DOING_NEW_SCHEME 449
#define IDS_DOING_SAVE_SCHEME 450
#define IDS_DOING_SAVE_SCHEME_AS 451
#define IDS_DOING_FILE 452
// Texts of the mapping dialog and list.
#define IDS_HELD_SUFFIX 300
#define IDS_HELD_SOURCE_MODIFIERS 301
#define IDS_HELD_SOURCE_TOGGLES 302
#define IDS_NO_HELD_KEY 303
#define IDS_TEXT_EMPTY 304
#define IDS_TEXT_TOO_LONG 305
#define IDS_NO_TAP_CHORD 320
#define IDS_TAP_TIME_RANGE 321
// Two steps.
#define IDS_STEP_KEY 380
#define IDS_FIRST_STEP_OWN 381
// The fifth kind, a program run or an address opened: its refusals, its question, its labels.
#define IDS_COMMAND_EMPTY 360
#define IDS_ADDRESS_EMPTY 361
#define IDS_COMMAND_TOO_LONG 362
#define IDS_PROGRAM_NOT_FOUND 363
#define IDS_LAUNCH_COMMAND_LABEL 364
#define IDS_LAUNCH_ADDRESS_LABEL 365
#define IDS_TIP_LAUNCH_COMMAND 366

// The name rule, the mapping list and the mapping dialog's tooltips.
#define IDS_NAME_RESERVED 260
#define IDS_PASSES_THROUGH 261
#define IDS_CONFIRM_NO_TARGETS 262
#define IDS_TIP_SOURCE_HOTKEY 263
#define IDS_TIP_TARGET_HOTKEY 264
#define IDS_TIP_KEYLIST 265
#define IDS_TIP_ADD 266
#define IDS_TIP_UP 267
#define IDS_TIP_DOWN 268
#define IDS_TIP_REMOVE 269

// The About entry of the main dialog's system menu.
#define IDM_ABOUTBOX 0x0010

// About box: the language in force.
#define IDC_ABOUT_LANGUAGE 1026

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
#define IDC_IN_FORCE_NOTE 1020
#define IDC_BROWSE_PROGRAM 1100

// About box.
#define IDC_ABOUT_VERSION 1021

// Texts of the editor.
#define IDS_SAVE_SHARED_PROGRAM 201
#define IDS_NOT_IN_FORCE 202
#define IDS_EVERY_OTHER_PROGRAM 203
#define IDS_NAME_NOT_ANSI 204
#define IDS_CONFIRM_DELETE_SCHEME 205
#define IDS_ABOUT_VERSION 206
#define IDS_VERSION 207
#define IDS_NAME_SEPARATOR 208
// Mappings pressed alike, and application paths that no program has.
#define IDS_REPLACE_MAPPING 220
#define IDS_NO_TARGETS 221
#define IDS_TWO_MAPPINGS_FIRST_ACTS 222
#define IDS_MAPPINGS_ROW_ACTS 223
#define IDS_NOTE_SEPARATOR 224
#define IDS_SAVE_NO_PROGRAM 225
#define IDS_PATH_EMPTY 226
#define IDS_PATH_UNDEFINED_VARIABLE 227
#define IDS_PATH_EXPANDED_TOO_LONG 228
#define IDS_PATH_WILDCARD 229
#define IDS_PATH_NOT_PROGRAM 230
// The Browse button's Open dialog.
#define IDS_BROWSE_TITLE 231
#define IDS_BROWSE_FILTER 232
#define IDS_BROWSE_BY_NAME 233
#define IDS_BROWSE_NOT_ANSI 234
#define IDS_BROWSE_FAILED 235
// A scheme on screen that did not read whole.
#define IDS_SCHEME_NOT_READ 240

// Mapping dialog.
#define IDC_DESCRIPTION 1000
#define IDC_TARGET_UP 1005
#define IDC_TARGET_DOWN 1006
#define IDC_SOURCE_HOTKEY 1009
#define IDC_TARGET_HOTKEY 1010
#define IDC_TARGET_LIST 1015
#define IDC_TARGET_ADD 1018
#define IDC_TARGET_REMOVE 1019
#define IDC_SOURCE_KEYLIST 1020
#define IDC_KIND_CHORDS 1021
#define IDC_KIND_HELD 1022
#define IDC_KIND_TEXT 1023
#define IDC_TARGET_KEYLIST 1024
#define IDC_TEXT 1025
#define IDC_TARGET_KEYLIST_LABEL 1140
// The mapping dialog's key tapped or held: its kind, the key held, the tap time.
#define IDC_KIND_TAPHOLD 1160
#define IDC_TAP_HELD_KEYLIST 1161
#define IDC_TAP_TIME 1162
#define IDC_TAP_HELD_LABEL 1163
#define IDC_TAP_TIME_LABEL 1164
#define IDC_TAP_MS_LABEL 1165
#define IDC_TAP_NOTE 1166
#define IDC_SECOND_STEP_HOTKEY 1200
#define IDC_SECOND_STEP_LABEL 1201
#define IDC_SECOND_STEP_NOTE 1202
// The mapping dialog's program run or address opened: its kind, the verb, the command, its note.
#define IDC_KIND_LAUNCH 1180
#define IDC_LAUNCH_RUN 1181
#define IDC_LAUNCH_OPEN 1182
#define IDC_LAUNCH_LABEL 1183
#define IDC_LAUNCH_COMMAND 1184
#define IDC_LAUNCH_NOTE 1185

// Name dialog.
#define IDC_SCHEME_NAME 1017
