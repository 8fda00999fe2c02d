; The agent installer's quoting of the values it passes on (packaging/windows/
; quoted_argument.nsh) on its own: a silent program that quotes each text of
; a table, reads the command line "x <quoted>" back with Windows' own
; CommandLineToArgvW and writes "<argument count>|<the argument read>" a
; line, UTF-16, to the file given with /OUT=. tests/windows/agent-installer-
; checks compares each line with "2|<the text>".
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${PACKAGING}\quoted_argument.nsh"

!macro RoundTrip TEXT
  Push `${TEXT}`
  Call QuotedArgument
  Pop $0
  StrCpy $0 "x $0"
  StrCpy $2 0
  StrCpy $5 ""
  System::Call 'shell32::CommandLineToArgvW(w r0, *i .r2) p .r3'
  ${If} $2 > 1
    System::Call '*$3(p, p .r4)'
    System::Call '*$4(&w${NSIS_MAX_STRLEN} .r5)'
  ${EndIf}
  System::Call 'kernel32::LocalFree(p r3)'
  FileWriteUTF16LE $9 "$2|$5$\r$\n"
!macroend

Section
  ${GetParameters} $R0
  ${GetOptions} $R0 "/OUT=" $R1
  FileOpen $9 $R1 w
  FileWriteWord $9 0xFEFF
  !insertmacro RoundTrip "โรงเรียนทดสอบ วิทยา"
  !insertmacro RoundTrip 'ห้อง "B"'
  !insertmacro RoundTrip 'Lab\'
  !insertmacro RoundTrip 'a\\"b'
  !insertmacro RoundTrip 'C:\Labs\ห้อง 3'
  !insertmacro RoundTrip '" --control-port 1 "'
  !insertmacro RoundTrip '\\'
  FileClose $9
SectionEnd
