; A value passed to a program of ours on its command line. Needs
; LogicLib.nsh.

; Push TEXT; Call QuotedArgument; Pop $0: TEXT in double quotes as one
; argument of a program's command line, read back whole by the C runtime
; and CommandLineToArgvW: a quote inside becomes \", and the backslashes
; just before a quote (or before the closing one) are doubled, so a room
; 'ห้อง "B"' or a school ending in "\" can't end the argument early and
; turn the rest of it into options of their own.
Function QuotedArgument
  Exch $R0            ; the text, then what is built
  Push $R1            ; the text
  Push $R2            ; where in it
  Push $R3            ; a character
  Push $R4            ; backslashes not yet written
  StrCpy $R1 $R0
  StrCpy $R0 '"'
  StrCpy $R2 0
  StrCpy $R4 ""
  ${Do}
    StrCpy $R3 $R1 1 $R2
    ${If} $R3 == ""
      ; Before the closing quote every pending backslash is doubled.
      StrCpy $R0 '$R0$R4$R4"'
      ${ExitDo}
    ${EndIf}
    ${If} $R3 == "\"
      StrCpy $R4 "$R4\"
    ${ElseIf} $R3 == '"'
      StrCpy $R0 '$R0$R4$R4\"'
      StrCpy $R4 ""
    ${Else}
      StrCpy $R0 "$R0$R4$R3"
      StrCpy $R4 ""
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd
