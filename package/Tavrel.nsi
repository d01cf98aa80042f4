; Tavrel's installer: for the signed-in user only, without elevation, into a folder the user can
; write (the service and the editor rebuild the scheme index beside the programs).
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0.1 -DSTAGE=<the archive's files> \
;            -DICON=<icon file> -DOUTFILE=<setup.exe> Tavrel.nsi
;
; Command line of the installer: /S (silent, starts the service), /AUTOSTART=0 (no start at
; sign-in; 1 is the default), /D=FOLDER (last, unquoted). Of the uninstaller: /S.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUNONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
!define PUBLISHER "The Tavrel developers"
; How long a running service may take to end after WM_CLOSE: it removes its hooks and its icon.
!define END_WAIT_MS 15000

Name "Tavrel"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavrel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tavrel ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom AutostartPage AutostartLeave
!insertmacro MUI_PAGE_INSTFILES
!ifdef KEEP_PROGRESS_PAGES
  ; For pictures of every page: the progress pages wait for Next.
  !define MUI_FINISHPAGE_NOAUTOCLOSE
  !define MUI_UNFINISHPAGE_NOAUTOCLOSE
!endif
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNowText)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartService
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Tavrel"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Tavrel Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

LangString AutostartTitle ${LANG_ENGLISH} "Start at sign-in"
LangString AutostartTitle ${LANG_SIMPCHINESE} "登录时启动"
LangString AutostartSubtitle ${LANG_ENGLISH} "Choose whether Tavrel starts by itself."
LangString AutostartSubtitle ${LANG_SIMPCHINESE} "选择 Tavrel 是否自动启动。"
LangString AutostartIntro ${LANG_ENGLISH} "Tavrel remaps keys only while its service runs (the green T in the notification area). It can start by itself each time you sign in to Windows."
LangString AutostartIntro ${LANG_SIMPCHINESE} "只有在 Tavrel 服务运行时（通知区域中的绿色 T），按键才会被重新映射。它可以在您每次登录 Windows 时自动启动。"
LangString AutostartBox ${LANG_ENGLISH} "Start Tavrel when I sign in"
LangString AutostartBox ${LANG_SIMPCHINESE} "登录时启动 Tavrel"
LangString StartNowText ${LANG_ENGLISH} "Start Tavrel now"
LangString StartNowText ${LANG_SIMPCHINESE} "立即启动 Tavrel"
LangString EditorShortcut ${LANG_ENGLISH} "Tavrel Scheme Editor"
LangString EditorShortcut ${LANG_SIMPCHINESE} "Tavrel 方案编辑器"
LangString FolderRefused ${LANG_ENGLISH} "Tavrel cannot be installed under Program Files or the Windows folder: the schemes beside its programs must stay writable for your account. Choose a folder of your own, such as $LOCALAPPDATA\Programs\Tavrel."
LangString FolderRefused ${LANG_SIMPCHINESE} "Tavrel 不能安装在 Program Files 或 Windows 文件夹下：程序旁的方案必须能由您的账户写入。请选择您自己的文件夹，例如 $LOCALAPPDATA\Programs\Tavrel。"
LangString StillRunning ${LANG_ENGLISH} "Tavrel is still running in $INSTDIR and did not end when asked. Choose Exit in the menu of its icon in the notification area, then Retry."
LangString StillRunning ${LANG_SIMPCHINESE} "$INSTDIR 中的 Tavrel 仍在运行，未能按要求结束。请在其通知区域图标的菜单中选择“Exit”，然后重试。"
LangString CannotReplace ${LANG_ENGLISH} "$INSTDIR\$R7 could not be replaced; the installed programs are unchanged. Close the programs of that folder and run Setup again."
LangString CannotReplace ${LANG_SIMPCHINESE} "无法替换 $INSTDIR\$R7，已安装的程序未作更改。请关闭该文件夹中的程序，然后重新运行安装程序。"
LangString BadAutostart ${LANG_ENGLISH} "/AUTOSTART= takes 0 or 1."
LangString BadAutostart ${LANG_SIMPCHINESE} "/AUTOSTART= 只能是 0 或 1。"
LangString DeleteSchemes ${LANG_ENGLISH} "Delete your schemes too?$\r$\n$\r$\n$INSTDIR\Schemes$\r$\n$\r$\nChoose No to keep them for a later installation."
LangString DeleteSchemes ${LANG_SIMPCHINESE} "是否同时删除您的方案？$\r$\n$\r$\n$INSTDIR\Schemes$\r$\n$\r$\n选择“否”可保留它们，供以后安装使用。"

Var Autostart     ; 1: the Run value is written, 0: it is removed
Var EndedService  ; 1 once the installer has ended a running service
Var PreviousDir   ; the folder of the installation found, or a name that no program path has
Var AutostartBox

; ---- Shared by the installer and the uninstaller ----------------------------------------------

; Ends every service started from $INSTDIR (or from $PreviousDir, where the installation was
; before) the way its menu's Exit does (WM_CLOSE to its window, so it removes its hooks and its
; icon) and waits for each. Services started from other folders are portable copies of the
; user's own. Out: $R8 = 1 when one did not end in time.
!macro END_SERVICES prefix
Function ${prefix}EndServices
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R5
  StrCpy $R8 0
  StrCpy $R0 0
  ${Do}
    FindWindow $R0 "TavrelService" "" "" $R0
    ${If} $R0 P= 0
      ${Break}
    ${EndIf}
    StrCpy $R1 0
    System::Call "user32::GetWindowThreadProcessId(p R0, *i .R1) i"
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call "kernel32::OpenProcess(i 0x101000, i 0, i R1) p .R2"
    ${If} $R2 P<> 0
      System::Call "kernel32::QueryFullProcessImageNameW(p R2, i 0, w .R3, *i ${NSIS_MAX_STRLEN}) i .R5"
      ${If} $R5 = 0
        StrCpy $R3 ""
      ${EndIf}
      ${If} $R3 == "$INSTDIR\TavrelService.exe"
      ${OrIf} $R3 == "$PreviousDir\TavrelService.exe"
        System::Call "user32::PostMessageW(p R0, i ${WM_CLOSE}, p 0, p 0)"
        System::Call "kernel32::WaitForSingleObject(p R2, i ${END_WAIT_MS}) i .R5"
        System::Call "kernel32::CloseHandle(p R2)"
        ${If} $R5 <> 0
          StrCpy $R8 1
          ${Break}
        ${EndIf}
        StrCpy $EndedService 1
        ; Its window is gone: look through the windows from the start again.
        StrCpy $R0 0
        ${Continue}
      ${EndIf}
      System::Call "kernel32::CloseHandle(p R2)"
    ${EndIf}
  ${Loop}
  Pop $R5
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro END_SERVICES ""
!insertmacro END_SERVICES "un."

; Renames $INSTDIR\$R7 to a free name "$R7.<n>.old" in the same folder: a program that other
; processes hold loaded can be renamed, though not replaced or deleted. The service removes such
; copies when it starts, and the installer and uninstaller when they run. Out: $R9 = the new
; path, empty when the rename failed.
!macro SET_ASIDE prefix
Function ${prefix}SetAside
  Push $0
  StrCpy $R9 ""
  StrCpy $0 1
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\$R7.$0.old"
      ClearErrors
      Rename "$INSTDIR\$R7" "$INSTDIR\$R7.$0.old"
      ${IfNot} ${Errors}
        StrCpy $R9 "$INSTDIR\$R7.$0.old"
      ${EndIf}
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
  ${LoopUntil} $0 > 9999
  Pop $0
FunctionEnd
!macroend
!insertmacro SET_ASIDE ""
!insertmacro SET_ASIDE "un."

!macro REMOVE_SET_ASIDE
  Delete "$INSTDIR\TavrelLib.dll.*.old"
  Delete "$INSTDIR\TavrelService.exe.*.old"
  Delete "$INSTDIR\TavrelSetup.exe.*.old"
  Delete "$INSTDIR\TavrelScheme.exe.*.old"
!macroend

; ---- Installer -------------------------------------------------------------------------------

Function .onInit
  ; Chinese pages for any Chinese user interface, English for every other.
  System::Call "kernel32::GetUserDefaultUILanguage() i .r0"
  IntOp $0 $0 & 0x3FF
  ${If} $0 = 0x04
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${Else}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndIf}

  ReadRegStr $PreviousDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $PreviousDir == ""
    StrCpy $PreviousDir "?"
  ${EndIf}

  StrCpy $Autostart 1
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "0"
      StrCpy $Autostart 0
    ${ElseIf} $1 != "1"
      MessageBox MB_ICONSTOP|MB_OK "$(BadAutostart)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${ElseIfNot} ${Silent}
    ; An upgrade offers what the user chose last time.
    ClearErrors
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${IfNot} ${Errors}
      ClearErrors
      ReadRegStr $1 HKCU "${RUN_KEY}" "Tavrel"
      ${If} ${Errors}
        StrCpy $Autostart 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R8 = 1 when $INSTDIR lies in a folder that only administrators may write.
!macro REFUSE_UNDER base
  StrCpy $1 "${base}"
  StrLen $2 $1
  ${If} $2 > 0
    StrCpy $3 "$INSTDIR" $2
    StrCpy $4 "$INSTDIR" 1 $2
    ${If} $3 == $1
      ${If} $4 == ""
      ${OrIf} $4 == "\"
        StrCpy $R8 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

Function CheckFolder
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $R8 0
  !insertmacro REFUSE_UNDER "$PROGRAMFILES64"
  !insertmacro REFUSE_UNDER "$PROGRAMFILES32"
  !insertmacro REFUSE_UNDER "$WINDIR"
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Function DirectoryLeave
  Call CheckFolder
  ${If} $R8 = 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FolderRefused)"
    Abort
  ${EndIf}
FunctionEnd

Function AutostartPage
  !insertmacro MUI_HEADER_TEXT "$(AutostartTitle)" "$(AutostartSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "$(AutostartIntro)"
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "$(AutostartBox)"
  Pop $AutostartBox
  ${If} $Autostart = 1
    ${NSD_Check} $AutostartBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function AutostartLeave
  ${NSD_GetState} $AutostartBox $0
  ${If} $0 = ${BST_CHECKED}
    StrCpy $Autostart 1
  ${Else}
    StrCpy $Autostart 0
  ${EndIf}
FunctionEnd

Function StartService
  Exec '"$INSTDIR\TavrelService.exe"'
FunctionEnd

; Puts the staged program ${name} in place. The new file goes in under a temporary name first;
; the old one is moved aside (it may be held loaded), the new one renamed in, and the old copy
; deleted when nothing holds it. Whatever fails, the folder keeps a program of that name, and
; the installation stops rather than report success with the old one in place.
!macro PUT_PROGRAM name
  StrCpy $R7 "${name}"
  ClearErrors
  File "/oname=$INSTDIR\${name}.new" "${STAGE}\${name}"
  ${If} ${Errors}
    Delete "$INSTDIR\${name}.new"
    MessageBox MB_ICONSTOP|MB_OK "$(CannotReplace)" /SD IDOK
    Abort
  ${EndIf}
  StrCpy $R9 ""
  ${If} ${FileExists} "$INSTDIR\${name}"
    Call SetAside
    ${If} $R9 == ""
      Delete "$INSTDIR\${name}.new"
      MessageBox MB_ICONSTOP|MB_OK "$(CannotReplace)" /SD IDOK
      Abort
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${name}.new" "$INSTDIR\${name}"
  ${If} ${Errors}
    ${If} $R9 != ""
      Rename "$R9" "$INSTDIR\${name}"
    ${EndIf}
    Delete "$INSTDIR\${name}.new"
    MessageBox MB_ICONSTOP|MB_OK "$(CannotReplace)" /SD IDOK
    Abort
  ${EndIf}
  ${If} $R9 != ""
    Delete "$R9"
  ${EndIf}
!macroend

Section "Tavrel" SecMain
  SectionIn RO
  Call CheckFolder
  ${If} $R8 = 1
    MessageBox MB_ICONSTOP|MB_OK "$(FolderRefused)" /SD IDOK
    Abort
  ${EndIf}

  ${Do}
    Call EndServices
    ${If} $R8 = 0
      ${Break}
    ${EndIf}
    MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$(StillRunning)" /SD IDCANCEL IDRETRY retry
    Abort
    retry:
  ${Loop}

  SetOutPath "$INSTDIR"
  !insertmacro REMOVE_SET_ASIDE
  !insertmacro PUT_PROGRAM "TavrelLib.dll"
  !insertmacro PUT_PROGRAM "TavrelService.exe"
  !insertmacro PUT_PROGRAM "TavrelSetup.exe"
  !insertmacro PUT_PROGRAM "TavrelScheme.exe"
  File "/oname=ReadMe.txt" "${STAGE}\ReadMe.txt"

  ; The example only into a folder without schemes: an upgrade leaves the user's schemes and
  ; their index alone (the service rebuilds the index when it starts).
  CreateDirectory "$INSTDIR\Schemes"
  StrCpy $2 0
  ClearErrors
  FindFirst $0 $1 "$INSTDIR\Schemes\*.kbs"
  ${DoWhile} $1 != ""
    ; The pattern also matches short names (Notepad.kbs~ as NOTEPA~1.KBS): the long name decides.
    StrCpy $3 $1 "" -4
    ${If} $3 == ".kbs"
    ${AndIfNot} ${FileExists} "$INSTDIR\Schemes\$1\*.*"
      StrCpy $2 1
      ${Break}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  ${If} $2 = 0
    SetOutPath "$INSTDIR\Schemes"
    File "${STAGE}\Schemes\Notepad.kbs"
    SetOutPath "$INSTDIR"
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ${If} $Autostart = 1
    WriteRegStr HKCU "${RUN_KEY}" "Tavrel" '"$INSTDIR\TavrelService.exe"'
  ${Else}
    DeleteRegValue HKCU "${RUN_KEY}" "Tavrel"
  ${EndIf}

  ; Shortcuts of an earlier installation in another language go too.
  Delete "$SMPROGRAMS\Tavrel\*.lnk"
  CreateDirectory "$SMPROGRAMS\Tavrel"
  CreateShortcut "$SMPROGRAMS\Tavrel\Tavrel.lnk" "$INSTDIR\TavrelService.exe"
  CreateShortcut "$SMPROGRAMS\Tavrel\$(EditorShortcut).lnk" "$INSTDIR\TavrelSetup.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\TavrelService.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; A failed upgrade leaves the programs that were there: the service the user had goes on.
Function .onInstFailed
  ${If} $EndedService = 1
  ${AndIf} ${FileExists} "$INSTDIR\TavrelService.exe"
    Call StartService
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${If} ${Silent}
    Call StartService
  ${EndIf}
FunctionEnd

; ---- Uninstaller -----------------------------------------------------------------------------

Function un.onInit
  StrCpy $PreviousDir "?"
  System::Call "kernel32::GetUserDefaultUILanguage() i .r0"
  IntOp $0 $0 & 0x3FF
  ${If} $0 = 0x04
    StrCpy $LANGUAGE ${LANG_SIMPCHINESE}
  ${Else}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndIf}
FunctionEnd

; Deletes $INSTDIR\${name}; one that other processes hold goes out of its name at least.
!macro REMOVE_PROGRAM name
  Delete "$INSTDIR\${name}"
  ${If} ${FileExists} "$INSTDIR\${name}"
    StrCpy $R7 "${name}"
    Call un.SetAside
  ${EndIf}
!macroend

Section "Uninstall"
  ${Do}
    Call un.EndServices
    ${If} $R8 = 0
      ${Break}
    ${EndIf}
    MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$(StillRunning)" /SD IDCANCEL IDRETRY retry
    Abort
    retry:
  ${Loop}

  DeleteRegValue HKCU "${RUN_KEY}" "Tavrel"
  RMDir /r "$SMPROGRAMS\Tavrel"

  !insertmacro REMOVE_SET_ASIDE
  !insertmacro REMOVE_PROGRAM "TavrelService.exe"
  !insertmacro REMOVE_PROGRAM "TavrelSetup.exe"
  !insertmacro REMOVE_PROGRAM "TavrelScheme.exe"
  !insertmacro REMOVE_PROGRAM "TavrelLib.dll"
  Delete "$INSTDIR\ReadMe.txt"
  Delete "$INSTDIR\Uninstall.exe"

  MessageBox MB_ICONQUESTION|MB_YESNO|MB_DEFBUTTON2 "$(DeleteSchemes)" /SD IDNO IDNO keep
  RMDir /r "$INSTDIR\Schemes"
  keep:

  ; Copies still held by other programs go at the next sign-in, and the folder with them when
  ; nothing else is left in it.
  ${If} ${FileExists} "$INSTDIR\Tavrel*.old"
    ; (RunOnce takes commands of fewer than 260 characters.)
    WriteRegStr HKCU "${RUNONCE_KEY}" "Tavrel cleanup" '"$SYSDIR\cmd.exe" /d /c cd /d "$INSTDIR" && del /f /q TavrelLib.dll.*.old TavrelS*.exe.*.old & cd \ & rmdir "$INSTDIR"'
  ${EndIf}
  RMDir "$INSTDIR"

  ; Last, so that whoever waits for the uninstaller can take the entry's going as its end.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
