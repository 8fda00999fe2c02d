; Reading the installers' own command-line options. Needs LogicLib.nsh and
; FileFunc.nsh.
;
; An option is "/NAME=value" at the start of the command line or after a
; space. Its value runs to the next " /" or the end, so a room such as
; "ม.3/2" needs no quotes (FileFunc's GetOptions would cut it at the "/").
; Quoted, it runs to the closing quote: /ROOM="ห้อง 3 /2" or the whole
; option quoted, "/ROOM=ห้อง 3", as PowerShell and deployment tools quote an
; argument with a space in it. White space around the value is dropped (a
; deployment tool's quoting leaves spaces or a line end there). Names are
; matched without regard to case, as NSIS compares.

; Drops spaces, tabs and line ends from both ends of the string on the
; stack and leaves the rest there.
Function TrimWhiteSpace
  Exch $R0
  Push $R1
  ${Do}
    StrCpy $R1 $R0 1
    ${If} $R1 == " "
    ${OrIf} $R1 == "$\t"
    ${OrIf} $R1 == "$\r"
    ${OrIf} $R1 == "$\n"
      StrCpy $R0 $R0 "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${Do}
    StrCpy $R1 $R0 1 -1
    ${If} $R1 == " "
    ${OrIf} $R1 == "$\t"
    ${OrIf} $R1 == "$\r"
    ${OrIf} $R1 == "$\n"
      StrCpy $R0 $R0 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  Pop $R1
  Exch $R0
FunctionEnd

; Push "/NAME="; Call CommandLineOption; Pop $0: the option's value,
; trimmed, or "" when it isn't given.
Function CommandLineOption
  Exch $R0            ; the option's name with its "="
  Push $R1            ; the command line
  Push $R2            ; where the search is
  Push $R3            ; a character, or a piece of the line
  Push $R4            ; the name's length
  Push $R5            ; the value, or its end
  Push $R6            ; the character that ends the value: " or " /"
  ${GetParameters} $R1
  StrLen $R4 $R0
  StrCpy $R5 ""
  StrCpy $R6 ""
  StrCpy $R2 0
  ${Do}
    StrCpy $R3 $R1 1 $R2
    ${If} $R3 == ""
      ${ExitDo}
    ${EndIf}
    ; Only at the start of an argument.
    IntOp $R5 $R2 - 1
    StrCpy $R5 $R1 1 $R5
    ${If} $R2 == 0
    ${OrIf} $R5 == " "
      ${If} $R3 == '"'
        IntOp $R5 $R2 + 1
        StrCpy $R3 $R1 $R4 $R5
        ${If} $R3 == $R0
          IntOp $R2 $R5 + $R4
          StrCpy $R6 '"'
          ${ExitDo}
        ${EndIf}
      ${Else}
        StrCpy $R3 $R1 $R4 $R2
        ${If} $R3 == $R0
          IntOp $R2 $R2 + $R4
          StrCpy $R3 $R1 1 $R2
          ${If} $R3 == '"'
            IntOp $R2 $R2 + 1
            StrCpy $R6 '"'
          ${Else}
            StrCpy $R6 " /"
          ${EndIf}
          ${ExitDo}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  ${If} $R6 == ""
    StrCpy $R0 ""
  ${Else}
    ; From $R2 to the first $R6 after it.
    StrCpy $R1 $R1 "" $R2
    StrLen $R4 $R6
    StrCpy $R5 0
    ${Do}
      StrCpy $R3 $R1 $R4 $R5
      ${If} $R3 == $R6
      ${OrIf} $R3 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $R5 $R5 + 1
    ${Loop}
    StrCpy $R0 $R1 $R5
    Push $R0
    Call TrimWhiteSpace
    Pop $R0
  ${EndIf}
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd
