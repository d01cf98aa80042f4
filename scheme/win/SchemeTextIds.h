// String ids of the scheme code's texts (scheme/SchemeTexts.rc), shared by every module that
// carries that code: the editor and the hook library.
#pragma once

// The name of the program, the caption of all its boxes.
#define IDS_PROGRAM_NAME 2140

#define IDS_SCHEME_VERSION_DIFFERS 2001
#define IDS_SCHEME_DAMAGED 2002
#define IDS_SCHEME_EXISTS 2003

// The library's boxes of a failed index rebuild.
#define IDS_INDEX_OPEN_ERROR 2009
#define IDS_INDEX_WRITE_ERROR 2010

// The language in force, as the About boxes tell it.
#define IDS_LANGUAGE_IN_FORCE 2016
#define IDS_LANGUAGE_BY_SWITCH 2017
#define IDS_LANGUAGE_BY_SETTING 2018
#define IDS_LANGUAGE_BY_SYSTEM 2019
#define IDS_LANGUAGE_IGNORED 2020

// The damaged-file box, which names the file, and why a scheme file does not read whole.
#define IDS_SCHEME_DAMAGED_FILE 2120
#define IDS_FAULT_HEADER_CUT 2121
#define IDS_FAULT_NOT_A_SCHEME 2122
#define IDS_FAULT_OTHER_VERSION 2123
#define IDS_FAULT_COUNT_OUTSIDE 2124
#define IDS_FAULT_BODY_OUTSIDE 2125

// The own message box of a program whose language is not Windows' (UiMessageBox.h): its
// buttons, and the face of its font, the one of the language's dialogs.
#define IDS_BOX_OK 2141
#define IDS_BOX_CANCEL 2142
#define IDS_BOX_YES 2143
#define IDS_BOX_NO 2144
#define IDS_BOX_FONT 2145
