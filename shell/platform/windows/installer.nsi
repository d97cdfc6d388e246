; The zaqpop installer for Windows, built with NSIS (Modern UI 2) by `make windows`:
;   makensis -DVERSION=x.y.z -DPROGRAM=<zaqpop.exe> -DICON=<zaqpop.ico> -DOUTFILE=<setup.exe>
;            -DWELCOME_BITMAP=<164x314 .bmp> -DSITE=<https://publisher's site>
;            [-DSIGN=<tools/windows/sign.sh>]
; With SIGN, the uninstaller is signed before it is packed and the installer once it is written
; (sign.sh leaves both unsigned, and says so, when no code-signing certificate is given).
;
; Per user, never elevated: the program goes to %LOCALAPPDATA%\Programs\zaqpop, with a Start-menu
; entry and an uninstaller listed under the user's installed apps.
;   (no switch)  the pages: welcome, the WebView2 runtime (only when it is missing), the folder,
;                the progress, and the finish page with "Start zaqpop" ticked
;   /S  silent: no window at all
;   /P  passive: only the progress, asks nothing, closes itself when done
;   /R  starts the game when done (unless the finish page started it already)
; The updater runs it with /P /R once the old program has ended; should the old program still be
; running, the installer waits for it (a bounded time) before replacing it. An installed older
; version is replaced in place.
; The game's data (the web view's storage, under the user's roaming application data) is not in
; the program folder, and neither installing nor uninstalling touches it.

; A 64-bit installer for a 64-bit game: it runs where the game can, and needs no 32-bit layer
; (Wine as Debian ships it has none).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "zaqpop"
!define DESCRIPTION "zaqpop - a zaqora game"
!define PUBLISHER "zaqora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; How long the installer waits for a running zaqpop.exe to end: 120 tries, 250 ms apart.
!define WAIT_TRIES 120
; Where the WebView2 runtime says that it is installed, as the program itself looks: the value
; "pv" (its version) under this key, per machine (HKLM, in its 32-bit and 64-bit views) or per
; user (HKCU). Missing, empty or "0.0.0.0" means not installed.
!define RUNTIME_KEY "SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; Microsoft's page for the runtime; its Evergreen bootstrapper installs it for everyone.
!define RUNTIME_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

!ifdef SIGN
  ; The uninstaller, written out by the compiler, is signed before it is packed; then the
  ; installer itself. A failed signing fails the build.
  !uninstfinalize '"${SIGN}" "%1" "${PRODUCT} uninstaller" "${SITE}"' = 0
  !finalize '"${SIGN}" "%1" "${PRODUCT} installer" "${SITE}"' = 0
!endif

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION}"
UninstallCaption "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${DESCRIPTION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${DESCRIPTION} (installer)"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var Passive
Var RunAfter
Var Started
Var RuntimeVersion

; --- Pages ------------------------------------------------------------------------------------
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, the bubble shooter from ${PUBLISHER}, for you on this PC. It needs no administrator rights.$\r$\n$\r$\nAn older ${PRODUCT} on this PC is replaced, and your progress is kept.$\r$\n$\r$\nClick Next to go on."
!insertmacro MUI_PAGE_WELCOME

Page custom RuntimePage

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is installed"
!define MUI_FINISHPAGE_TEXT "You find ${PRODUCT} in your Start menu. Your progress stays in your own account on this PC.$\r$\n$\r$\nClick Finish to close this window."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartGame
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_CUSTOMFUNCTION_PRE un.SkipWhenSilent
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/R" $1
  ${IfNot} ${Errors}
    StrCpy $RunAfter 1
  ${EndIf}
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; Sets $RuntimeVersion to the installed WebView2 runtime's version, or to "" when there is none.
Function FindRuntime
  StrCpy $RuntimeVersion ""
  SetRegView 32
  ReadRegStr $0 HKLM "${RUNTIME_KEY}" "pv"
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "${RUNTIME_KEY}" "pv"
  ${EndIf}
  SetRegView default
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "${RUNTIME_KEY}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    StrCpy $RuntimeVersion $0
  ${EndIf}
FunctionEnd

; Shown only when the runtime is missing, and never in a passive or silent install (there the
; game reports the missing runtime when it starts).
Function RuntimePage
  ${If} $Passive == 1
    Abort
  ${EndIf}
  Call FindRuntime
  ${If} $RuntimeVersion != ""
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Microsoft Edge WebView2 is missing" "${PRODUCT} shows its game through Microsoft's WebView2 runtime."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "This PC does not have the Microsoft Edge WebView2 runtime yet. ${PRODUCT} needs it to start. Most Windows 10 and 11 PCs already have it; this one does not."
  Pop $0
  ${NSD_CreateLabel} 0 44u 100% 20u "Get it from Microsoft with the button below (choose the Evergreen Bootstrapper), and install it before you start the game."
  Pop $0
  ${NSD_CreateButton} 0 70u 150u 16u "Get WebView2 from Microsoft"
  Pop $0
  ${NSD_OnClick} $0 OpenRuntimePage
  ${NSD_CreateLabel} 0 96u 100% 30u "You can go on installing ${PRODUCT} now: click Next."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function OpenRuntimePage
  Pop $0
  ExecShell "open" "${RUNTIME_PAGE}"
FunctionEnd

; Waits until $INSTDIR\zaqpop.exe can be opened for writing, which a running program prevents.
Function WaitForRunningGame
  IfFileExists "$INSTDIR\zaqpop.exe" 0 done
  StrCpy $R0 0
  retry:
    ClearErrors
    FileOpen $R1 "$INSTDIR\zaqpop.exe" a
    ${IfNot} ${Errors}
      FileClose $R1
      Goto done
    ${EndIf}
    IntOp $R0 $R0 + 1
    ${If} $R0 < ${WAIT_TRIES}
      Sleep 250
      Goto retry
    ${EndIf}
    ${If} ${Silent}
    ${OrIf} $Passive == 1
      SetErrorLevel 3
      DetailPrint "zaqpop is still running"
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Close zaqpop to go on installing." IDRETRY retry_again
    SetErrorLevel 3
    Quit
  retry_again:
    StrCpy $R0 0
    Goto retry
  done:
FunctionEnd

Section "zaqpop"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  DetailPrint "Waiting for a running zaqpop to end"
  Call WaitForRunningGame
  SetOverwrite on
  File "/oname=zaqpop.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zaqpop.exe" "" "$INSTDIR\zaqpop.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${DESCRIPTION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zaqpop.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${SITE}/games/${PRODUCT}/"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function StartGame
  StrCpy $Started 1
  Exec '"$INSTDIR\zaqpop.exe"'
FunctionEnd

Function .onInstSuccess
  ${If} $RunAfter == 1
  ${AndIf} $Started != 1
    Call StartGame
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Function un.SkipWhenSilent
  ${If} ${Silent}
    Abort
  ${EndIf}
FunctionEnd

; Removes what the installer put there and nothing else: the folder goes only when empty.
Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\zaqpop.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
