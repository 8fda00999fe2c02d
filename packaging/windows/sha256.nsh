; Sha256Hex: the SHA-256 of a text's UTF-8 bytes, from Windows' own CNG
; (bcrypt.dll) through the System plug-in. Needs LogicLib.nsh.
; $0 = text; on return $0 = lower-case hex SHA-256 of its UTF-8 bytes, or "".
; Windows' own CNG (bcrypt.dll) does the hashing.
Function Sha256Hex
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ; UTF-8 bytes of the text (with its NUL, left out of the hash).
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p 0, i 0, p 0, p 0) i .r1'
  IntOp $1 $1 - 1
  System::Alloc $1
  Pop $2
  IntOp $6 $1 + 1
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p r2, i r6, p 0, p 0) i'
  System::Alloc 32
  Pop $3
  StrCpy $0 ""
  System::Call 'bcrypt::BCryptOpenAlgorithmProvider(*p .r4, w "SHA256", p 0, i 0) i .r5'
  ${If} $5 == 0
    System::Call 'bcrypt::BCryptHash(p r4, p 0, i 0, p r2, i r1, p r3, i 32) i .r5'
    System::Call 'bcrypt::BCryptCloseAlgorithmProvider(p r4, i 0)'
    ${If} $5 == 0
      StrCpy $6 0
      ${Do}
        IntOp $1 $3 + $6
        System::Call '*$1(&i1 .r4)'
        IntOp $4 $4 & 0xFF
        IntFmt $4 "%02x" $4
        StrCpy $0 "$0$4"
        IntOp $6 $6 + 1
      ${LoopUntil} $6 = 32
    ${EndIf}
  ${EndIf}
  System::Free $2
  System::Free $3
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
