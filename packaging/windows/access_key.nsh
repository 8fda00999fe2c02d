; The classroom access key page the installers share: the key typed twice,
; at least 8 characters (counted as characters, white space included, as
; the console counts them), kept only as its SHA-256. Needs MUI2.nsh,
; nsDialogs.nsh and LogicLib.nsh, and is included after the languages.
;
; The including script declares
;   Page custom AccessKeyPage AccessKeyLeave
; gives the page's LangStrings KeyPageTitle, KeyPageSubtitle and
; KeyPageIntro, sets $KeyHash from its command line (the page is skipped
; when it is set) and $KeyOptional to 1 where both boxes may stay empty.

Var KeyHash      ; 64 hex digits, or empty
Var KeyOptional  ; 1: no key typed is an answer (it is set elsewhere, or kept)
Var KeyField1
Var KeyField2
Var KeyLabel     ; nsDialogs control handles, discarded

!define MIN_ACCESS_KEY_CHARS 8

LangString KeyLabel1 ${LANG_ENGLISH} "Access key:"
LangString KeyLabel1 ${LANG_THAI} "รหัสเข้าถึง:"
LangString KeyLabel2 ${LANG_ENGLISH} "Access key again:"
LangString KeyLabel2 ${LANG_THAI} "ยืนยันรหัสเข้าถึง:"
LangString KeyTooShort ${LANG_ENGLISH} "The key should have at least ${MIN_ACCESS_KEY_CHARS} characters."
LangString KeyTooShort ${LANG_THAI} "รหัสควรมีอย่างน้อย 8 ตัวอักษร"
LangString KeysDiffer ${LANG_ENGLISH} "The two keys are not the same."
LangString KeysDiffer ${LANG_THAI} "รหัสทั้งสองช่องไม่ตรงกัน"
LangString HashFailed ${LANG_ENGLISH} "The key's hash could not be computed."
LangString HashFailed ${LANG_THAI} "คำนวณค่าแฮชของรหัสไม่สำเร็จ"
LangString BadHash ${LANG_ENGLISH} "The access key hash is not valid (it must be 64 hexadecimal digits)."
LangString BadHash ${LANG_THAI} "ค่าแฮชของรหัสเข้าถึงไม่ถูกต้อง (ต้องเป็นเลขฐานสิบหก 64 หลัก)"

!include "${__FILEDIR__}\sha256.nsh"

; Push TEXT; Call CodePointCount; Pop $0: how many characters (Unicode code
; points, not UTF-16 units) TEXT has: the lead bytes of its UTF-8.
Function CodePointCount
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p 0, i 0, p 0, p 0) i .r1'
  System::Alloc $1
  Pop $2
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p r2, i r1, p 0, p 0) i'
  IntOp $1 $1 - 1  ; the NUL
  StrCpy $0 0
  StrCpy $3 0
  ${DoWhile} $3 < $1
    IntOp $4 $2 + $3
    System::Call '*$4(&i1 .r4)'
    IntOp $4 $4 & 0xC0
    ${If} $4 <> 0x80
      IntOp $0 $0 + 1
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  System::Free $2
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function AccessKeyPage
  ${If} $KeyHash != ""
    Abort  ; given on the command line
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "$(KeyPageTitle)" "$(KeyPageSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "$(KeyPageIntro)"
  Pop $KeyLabel
  ; Each box with its label on its left, as Windows' own forms have them.
  ${NSD_CreateLabel} 0 32u 30% 10u "$(KeyLabel1)"
  Pop $KeyLabel
  ${NSD_CreatePassword} 30% 30u 70% 13u ""
  Pop $KeyField1
  ${NSD_CreateLabel} 0 52u 30% 10u "$(KeyLabel2)"
  Pop $KeyLabel
  ${NSD_CreatePassword} 30% 50u 70% 13u ""
  Pop $KeyField2
  ${NSD_SetFocus} $KeyField1
  nsDialogs::Show
FunctionEnd

; A key turned away is typed again from the start, in both boxes, as the
; console asks for it again: what is in boxes that show only dots can't be
; mended.
Function AccessKeyAgain
  ${NSD_SetText} $KeyField1 ""
  ${NSD_SetText} $KeyField2 ""
  ${NSD_SetFocus} $KeyField1
FunctionEnd

Function AccessKeyLeave
  ${NSD_GetText} $KeyField1 $0
  ${NSD_GetText} $KeyField2 $1
  ${If} $0 == ""
  ${AndIf} $1 == ""
  ${AndIf} $KeyOptional == 1
    StrCpy $KeyHash ""
    Return
  ${EndIf}
  Push $0
  Call CodePointCount
  Pop $2
  ${If} $2 < ${MIN_ACCESS_KEY_CHARS}
    MessageBox MB_ICONEXCLAMATION "$(KeyTooShort)"
    Call AccessKeyAgain
    Abort
  ${EndIf}
  ; Case counts: "Room7key" and "room7key" are two keys.
  ${If} $0 S!= $1
    MessageBox MB_ICONEXCLAMATION "$(KeysDiffer)"
    Call AccessKeyAgain
    Abort
  ${EndIf}
  Call Sha256Hex
  ${If} $0 == ""
    MessageBox MB_ICONSTOP "$(HashFailed)"
    Abort
  ${EndIf}
  StrCpy $KeyHash $0
FunctionEnd
