; The Deskmora installer (NSIS 3, 64-bit Unicode).
;   makensis -DVERSION=1.0.4 -DBUNDLE=<build>/bundle -DOUTFILE=<setup.exe> deskmora.nsi
;
; Installs the bundle under Program Files, stores the classroom access key's
; SHA-256 with `deskmora --write-teacher-config --access-key-hash`, adds a
; Start-menu entry and an uninstaller. Silent install:
;   deskmora-setup.exe /S /ACCESSKEYHASH=<64 hex digits> [/D=<folder>]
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

Var KeyHash      ; 64 lower-case hex digits, or empty
Var KeyField1
Var KeyField2

!insertmacro MUI_PAGE_DIRECTORY
Page custom AccessKeyPage AccessKeyLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Thai"
!insertmacro MUI_LANGUAGE "English"

!include "${__FILEDIR__}\sha256.nsh"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} ต้องใช้ Windows 64 บิต"
    Abort
  ${EndIf}
  SetRegView 64
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ACCESSKEYHASH=" $KeyHash
  ${If} ${Errors}
    StrCpy $KeyHash ""
  ${EndIf}
  ${If} ${Silent}
  ${AndIf} $KeyHash == ""
    ; A silent install without a hash: the console asks for the key on its
    ; first start.
    DetailPrint "no /ACCESSKEYHASH given"
  ${EndIf}
FunctionEnd

Function AccessKeyPage
  ${If} $KeyHash != ""
    Abort  ; given on the command line
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "รหัสเข้าถึงห้องเรียน" "รหัสเดียวกับที่ตั้งไว้ในเครื่องนักเรียน"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "ใส่รหัสเข้าถึงห้องเรียนสองครั้ง (เว้นว่างไว้เพื่อตั้งภายหลังในโปรแกรม)"
  Pop $0
  ${NSD_CreatePassword} 0 30u 100% 13u ""
  Pop $KeyField1
  ${NSD_CreatePassword} 0 50u 100% 13u ""
  Pop $KeyField2
  nsDialogs::Show
FunctionEnd

Function AccessKeyLeave
  ${NSD_GetText} $KeyField1 $0
  ${NSD_GetText} $KeyField2 $1
  ${If} $0 != $1
    MessageBox MB_ICONEXCLAMATION "รหัสทั้งสองช่องไม่ตรงกัน"
    Abort
  ${EndIf}
  ${If} $0 == ""
    StrCpy $KeyHash ""
    Return
  ${EndIf}
  Call Sha256Hex
  ${If} $0 == ""
    MessageBox MB_ICONSTOP "คำนวณค่าแฮชของรหัสไม่สำเร็จ"
    Abort
  ${EndIf}
  StrCpy $KeyHash $0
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
    ExecWait '"$INSTDIR\deskmora.exe" --write-teacher-config --access-key-hash $KeyHash' $0
    ${If} $0 == 2
      MessageBox MB_ICONSTOP|MB_OK "ค่าแฮชของรหัสเข้าถึงไม่ถูกต้อง (ต้องเป็นเลขฐานสิบหก 64 หลัก)" /SD IDOK
      SetErrorLevel 2
    ${ElseIf} $0 != 0
      MessageBox MB_ICONSTOP|MB_OK "บันทึกการตั้งค่าไม่สำเร็จ (รหัส $0)" /SD IDOK
      SetErrorLevel 1
    ${EndIf}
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
SectionEnd

Function un.onInit
  SetRegView 64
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
