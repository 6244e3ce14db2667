; The Windows installer, per machine and 64-bit only: the VST3 bundle and the CLAP file in the folders every host
; scans, the
; standalone program with its Start-menu shortcut, and an uninstaller registered with Windows. The build gives
; makensis the instrument's identity and the built files as defines (project/windows/CMakeLists.txt).
;
; Silent:  setup.exe /S [/LOG=file] [/D=folder]      Uninstall.exe /S [/LOG=file] [/REMOVESETTINGS]
; /LOG appends every step and any failure to a text file; /REMOVESETTINGS also removes the standalone
; program's settings of the user who uninstalls, which are kept otherwise.

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define BUNDLE_FOLDER "${VST3_FOLDER}\${PRODUCT}.vst3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"
!define CLAP_PLUGIN "${CLAP_FOLDER}\${PRODUCT}.clap"
!define MAKER_FOLDER "$PROGRAMFILES64\${COMPANY}"
!define PROGRAM_FILE "${PRODUCT}.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${MAKER_FOLDER}\${PRODUCT}"
BrandingText "${COMPANY}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; Windows picks the language of the user's desktop, English otherwise.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString SettingsSection ${LANG_ENGLISH} "Your settings"
LangString SettingsSection ${LANG_GERMAN} "Ihre Einstellungen"
LangString SettingsDescription ${LANG_ENGLISH} "The standalone program's audio device, window position and last sound. Unless chosen here, they stay for a later installation."
LangString SettingsDescription ${LANG_GERMAN} "Audiogerät, Fensterposition und letzter Klang des eigenständigen Programms. Ohne diese Wahl bleiben sie für eine spätere Installation erhalten."

; The installer's own version block, as Explorer shows it.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COMPANY}, GNU General Public License 3.0"

; The log named by /LOG=, if any; a step that fails sets `failed` and is logged.
Var logPath
Var logFile
Var failed

!macro Log text
    DetailPrint "${text}"
    StrCmp $logFile "" +2
    FileWrite $logFile "${text}$\r$\n"
!macroend

!macro OpenLog
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/LOG=" $logPath
    ${If} ${Errors}
        StrCpy $logPath ""
    ${EndIf}
    !insertmacro ReopenLog
!macroend

!macro ReopenLog
    ${If} $logPath != ""
        FileOpen $logFile $logPath a
        FileSeek $logFile 0 END
    ${EndIf}
!macroend

!macro CloseLog
    ${If} $logFile != ""
        FileClose $logFile
        StrCpy $logFile ""
    ${EndIf}
!macroend

; Ends the run with exit code 2 when a step failed, so that a silent caller sees it.
!macro FinishWithStatus what
    ${If} $failed != ""
        !insertmacro Log "${what} failed: $failed"
        SetErrorLevel 2
    ${Else}
        !insertmacro Log "${what} finished"
    ${EndIf}
    !insertmacro CloseLog
!macroend

; Checks the error flag after a step; a failed step is logged and remembered.
!macro CheckStep description
    ${If} ${Errors}
        StrCpy $failed "${description}"
        !insertmacro Log "FAILED: ${description}"
    ${Else}
        !insertmacro Log "${description}"
    ${EndIf}
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
    !insertmacro OpenLog
    ; A second installation goes where the first one is.
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
        StrCpy $INSTDIR $R0
    ${EndIf}
FunctionEnd

Section "-Install"
    !insertmacro Log "Installing ${PRODUCT} ${VERSION}"

    ; An earlier installation is removed by its own uninstaller first (settings kept), so that nothing of it
    ; stays behind; the bundle is replaced whole even when it was copied by hand.
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
    ${AndIf} ${FileExists} "$R0\Uninstall.exe"
        StrCpy $R2 ""
        ${If} $logPath != ""
            StrCpy $R2 '/LOG="$logPath" '
        ${EndIf}
        !insertmacro CloseLog
        ClearErrors
        ExecWait '"$R0\Uninstall.exe" /S $R2_?=$R0' $R1
        !insertmacro ReopenLog
        ${If} $R1 != 0
            SetErrors
        ${EndIf}
        !insertmacro CheckStep "Removed the earlier installation in $R0 (exit code $R1)"
        Delete "$R0\Uninstall.exe"
        RMDir "$R0"
    ${EndIf}
    ${If} ${FileExists} "${BUNDLE_FOLDER}\*.*"
        ClearErrors
        RMDir /r "${BUNDLE_FOLDER}"
        !insertmacro CheckStep "Removed the plug-in bundle already in ${BUNDLE_FOLDER}"
    ${EndIf}

    ${If} $failed == ""
        ClearErrors
        SetOutPath "$INSTDIR"
        File "/oname=${PROGRAM_FILE}" "${PROGRAM}"
        File "/oname=LICENSE.txt" "${LICENSE_FILE}"
        File "/oname=CREDITS.txt" "${CREDITS_FILE}"
        WriteUninstaller "$INSTDIR\Uninstall.exe"
        !insertmacro CheckStep "Installed the program in $INSTDIR"
    ${EndIf}

    ${If} $failed == ""
        ClearErrors
        SetOutPath "${VST3_FOLDER}"
        File /r "${BUNDLE}"
        ; Explorer reads the bundle's desktop.ini, and so shows its icon, only in a folder marked as a system one.
        SetFileAttributes "${BUNDLE_FOLDER}" SYSTEM
        SetFileAttributes "${BUNDLE_FOLDER}\desktop.ini" HIDDEN|SYSTEM
        !insertmacro CheckStep "Installed the VST3 plug-in in ${BUNDLE_FOLDER}"
    ${EndIf}

    ${If} $failed == ""
        ClearErrors
        SetOutPath "${CLAP_FOLDER}"
        File "/oname=${PRODUCT}.clap" "${CLAP}"
        !insertmacro CheckStep "Installed the CLAP plug-in ${CLAP_PLUGIN}"
    ${EndIf}

    ${If} $failed == ""
        ClearErrors
        SetOutPath "$INSTDIR"
        CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0
        !insertmacro CheckStep "Created the Start-menu shortcut ${SHORTCUT}"
    ${EndIf}

    ${If} $failed == ""
        ${GetSize} "$INSTDIR" "/S=0K" $R2 $R3 $R4
        ${GetSize} "${BUNDLE_FOLDER}" "/S=0K" $R5 $R3 $R4
        IntOp $R2 $R2 + $R5
        ${GetSize} "${CLAP_FOLDER}" "/M=${PRODUCT}.clap /S=0K" $R5 $R3 $R4
        IntOp $R2 $R2 + $R5
        ClearErrors
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE},0"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
        WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R2
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
        !insertmacro CheckStep "Registered the uninstaller (HKLM\${UNINSTALL_KEY}, $R2 KiB)"
    ${EndIf}

    !insertmacro FinishWithStatus "Installation"
    ${If} $failed != ""
        Abort
    ${EndIf}
SectionEnd

Section "-un.Remove"
    !insertmacro Log "Removing ${PRODUCT} from $INSTDIR"

    ; Run in place by a newer installer, the uninstaller cannot remove itself; that installer does.
    Delete "$INSTDIR\Uninstall.exe"
    ClearErrors
    Delete "$INSTDIR\${PROGRAM_FILE}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\CREDITS.txt"
    !insertmacro CheckStep "Removed the program from $INSTDIR"
    ; The folders go only when nothing else is left in them.
    RMDir "$INSTDIR"
    RMDir "${MAKER_FOLDER}"

    ${If} ${FileExists} "${BUNDLE_FOLDER}\*.*"
        ClearErrors
        RMDir /r "${BUNDLE_FOLDER}"
        !insertmacro CheckStep "Removed the VST3 plug-in ${BUNDLE_FOLDER}"
    ${EndIf}

    ${If} ${FileExists} "${CLAP_PLUGIN}"
        ClearErrors
        Delete "${CLAP_PLUGIN}"
        !insertmacro CheckStep "Removed the CLAP plug-in ${CLAP_PLUGIN}"
    ${EndIf}
    ; The CLAP folder goes only when no other plug-in is left in it.
    RMDir "${CLAP_FOLDER}"

    ClearErrors
    Delete "${SHORTCUT}"
    !insertmacro CheckStep "Removed the Start-menu shortcut ${SHORTCUT}"

    ClearErrors
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    !insertmacro CheckStep "Removed HKLM\${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(SettingsSection)" settingsSection
    ; The settings belong to the user who uninstalls, not to all users.
    SetShellVarContext current
    ClearErrors
    Delete "$APPDATA\${PRODUCT}\${PRODUCT}.settings"
    RMDir "$APPDATA\${PRODUCT}"
    !insertmacro CheckStep "Removed the settings $APPDATA\${PRODUCT}\${PRODUCT}.settings"
    SetShellVarContext all
SectionEnd

Section "-un.Finish"
    !insertmacro FinishWithStatus "Removal"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
!insertmacro MUI_DESCRIPTION_TEXT ${settingsSection} $(SettingsDescription)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    !insertmacro OpenLog
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVESETTINGS" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${settingsSection} ${SF_SELECTED}
    ${EndIf}
FunctionEnd
