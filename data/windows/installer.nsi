; SPDX-License-Identifier: GPL-3.0-or-later
; mivo's installer for one user: no administrator rights, the program in the user's own
; programs folder, a Start-menu entry, an optional desktop shortcut and an uninstall entry.
; Made by scripts/windows.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.9 -DVERSION_QUAD=1.9.0.0 -DSTAGE=<folder>
;            -DFILES=<files.nsh> -DICON=<mivo.ico> -DOUTFILE=<setup.exe> installer.nsi
; STAGE holds the program's folder as the zip has it; FILES lists its files and folders for
; the uninstaller. set.ini is none of them: mivo writes it at its first start, so an update
; keeps it, and uninstalling leaves it unless the user says otherwise.
; A 64-bit installer for the 64-bit program (Wine without its 32-bit part runs it too).
Target amd64-unicode
Unicode true
ManifestDPIAware true
ManifestSupportedOS Win10
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\mivo"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "mivo"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\mivo"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "mivo ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "将在本机为当前用户安装 mivo ${VERSION}（随机点名），不需要管理员权限。$\r$\n$\r$\n如果以前安装过 mivo，原来的名单和设置（set.ini）会保留。$\r$\n$\r$\n安装前请先退出正在运行的 mivo。"
!define MUI_FINISHPAGE_RUN "$INSTDIR\mivo.exe"
!define MUI_FINISHPAGE_RUN_TEXT "运行 mivo"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "mivo"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "mivo ${VERSION} 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "© 2026 mivo developers"

; A running mivo.exe cannot be replaced or removed: the user is asked to end it first. In a
; silent run the installer gives up with exit code 2 instead.
!macro WaitUntilNotRunning un
Function ${un}WaitUntilNotRunning
  ${IfNot} ${FileExists} "$INSTDIR\mivo.exe"
    Return  ; nothing installed yet
  ${EndIf}
  ${Do}
    ClearErrors
    FileOpen $0 "$INSTDIR\mivo.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "mivo 正在运行。请先退出 mivo（在它的窗口上点右键，选“退出软件”），再点“重试”。" /SD IDCANCEL IDRETRY +3
    SetErrorLevel 2
    Quit
  ${Loop}
FunctionEnd
!macroend
!insertmacro WaitUntilNotRunning ""
!insertmacro WaitUntilNotRunning "un."

Section "mivo（必需）" SecProgram
  SectionIn RO
  Call WaitUntilNotRunning
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext current
  CreateShortcut "$SMPROGRAMS\mivo.lnk" "$INSTDIR\mivo.exe" "" "$INSTDIR\mivo.exe" 0 SW_SHOWNORMAL "" "mivo 随机点名"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "mivo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mivo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "mivo developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "桌面快捷方式" SecDesktop
  SetShellVarContext current
  CreateShortcut "$DESKTOP\mivo.lnk" "$INSTDIR\mivo.exe" "" "$INSTDIR\mivo.exe" 0 SW_SHOWNORMAL "" "mivo 随机点名"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "mivo 程序本身和它需要的文件。"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "在桌面上放一个 mivo 的快捷方式。"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  Call un.WaitUntilNotRunning
  ; "开机时启动此软件" of this mivo.exe: the Run value would outlive the program.
  ReadRegStr $0 HKCU "${RUN_KEY}" "mivo"
  ${If} $0 == '"$INSTDIR\mivo.exe"'
  ${OrIf} $0 == "$INSTDIR\mivo.exe"
    DeleteRegValue HKCU "${RUN_KEY}" "mivo"
  ${EndIf}
  SetShellVarContext current
  Delete "$SMPROGRAMS\mivo.lnk"
  Delete "$DESKTOP\mivo.lnk"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$INSTDIR\.set.ini.*.tmp"
  ${If} ${FileExists} "$INSTDIR\set.ini"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "是否同时删除名单和设置（$INSTDIR\set.ini）？$\r$\n$\r$\n选“否”会保留它，以后重新安装 mivo 时继续使用。" /SD IDNO IDNO keep
    Delete "$INSTDIR\set.ini"
  keep:
  ${EndIf}
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
