; The Ambrelink setup program. scripts/package.sh builds it:
;
;   makensis -DVERSION=3.0 -DVERSION4=3.0.0.0 -DBUILD32=build/windows
;            -DBUILD64=build/windows64 -DGUIDE=build/release/guide
;            -DICON=... -DOUTFILE=build/release/Ambrelink-3.0-setup.exe
;            packaging/ambrelink.nsi
;
; It puts the 32-bit adapter and its tools under the 32-bit Program Files
; and, on 64-bit Windows, the 64-bit ones under Program Files; registers each
; adapter with the catalogue tool of its own width (a process of that width,
; as the adapter must be loaded by one); adds the Start-menu entries and the
; entry in the list of installed programs. Over an earlier version it keeps
; the catalogue and registers it again. The uninstaller unregisters, removes
; every file and key the setup made, and keeps the catalogue unless the user
; asks otherwise ("/REMOVEPLUGINLIST" in silent mode).

Unicode true
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!ifndef VERSION | VERSION4 | BUILD32 | BUILD64 | GUIDE | ICON | OUTFILE
  !error "give VERSION, VERSION4, BUILD32, BUILD64, GUIDE, ICON and OUTFILE (scripts/package.sh does)"
!endif

!define PRODUCT "Ambrelink"
!define PUBLISHER "Corvantic"
!define PRODUCT_KEY "Software\Corvantic\Ambrelink"
!define CATALOGUE_KEY "Software\Corvantic\Ambrelink\Plug-Ins"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ambrelink"
!define START_MENU "$SMPROGRAMS\Ambrelink"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; The folders of the two widths. Dir64 stays empty on 32-bit Windows. The
; main folder ($INSTDIR), which holds the guide and the uninstaller, is the
; one of the system's own width.
Var Dir32
Var Dir64
Var RegisterFailed
Var RemovePluginList
Var RemovePluginListBox

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, which lets DirectX audio programs use VST 2 effects and instruments.$\r$\n$\r$\nAfter installing, choose your plug-ins in the Ambrelink configuration window (in the Start menu). A list of plug-ins you made with an earlier version is kept.$\r$\n$\r$\nClose your audio programs before you continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\ambrelink-config.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Choose my VST plug-ins now"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\guide\guide.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Read the guide"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.PluginListPage un.PluginListPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

!macro FindFolders
  SetShellVarContext all
  StrCpy $Dir32 "$PROGRAMFILES32\${PRODUCT}"
  StrCpy $Dir64 ""
  StrCpy $INSTDIR $Dir32
  ${If} ${RunningX64}
    StrCpy $Dir64 "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $Dir64
  ${EndIf}
!macroend

; Runs one width's catalogue tool with a command; its output goes to the
; details list. A failure is said, in silent mode too (the exit code).
!macro RunCatalogueTool folder command what
  nsExec::ExecToLog '"${folder}\ambrelink-catalog.exe" ${command}'
  Pop $0
  ${If} $0 != 0
    DetailPrint "${what} did not succeed (ambrelink-catalog ${command}: $0)"
    StrCpy $RegisterFailed 1
  ${EndIf}
!macroend

; The adapter and tools of one width.
!macro InstallWidth build folder
  SetOutPath "${folder}"
  File "${build}\src\ambrelink.dll"
  File "${build}\tools\ambrelink-catalog.exe"
  File "${build}\tools\ambrelink-config.exe"
  File "${build}\tools\ambrelink-host.exe"
!macroend

; Both bridge programs, beside each adapter: each adapter runs plug-ins of
; the other width (and those its catalogue asks to) in one of them.
!macro InstallBridges folder
  SetOutPath "${folder}"
  File "${BUILD32}\src\ambrelink-bridge32.exe"
  File "${BUILD64}\src\ambrelink-bridge64.exe"
!macroend

; Sets $R1 to the file when a running program holds it (a host that has
; loaded the adapter, an open configuration window): Windows lets nobody
; write a program or library that is in use.
!macro CheckFileFree path
  ${If} $R1 == ""
  ${AndIf} ${FileExists} "${path}"
    ClearErrors
    FileOpen $R2 "${path}" a
    ${If} ${Errors}
      StrCpy $R1 "${path}"
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
!macroend

!macro CheckWidthFree folder
  !insertmacro CheckFileFree "${folder}\ambrelink-bridge32.exe"
  !insertmacro CheckFileFree "${folder}\ambrelink-bridge64.exe"
  !insertmacro CheckFileFree "${folder}\ambrelink.dll"
  !insertmacro CheckFileFree "${folder}\ambrelink-catalog.exe"
  !insertmacro CheckFileFree "${folder}\ambrelink-config.exe"
  !insertmacro CheckFileFree "${folder}\ambrelink-host.exe"
!macroend

; Before anything is changed: while a program uses an installed file, the
; user is asked to close it and retry. Cancel (and silent mode) stops with
; everything as it was, rather than leaving one width updated or removed
; and the other not.
!macro WaitUntilFilesFree what
  ${Do}
    StrCpy $R1 ""
    !insertmacro CheckWidthFree $Dir32
    ${If} $Dir64 != ""
      !insertmacro CheckWidthFree $Dir64
    ${EndIf}
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A running program is using $R1: an audio program that has loaded Ambrelink's plug-ins, or the Ambrelink configuration window.$\r$\n$\r$\nClose it, then press Retry. Cancel leaves Ambrelink as it is." /SD IDCANCEL IDRETRY +3
      DetailPrint "$R1 is in use by a running program; nothing was changed."
      Abort "${what} stopped: $R1 is in use. Close your audio programs and try again."
  ${Loop}
!macroend

!macro RemoveWidth folder
  Delete "${folder}\ambrelink-bridge32.exe"
  Delete "${folder}\ambrelink-bridge64.exe"
  Delete "${folder}\ambrelink.dll"
  Delete "${folder}\ambrelink-catalog.exe"
  Delete "${folder}\ambrelink-config.exe"
  Delete "${folder}\ambrelink-host.exe"
!macroend

Function .onInit
  !insertmacro FindFolders
FunctionEnd

Section "Ambrelink"
  StrCpy $RegisterFailed 0
  !insertmacro WaitUntilFilesFree "The installation"
  !insertmacro InstallWidth "${BUILD32}" $Dir32
  ${If} $Dir64 != ""
    !insertmacro InstallWidth "${BUILD64}" $Dir64
    !insertmacro InstallBridges $Dir32
    !insertmacro InstallBridges $Dir64
  ${Else}
    ; A 32-bit Windows runs no 64-bit bridge.
    SetOutPath $Dir32
    File "${BUILD32}\src\ambrelink-bridge32.exe"
  ${EndIf}
  SetOutPath "$INSTDIR\guide"
  File /r "${GUIDE}\*.*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Where each width's tools are, in that width's registry view: the
  ; configuration window finds the other width's tools there.
  SetRegView 32
  WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" $Dir32
  ${If} $Dir64 != ""
    SetRegView 64
    WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" $Dir64
  ${EndIf}

  ; The list of installed programs, in the system's own view.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ambrelink-config.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$Dir32" "/S=0K" $0 $1 $2
  StrCpy $3 $0
  ${If} $Dir64 != ""
    ${GetSize} "$Dir64" "/S=0K" $0 $1 $2
    IntOp $3 $3 + $0
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $3
  SetRegView default

  CreateDirectory "${START_MENU}"
  CreateShortcut "${START_MENU}\Ambrelink configuration.lnk" "$INSTDIR\ambrelink-config.exe"
  CreateShortcut "${START_MENU}\Ambrelink guide.lnk" "$INSTDIR\guide\guide.html"

  ; The catalogue of an earlier version is registered again with this
  ; version's adapters (nothing happens when it is empty).
  !insertmacro RunCatalogueTool $Dir32 "register" "Registering the 32-bit plug-ins"
  ${If} $Dir64 != ""
    !insertmacro RunCatalogueTool $Dir64 "register" "Registering the 64-bit plug-ins"
  ${EndIf}
  ${If} $RegisterFailed != 0
    MessageBox MB_ICONEXCLAMATION|MB_OK "Ambrelink is installed, but not all of your plug-ins could be registered: see the details list. Open the Ambrelink configuration window to register them again." /SD IDOK
    SetErrorLevel 3
  ${EndIf}
SectionEnd

Function un.onInit
  !insertmacro FindFolders
  StrCpy $RemovePluginList 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEPLUGINLIST" $R1
  ${IfNot} ${Errors}
    StrCpy $RemovePluginList 1
  ${EndIf}
FunctionEnd

Function un.PluginListPage
  !insertmacro MUI_HEADER_TEXT "Your plug-in list" "Keep the list of VST plug-ins you chose, or remove it too."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 40u "Ambrelink keeps the list of VST plug-ins you chose in the configuration window, so that a later installation offers them again. Your plug-in files themselves are never removed."
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "&Also remove my plug-in list"
  Pop $RemovePluginListBox
  ${If} $RemovePluginList == 1
    ${NSD_Check} $RemovePluginListBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.PluginListPageLeave
  ${NSD_GetState} $RemovePluginListBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemovePluginList 1
  ${Else}
    StrCpy $RemovePluginList 0
  ${EndIf}
FunctionEnd

; Deletes the product's key of the current registry view: all of it with
; the plug-in list, else only the setup's own value, and the key itself
; only when nothing of the user's is left in it.
!macro RemoveProductKey
  ${If} $RemovePluginList == 1
    DeleteRegKey HKLM "${PRODUCT_KEY}"
  ${Else}
    DeleteRegValue HKLM "${PRODUCT_KEY}" "InstallDir"
    ClearErrors
    EnumRegKey $0 HKLM "${PRODUCT_KEY}" 0
    EnumRegValue $1 HKLM "${PRODUCT_KEY}" 0
    ${If} $0 == ""
    ${AndIf} $1 == ""
      DeleteRegKey HKLM "${PRODUCT_KEY}"
    ${EndIf}
  ${EndIf}
  DeleteRegKey /ifempty HKLM "Software\Corvantic"
!macroend

Section "Uninstall"
  StrCpy $RegisterFailed 0
  !insertmacro WaitUntilFilesFree "The removal"
  ; The adapters take their classes and filters back while they are there.
  ${If} $Dir64 != ""
  ${AndIf} ${FileExists} "$Dir64\ambrelink-catalog.exe"
    !insertmacro RunCatalogueTool $Dir64 "unregister" "Unregistering the 64-bit plug-ins"
  ${EndIf}
  ${If} ${FileExists} "$Dir32\ambrelink-catalog.exe"
    !insertmacro RunCatalogueTool $Dir32 "unregister" "Unregistering the 32-bit plug-ins"
  ${EndIf}

  !insertmacro RemoveWidth $Dir32
  RMDir "$Dir32"
  ${If} $Dir64 != ""
    !insertmacro RemoveWidth $Dir64
  ${EndIf}
  RMDir /r "$INSTDIR\guide"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${START_MENU}\Ambrelink configuration.lnk"
  Delete "${START_MENU}\Ambrelink guide.lnk"
  RMDir "${START_MENU}"

  SetRegView 32
  !insertmacro RemoveProductKey
  ${If} $Dir64 != ""
    SetRegView 64
    !insertmacro RemoveProductKey
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  SetRegView default

  ${If} $RegisterFailed != 0
    SetErrorLevel 3
  ${EndIf}
SectionEnd
