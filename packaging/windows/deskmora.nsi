; The Deskmora installer (NSIS 3, 64-bit Unicode).
;   makensis -DVERSION=1.0.4 -DBUNDLE=<build>/bundle -DOUTFILE=<setup.exe> deskmora.nsi
;
; Installs the bundle under Program Files, stores the classroom access key's
; SHA-256 with `deskmora --write-teacher-config --access-key-hash`, adds a
; Start-menu entry and an uninstaller. Silent install:
;   deskmora-setup.exe /S /ACCESSKEYHASH=<64 hex digits> [/D=<folder>]
; (white space around the hash is dropped; only white space is no hash).
; The wizard is Thai or English throughout: the language asked for first,
; Windows' own preselected, English for any other; the uninstaller speaks
; the one chosen.
; The uninstaller removes what was installed; the data directory (config,
; classroom records, activity log) stays.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION not defined"
!endif
!ifndef BUNDLE
  !error "BUNDLE not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "deskmora-${VERSION}-setup.exe"
!endif

!define PRODUCT "Deskmora"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvaneDeskmora"

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${BUNDLE}\assets\app_icon.ico"
!define MUI_UNICON "${BUNDLE}\assets\app_icon.ico"
; Cancel asks before it leaves.
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
; The language chosen, for the uninstaller.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

!insertmacro MUI_PAGE_DIRECTORY
Page custom AccessKeyPage AccessKeyLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; English first: the wizard of a Windows in any third language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Thai"
!insertmacro MUI_RESERVEFILE_LANGDLL

; The installer's own texts, in both languages.
LangString Needs64Bit ${LANG_ENGLISH} "${PRODUCT} needs 64-bit Windows."
LangString Needs64Bit ${LANG_THAI} "${PRODUCT} ต้องใช้ Windows 64 บิต"
LangString KeyPageTitle ${LANG_ENGLISH} "Classroom access key"
LangString KeyPageTitle ${LANG_THAI} "รหัสเข้าถึงห้องเรียน"
LangString KeyPageSubtitle ${LANG_ENGLISH} "The same key as set on the student computers"
LangString KeyPageSubtitle ${LANG_THAI} "รหัสเดียวกับที่ตั้งไว้ในเครื่องนักเรียน"
LangString KeyPageIntro ${LANG_ENGLISH} \
  "Type the classroom access key twice (at least 8 characters). Leave both boxes empty to set it in the program at its first start."
LangString KeyPageIntro ${LANG_THAI} \
  "ใส่รหัสเข้าถึงห้องเรียนสองครั้ง อย่างน้อย 8 ตัวอักษร (เว้นว่างไว้เพื่อตั้งภายหลังในโปรแกรม)"
LangString WriteFailed ${LANG_ENGLISH} "The settings could not be saved (code $0)."
LangString WriteFailed ${LANG_THAI} "บันทึกการตั้งค่าไม่สำเร็จ (รหัส $0)"
LangString NoHashGiven ${LANG_ENGLISH} "No /ACCESSKEYHASH given: the console asks for the key at its first start."
LangString NoHashGiven ${LANG_THAI} "ไม่ได้ระบุ /ACCESSKEYHASH: โปรแกรมจะถามรหัสเมื่อเปิดครั้งแรก"

!include "${__FILEDIR__}\command_line.nsh"
!include "${__FILEDIR__}\access_key.nsh"

Function .onInit
  SetRegView 64
  ; Before anything is shown, so every page is in the language chosen.
  !insertmacro MUI_LANGDLL_DISPLAY
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "$(Needs64Bit)"
    Abort
  ${EndIf}
  Push "/ACCESSKEYHASH="
  Call CommandLineOption
  Pop $KeyHash
  ; No key is an answer here: the console asks for it at its first start.
  StrCpy $KeyOptional 1
FunctionEnd

Section "Deskmora" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BUNDLE}\deskmora.exe"
  File "${BUNDLE}\deskmora-lan.exe"
  File "${BUNDLE}\*.dll"
  SetOutPath "$INSTDIR\assets"
  File /r "${BUNDLE}\assets\*"
  SetOutPath "$INSTDIR\tcl"
  File /r "${BUNDLE}\tcl\*"
  ; The Thai font and its licence, which the console registers for itself.
  SetOutPath "$INSTDIR\fonts"
  File /r "${BUNDLE}\fonts\*"
  SetOutPath "$INSTDIR"

  ${If} $KeyHash != ""
    ; Run elevated (or as SYSTEM), it writes %PROGRAMDATA%'s config.json with
    ; the per-machine ACL: every interactive user reads the key, only
    ; administrators change it. Quoted: a value with a space inside is
    ; refused whole, not cut at it.
    ExecWait '"$INSTDIR\deskmora.exe" --write-teacher-config --access-key-hash "$KeyHash"' $0
    ${If} $0 == 2
      MessageBox MB_ICONSTOP|MB_OK "$(BadHash)" /SD IDOK
      SetErrorLevel 2
    ${ElseIf} $0 != 0
      MessageBox MB_ICONSTOP|MB_OK "$(WriteFailed)" /SD IDOK
      SetErrorLevel 1
    ${EndIf}
  ${Else}
    DetailPrint "$(NoHashGiven)"
  ${EndIf}

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\deskmora.exe" "" "$INSTDIR\assets\app_icon.ico"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\assets\app_icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Apps & features shows the size from this, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Uninstall"
  ; What the installer put there, by name; %PROGRAMDATA%\QuorvaneDeskmora and
  ; %LOCALAPPDATA%\QuorvaneDeskmora are the teacher's data and stay.
  Delete "$INSTDIR\deskmora.exe"
  Delete "$INSTDIR\deskmora-lan.exe"
  Delete "$INSTDIR\tcl86.dll"
  Delete "$INSTDIR\tk86.dll"
  Delete "$INSTDIR\icuuc*.dll"
  RMDir /r "$INSTDIR\assets"
  RMDir /r "$INSTDIR\tcl"
  RMDir /r "$INSTDIR\fonts"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
