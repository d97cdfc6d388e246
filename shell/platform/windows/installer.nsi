; The zaqpop installer for Windows, built with NSIS by `make windows`:
;   makensis -DVERSION=x.y.z -DPROGRAM=<zaqpop.exe> -DICON=<zaqpop.ico> -DOUTFILE=<setup.exe>
;
; Per user, never elevated: the program goes to %LOCALAPPDATA%\Programs\zaqpop, with a Start-menu
; entry and an uninstaller listed under the user's installed apps.
;   /S  silent: no window at all
;   /P  passive: only the progress, asks nothing, closes itself when done
;   /R  starts the game when done
; The updater runs it with /P /R once the old program has ended; should the old program still be
; running, the installer waits for it (a bounded time) before replacing it.
; The game's data (the web view's storage, under the user's roaming application data) is not in
; the program folder, and neither installing nor uninstalling touches it.

; A 64-bit installer for a 64-bit game: it runs where the game can, and needs no 32-bit layer
; (Wine as Debian ships it has none).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "zaqpop"
!define DESCRIPTION "zaqpop - a zaqora game"
!define PUBLISHER "zaqora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; How long the installer waits for a running zaqpop.exe to end: 120 tries, 250 ms apart.
!define WAIT_TRIES 120

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${DESCRIPTION} (installer)"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var Passive
Var RunAfter

Page directory SkipWhenPassive
Page instfiles

UninstPage uninstConfirm un.SkipWhenSilent
UninstPage instfiles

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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInstSuccess
  ${If} $RunAfter == 1
    Exec '"$INSTDIR\zaqpop.exe"'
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
