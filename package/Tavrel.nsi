; Tavrel's installer: for the signed-in user only, without elevation, into a folder the user can
; write (the service and the editor rebuild the scheme index beside the programs).
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0.1 -DSTAGE=<the archive's files> \
;            -DICON=<icon file> -DOUTFILE=<setup.exe> [-DSIGN=<command>] Tavrel.nsi
;
; Command line of the installer: /S (silent, starts the service), /AUTOSTART=0 (no start at
; sign-in; 1 is the default), /DOWNGRADE=1 (replace a newer installed version without asking;
; silent, a newer version is otherwise kept: exit code 3, the reason on the standard error or
; the console Setup was started from), /lang:TAG (the pages' language, as the programs take it),
; /D=FOLDER (last, unquoted). Of the uninstaller: /S and /lang:TAG.
; SIGN: a command that makensis runs with the uninstaller's path before it goes into the
; installer (scripts/package signs it so; the installer itself is signed after makensis).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include WordFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUNONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
!define PUBLISHER "The Tavrel developers"
; How long a running service may take to end after WM_CLOSE: it removes its hooks and its icon.
!define END_WAIT_MS 15000
!define END_WAIT_S 15
; The exit code of a run that keeps a newer installed version (winget's manifest names it).
!define EXIT_NEWER_INSTALLED 3
; How long a rename or delete of the programs' swap is tried again while a scanner holds a file.
!define SWAP_RETRY_MS 5000

Name "Tavrel"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavrel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tavrel ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"'
!endif

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var Kind          ; what this run does to the installation found: install, repair, upgrade, downgrade
Var KindText      ; the pages' line on it ("" for an install)
; The texts that differ between an install, a repair, an upgrade and a downgrade (.onInit).
Var ProgressTitle
Var ProgressSubtitle
Var DoneTitle
Var FinishText

!define MUI_PAGE_CUSTOMFUNCTION_SHOW DirectoryShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
Page custom AutostartPage AutostartLeave
!define MUI_PAGE_HEADER_TEXT "$ProgressTitle"
!define MUI_PAGE_HEADER_SUBTEXT "$ProgressSubtitle"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$DoneTitle"
!insertmacro MUI_PAGE_INSTFILES
!ifdef KEEP_PROGRESS_PAGES
  ; For pictures of every page: the progress pages wait for Next.
  !define MUI_FINISHPAGE_NOAUTOCLOSE
  !define MUI_UNFINISHPAGE_NOAUTOCLOSE
!endif
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNowText)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartService
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "Japanese"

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
LangString UpgradeText ${LANG_ENGLISH} "Tavrel $OldVersion is installed in $PreviousDir and will be upgraded to ${VERSION}. Your schemes are kept."
LangString UpgradeText ${LANG_SIMPCHINESE} "Tavrel $OldVersion 已安装在 $PreviousDir 中，将升级到 ${VERSION}。您的方案将保留。"
LangString RepairText ${LANG_ENGLISH} "Tavrel ${VERSION} is already installed in $PreviousDir and will be repaired: its programs are installed again. Your schemes are kept."
LangString RepairText ${LANG_SIMPCHINESE} "Tavrel ${VERSION} 已安装在 $PreviousDir 中，将进行修复：重新安装它的程序。您的方案将保留。"
LangString DowngradeText ${LANG_ENGLISH} "Tavrel $OldVersion is installed in $PreviousDir, a newer version than this one: it will be replaced by the older ${VERSION}. Your schemes are kept."
LangString DowngradeText ${LANG_SIMPCHINESE} "Tavrel $OldVersion 已安装在 $PreviousDir 中，比此版本新：它将被旧版本 ${VERSION} 替换。您的方案将保留。"
LangString DowngradeQuestion ${LANG_ENGLISH} "Tavrel $OldVersion is installed in $PreviousDir, a newer version than this Setup's ${VERSION}.$\r$\n$\r$\nReplace it with the older version? Your schemes are kept. No leaves it as it is."
LangString DowngradeQuestion ${LANG_SIMPCHINESE} "$PreviousDir 中已安装 Tavrel $OldVersion，比此安装程序的 ${VERSION} 新。$\r$\n$\r$\n是否用旧版本替换它？您的方案将保留。选择“否”则保持原样。"
LangString DowngradeRefused ${LANG_ENGLISH} "Tavrel $OldVersion, a newer version, is installed in $PreviousDir: Setup of ${VERSION} changed nothing. /DOWNGRADE=1 replaces it with the older version."
LangString DowngradeRefused ${LANG_SIMPCHINESE} "$PreviousDir 中已安装较新的 Tavrel $OldVersion：${VERSION} 的安装程序未作任何更改。使用 /DOWNGRADE=1 可用旧版本替换它。"
LangString BadDowngrade ${LANG_ENGLISH} "/DOWNGRADE= takes 0 or 1."
LangString BadDowngrade ${LANG_SIMPCHINESE} "/DOWNGRADE= 只能是 0 或 1。"
LangString RepairButton ${LANG_ENGLISH} "&Repair"
LangString RepairButton ${LANG_SIMPCHINESE} "修复(&R)"
LangString UpgradeButton ${LANG_ENGLISH} "&Upgrade"
LangString UpgradeButton ${LANG_SIMPCHINESE} "升级(&U)"
LangString RepairingTitle ${LANG_ENGLISH} "Repairing"
LangString RepairingTitle ${LANG_SIMPCHINESE} "正在修复"
LangString RepairingSubtitle ${LANG_ENGLISH} "Please wait while Tavrel is being repaired."
LangString RepairingSubtitle ${LANG_SIMPCHINESE} "Tavrel 正在修复，请稍候。"
LangString RepairedTitle ${LANG_ENGLISH} "Repair Complete"
LangString RepairedTitle ${LANG_SIMPCHINESE} "修复完成"
LangString RepairedText ${LANG_ENGLISH} "Tavrel ${VERSION} has been repaired.$\r$\n$\r$\nClick Finish to close Setup."
LangString RepairedText ${LANG_SIMPCHINESE} "Tavrel ${VERSION} 已修复。$\r$\n点击 [完成(F)] 关闭安装程序。"
LangString UpgradingTitle ${LANG_ENGLISH} "Upgrading"
LangString UpgradingTitle ${LANG_SIMPCHINESE} "正在升级"
LangString UpgradingSubtitle ${LANG_ENGLISH} "Please wait while Tavrel is being upgraded."
LangString UpgradingSubtitle ${LANG_SIMPCHINESE} "Tavrel 正在升级，请稍候。"
LangString UpgradedTitle ${LANG_ENGLISH} "Upgrade Complete"
LangString UpgradedTitle ${LANG_SIMPCHINESE} "升级完成"
LangString UpgradedText ${LANG_ENGLISH} "Tavrel has been upgraded from $OldVersion to ${VERSION}.$\r$\n$\r$\nClick Finish to close Setup."
LangString UpgradedText ${LANG_SIMPCHINESE} "Tavrel 已从 $OldVersion 升级到 ${VERSION}。$\r$\n点击 [完成(F)] 关闭安装程序。"
LangString DowngradedText ${LANG_ENGLISH} "Tavrel ${VERSION} has been installed in place of the newer $OldVersion.$\r$\n$\r$\nClick Finish to close Setup."
LangString DowngradedText ${LANG_SIMPCHINESE} "Tavrel ${VERSION} 已安装，替换了较新的 $OldVersion。$\r$\n点击 [完成(F)] 关闭安装程序。"
LangString FolderRefused ${LANG_ENGLISH} "Tavrel cannot be installed under Program Files or the Windows folder: the schemes beside its programs must stay writable for your account. Choose a folder of your own, such as $LOCALAPPDATA\Programs\Tavrel."
LangString FolderRefused ${LANG_SIMPCHINESE} "Tavrel 不能安装在 Program Files 或 Windows 文件夹下：程序旁的方案必须能由您的账户写入。请选择您自己的文件夹，例如 $LOCALAPPDATA\Programs\Tavrel。"
LangString FolderUnspellable ${LANG_ENGLISH} "Tavrel cannot work from this folder:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nThe system's code page (ANSI code page $R6) cannot spell its name, so the programs would never find their Schemes folder. Choose a folder that this code page can spell, such as C:\Tavrel."
LangString FolderUnspellable ${LANG_SIMPCHINESE} "Tavrel 无法在此文件夹中工作：$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n系统的代码页（ANSI 代码页 $R6）无法表示它的名称，程序将永远找不到它们的 Schemes 文件夹。请选择此代码页能够表示的文件夹，例如 C:\Tavrel。"
LangString OtherUser ${LANG_ENGLISH} "Setup runs as $SetupAccount, but $ShellAccount is signed in. Tavrel is installed for the signed-in user alone and needs no administrator rights: run Setup as $ShellAccount, without $\"Run as administrator$\"."
LangString OtherUser ${LANG_SIMPCHINESE} "安装程序以 $SetupAccount 身份运行，但已登录的是 $ShellAccount。Tavrel 只为已登录的用户安装，不需要管理员权限：请以 $ShellAccount 身份运行安装程序，不要选择“以管理员身份运行”。"
LangString ElevatedNoShell ${LANG_ENGLISH} "Setup runs as administrator, and the desktop of the signed-in user was not found: Tavrel could not be started there without administrator rights. Tavrel needs no administrator rights: run Setup again without $\"Run as administrator$\"."
LangString ElevatedNoShell ${LANG_SIMPCHINESE} "安装程序以管理员身份运行，但找不到已登录用户的桌面：无法在那里以非管理员身份启动 Tavrel。Tavrel 不需要管理员权限：请重新运行安装程序，不要选择“以管理员身份运行”。"
LangString NotStarted ${LANG_ENGLISH} "Tavrel is installed in $INSTDIR but could not be started without administrator rights. Start it from the Start menu (Tavrel)."
LangString NotStarted ${LANG_SIMPCHINESE} "Tavrel 已安装在 $INSTDIR 中，但无法以非管理员身份启动。请从“开始”菜单（Tavrel）启动它。"
LangString ServiceHung ${LANG_ENGLISH} "Tavrel in $INSTDIR does not answer: it did not end within ${END_WAIT_S} seconds of being asked.$\r$\n$\r$\nEnd its process now? Your schemes are kept. No leaves it running and changes nothing."
LangString ServiceHung ${LANG_SIMPCHINESE} "$INSTDIR 中的 Tavrel 没有响应：请求结束后 ${END_WAIT_S} 秒内未能结束。$\r$\n$\r$\n是否立即结束它的进程？您的方案将保留。选择“否”则让它继续运行，不作任何更改。"
LangString StillRunning ${LANG_ENGLISH} "Tavrel is still running in $INSTDIR and did not end when asked. Choose Exit in the menu of its icon in the notification area, then Retry."
LangString StillRunning ${LANG_SIMPCHINESE} "$INSTDIR 中的 Tavrel 仍在运行，未能按要求结束。请在其通知区域图标的菜单中选择“Exit”，然后重试。"
LangString CannotReplace ${LANG_ENGLISH} "$INSTDIR\$R7 could not be replaced; the installed programs are unchanged. Close the programs of that folder and run Setup again."
LangString CannotReplace ${LANG_SIMPCHINESE} "无法替换 $INSTDIR\$R7，已安装的程序未作更改。请关闭该文件夹中的程序，然后重新运行安装程序。"
LangString NotPutBack ${LANG_ENGLISH} "$INSTDIR\$R7 could not be replaced, and the installed programs could not all be put back:$\r$\n$\r$\n$R9$\r$\nRename each of these copies back to the name before its arrow, or run Setup again."
LangString NotPutBack ${LANG_SIMPCHINESE} "无法替换 $INSTDIR\$R7，且已安装的程序未能全部恢复：$\r$\n$\r$\n$R9$\r$\n请将这些副本逐一改回箭头前的名称，或重新运行安装程序。"
LangString BadAutostart ${LANG_ENGLISH} "/AUTOSTART= takes 0 or 1."
LangString BadAutostart ${LANG_SIMPCHINESE} "/AUTOSTART= 只能是 0 或 1。"
LangString DeleteSchemes ${LANG_ENGLISH} "Delete your schemes too?$\r$\n$\r$\n$INSTDIR\Schemes$\r$\n$\r$\nChoose No to keep them for a later installation."
LangString DeleteSchemes ${LANG_SIMPCHINESE} "是否同时删除您的方案？$\r$\n$\r$\n$INSTDIR\Schemes$\r$\n$\r$\n选择“否”可保留它们，供以后安装使用。"
; The other languages, a file each: the English texts above, translated.
!include "${__FILEDIR__}/Tavrel.zh-TW.nsh"
!include "${__FILEDIR__}/Tavrel.ja-JP.nsh"

Var Autostart     ; 1: the Run value is written, 0: it is removed
Var EndedService  ; 1 once the installer has ended a running service
Var PreviousDir   ; the folder of the installation found, or a name that no program path has
Var OldVersion    ; the version of the installation found, "" when there is none
Var AutostartBox
Var Elevated      ; 1 when the installer's token is elevated
Var ShellPid      ; the process of the signed-in user's shell (Explorer), 0 when none was found
Var AccountSid    ; out of ProcessAccount: the account's SID as text, "" when unknown
Var AccountName   ; out of ProcessAccount: DOMAIN\name
Var SetupSid      ; the account the installer runs as
Var SetupAccount
Var ShellAccount
; One per program: where the old one was set aside ("" for none), and 1 once the new one is in.
Var Aside1
Var Aside2
Var Aside3
Var Aside4
Var In1
Var In2
Var In3
Var In4
Var Failed        ; the program whose replacement failed, "" while none has

; ---- Shared by the installer and the uninstaller ----------------------------------------------

!macro PROCESS_ACCOUNT prefix
; The account that a process runs as. In: $0, a handle to it with (at least)
; PROCESS_QUERY_LIMITED_INFORMATION. Out: $AccountSid, $AccountName ("" when the token cannot
; be read).
Function ${prefix}ProcessAccount
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  StrCpy $AccountSid ""
  StrCpy $AccountName ""
  ; TOKEN_QUERY
  System::Call "advapi32::OpenProcessToken(p r0, i 8, *p .r1) i .r2"
  ${If} $2 <> 0
    System::Alloc 512
    Pop $3
    ; TokenUser: a TOKEN_USER, whose first member points to the SID.
    System::Call "advapi32::GetTokenInformation(p r1, i 1, p r3, i 512, *i .r4) i .r2"
    ${If} $2 <> 0
      System::Call "*$3(p .r4)"
      System::Call "advapi32::ConvertSidToStringSidW(p r4, *p .r5) i .r2"
      ${If} $2 <> 0
        System::Call "kernel32::lstrcpynW(w .r6, p r5, i ${NSIS_MAX_STRLEN}) p"
        StrCpy $AccountSid $6
        System::Call "kernel32::LocalFree(p r5) p"
      ${EndIf}
      System::Call "advapi32::LookupAccountSidW(p 0, p r4, w .r6, *i ${NSIS_MAX_STRLEN}, w .r7, *i ${NSIS_MAX_STRLEN}, *i .r5) i .r2"
      ${If} $2 <> 0
        ${If} $7 != ""
          StrCpy $AccountName "$7\$6"
        ${Else}
          StrCpy $AccountName $6
        ${EndIf}
      ${Else}
        StrCpy $AccountName $AccountSid
      ${EndIf}
    ${EndIf}
    System::Free $3
    System::Call "kernel32::CloseHandle(p r1)"
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro PROCESS_ACCOUNT ""
!insertmacro PROCESS_ACCOUNT "un."

!macro SETUP_ACCOUNT prefix
; The account that this program runs as, into $SetupSid and $SetupAccount.
Function ${prefix}SetupAccount
  Push $0
  System::Call "kernel32::GetCurrentProcess() p .r0"
  Call ${prefix}ProcessAccount
  StrCpy $SetupSid $AccountSid
  StrCpy $SetupAccount $AccountName
  Pop $0
FunctionEnd
!macroend
!insertmacro SETUP_ACCOUNT ""
!insertmacro SETUP_ACCOUNT "un."

!macro CANONICAL_PATH prefix
; The path on the top of the stack replaced by the form in which the system names the file or
; folder, as the programs' index does: on its real volume (a subst drive's target, a mapped
; drive's share), junctions followed, in long names. A path that cannot be opened stays as it is.
Function ${prefix}CanonicalPath
  Exch $0
  Push $1
  Push $2
  Push $3
  ; No access right, every sharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS (a folder too).
  System::Call "kernel32::CreateFileW(w r0, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r1"
  StrCpy $3 0
  ${If} $1 P<> -1
    ; FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
    System::Call "kernel32::GetFinalPathNameByHandleW(p r1, w .r2, i ${NSIS_MAX_STRLEN}, i 0) i .r3"
    System::Call "kernel32::CloseHandle(p r1)"
  ${EndIf}
  ${If} $3 > 0
  ${AndIf} $3 < ${NSIS_MAX_STRLEN}
    StrCpy $1 $2 8
    ${If} $1 == "\\?\UNC\"
      StrCpy $0 $2 "" 8
      StrCpy $0 "\\$0"
    ${Else}
      StrCpy $1 $2 4
      ${If} $1 == "\\?\"
        StrCpy $0 $2 "" 4
      ${Else}
        StrCpy $0 $2
      ${EndIf}
    ${EndIf}
  ${Else}
    ; A file system that cannot name it so (some network redirectors): the long form at least.
    System::Call "kernel32::GetLongPathNameW(w r0, w .r2, i ${NSIS_MAX_STRLEN}) i .r3"
    ${If} $3 > 0
    ${AndIf} $3 < ${NSIS_MAX_STRLEN}
      StrCpy $0 $2
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The stack's top, a folder, replaced by the canonical path of the service's program in it.
Function ${prefix}ServiceProgramIn
  Call ${prefix}CanonicalPath
  Exch $0
  Push $1
  StrCpy $1 $0 1 -1
  ${If} $1 != "\"
    StrCpy $0 "$0\"
  ${EndIf}
  StrCpy $0 "$0TavrelService.exe"
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro CANONICAL_PATH ""
!insertmacro CANONICAL_PATH "un."

; Ends every service started from $INSTDIR (or from $PreviousDir, where the installation was
; before) the way its menu's Exit does (WM_CLOSE to its window, so it removes its hooks and its
; icon) and waits for each. One that does not end in time hangs and cannot answer a request to
; choose Exit: its process is offered to be ended (silent: ended), if it runs as this user.
; Services started from other folders are portable copies of the user's own. The paths are
; compared in their canonical forms: a service started by a subst or mapped drive, a junction or
; a short name is still the one of this folder.
; Out: $R8 = 0 when none runs any longer, 1 when one still does, 2 when the user chose to keep
; a hung one (and so to cancel).
!macro END_SERVICES prefix
Function ${prefix}EndServices
  Push $0
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R5
  Push $R4
  Push $R6
  Push "$INSTDIR"
  Call ${prefix}ServiceProgramIn
  Pop $R4
  Push "$PreviousDir"
  Call ${prefix}ServiceProgramIn
  Pop $R6
  StrCpy $R8 0
  StrCpy $R0 0
  ${Do}
    FindWindow $R0 "TavrelService" "" "" $R0
    ${If} $R0 P= 0
      ${Break}
    ${EndIf}
    StrCpy $R1 0
    System::Call "user32::GetWindowThreadProcessId(p R0, *i .R1) i"
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE; a service of higher
    ; integrity (one started elevated) grants no PROCESS_TERMINATE, but is still waited for.
    System::Call "kernel32::OpenProcess(i 0x101001, i 0, i R1) p .R2"
    ${If} $R2 P= 0
      System::Call "kernel32::OpenProcess(i 0x101000, i 0, i R1) p .R2"
    ${EndIf}
    ${If} $R2 P<> 0
      System::Call "kernel32::QueryFullProcessImageNameW(p R2, i 0, w .R3, *i ${NSIS_MAX_STRLEN}) i .R5"
      ${If} $R5 = 0
        StrCpy $R3 ""
      ${Else}
        Push $R3
        Call ${prefix}CanonicalPath
        Pop $R3
      ${EndIf}
      ${If} $R3 == $R4
      ${OrIf} $R3 == $R6
        System::Call "user32::PostMessageW(p R0, i ${WM_CLOSE}, p 0, p 0)"
        System::Call "kernel32::WaitForSingleObject(p R2, i ${END_WAIT_MS}) i .R5"
        ${If} $R5 <> 0
          StrCpy $0 $R2
          Call ${prefix}ProcessAccount
          ${If} $AccountSid != ""
          ${AndIf} $AccountSid == $SetupSid
            ${If} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_YESNO "$(ServiceHung)" /SD IDYES IDYES`
              System::Call "kernel32::TerminateProcess(p R2, i 1) i"
              System::Call "kernel32::WaitForSingleObject(p R2, i 5000) i .R5"
            ${Else}
              StrCpy $R8 2
            ${EndIf}
          ${EndIf}
        ${EndIf}
        System::Call "kernel32::CloseHandle(p R2)"
        ${If} $R8 = 2
          ${Break}
        ${ElseIf} $R5 <> 0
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
  Pop $R6
  Pop $R4
  Pop $R5
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $0
FunctionEnd
!macroend
!insertmacro END_SERVICES ""
!insertmacro END_SERVICES "un."

; A rename ($R1 not "") or a delete ($R1 "") of $R0, tried again while the system says
; ERROR_SHARING_VIOLATION or ERROR_ACCESS_DENIED, for up to ${SWAP_RETRY_MS} ms: a scanner
; (Defender) holds a just-written program for a moment. Deleting what is not there is done.
; Out: $R2 = 0 when done, else the system's error code.
!macro RETRIED_FILE_OP prefix
Function ${prefix}RetriedFileOp
  Push $0
  Push $1
  StrCpy $0 0
  ${Do}
    ${If} $R1 == ""
      System::Call "kernel32::DeleteFileW(w R0) i .r1 ?e"
    ${Else}
      System::Call "kernel32::MoveFileExW(w R0, w R1, i 0) i .r1 ?e"
    ${EndIf}
    Pop $R2
    ${If} $1 <> 0
      StrCpy $R2 0
    ${ElseIf} $R1 == ""
      ; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
      ${If} $R2 = 2
      ${OrIf} $R2 = 3
        StrCpy $R2 0
      ${EndIf}
    ${EndIf}
    ; ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION
    ${If} $R2 <> 5
    ${AndIf} $R2 <> 32
      ${Break}
    ${EndIf}
    ${If} $0 >= ${SWAP_RETRY_MS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $0 $0 + 100
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro RETRIED_FILE_OP ""
!insertmacro RETRIED_FILE_OP "un."

; Renames $INSTDIR\$R7 to a free name "$R7.<n>.old" in the same folder: a program that other
; processes hold loaded (the library, a running editor) can be renamed, though not replaced or
; deleted. The service removes such copies when it starts, and the installer and uninstaller
; when they run. Out: $R9 = the new path, empty when the rename failed.
!macro SET_ASIDE prefix
Function ${prefix}SetAside
  Push $0
  Push $R0
  Push $R1
  Push $R2
  StrCpy $R9 ""
  StrCpy $0 1
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\$R7.$0.old"
      StrCpy $R0 "$INSTDIR\$R7"
      StrCpy $R1 "$INSTDIR\$R7.$0.old"
      Call ${prefix}RetriedFileOp
      ${If} $R2 = 0
        StrCpy $R9 $R1
      ${EndIf}
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
  ${LoopUntil} $0 > 9999
  Pop $R2
  Pop $R1
  Pop $R0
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

; The language of a tag, as the programs take it (scheme/UiLanguage.cpp: the tags and their
; other names, in any letter case); empty for any other tag.
!macro LANGUAGE_OF_TAG TAG OUT
  ${If} ${TAG} == "en-US"
    StrCpy ${OUT} ${LANG_ENGLISH}
  ${ElseIf} ${TAG} == "zh-CN"
    StrCpy ${OUT} ${LANG_SIMPCHINESE}
  ${ElseIf} ${TAG} == "zh-TW"
  ${OrIf} ${TAG} == "zh-HK"
    StrCpy ${OUT} ${LANG_TRADCHINESE}
  ${ElseIf} ${TAG} == "ja-JP"
    StrCpy ${OUT} ${LANG_JAPANESE}
  ${EndIf}
!macroend

!macro UI_LANGUAGE
  ; The programs' rule (scheme/UiLanguage.cpp): /lang: on the command line, then the value
  ; Language under HKCU\Software\Tavrel, then Windows' display language; a tag of no language of
  ; ours is passed over.
  Push $1
  Push $2
  StrCpy $2 ""
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/lang:" $1
  ${IfNot} ${Errors}
    !insertmacro LANGUAGE_OF_TAG $1 $2
  ${EndIf}
  ${If} $2 == ""
    ClearErrors
    ReadRegStr $1 HKCU "Software\Tavrel" "Language"
    ${IfNot} ${Errors}
      !insertmacro LANGUAGE_OF_TAG $1 $2
    ${EndIf}
  ${EndIf}
  ${If} $2 == ""
    System::Call "kernel32::GetUserDefaultUILanguage() i .r0"
    ${If} $0 = 0x0804
    ${OrIf} $0 = 0x1004
      StrCpy $2 ${LANG_SIMPCHINESE}
    ${ElseIf} $0 = 0x0404
    ${OrIf} $0 = 0x0C04
    ${OrIf} $0 = 0x1404
      StrCpy $2 ${LANG_TRADCHINESE}
    ${ElseIf} $0 = 0x0411
      StrCpy $2 ${LANG_JAPANESE}
    ${Else}
      StrCpy $2 ${LANG_ENGLISH}
    ${EndIf}
  ${EndIf}
  StrCpy $LANGUAGE $2
  Pop $2
  Pop $1
!macroend

; ---- Installer -------------------------------------------------------------------------------

; A command line that Setup cannot follow: its reason $R0 in a box, or for a silent run's caller.
Function Refuse
  ${If} ${Silent}
    Call TellCaller
  ${Else}
    MessageBox MB_ICONSTOP|MB_OK "$R0"
  ${EndIf}
  SetErrorLevel 2
  Quit
FunctionEnd

; A silent run's reason for refusing, $R0, for whoever started it: onto its standard error when
; that goes to a file or a pipe (UTF-8), else into the console it was started from.
Function TellCaller
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R0 "$R0$\r$\n"
  ; STD_ERROR_HANDLE
  System::Call "kernel32::GetStdHandle(i -12) p .r0"
  StrCpy $1 0
  ${If} $0 P<> 0
  ${AndIf} $0 P<> -1
    System::Call "kernel32::GetFileType(p r0) i .r1"
  ${EndIf}
  ; FILE_TYPE_DISK, FILE_TYPE_PIPE
  ${If} $1 = 1
  ${OrIf} $1 = 3
    System::Call "kernel32::WideCharToMultiByte(i 65001, i 0, w R0, i -1, p 0, i 0, p 0, p 0) i .r1"
    ${If} $1 > 1
      System::Alloc $1
      Pop $2
      System::Call "kernel32::WideCharToMultiByte(i 65001, i 0, w R0, i -1, p r2, i r1, p 0, p 0) i .r1"
      IntOp $1 $1 - 1
      System::Call "kernel32::WriteFile(p r0, p r2, i r1, *i .r3, p 0) i"
      System::Free $2
    ${EndIf}
  ${Else}
    ; ATTACH_PARENT_PROCESS
    System::Call "kernel32::AttachConsole(i -1) i .r1"
    ${If} $1 <> 0
      ; GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING
      System::Call 'kernel32::CreateFileW(w "CONOUT$$", i 0xC0000000, i 2, p 0, i 3, i 0, p 0) p .r0'
      ${If} $0 P<> -1
        ; The shell took its prompt back when Setup started: the reason goes on a line of its own.
        StrCpy $2 "$\r$\n$R0"
        StrLen $1 $2
        System::Call "kernel32::WriteConsoleW(p r0, w r2, i r1, *i .r3, p 0) i"
        System::Call "kernel32::CloseHandle(p r0)"
      ${EndIf}
      System::Call "kernel32::FreeConsole() i"
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $0 without the backslashes it may end with, but for a drive's root ("C:\").
Function TrimFolder
  Push $1
  ${Do}
    StrCpy $1 $0 1 -1
    ${If} $1 != "\"
      ${Break}
    ${EndIf}
    StrLen $1 $0
    ${If} $1 <= 3
      ${Break}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  Pop $1
FunctionEnd

; $Elevated: whether the installer's own token is elevated (an administrator's group is not
; enough to tell: under UAC it is there, but filtered, in every token of an administrator).
Function FindElevation
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $Elevated 0
  System::Call "kernel32::GetCurrentProcess() p .r0"
  System::Call "advapi32::OpenProcessToken(p r0, i 8, *p .r1) i .r2"
  ${If} $2 <> 0
    ; TokenElevation
    System::Call "advapi32::GetTokenInformation(p r1, i 20, *i .r3, i 4, *i .r0) i .r2"
    ${If} $2 <> 0
    ${AndIf} $3 <> 0
      StrCpy $Elevated 1
    ${EndIf}
    System::Call "kernel32::CloseHandle(p r1)"
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $ShellPid and $ShellAccount: the shell of the desktop the installer runs on, whose account is
; the signed-in user's. Wine's desktop has no shell window, only the taskbar, also Explorer's.
Function FindShell
  Push $0
  Push $1
  StrCpy $ShellPid 0
  StrCpy $ShellAccount ""
  System::Call "user32::GetShellWindow() p .r0"
  ${If} $0 P= 0
    FindWindow $0 "Shell_TrayWnd"
  ${EndIf}
  ${If} $0 P<> 0
    StrCpy $1 0
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    StrCpy $ShellPid $1
    ; PROCESS_QUERY_LIMITED_INFORMATION
    System::Call "kernel32::OpenProcess(i 0x1000, i 0, i r1) p .r0"
    ${If} $0 P<> 0
      Call ProcessAccount
      StrCpy $ShellAccount $AccountName
      ${If} $AccountSid == ""
        StrCpy $ShellPid 0
      ${ElseIf} $AccountSid != $SetupSid
        MessageBox MB_ICONSTOP|MB_OK "$(OtherUser)" /SD IDOK
        System::Call "kernel32::CloseHandle(p r0)"
        SetErrorLevel 2
        Quit
      ${EndIf}
      System::Call "kernel32::CloseHandle(p r0)"
    ${Else}
      StrCpy $ShellPid 0
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  !insertmacro UI_LANGUAGE

  ; Installed for the signed-in user: its profile, its registry, its start at sign-in. An
  ; installer elevated with another account's credentials would put all of it into that
  ; account, and one started elevated by the user itself must not start the service elevated
  ; (it would type into elevated windows): the service is started by the user's shell.
  Call SetupAccount
  Call FindElevation
  !ifdef PICTURE_REFUSAL
    ; Only for pictures of the pages: a refusal that a one-account test desktop cannot bring.
    StrCpy $ShellAccount "OFFICE\someone"
    MessageBox MB_ICONSTOP|MB_OK "$(${PICTURE_REFUSAL})"
    Quit
  !endif
  Call FindShell
  ${If} $Elevated = 1
  ${AndIf} $ShellPid = 0
    MessageBox MB_ICONSTOP|MB_OK "$(ElevatedNoShell)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}

  ReadRegStr $PreviousDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $OldVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $PreviousDir == ""
    StrCpy $PreviousDir "?"
    StrCpy $OldVersion ""
  ${ElseIfNot} ${FileExists} "$PreviousDir\TavrelService.exe"
    StrCpy $OldVersion ""
  ${EndIf}
  StrCpy $0 $PreviousDir
  Call TrimFolder
  StrCpy $PreviousDir $0
  StrCpy $0 $INSTDIR
  Call TrimFolder
  StrCpy $INSTDIR $0

  ; What this run does to the installation found.
  StrCpy $Kind install
  StrCpy $KindText ""
  StrCpy $ProgressTitle "$(MUI_TEXT_INSTALLING_TITLE)"
  StrCpy $ProgressSubtitle "$(MUI_TEXT_INSTALLING_SUBTITLE)"
  StrCpy $DoneTitle "$(MUI_TEXT_FINISH_TITLE)"
  StrCpy $FinishText "$(MUI_TEXT_FINISH_INFO_TEXT)"
  ${If} $OldVersion != ""
    ${VersionCompare} $OldVersion "${VERSION}" $0
    ${If} $0 = 0
      StrCpy $Kind repair
      StrCpy $KindText "$(RepairText)"
      StrCpy $ProgressTitle "$(RepairingTitle)"
      StrCpy $ProgressSubtitle "$(RepairingSubtitle)"
      StrCpy $DoneTitle "$(RepairedTitle)"
      StrCpy $FinishText "$(RepairedText)"
    ${ElseIf} $0 = 2
      StrCpy $Kind upgrade
      StrCpy $KindText "$(UpgradeText)"
      StrCpy $ProgressTitle "$(UpgradingTitle)"
      StrCpy $ProgressSubtitle "$(UpgradingSubtitle)"
      StrCpy $DoneTitle "$(UpgradedTitle)"
      StrCpy $FinishText "$(UpgradedText)"
    ${Else}
      StrCpy $Kind downgrade
      StrCpy $KindText "$(DowngradeText)"
      StrCpy $FinishText "$(DowngradedText)"
    ${EndIf}
  ${EndIf}

  ${GetParameters} $0
  ; A newer version is replaced only when the user says so: /DOWNGRADE=1, or Yes to the question.
  ClearErrors
  ${GetOptions} $0 "/DOWNGRADE=" $1
  ${If} ${Errors}
    StrCpy $1 ""
  ${ElseIf} $1 != "0"
  ${AndIf} $1 != "1"
    StrCpy $R0 "$(BadDowngrade)"
    Call Refuse
  ${EndIf}
  ${If} $Kind == downgrade
  ${AndIf} $1 != "1"
    ${If} $1 == ""
    ${AndIfNot} ${Silent}
      MessageBox MB_ICONQUESTION|MB_YESNO|MB_DEFBUTTON2 "$(DowngradeQuestion)" IDYES downgrade
    ${ElseIf} ${Silent}
      StrCpy $R0 "$(DowngradeRefused)"
      Call TellCaller
    ${Else}
      MessageBox MB_ICONINFORMATION|MB_OK "$(DowngradeRefused)"
    ${EndIf}
    SetErrorLevel ${EXIT_NEWER_INSTALLED}
    Quit
    downgrade:
  ${EndIf}

  StrCpy $Autostart 1
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "0"
      StrCpy $Autostart 0
    ${ElseIf} $1 != "1"
      StrCpy $R0 "$(BadAutostart)"
      Call Refuse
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

; $R8 = 2 when the system's ANSI code page cannot spell $INSTDIR ($R6: that code page): the
; programs work with the narrow path and would refuse the folder at every start. The test is
; theirs: no best-fit look-alikes and no default character; a system running UTF-8 takes
; neither the flag nor the used-default pointer, and there only a lone surrogate fails.
Function CheckSpelling
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $0 $INSTDIR
  System::Call "kernel32::GetACP() i .R6"
  StrCpy $2 0
  ${If} $R6 = 65001
    ; WC_ERR_INVALID_CHARS
    System::Call "kernel32::WideCharToMultiByte(i R6, i 0x80, w r0, i -1, p 0, i 0, p 0, p 0) i .r1"
  ${Else}
    ; WC_NO_BEST_FIT_CHARS, and whether the default character was used
    System::Call "kernel32::WideCharToMultiByte(i R6, i 0x400, w r0, i -1, p 0, i 0, p 0, *i 0 r2) i .r1"
    ${If} $1 > 0
    ${AndIf} $2 = 0
      System::Alloc $1
      Pop $3
      System::Call "kernel32::WideCharToMultiByte(i R6, i 0x400, w r0, i -1, p r3, i r1, p 0, *i 0 r2) i .r4"
      System::Free $3
      ${If} $4 <> $1
        StrCpy $1 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $1 <= 0
  ${OrIf} $2 <> 0
    StrCpy $R8 2
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R8 = 0 for a folder Tavrel can be installed in, 1 or 2 (above) for one it cannot.
Function CheckFolder
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $R8 0
  !insertmacro REFUSE_UNDER "$PROGRAMFILES64"
  !insertmacro REFUSE_UNDER "$PROGRAMFILES32"
  !insertmacro REFUSE_UNDER "$WINDIR"
  ${If} $R8 = 0
    Call CheckSpelling
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Function DirectoryShow
  ${If} $KindText != ""
    SendMessage $mui.DirectoryPage.Text ${WM_SETTEXT} 0 "STR:$KindText"
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  StrCpy $0 $INSTDIR
  Call TrimFolder
  StrCpy $INSTDIR $0
  Call CheckFolder
  ${If} $R8 = 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FolderRefused)"
    Abort
  ${ElseIf} $R8 = 2
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FolderUnspellable)"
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
  ; The last page before the programs go in: its button says what they do.
  GetDlgItem $0 $HWNDPARENT 1
  ${If} $Kind == repair
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$(RepairButton)"
  ${ElseIf} $Kind == upgrade
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$(UpgradeButton)"
  ${EndIf}
  StrCpy $1 0
  ${If} $KindText != ""
    ${NSD_CreateLabel} 0 0 100% 28u "$KindText"
    Pop $0
    StrCpy $1 32
  ${EndIf}
  ${NSD_CreateLabel} 0 $1u 100% 40u "$(AutostartIntro)"
  Pop $0
  IntOp $1 $1 + 48
  ${NSD_CreateCheckbox} 0 $1u 100% 12u "$(AutostartBox)"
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

; Starts $INSTDIR\TavrelService.exe as a child of the signed-in user's shell: it takes the
; shell's token, so an installer run elevated (by "Run as administrator", or from an elevated
; prompt such as winget's in an administrator shell) never starts an elevated service.
; Out: $0 = 1 when it was started.
Function StartFromShell
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  StrCpy $0 0
  ; PROCESS_CREATE_PROCESS: the right to make it a parent.
  System::Call "kernel32::OpenProcess(i 0x80, i 0, i $ShellPid) p .r1"
  ${If} $1 P<> 0
    System::Call "*(p r1) p .r2"
    StrCpy $3 0
    System::Call "kernel32::InitializeProcThreadAttributeList(p 0, i 1, i 0, *p .r3) i"
    ${If} $3 P> 0
      System::Alloc $3
      Pop $4
      System::Call "kernel32::InitializeProcThreadAttributeList(p r4, i 1, i 0, *p r3) i .r5"
      ${If} $5 <> 0
        ; PROC_THREAD_ATTRIBUTE_PARENT_PROCESS
        System::Call "kernel32::UpdateProcThreadAttribute(p r4, i 0, p 0x20000, p r2, p 8, p 0, p 0) i .r5"
        ${If} $5 <> 0
          ; STARTUPINFOEXW: STARTUPINFOW (104 bytes on x86-64), then the attribute list.
          System::Alloc 112
          Pop $6
          System::Call "*$6(i 112)"
          IntPtrOp $7 $6 + 104
          System::Call "*$7(p r4)"
          System::Alloc 24
          Pop $8
          StrCpy $9 '"$INSTDIR\TavrelService.exe"'
          StrCpy $7 $INSTDIR
          ; EXTENDED_STARTUPINFO_PRESENT
          System::Call "kernel32::CreateProcessW(p 0, w r9, p 0, p 0, i 0, i 0x80000, p 0, w r7, p r6, p r8) i .r5"
          ${If} $5 <> 0
            System::Call "*$8(p .r5, p .r9)"
            System::Call "kernel32::CloseHandle(p r5)"
            System::Call "kernel32::CloseHandle(p r9)"
            StrCpy $0 1
          ${EndIf}
          System::Free $8
          System::Free $6
        ${EndIf}
        System::Call "kernel32::DeleteProcThreadAttributeList(p r4)"
      ${EndIf}
      System::Free $4
    ${EndIf}
    System::Free $2
    System::Call "kernel32::CloseHandle(p r1)"
  ${EndIf}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; The service, at the end of an install and when a failed upgrade restores the old one: through
; the user's shell; started by the installer itself only when the installer is not elevated.
Function StartService
  Push $0
  StrCpy $0 0
  ${If} $ShellPid <> 0
    Call StartFromShell
  ${EndIf}
  ${If} $0 = 0
    ${If} $Elevated = 0
      Exec '"$INSTDIR\TavrelService.exe"'
    ${Else}
      MessageBox MB_ICONEXCLAMATION|MB_OK "$(NotStarted)" /SD IDOK
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd

; An upgrade replaces the four programs together or not at all: a new library beside an old
; service (or the other way round) must never start. Each step below runs only while no step
; has failed ($Failed is the program that failed). First every new program goes in beside the
; old one as NAME.new, then every old one is set aside (renamed: it may still be held loaded),
; then every new one is renamed into place.
!macro STAGE name
  ${If} $Failed == ""
    StrCpy $R0 "$INSTDIR\${name}.new"
    StrCpy $R1 ""
    Call RetriedFileOp
    ClearErrors
    File "/oname=$INSTDIR\${name}.new" "${STAGE}\${name}"
    ${If} ${Errors}
      StrCpy $Failed "${name}"
    ${EndIf}
  ${EndIf}
!macroend

!macro MOVE_ASIDE i name
  StrCpy $Aside${i} ""
  ${If} $Failed == ""
  ${AndIf} ${FileExists} "$INSTDIR\${name}"
    StrCpy $R7 "${name}"
    Call SetAside
    ${If} $R9 == ""
      StrCpy $Failed "${name}"
    ${Else}
      StrCpy $Aside${i} $R9
    ${EndIf}
  ${EndIf}
!macroend

!macro SWAP_IN i name
  StrCpy $In${i} 0
  ${If} $Failed == ""
    StrCpy $R0 "$INSTDIR\${name}.new"
    StrCpy $R1 "$INSTDIR\${name}"
    !ifdef FAIL_SWAP
      ; Only in a test's build: the rename of this program fails as a held file's would.
      !if "${FAIL_SWAP}" == "${name}"
        StrCpy $R2 32
      !else
        Call RetriedFileOp
      !endif
    !else
      Call RetriedFileOp
    !endif
    ${If} $R2 <> 0
      StrCpy $Failed "${name}"
    ${Else}
      StrCpy $In${i} 1
    ${EndIf}
  ${EndIf}
!macroend

; After a failure: the new program out of its place and the old one back in it. What cannot be
; put back is added to $R9, as "old name <- where it is".
!macro PUT_BACK i name
  ${If} $In${i} = 1
    StrCpy $R0 "$INSTDIR\${name}"
    StrCpy $R1 ""
    Call RetriedFileOp
    ${If} $R2 <> 0
      StrCpy $R1 "$INSTDIR\${name}.new"
      Call RetriedFileOp
    ${EndIf}
  ${EndIf}
  ${If} $Aside${i} != ""
    StrCpy $R0 "$Aside${i}"
    StrCpy $R1 "$INSTDIR\${name}"
    Call RetriedFileOp
    ${If} $R2 <> 0
      StrCpy $R9 "$R9$INSTDIR\${name} <- $Aside${i}$\r$\n"
    ${EndIf}
  ${EndIf}
  StrCpy $R0 "$INSTDIR\${name}.new"
  StrCpy $R1 ""
  Call RetriedFileOp
!macroend

Section "Tavrel" SecMain
  SectionIn RO
  Call CheckFolder
  ${If} $R8 = 1
    MessageBox MB_ICONSTOP|MB_OK "$(FolderRefused)" /SD IDOK
    Abort
  ${ElseIf} $R8 = 2
    MessageBox MB_ICONSTOP|MB_OK "$(FolderUnspellable)" /SD IDOK
    Abort
  ${EndIf}

  ${Do}
    Call EndServices
    ${If} $R8 = 0
      ${Break}
    ${ElseIf} $R8 = 2
      Abort
    ${EndIf}
    MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$(StillRunning)" /SD IDCANCEL IDRETRY retry
    Abort
    retry:
  ${Loop}

  SetOutPath "$INSTDIR"
  !insertmacro REMOVE_SET_ASIDE
  ; A program that cannot be written is a failure to report, not a question to the user.
  SetOverwrite try
  StrCpy $Failed ""
  !insertmacro STAGE "TavrelLib.dll"
  !insertmacro STAGE "TavrelService.exe"
  !insertmacro STAGE "TavrelSetup.exe"
  !insertmacro STAGE "TavrelScheme.exe"
  !ifdef AWAIT_SCANNER
    ; Only in a test's build: a stand-in for a scanner takes the staged programs before they
    ; are renamed into place, and removes the marker once it holds them.
    FileOpen $0 "$INSTDIR\staged.mark" w
    FileClose $0
    StrCpy $1 0
    ${DoWhile} ${FileExists} "$INSTDIR\staged.mark"
      Sleep 50
      IntOp $1 $1 + 1
      ${If} $1 > 600
        Delete "$INSTDIR\staged.mark"
      ${EndIf}
    ${Loop}
  !endif
  !insertmacro MOVE_ASIDE 1 "TavrelLib.dll"
  !insertmacro MOVE_ASIDE 2 "TavrelService.exe"
  !insertmacro MOVE_ASIDE 3 "TavrelSetup.exe"
  !insertmacro MOVE_ASIDE 4 "TavrelScheme.exe"
  !insertmacro SWAP_IN 1 "TavrelLib.dll"
  !insertmacro SWAP_IN 2 "TavrelService.exe"
  !insertmacro SWAP_IN 3 "TavrelSetup.exe"
  !insertmacro SWAP_IN 4 "TavrelScheme.exe"
  SetOverwrite on
  ${If} $Failed != ""
    StrCpy $R7 $Failed
    StrCpy $R9 ""
    !insertmacro PUT_BACK 1 "TavrelLib.dll"
    !insertmacro PUT_BACK 2 "TavrelService.exe"
    !insertmacro PUT_BACK 3 "TavrelSetup.exe"
    !insertmacro PUT_BACK 4 "TavrelScheme.exe"
    ${If} $R9 == ""
      StrCpy $R0 "$(CannotReplace)"
    ${Else}
      StrCpy $R0 "$(NotPutBack)"
    ${EndIf}
    ; Silent, the caller reads which program it was.
    ${If} ${Silent}
      Call TellCaller
    ${Else}
      MessageBox MB_ICONSTOP|MB_OK "$R0"
    ${EndIf}
    Abort
  ${EndIf}
  ; The old programs that nothing holds go now, the others when the service next starts.
  ${If} $Aside1 != ""
    Delete $Aside1
  ${EndIf}
  ${If} $Aside2 != ""
    Delete $Aside2
  ${EndIf}
  ${If} $Aside3 != ""
    Delete $Aside3
  ${EndIf}
  ${If} $Aside4 != ""
    Delete $Aside4
  ${EndIf}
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
  !insertmacro UI_LANGUAGE
  Call un.SetupAccount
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
    ${ElseIf} $R8 = 2
      Abort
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
