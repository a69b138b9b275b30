; The Windows installer: the game's folder under Program Files, a Start-menu
; entry and an uninstaller. scripts/package-windows.sh passes VERSION, STAGE
; (the folder to install) and OUT (the installer's file).
Unicode true
SetCompressor /SOLID lzma
Name "Ossuvane ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Ossuvane"
RequestExecutionLevel admin
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Ossuvane"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Ossuvane"
  CreateShortcut "$SMPROGRAMS\Ossuvane\Ossuvane.lnk" "$INSTDIR\ossuvane.exe" "--continue"
  CreateShortcut "$SMPROGRAMS\Ossuvane\Uninstall Ossuvane.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ossuvane" "DisplayName" "Ossuvane"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ossuvane" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ossuvane" "Publisher" "BRAXO"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ossuvane" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Ossuvane\Ossuvane.lnk"
  Delete "$SMPROGRAMS\Ossuvane\Uninstall Ossuvane.lnk"
  RMDir "$SMPROGRAMS\Ossuvane"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ossuvane"
SectionEnd
