; The Windows installer, built by scripts/windows.sh with Debian's makensis from a staged folder:
;   makensis -DVERSION=0.1 -DFILE_VERSION=0.1.0.0 -DSTAGE=folder -DOUTFILE=file.exe korvanthelm.nsi
; The stage holds the installation as it is laid out (korvanthelm.exe, kortool.exe, the icon, README.txt,
; LICENSE.txt and the game folder "game") and files.nsh, the list of its files that both the install and
; the uninstall read, so the uninstaller removes exactly what was installed.
;
; It installs for the current user only, without administrator rights, into
; %LOCALAPPDATA%\Programs\KORVANTHELM, with an entry in the Start menu and in the list of installed apps.
; The player's own game folder (%LOCALAPPDATA%\korvanthelm, laid out by korvanthelm.exe on its first start)
; is not the installer's: the uninstaller leaves it. /S installs and uninstalls silently.

; A 64-bit installer for the 64-bit programs (Wine on Debian runs 64-bit programs only).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define NAME "KORVANTHELM"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\korvanthelm"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
Icon "${STAGE}\korvanthelm.ico"
UninstallIcon "${STAGE}\korvanthelm.ico"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${FILE_VERSION}"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "See LICENSE.txt"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  !define INSTALL_FILES
  !include "${STAGE}\files.nsh"
  !undef INSTALL_FILES
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\korvanthelm.exe" "" "$INSTDIR\korvanthelm.ico" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvanthelm.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  !define UNINSTALL_FILES
  !include "${STAGE}\files.nsh"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\Uninstall.exe"
  ; Only emptied folders go: anything else someone put there stays.
  RMDir "$INSTDIR\game"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
