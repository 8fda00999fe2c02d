; The installer's key hashing (packaging/windows/sha256.nsh) on its own: a
; silent program that writes the SHA-256 of a few texts, one per line, to
; the file given with /OUT=. tests/windows/wine-checks compares them with
; sha256sum's.
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "${PACKAGING}\sha256.nsh"

!macro HashLine TEXT
  StrCpy $0 "${TEXT}"
  Call Sha256Hex
  FileWrite $9 "$0$\n"
!macroend

Section
  ${GetParameters} $R0
  ${GetOptions} $R0 "/OUT=" $R1
  FileOpen $9 $R1 w
  !insertmacro HashLine ""
  !insertmacro HashLine "abc"
  !insertmacro HashLine "ครูสมชาย ห้อง ม.3/2"
  FileClose $9
SectionEnd
