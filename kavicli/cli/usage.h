#pragma once
// The help and usage texts: the general usage, composed from the commands
// the menu configuration enables, and one text per command, which -h with
// the command or a failed parse of it prints. Every text goes through the
// console output (silent mode and the -o file apply); none of it is XML.
extern "C" {

// The text of the command whose flag is set; nothing unless help was asked
// for or a parse failed. Always 0.
int ProcessHelpArg(void);
// The version banner and the general usage; 0.
int DisplayUsage(void);
// The general usage; always 0.
int HelpOpionParser(void);

void DisplaySysInfoUsage(void);
void DisplayHBAParameterSettingsInfoUsage(void);
void DisplayHBAGeneralInfoUsage(void);
void DisplayTargetInfoUsage(void);
void DisplayLunListInfoUsage(void);
void DisplaySetHBAParametersUsage(void);
void DisplayFirmwareUpdateUsage(void);
void DisplayNVRAMUpdateUsage(void);
void DisplayTargetPersistentBindingUsage(void);
void DisplaySelectiveLunUsage(void);
void DisplayBootDeviceSelectionUsage(void);
void DisplayAllInformationUsage(void);
void DisplayFlashAdapterLEDUsage(void);
void DisplayDiagnosticsTestUsage(void);
void DisplayFeaturesSettingsUsage(void);
void DisplayHBAStatisticsUsage(void);
void DisplayLinkStatusUsage(void);
void DisplayTargetBeaconUsage(void);
void DisplayProgramNVRAMUsage(void);
void DisplayTopologyUsage(void);
void DisplayDMIUsage(void);
void DisplaySwitchUsage(void);
void DisplaySwitchInfoUsage(void);
void DisplaySetSwitchIPUsage(void);
void DisplaySetSwitchAdminPasswdUsage(void);
void DisplaySetHBAAliasUsage(void);
void DisplaySetHBAPortAliasUsage(void);
void DisplayTargetLinkSpeedUsage(void);
void DisplayGetExitCodeUsage(void);
void DisplayVirtualPortUsage(void);
void DisplayAlderUsage(void);
void DisplayAlderExtendedUsage(void);
void DisplayQoSUsage(void);
void DisplayFirmwareTableUsage(void);
void DisplayQuietModeUsage(void);
void DisplayPersistentLunUDevUsage(void);
void DisplayHBAReadThermalTempUsage(void);
void DisplayHBAThermalTemperatureMonitoringUsage(void);
void DisplayFirmwareSerdesTableCmdUsage(void);
void DisplaySFPFirmwareUpdateUsage(void);
void DisplayCNAUsage(void);
void DisplayCmdFileUsage(void);
void DisplayPersonalityChangeUsage(void);
void DisplayGetFirmwareDumpUsage(void);
void DisplayGetFCTraceUsage(void);
void DisplayZMFGOEMModeUsage(void);
void DisplayDiagnosticsFCPingUsage(void);
void DisplayDiagnosticsCTPingUsage(void);
void DisplayDiagnosticsCTFabricTracerouteUsage(void);
void DisplayGetAdapterFlashRegionVersionUsage(void);
void DisplayAdapterHostFECSupportsUsage(void);
void DisplayAdapterBBCreditsUsage(void);
void DisplaySmartSANCmdLineUsage(void);
void DisplayAdapterPEPBrdCfgUsage(void);
void DisplayAdapterDPortUsage(void);
void DisplayDiagnosticElsEchoPingUsage(void);
void DisplayDriverUpdateUsage(void);
void DisplayDriverOpUsage(void);
void DisplayOutputToFileUsage(void);
void DisplayDriverExtendedLoggingUsage(void);

}  // extern "C"
