// Resource ids of TavrelService.exe.
#pragma once

#define IDI_IDLE 101
#define IDI_REPLAY 102
#define IDI_STOPPED 103
#define IDI_PAUSED 104
#define IDM_SERVICE 102

#define ID_SERVICE_START 40001
#define ID_SERVICE_STOP 40002
#define ID_SERVICE_EXIT 40003
#define ID_SERVICE_SETUP 40004
#define ID_SERVICE_ABOUT 40005
#define ID_SERVICE_PAUSE 40010

// The service's texts (STRINGTABLE of TavrelService.rc, one per language).
#define IDS_TOOLTIP_RUNNING 300
#define IDS_TOOLTIP_STOPPED 301
#define IDS_ABOUT_CAPTION 302
#define IDS_ABOUT_TEXT 303
#define IDS_FOLDER_UNSPELLABLE 304
// The balloon that a second start from the same folder brings up at the running one's icon.
#define IDS_ALREADY_RUNNING 320
#define IDS_TIP_RUNNING_RESTORED 201
#define IDS_ABOUT_RESTORED 202
#define IDS_LOG_RESTORED 203
#define IDS_LOG_LOST 204
#define IDS_LOG_REPLAY_CUT 205
#define IDS_LOG_HUNG 460
// The pause of all remapping.
#define IDS_TOOLTIP_PAUSED 400
#define IDS_ABOUT_PAUSE_CHORD 401
#define IDS_ABOUT_PAUSE_NONE 402
#define IDS_ABOUT_PAUSE_REFUSED 403
#define IDS_ABOUT_PAUSED 404
#define IDS_LOG_PAUSE_REFUSED 405
// The programs and addresses of mapped chords (420-439).
#define IDS_LOG_RUN_FAILED 420
#define IDS_LOG_OPEN_FAILED 421
#define IDS_LOG_LAUNCH_DROPPED 422
#define IDS_REASON_NO_SHELL 423
#define IDS_REASON_NOT_FOUND 424
#define IDS_REASON_EMPTY 425
#define IDS_BALLOON_LAUNCH_TITLE 426
#define IDS_BALLOON_LAUNCH_TEXT 427
