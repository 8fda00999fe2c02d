; The student agent's installer (NSIS 3, 64-bit Unicode), one per student
; computer of the lab:
;   makensis -DVERSION=1.0.4 -DBUNDLE=<build>/agent-bundle -DOUTFILE=<setup.exe> deskmora-agent.nsi
;
; Installs deskmora-agent.exe, the ICU library it links and its Thai font
; under Program Files, stores the classroom access key's SHA-256 and the
; names the teacher's console shows with `deskmora-agent
; --write-agent-config` (in %PROGRAMDATA%\Deskmora, a folder for SYSTEM and
; Administrators only), lets the agent's discovery and control ports in on
; private networks, and installs and starts the agent's service
; (`deskmora-agent --install-service`). Silent install:
;   deskmora-agent-setup.exe /S /ACCESSKEYHASH=<64 hex digits> [/SCHOOL=...]
;                            [/ROOM=...] [/COMPUTERNAME=...] [/D=<folder>]
; (values as command_line.nsh reads them; a name not given keeps the one
; stored, and with none stored the console shows the computer by the
; machine's name). Without /ACCESSKEYHASH an installed agent's key is kept
; (and names given are stored with it);
; with none there is nothing an agent could answer, and the setup stops
; with exit status 2 before installing anything, as for a malformed hash.
; The wizard is Thai or English throughout, as the console's is.
; The uninstaller removes the service, the firewall rules, the program and
; its uninstall entry; the settings stay (see its section).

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
  !define OUTFILE "deskmora-agent-${VERSION}-setup.exe"
!endif

!define PRODUCT "Deskmora Agent"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvaneDeskmoraAgent"
!define ICON "${__FILEDIR__}\..\..\assets\app_icon.ico"
; Where the agent keeps its settings (its default location): $APPDATA is
; %PROGRAMDATA% under SetShellVarContext all, which every function and
; section here sets first.
!define DATA_DIR "$APPDATA\Deskmora"
!define CONFIG "${DATA_DIR}\config.json"
; The ports a setting file without them means.
!define DEFAULT_DISCOVERY_PORT 47831
!define DEFAULT_CONTROL_PORT 47832
!define RULE_DISCOVERY "Deskmora Agent discovery (UDP)"
!define RULE_CONTROL "Deskmora Agent control (TCP)"

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"
!include "WordFunc.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"

Var School
Var Room
Var ComputerName
Var SchoolField
Var RoomField
Var ComputerNameField
Var NamesLabel  ; nsDialogs control handles, discarded

!insertmacro MUI_PAGE_DIRECTORY
Page custom AccessKeyPage AccessKeyLeave
Page custom NamesPage NamesLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; English first: the wizard of a Windows in any third language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Thai"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString Needs64Bit ${LANG_ENGLISH} "${PRODUCT} needs 64-bit Windows."
LangString Needs64Bit ${LANG_THAI} "${PRODUCT} ต้องใช้ Windows 64 บิต"
LangString KeyPageTitle ${LANG_ENGLISH} "Classroom access key"
LangString KeyPageTitle ${LANG_THAI} "รหัสเข้าถึงห้องเรียน"
LangString KeyPageSubtitle ${LANG_ENGLISH} "The same key as set in the teacher's console"
LangString KeyPageSubtitle ${LANG_THAI} "รหัสเดียวกับที่ตั้งไว้ในโปรแกรมของครู"
LangString KeyPageIntro ${LANG_ENGLISH} \
  "Type the classroom access key twice (at least 8 characters). A computer that has one keeps it when both boxes stay empty."
LangString KeyPageIntro ${LANG_THAI} \
  "ใส่รหัสเข้าถึงห้องเรียนสองครั้ง อย่างน้อย 8 ตัวอักษร (เครื่องที่มีรหัสอยู่แล้ว เว้นว่างไว้เพื่อใช้รหัสเดิม)"
LangString NamesPageTitle ${LANG_ENGLISH} "This computer"
LangString NamesPageTitle ${LANG_THAI} "เครื่องนี้"
LangString NamesPageSubtitle ${LANG_ENGLISH} "How the teacher's console shows it"
LangString NamesPageSubtitle ${LANG_THAI} "ชื่อที่แสดงในโปรแกรมของครู"
LangString NamesPageIntro ${LANG_ENGLISH} "A box left empty keeps what this computer has."
LangString NamesPageIntro ${LANG_THAI} "ช่องที่เว้นว่างไว้จะใช้ค่าเดิมของเครื่องนี้"
LangString SchoolLabel ${LANG_ENGLISH} "School:"
LangString SchoolLabel ${LANG_THAI} "โรงเรียน:"
LangString RoomLabel ${LANG_ENGLISH} "Room:"
LangString RoomLabel ${LANG_THAI} "ห้อง:"
LangString ComputerNameLabel ${LANG_ENGLISH} "Computer name:"
LangString ComputerNameLabel ${LANG_THAI} "ชื่อเครื่อง:"
LangString NoHashGiven ${LANG_ENGLISH} \
  "No /ACCESSKEYHASH given and no key on this computer: the agent would answer nobody. Nothing was installed."
LangString NoHashGiven ${LANG_THAI} \
  "ไม่ได้ระบุ /ACCESSKEYHASH และเครื่องนี้ยังไม่มีรหัส โปรแกรมนักเรียนจึงตอบใครไม่ได้ ยังไม่ได้ติดตั้ง"
LangString KeyKept ${LANG_ENGLISH} "No /ACCESSKEYHASH given: the key this computer has is kept."
LangString KeyKept ${LANG_THAI} "ไม่ได้ระบุ /ACCESSKEYHASH: ใช้รหัสเดิมของเครื่องนี้"
LangString WriteFailed ${LANG_ENGLISH} "The settings could not be saved (code $0)."
LangString WriteFailed ${LANG_THAI} "บันทึกการตั้งค่าไม่สำเร็จ (รหัส $0)"
LangString FolderAclFailed ${LANG_ENGLISH} "The settings folder could not be closed to other users (code $0)."
LangString FolderAclFailed ${LANG_THAI} "จำกัดสิทธิ์โฟลเดอร์การตั้งค่าไม่สำเร็จ (รหัส $0)"
LangString FirewallFailed ${LANG_ENGLISH} \
  "The firewall rule could not be added (code $0): the teacher's console may not find this computer."
LangString FirewallFailed ${LANG_THAI} "เพิ่มกฎไฟร์วอลล์ไม่สำเร็จ (รหัส $0) โปรแกรมของครูอาจค้นหาเครื่องนี้ไม่พบ"
LangString ServiceFailed ${LANG_ENGLISH} "The agent's service could not be installed and started (code $0)."
LangString ServiceFailed ${LANG_THAI} "ติดตั้งและเริ่มบริการของโปรแกรมนักเรียนไม่สำเร็จ (รหัส $0)"

!include "${__FILEDIR__}\command_line.nsh"
!include "${__FILEDIR__}\quoted_argument.nsh"
!include "${__FILEDIR__}\access_key.nsh"

; Push TEXT; Call IsAccessKeyHash; Pop $0: 1 when TEXT is 64 hexadecimal
; digits (of either case), else 0. The agent checks it again; this is what
; lets a malformed one stop the setup before anything is installed.
Function IsAccessKeyHash
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrLen $1 $0
  ${If} $1 <> 64
    StrCpy $0 0
  ${Else}
    StrCpy $1 0
    ${Do}
      StrCpy $2 $0 1 $1
      ${If} $2 == ""
        StrCpy $0 1
        ${ExitDo}
      ${EndIf}
      ; == compares without regard to case.
      StrCpy $3 0
      ${Do}
        StrCpy $4 "0123456789abcdef" 1 $3
        ${If} $4 == ""
        ${OrIf} $4 == $2
          ${ExitDo}
        ${EndIf}
        IntOp $3 $3 + 1
      ${Loop}
      ${If} $4 == ""
        StrCpy $0 0
        ${ExitDo}
      ${EndIf}
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Push NAME; Call StoredSetting: $0 is the value the settings file gives
; "NAME" as it stands there (a string with its quotes, a number), without
; the comma after it; "" with no file or no such line. The agent writes
; one field a line.
Function StoredSetting
  Exch $1   ; name
  Push $2
  Push $3
  StrCpy $0 ""
  ClearErrors
  FileOpen $2 "${CONFIG}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $2 $3
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      ClearErrors
      ${WordFind} $3 '"$1":' "E+1}" $3
      ${IfNot} ${Errors}
        Push $3
        Call TrimWhiteSpace
        Pop $3
        StrCpy $0 $3 1 -1
        ${If} $0 == ","
          StrCpy $3 $3 -1
        ${EndIf}
        StrCpy $0 $3
        ${ExitDo}
      ${EndIf}
    ${Loop}
    FileClose $2
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

; Push NAME; Push DEFAULT; Call ConfiguredPort: $0 is the port the
; settings file gives as "NAME", or DEFAULT (no file, no such line, or not a
; port the agent would take).
Function ConfiguredPort
  Exch $1   ; default
  Exch
  Exch $2   ; name
  Push $2
  Call StoredSetting
  IntOp $0 $0 + 0
  ${If} $0 < 1
  ${OrIf} $0 > 65535
    StrCpy $0 $1
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd

Function .onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro MUI_LANGDLL_DISPLAY
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "$(Needs64Bit)"
    Abort
  ${EndIf}
  Push "/ACCESSKEYHASH="
  Call CommandLineOption
  Pop $KeyHash
  Push "/SCHOOL="
  Call CommandLineOption
  Pop $School
  Push "/ROOM="
  Call CommandLineOption
  Pop $Room
  Push "/COMPUTERNAME="
  Call CommandLineOption
  Pop $ComputerName
  ; A computer with its settings (an update, a second run) may keep its key.
  StrCpy $KeyOptional 0
  ${If} ${FileExists} "${CONFIG}"
    StrCpy $KeyOptional 1
  ${EndIf}
  ${If} $KeyHash != ""
    Push $KeyHash
    Call IsAccessKeyHash
    Pop $0
    ${If} $0 != 1
      MessageBox MB_ICONSTOP|MB_OK "$(BadHash)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${ElseIf} ${Silent}
  ${AndIf} $KeyOptional != 1
    MessageBox MB_ICONSTOP|MB_OK "$(NoHashGiven)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Function NamesPage
  ; A first install offers the machine's own name, as the console would
  ; show it. A computer with its settings gets an empty box, which keeps
  ; the name it has: the machine's name there would replace a name a
  ; teacher gave it.
  ${If} $ComputerName == ""
  ${AndIf} $KeyOptional != 1
    System::Call 'kernel32::GetComputerNameW(w .r0, *i ${NSIS_MAX_STRLEN}) i .r1'
    ${If} $1 != 0
      StrCpy $ComputerName $0
    ${EndIf}
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(NamesPageTitle)" "$(NamesPageSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 16u "$(NamesPageIntro)"
  Pop $NamesLabel
  ${NSD_CreateLabel} 0 24u 30% 10u "$(SchoolLabel)"
  Pop $NamesLabel
  ${NSD_CreateText} 30% 22u 70% 13u "$School"
  Pop $SchoolField
  ${NSD_CreateLabel} 0 44u 30% 10u "$(RoomLabel)"
  Pop $NamesLabel
  ${NSD_CreateText} 30% 42u 70% 13u "$Room"
  Pop $RoomField
  ${NSD_CreateLabel} 0 64u 30% 10u "$(ComputerNameLabel)"
  Pop $NamesLabel
  ${NSD_CreateText} 30% 62u 70% 13u "$ComputerName"
  Pop $ComputerNameField
  ${NSD_SetFocus} $SchoolField
  nsDialogs::Show
FunctionEnd

Function NamesLeave
  ${NSD_GetText} $SchoolField $School
  ${NSD_GetText} $RoomField $Room
  ${NSD_GetText} $ComputerNameField $ComputerName
  ; What a teacher typed, trimmed as the command line's values are.
  Push $School
  Call TrimWhiteSpace
  Pop $School
  Push $Room
  Call TrimWhiteSpace
  Pop $Room
  Push $ComputerName
  Call TrimWhiteSpace
  Pop $ComputerName
FunctionEnd

; Runs COMMAND without a console window, its output into the details; $0
; is its exit status after it ("error" when it could not be started).
!macro RunHidden COMMAND
  nsExec::ExecToLog '${COMMAND}'
  Pop $0
!macroend

Section "Deskmora Agent" SecMain
  SectionIn RO
  SetShellVarContext all
  ; The running service holds its program: an earlier one is stopped and
  ; removed before its files are replaced.
  ${If} ${FileExists} "$INSTDIR\deskmora-agent.exe"
    !insertmacro RunHidden '"$INSTDIR\deskmora-agent.exe" --uninstall-service'
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${BUNDLE}\deskmora-agent.exe"
  File "${BUNDLE}\*.dll"
  File "${ICON}"
  ; The Thai font and its licence, which the agent registers for its windows.
  SetOutPath "$INSTDIR\fonts"
  File /r "${BUNDLE}\fonts\*"
  SetOutPath "$INSTDIR"

  ; The folder of the settings: SYSTEM and Administrators only, nothing
  ; inherited from %PROGRAMDATA% (where every user may create files), so no
  ; student can put a file of theirs beside the key's hash.
  CreateDirectory "${DATA_DIR}"
  !insertmacro RunHidden '"$SYSDIR\icacls.exe" "${DATA_DIR}" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F'
  ${If} $0 != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FolderAclFailed)" /SD IDOK
    SetErrorLevel 1
  ${EndIf}

  ${If} $KeyHash == ""
  ${AndIf} "$School$Room$ComputerName" != ""
    ; Names for a computer that keeps its key: they go in with its own hash.
    Push "access_key_hash"
    Call StoredSetting
    StrCpy $KeyHash $0 -1 1
  ${EndIf}
  ${If} $KeyHash != ""
    ; Each value quoted as one argument, whatever quotes or backslashes it
    ; holds (QuotedArgument).
    StrCpy $1 '"$INSTDIR\deskmora-agent.exe" --write-agent-config --access-key-hash "$KeyHash"'
    ${If} $School != ""
      Push $School
      Call QuotedArgument
      Pop $0
      StrCpy $1 '$1 --school $0'
    ${EndIf}
    ${If} $Room != ""
      Push $Room
      Call QuotedArgument
      Pop $0
      StrCpy $1 '$1 --room $0'
    ${EndIf}
    ${If} $ComputerName != ""
      Push $ComputerName
      Call QuotedArgument
      Pop $0
      StrCpy $1 '$1 --computer-name $0'
    ${EndIf}
    !insertmacro RunHidden $1
    ${If} $0 == 2
      MessageBox MB_ICONSTOP|MB_OK "$(BadHash)" /SD IDOK
      SetErrorLevel 2
    ${ElseIf} $0 != 0
      MessageBox MB_ICONSTOP|MB_OK "$(WriteFailed)" /SD IDOK
      SetErrorLevel 1
    ${EndIf}
  ${Else}
    DetailPrint "$(KeyKept)"
  ${EndIf}

  ; The ports the agent will listen on, as its settings give them.
  ; Private networks only: a school's LAN, not a café's.
  Push "discovery_port"
  Push ${DEFAULT_DISCOVERY_PORT}
  Call ConfiguredPort
  StrCpy $2 $0
  Push "control_port"
  Push ${DEFAULT_CONTROL_PORT}
  Call ConfiguredPort
  StrCpy $3 $0
  !insertmacro RunHidden '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${RULE_DISCOVERY}"'
  !insertmacro RunHidden '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${RULE_CONTROL}"'
  !insertmacro RunHidden '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${RULE_DISCOVERY}" dir=in action=allow protocol=UDP localport=$2 profile=private program="$INSTDIR\deskmora-agent.exe"'
  StrCpy $4 $0
  !insertmacro RunHidden '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${RULE_CONTROL}" dir=in action=allow protocol=TCP localport=$3 profile=private program="$INSTDIR\deskmora-agent.exe"'
  ${If} $4 != 0
    StrCpy $0 $4
  ${EndIf}
  ${If} $0 != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FirewallFailed)" /SD IDOK
    SetErrorLevel 1
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\app_icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Last, with its settings and its ports open: the service starts serving.
  !insertmacro RunHidden '"$INSTDIR\deskmora-agent.exe" --install-service'
  ${If} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "$(ServiceFailed)" /SD IDOK
    SetErrorLevel 1
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The service first: it holds the program open while it runs.
  !insertmacro RunHidden '"$INSTDIR\deskmora-agent.exe" --uninstall-service'
  !insertmacro RunHidden '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${RULE_DISCOVERY}"'
  !insertmacro RunHidden '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${RULE_CONTROL}"'
  Delete "$INSTDIR\deskmora-agent.exe"
  Delete "$INSTDIR\icuuc*.dll"
  Delete "$INSTDIR\app_icon.ico"
  RMDir /r "$INSTDIR\fonts"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; %PROGRAMDATA%\Deskmora stays: the computer's device id in it is how the
  ; teacher's seating map and attendance know it again after a reinstall,
  ; and the key's hash in it is readable by SYSTEM and Administrators only,
  ; who could read it while the agent was installed.
SectionEnd
