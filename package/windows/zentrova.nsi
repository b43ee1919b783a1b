; The Windows installer, made by scripts/build-windows.sh:
;   makensis -DVERSION=X.Y.Z -DSTAGE=DIR -DSIZE_KB=N -DOUTFILE=FILE zentrova.nsi
; STAGE holds what the zip holds. It installs into Program Files\Zentrova, adds a Start-menu
; shortcut and an entry in Add/Remove Programs; the uninstaller removes exactly these. /S
; installs and uninstalls silently; a newer version installs over an older one in place.
; A 64-bit installer for 64-bit programs (and for a wine without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrova"

Name "Zentrova ${VERSION}"
; The program's own icon for the setup and uninstall programs too.
Icon "${__FILEDIR__}\..\..\app\zentrova.ico"
UninstallIcon "${__FILEDIR__}\..\..\app\zentrova.ico"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zentrova"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
RequestExecutionLevel admin

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Zentrova"
  SetOutPath "$INSTDIR"
  File "${STAGE}\zentrova.exe"
  File "${STAGE}\zentrova-cli.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\zentrova.txt"
  File "${STAGE}\zentrova-cli.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Zentrova.lnk" "$INSTDIR\zentrova.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "Zentrova"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "Zentrova developers"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\zentrova.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\zentrova.exe"
  Delete "$INSTDIR\zentrova-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\zentrova.txt"
  Delete "$INSTDIR\zentrova-cli.txt"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Zentrova.lnk"
  DeleteRegKey HKLM "${UNINST_KEY}"
  ; The folder goes last: its absence tells a waiting script that the uninstall is over.
  RMDir "$INSTDIR"
SectionEnd
