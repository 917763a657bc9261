; KORVAT for 64-bit Windows: installs korvat-cli.exe and (when built) the desktop program korvat.exe
; with a Start-menu folder and a desktop shortcut, the sample plug-in, settings file and table, the
; README and an uninstaller. makensis (Debian's nsis) is run by scripts/windows.sh with
;   -DKORVAT_BUILD=<build folder>  -DKORVAT_SOURCE=<source folder>  -DKORVAT_OUTFILE=<setup .exe>
; and, once the desktop program is built, -DKORVAT_DESKTOP=<korvat.exe>.
; Silent install: setup.exe /S /D=C:\Path (the folder last, unquoted).
; A 64-bit installer (NSIS's amd64-unicode stub): the programs are 64-bit, and it runs under a Wine
; that has no 32-bit part (Debian's wine64 alone).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define KORVAT_VERSION "10.6.2007.531"
!define KORVAT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVAT"

!include "MUI2.nsh"

Name "KORVAT ${KORVAT_VERSION}"
OutFile "${KORVAT_OUTFILE}"
InstallDir "$PROGRAMFILES64\KORVAT"
InstallDirRegKey HKLM "${KORVAT_UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${KORVAT_VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "KORVAT"
VIAddVersionKey /LANG=2052 "FileDescription" "KORVAT 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${KORVAT_VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${KORVAT_VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "KORVAT 开发组"
VIAddVersionKey /LANG=2052 "LegalCopyright" "KORVAT 团队"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "KORVAT 命令行程序 (korvat-cli)" SecCli
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${KORVAT_BUILD}\src\cli\korvat-cli.exe"
    File "/oname=README.md" "${KORVAT_SOURCE}\README.md"
    ; The sample plug-in beside the settings file that names it (a relative path is taken from the
    ; settings file's folder).
    File "${KORVAT_SOURCE}\examples\k3-10.3-jinsuanpan.pls"
    ; Settings the user has edited are kept when KORVAT is installed again.
    SetOverwrite off
    File "${KORVAT_SOURCE}\examples\korvat.ini"
    SetOverwrite on
    SetOutPath "$INSTDIR\examples"
    File "${KORVAT_SOURCE}\examples\k3-sample.dbf"
    File "${KORVAT_SOURCE}\examples\k3-10.3-jinsuanpan.ini"

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "DisplayName" "KORVAT 凭证转换 ${KORVAT_VERSION}"
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "DisplayVersion" "${KORVAT_VERSION}"
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "Publisher" "KORVAT 开发组"
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${KORVAT_UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${KORVAT_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; ---- desktop program --------------------------------------------------------------------------
; korvat.exe, its Start-menu folder and the desktop shortcut: added here when the desktop program is
; built (makensis -DKORVAT_DESKTOP=<path of korvat.exe>).
!ifdef KORVAT_DESKTOP
Section "KORVAT 桌面程序" SecDesktop
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${KORVAT_DESKTOP}"
    ; Shortcuts for every user of the machine (the installer runs as administrator); their working
    ; folder is the program's, where its settings file lives.
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\KORVAT"
    CreateShortcut "$SMPROGRAMS\KORVAT\KORVAT.lnk" "$INSTDIR\korvat.exe" "" "$INSTDIR\korvat.exe" 0
    CreateShortcut "$SMPROGRAMS\KORVAT\卸载 KORVAT.lnk" "$INSTDIR\uninstall.exe"
    CreateShortcut "$DESKTOP\KORVAT.lnk" "$INSTDIR\korvat.exe" "" "$INSTDIR\korvat.exe" 0
    WriteRegStr HKLM "${KORVAT_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvat.exe,0"
SectionEnd
!endif

Section "Uninstall"
    Delete "$INSTDIR\korvat-cli.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\k3-10.3-jinsuanpan.pls"
    Delete "$INSTDIR\examples\k3-sample.dbf"
    Delete "$INSTDIR\examples\k3-10.3-jinsuanpan.ini"
    RMDir "$INSTDIR\examples"
!ifdef KORVAT_DESKTOP
    Delete "$INSTDIR\korvat.exe"
    SetShellVarContext all
    Delete "$SMPROGRAMS\KORVAT\KORVAT.lnk"
    Delete "$SMPROGRAMS\KORVAT\卸载 KORVAT.lnk"
    RMDir "$SMPROGRAMS\KORVAT"
    Delete "$DESKTOP\KORVAT.lnk"
!endif
    ; The settings file holds the user's own settings: it stays, and so does the folder with it.
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${KORVAT_UNINSTALL_KEY}"
SectionEnd
