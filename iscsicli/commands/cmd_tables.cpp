// The vocabulary of the iSCSI command line: the command-line commands, the
// interactive menus and the list of the tables the parser searches.
#include "commands/cmd_handlers.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// An option list with nothing in it: -1 stands where the first number would. Rows that do name an
// option put its number before the -1, as in {5, -1, 0, 0, 0, 0, 0, 0}. One row in hbaFWSetConfig
// uses {0, -1, ...}, so 0 is an option number like the others and cannot be read as the end of a
// list. The zeros behind the -1 only fill the list up to eight values. As a macro it expands to
// the braces themselves, and the namespace around it does not limit where it can be used.
#define NO_OPTS {-1, 0, 0, 0, 0, 0, 0, 0}

// The six low bits, 0x01 to 0x20, all set. The rows that end the tables carry this value too, so
// it cannot be used to tell a command from the end of a table; the -1 in the first column does
// that.
constexpr std::uint32_t kShown = 0x3f;
// The mask above without bit 0x04: 0x3f - 0x04 = 0x3b. Five command-line rows carry it: -nc, -dc,
// -dr, -lp and -arp. The rows for -netconf6, -isns6 and -isns6info carry kShown, so look at the
// row itself, not at whether its text speaks of IPv6, to learn which mask applies.
constexpr std::uint32_t kShownIPv6 = 0x3b;

}  // namespace

extern "C" {

// Rows 0-126 hold the commands, 127 ends the table; the slots after it stay
// empty.
ZV_EXPORT cmdEntry_t cmdline[kCmdlineSlots] = {
    {1, "-b", "BOOTHBA", "Reset HBA", NO_OPTS, NO_OPTS, cl_BOOTHBA, cl_BOOTHBA_params, kShown},
    {2, "-c", "HBACFG", "Display HBA Configuration", NO_OPTS, NO_OPTS, cl_HBACFG, cl_HBACFG_params, kShown},
    {3, "-i", "HBAINFO", "Display General HBA Information", NO_OPTS, NO_OPTS, cl_HBAINFO, cl_HBAINFO_params, kShown},
    {4, "-f", "UPDFW", "Update HBA Firmware Image", NO_OPTS, NO_OPTS, cl_UPDFW, cl_UPDFW_params, kShown},
    {5, "-l", "LUNINFO", "Display Lun Information", NO_OPTS, NO_OPTS, cl_lunDisp, cl_ReqHbaTgtOptLun, kShown},
    {6, "-n", "SETCFG", "Set HBA Configuration", NO_OPTS, NO_OPTS, cl_SETCFG, cl_SETCFG_params, kShown},
    {7, "-ps", "SHOWBINDTGT", "Display Bound Targets", NO_OPTS, NO_OPTS, cl_DispBindTgt, cl_DispBindTgt_params, kShown},
    {8, "-pb", "BINDTGT", "Bind a Targets", NO_OPTS, NO_OPTS, cl_BindTgt, cl_BindTgt_params, kShown},
    {9, "-pu", "UNBINDTGT", "Delete a Target", NO_OPTS, NO_OPTS, cl_UnBindTgt, cl_BindTgt_params, kShown},
    {10, "-px", "UNBINDTGT", "UnBind all Targets", NO_OPTS, NO_OPTS, cl_UnBindAllTgts, cl_UnBindAllTgts_params, kShown},
    {11, "-r", "UPDROM", "Update HBA Rom Image", NO_OPTS, NO_OPTS, cl_ROMUpd, cl_UPDROM_params, kShown},
    {12, "-t", "DISPTGT", "Display Target Information", NO_OPTS, NO_OPTS, cl_DispTgtProp, cl_DispTgtProp_params, kShown},
    {13, "-df", "DispFWProp", "Display Firmware Properties", NO_OPTS, NO_OPTS, cl_DispFWProp, cl_DispFWProp_params, kShown},
    {14, "-ping", "DiagPing", "Ping ", NO_OPTS, NO_OPTS, cl_Ping, cl_Ping_params, kShown},
    {15, "-bootcode", "UPDBOOTCODE", "Update HBA Bootcode Image", NO_OPTS, NO_OPTS, cl_UPDBootcode, cl_UPDBootcode_params, kShown},
    {16, "-binfo", "BOOTCODEINFO", "Display BIOS/UEFI Information", NO_OPTS, NO_OPTS, cl_BootcodeDisp, cl_ReqHba, kShown},
    {17, "-ho", "help", "Display Application Help Obsoleted", NO_OPTS, NO_OPTS, printHelpOld, nullptr, kShown},
    {17, "-ei", "ErrorInfo", "Display Application Error Info", NO_OPTS, NO_OPTS, printErrorInfo, nullptr, kShown},
    {18, "-ver", "PROGVER", "Display Program Version Information", NO_OPTS, NO_OPTS, MM_displayVersion, nullptr, kShown},
    {19, "-vpd", "VPDINFO", "Display HBA VPD Information", NO_OPTS, NO_OPTS, cl_displayVPD, cl_ReqHba, kShown},
    {20, "-lb", "LOOPBACK", "Run an Internal/External Loopback Test", NO_OPTS, NO_OPTS, cl_lb, cl_ReqHba, kShown},
    {21, "-rwt", "RWTEST", "Run the READ/WRITE buffer test", NO_OPTS, NO_OPTS, cl_rwt, cl_ReqHba, kShown},
    {22, "-dspchap", "DSPCHAP", "Display the CHAP table", NO_OPTS, NO_OPTS, cl_displayCHAP, cl_displayCHAP_params, kShown},
    {23, "-chapmap", "CHAPMAP", "Display a mapping of targets to CHAP entries", NO_OPTS, NO_OPTS, cl_displayCHAPmap, cl_displayCHAPmap_params, kShown},
    {24, "-linkchap", "LINKCHAP", "Link a CHAP entry to a target", NO_OPTS, NO_OPTS, cl_linkCHAP, cl_linkCHAP_params, kShown},
    {25, "-addchap", "ADDCHAP", "Add a CHAP entry", NO_OPTS, NO_OPTS, cl_addCHAP, cl_addCHAP_params, kShown},
    {25, "-defbidi", "DEFBIDI", "Set default BIDI CHAP entry", NO_OPTS, NO_OPTS, cl_defBIDI, cl_defBIDI_params, kShown},
    {26, "-edchap", "EDCHAP", "Edit a CHAP entry", NO_OPTS, NO_OPTS, cl_edCHAP, cl_edCHAP_params, kShown},
    {27, "-delchap", "EDCHAP", "Edit a CHAP entry", NO_OPTS, NO_OPTS, cl_delCHAP, cl_delCHAP_params, kShown},
    {28, "-pinfo", "PINFO", "Display Port Information", NO_OPTS, NO_OPTS, cl_pinfo, cl_pinfo_params, kShown},
    {29, "-isns", "ISNS", "Configure ISNS", NO_OPTS, NO_OPTS, cl_isns, cl_isns_params, kShown},
    {30, "-gcr", "GCR", "Get Crash Records", NO_OPTS, NO_OPTS, cl_gcr, cl_gcr_params, kShown},
    {31, "-rdf", "RDF", "Restore Default Firmware Settings", NO_OPTS, NO_OPTS, cl_rdf, cl_ReqHba, kShown},
    {32, "-statport", "STAT", "Display Port Level statistics", NO_OPTS, NO_OPTS, cl_stat, cl_stat_params, kShown},
    {34, "-netconf", "NC", "Manual HBA Network Configuration", NO_OPTS, NO_OPTS, cl_netconf, cl_ReqHba, kShown},
    {35, "-ipdhcp", "IPDHCP", "Set DHCP on for IP Configuration", NO_OPTS, NO_OPTS, cl_ipdhcp, cl_ReqHba, kShown},
    {36, "-dnsdhcp_obsolete", "DNSDHCP", "Set DHCP on for DNS Configuration", NO_OPTS, NO_OPTS, cl_dnsdhcp_obsolete, cl_ReqHba, kShown},
    {37, "-slp_obsolete", "DNSDHCP", "Set DHCP on for DNS Configuration", NO_OPTS, NO_OPTS, cl_slp_obsolete, cl_ReqHba, kShown},
    {38, "-pa", "ADDTGT", "Add a target", NO_OPTS, NO_OPTS, cl_AddTarget, cl_AddTarget_params, kShown},
    {39, "-rdh", "RESTOREDEFAULTS", "Restore Defaults", NO_OPTS, NO_OPTS, cl_restoreDefaults, cl_restoreDefaults_params, kShown},
    {40, "-bootcodemode", "BOOTCODEMODE", "Set BIOS/UEFI Mode", NO_OPTS, NO_OPTS, cl_Bootcodemode, cl_ReqBootcodeMode, kShown},
    {41, "-pbootcode", "PRIBOOTCODE", "Set Primary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_pBootcode, cl_ReqHbaTgtLun, kShown},
    {42, "-sbootcode", "SECBOOTCODE", "Set Secondary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_sBootcode, cl_ReqHbaTgtLun, kShown},
    {43, "-cpbootcode", "CPBOOTCODE", "Clear Primary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_clearPriBootcode, cl_ReqHba, kShown},
    {44, "-csbootcode", "CSBOOTCODE", "Clear Secondary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_clearSecBootcode, cl_ReqHba, kShown},
    {45, "-sbootcodecid", "CLIENTID", "Set BIOS/UEFI Alternate Client ID", NO_OPTS, NO_OPTS, cl_sBootcodecid, cl_ReqAltClientID, kShown},
    {46, "-bios", "UPDBOOTCODE", "Update HBA BIOS/UEFI Image", NO_OPTS, NO_OPTS, cl_UPDBootcode, cl_UPDBootcode_params, kShown},
    {47, "-pbios", "PRIBOOTCODE", "Set Primary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_pBootcode, cl_ReqHbaTgtLun, kShown},
    {48, "-sbios", "SECBOOTCODE", "Set Secondary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_sBootcode, cl_ReqHbaTgtLun, kShown},
    {49, "-cpbios", "CPBOOTCODE", "Clear Primary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_clearPriBootcode, cl_ReqHba, kShown},
    {50, "-csbios", "CSBOOTCODE", "Clear Secondary BIOS/UEFI Target and LUN", NO_OPTS, NO_OPTS, cl_clearSecBootcode, cl_ReqHba, kShown},
    {51, "-sbioscid", "CLIENTID", "Set BIOS/UEFI Alternate Client ID", NO_OPTS, NO_OPTS, cl_sBootcodecid, cl_ReqAltClientID, kShown},
    {52, "-save", "SAVEHBA", "Save Host Config", NO_OPTS, NO_OPTS, cl_saveHost, cl_saveHost_params, kShown},
    {53, "-import", "IMPORTHBA", "Import HBA Config", NO_OPTS, NO_OPTS, cl_importHba, cl_importHba_params, kShown},
    {55, "-nc", "NC", "Display Neighbor Cache (IPv6)", NO_OPTS, NO_OPTS, cl_displayNeigborCache, cl_displayNeigborCache_params, kShownIPv6},
    {56, "-dc", "DC", "Display Destination Cache (IPv6)", NO_OPTS, NO_OPTS, cl_displayDestinationCache, cl_displayDestinationCache_params, kShownIPv6},
    {57, "-dr", "DR", "Display Default Router List (IPv6)", NO_OPTS, NO_OPTS, cl_displayDefaultRouterList, cl_displayDefaultRouterList_params, kShownIPv6},
    {58, "-lp", "LP", "Display Local Prefix List (IPv6)", NO_OPTS, NO_OPTS, cl_displayLocalPrefixList, cl_displayLocalPrefixList_params, kShownIPv6},
    {59, "-arp", "ARP", "Display ARP Table", NO_OPTS, NO_OPTS, cl_displayArpTable, cl_displayArpTable_params, kShownIPv6},
    {60, "-netconf6", "NCIPv6", "Manual HBA IPv6 Network Configuration", NO_OPTS, NO_OPTS, cl_netconf6, cl_ReqHba, kShown},
    {61, "-isns6", "ISNS6", "Configure ISNS (IPv6)", NO_OPTS, NO_OPTS, cl_isns6, cl_isns6_params, kShown},
    {62, "-tc", "SETTGT", "Set Target Configuration", NO_OPTS, NO_OPTS, cl_SETTGT, cl_SETTGT_params, kShown},
    {63, "-dumpnvram", "DUMPNVRAM", "Retrieve FW Flash & NVRAM Record", NO_OPTS, NO_OPTS, cl_DumpNVRAMFlash, cl_DumpNVRAMFlash_params, kShown},
    {64, "-fa", "UPDFWALL", "Update Firmware Image, All HBAs", NO_OPTS, NO_OPTS, cl_UPDFW_ALL, cl_UPDFW_ALL_params, kShown},
    {65, "-ts", "SHOWALLTGT", "Display All Targets (Persistent & Non-persistent)", NO_OPTS, NO_OPTS, cl_DispAllTgt, cl_DispAllTgt_params, kShown},
    {66, "-rmbootcode", "RMBOOTCODE", "Remove HBA BIOS/UEFI Image", NO_OPTS, NO_OPTS, cl_RmBootcode, cl_RmBootcode_params, kShown},
    {67, "-dumpcore", "DUMPCORE", "Retrieve FW Coredump Record", NO_OPTS, NO_OPTS, cl_DumpCore, cl_DumpCore_params, kShown},
    {68, "-sdmrc", "SDMRC", "SDM Return Code Description", NO_OPTS, NO_OPTS, cl_SDMrc, cl_SDMrc_params, kShown},
    {69, "-tp", "DISPTGTFF", "Display Persistent Target Information (from Flash)", NO_OPTS, NO_OPTS, cl_DispTgtPropFromFlash, cl_DispTgtPropFromFlash_params, kShown},
    {70, "-nh", "SETHBACFG", "Set HBA Level Configuration", NO_OPTS, NO_OPTS, cl_SETHBACFG, cl_SETHBACFG_params, kShown},
    {71, "-ch", "HBACFG", "Display HBA Configuration", NO_OPTS, NO_OPTS, cl_GETHBACFG, cl_GETHBACFG_params, kShown},
    {72, "-dv", "DVER", "Display Driver Version", NO_OPTS, NO_OPTS, cl_driver_version, cl_driver_version_params, kShown},
    {73, "-modelip", "HBAMODELIP", "Display HBA Model with Instance and Port Numbers", NO_OPTS, NO_OPTS, cl_modelip, cl_modelip_params, kShown},
    {74, "-model", "HBAMODEL", "Display HBA Model", NO_OPTS, NO_OPTS, cl_model, cl_model_params, kShown},
    {75, "-z", "ZDETAIL", "Display detailed HBA information", NO_OPTS, NO_OPTS, cl_zdisplay, cl_zdisplay_params, kShown},
    {76, "-la", "LUNSALL", "Display All LUNs for HBA", NO_OPTS, NO_OPTS, cl_allluns_display, cl_allluns_display_params, kShown},
    {77, "-ic", "internal code", "Display Internal Code Definitions", NO_OPTS, NO_OPTS, printInternalCode, nullptr, kShown},
    {76, "-dce", "DISCONNERR", "Display Connection Errors", NO_OPTS, NO_OPTS, cl_discplay_connections_error, cl_discplay_connections_error_params, kShown},
    {77, "-btime", "BTIME", "Display Boot Time", NO_OPTS, NO_OPTS, cl_discplay_boottime, cl_discplay_boottime_params, kShown},
    {78, "-isready", "ISREADY", "Check if Port is Back and Ready", NO_OPTS, NO_OPTS, cl_is_port_ready, cl_is_port_ready_params, kShown},
    {79, "-mytest", "MYTEST", "Internal Test Funstion", NO_OPTS, NO_OPTS, cl_mytest, cl_mytest_params, kShown},
    {80, "-isnstable", "ISNSTABLE", "Display iSNS Table Info", NO_OPTS, NO_OPTS, cl_isnstable, cl_isnstable_params, kShown},
    {81, "-sreset", "SRESET", "Reset Port Statistics", NO_OPTS, NO_OPTS, cl_reset_statistics, cl_reset_statistics_params, kShown},
    {82, "-sunreset", "SUNRESET", "Un-reset Statistics", NO_OPTS, NO_OPTS, cl_UNreset_statistics, cl_UNreset_statistics_params, kShown},
    {83, "-stathba", "SINFO", "Display HBA Level Statistics", NO_OPTS, NO_OPTS, cl_display_statistics, cl_display_statistics_params, kShown},
    {85, "-pdt", "DISTGT", "Disable a Target", NO_OPTS, NO_OPTS, cl_logout_target, cl_logout_target_params, kShown},
    {86, "-pet", "ENTGT", "Enable a Target", NO_OPTS, NO_OPTS, cl_enable_target, cl_enable_target_params, kShown},
    {87, "-pad", "ENTGT", "Enable a Target", NO_OPTS, NO_OPTS, cl_display_all_targets, cl_ReqHba, kShown},
    {88, "-stadd", "STADD", "Add a Send Target", NO_OPTS, NO_OPTS, cl_add_send_target, cl_add_send_target_params, kShown},
    {89, "-stdsp", "STADD", "Display Send Targets", NO_OPTS, NO_OPTS, cl_display_send_targets, cl_ReqHba, kShown},
    {90, "-strem", "STREM", "Remove a Send Target", NO_OPTS, NO_OPTS, cl_rem_send_target, cl_rem_send_target_params, kShown},
    {91, "-strema", "STREMA", "Remove ALL Send Targets", NO_OPTS, NO_OPTS, cl_rem_all_send_targets, cl_ReqHba, kShown},
    {92, "-strd", "STADD", "Rediscover from a Send Target", NO_OPTS, NO_OPTS, cl_redisco_targets, cl_redisco_target_params, kShown},
    {93, "-dtdsp", "DTDSP", "Display Discovered Targets", NO_OPTS, NO_OPTS, cl_display_disco_targets, cl_ReqHba, kShown},
    {94, "-dtrem", "DTREM", "Remove a Discovered Target", NO_OPTS, NO_OPTS, cl_remove_disco_target, cl_disco_target_params, kShown},
    {95, "-dtrema", "DTREMA", "Remove All Discovered Targets", NO_OPTS, NO_OPTS, cl_remove_all_disco_targets, cl_ReqHba, kShown},
    {96, "-dtli", "DTLI", "Login Discovered Target", NO_OPTS, NO_OPTS, cl_login_disco_target, cl_disco_target_params, kShown},
    {96, "-dtlia", "DTLIA", "Login Discovered Target", NO_OPTS, NO_OPTS, cl_login_all_disco_targets, cl_ReqHba, kShown},
    {97, "-dtdupp", "DTDUPP", "Duplicate Persistent Target", NO_OPTS, NO_OPTS, cl_duplicate_persist_target, cl_disco_target_params, kShown},
    {98, "-dtdupd", "DTDUPD", "Duplicate Discovered Target", NO_OPTS, NO_OPTS, cl_duplicate_disco_target, cl_disco_target_params, kShown},
    {99, "-dtdspa", "DTDSPA", "Display All Discovered Targets", NO_OPTS, NO_OPTS, cl_display_all_disco_targets, cl_ReqHba, kShown},
    {100, "-acb", "ACBSUPPORTED", "Display ACB Supported", NO_OPTS, NO_OPTS, cl_DisplayACBSupport, cl_DisplayACBSupport_params, kShown},
    {101, "-lc", "LINKCONFIGURATION", "Link Configuration", NO_OPTS, NO_OPTS, cl_LinkConfiguration, cl_ReqHba, kShown},
    {102, "-lcd", "DISPLINKCONFIGURATION", "Display Configured Link Configuration", NO_OPTS, NO_OPTS, cl_DispLinkConfig, cl_ReqHba, kShown},
    {103, "-sbootcodevid", "VENDORID", "Set BIOS/UEFI Vendor ID", NO_OPTS, NO_OPTS, cl_sBootcodevid, cl_ReqVendorID, kShown},
    {104, "-killsem", "killsem", "Distroy semaphor", NO_OPTS, NO_OPTS, cl_killsem, nullptr, kShown},
    {105, "-beacon", "BEACONING", "iSCSI Beaconing", NO_OPTS, NO_OPTS, cl_beaconing, cl_beaconing_params, kShown},
    {106, "-parity", "PARITY", "Setting Parity", NO_OPTS, NO_OPTS, cl_parity, cl_parity_params, kShown},
    {107, "-parityinfo", "PARITYINFO", "Display Parity Info", NO_OPTS, NO_OPTS, cl_parityinfo, cl_parityinfo_params, kShown},
    {108, "-rtest", "RTEST", "Display test for slash R", NO_OPTS, NO_OPTS, cl_rtest, cl_rtest_params, kShown},
    {109, "-sresethba", "SRESETHBA", "Reset HBA Statistics", NO_OPTS, NO_OPTS, cl_resethba_statistics, cl_resethba_statistics_params, kShown},
    {110, "-sunresethba", "SUNRESET", "Un-reset HBA Statistics", NO_OPTS, NO_OPTS, cl_UNresethba_statistics, cl_UNresethba_statistics_params, kShown},
    {111, "-idcbx", "DISPDCBX", "Display Port DCBX Params", NO_OPTS, NO_OPTS, cl_dispdcbx, cl_dispdcbx_params, kShown},
    {112, "-set_dcbxparam", "SETDCBX", "Configure Port DCBX Params", NO_OPTS, NO_OPTS, cl_setdcbx, cl_setdcbx_params, kShown},
    {113, "-tlvdetails", "DISPTLVDETAILS", "Display Port TLV Details", NO_OPTS, NO_OPTS, cl_tlvdetails, cl_tlvdetails_params, kShown},
    {114, "-tlvraw", "DISPTLVRAW", "Display Port TLV RAW", NO_OPTS, NO_OPTS, cl_tlvraw, cl_tlvraw_params, kShown},
    {115, "-tf", "TF", "Display targets from flash", NO_OPTS, NO_OPTS, cl_displayTF, cl_displayTF_params, kShown},
    {116, "-tr", "TR", "Display targets from RAM", NO_OPTS, NO_OPTS, cl_displayTR, cl_displayTR_params, kShown},
    {117, "-tds1", "TDS1", "Test ds 1", NO_OPTS, NO_OPTS, cl_testDS1, cl_testDS1_params, kShown},
    {118, "-tb", "TB", "Display Bootable Targets", NO_OPTS, NO_OPTS, cl_displayTB, cl_displayTB_params, kShown},
    {119, "-h", "help", "Display Application Help", NO_OPTS, NO_OPTS, printHelp, nullptr, kShown},
    {120, "-ieeedcbx", "DISPIEEEDCBX", "Display Port IEEE DCBX Params", NO_OPTS, NO_OPTS, cl_dispdcbx_ieee, cl_dispdcbx_params_ieee, kShown},
    {121, "-minidump_mask", "MINIDUMPMASK", "Mini Dump Capture Mask Settings ", NO_OPTS, NO_OPTS, cl_minidump_mask, cl_minidump_mask_params, kShown},
    {122, "-set_dcbxieee", "SETIEEEDCBX", "Configure Port IEEE DCBX Params", NO_OPTS, NO_OPTS, cl_setdcbx_ieee, cl_setdcbx_params_ieee, kShown},
    {123, "-minidump", "MINIDUMP", "Retrieve FW Mini Dump", NO_OPTS, NO_OPTS, cl_DumpCore, cl_DumpCore_params, kShown},
    {124, "-isnsinfo", "ISNSI", "Dispaly ISNS Info", NO_OPTS, NO_OPTS, cl_isns_info, cl_isns_info_params, kShown},
    {125, "-isns6info", "ISNS6", "Display ISNS (IPv6) Info", NO_OPTS, NO_OPTS, cl_isns6_info, cl_isns6_info_params, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};

// Menu rows have the same type as the rows of cmdline but are filled differently. The id is 0, the
// short name is null, and so is the parameter handler, so nothing parses arguments before the
// handler runs. Several rows share the key "notUsed", which therefore identifies none of them; R
// and E are the distinct keys here. New rows belong above the row that starts with -1, since that
// row marks where the table stops.
cmdEntry_t cmdList1[] = {
    {0, "notUsed", nullptr, "Display Program Version Information", NO_OPTS, NO_OPTS, MM_displayVersion, nullptr, kShown},
    {0, "notUsed", nullptr, "Host Level Info & Operations", NO_OPTS, NO_OPTS, HBA_HOSTLevelInfoAndOperationsMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "HBA Level Info & Operations", NO_OPTS, NO_OPTS, HBA_HBALevelInfoAndOperationsMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "Port Level Info & Operations", NO_OPTS, NO_OPTS, HBA_PORTLevelInfoAndOperationsMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "List All Zelvor iSCSI HBA Ports detected", NO_OPTS, NO_OPTS, HBA_listHBAInstances, nullptr, kShown},
    {0, "notUsed", nullptr, "Help", NO_OPTS, NO_OPTS, printHelpInteractive, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", NO_OPTS, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, MM_exitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// Ties the rows to their title, heading and prompt. Only the address of the array is stored and
// both numbers are 0, so nothing here states how many rows there are; the -1 row has to be present
// for a reader to stop in time. The array must be defined above this line because its address is
// the last initialiser. MM_DispCurrent is the display handler of every menu in this file, so a
// change to it shows in all of them.
menu_t mainMenu = {"itcli Main Menu", "main Interactive Menu", "enter selection", 0, 0, MM_DispCurrent, cmdList1};

// The first row is the one menu row in this file whose key starts with a dash. initAllCmdTbl puts
// this table on the parser's list, so "-g" belongs to the command-line vocabulary although cmdline
// has no row for it. Removing the table from that list, or changing this key to "notUsed", would
// take the option away. The firmware row names option 5, the same number as the single-adapter
// firmware row in hbaOptions.
cmdEntry_t hostLevelInfoAndOperations[] = {
    {0, "-g", nullptr, "Display General System Information", NO_OPTS, NO_OPTS, MM_DisplaySysInfo, nullptr, kShown},
    {0, "notUsed", nullptr, "Import HBA Menu, Multiple adapters", NO_OPTS, NO_OPTS, hbaImport_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "Update Firmware, Multiple Adapters", {5, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_update_all_fw, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", NO_OPTS, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_HOSTLevelInfoAndOperationsExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The rows lead to work on several adapters at once, yet the table also has a row to select one
// port. The row's handler is the same HBA_selectHBAInstance that the main menu uses, so a choice
// made in either place goes through the same code.
menu_t hostLevelInfoAndOperationsTbl = {"itcli HOST Level", "Host Level Info & Operations Menu", "enter selection", 0, 0, MM_DispCurrent, hostLevelInfoAndOperations};

// Four rows here name handlers for further menus or actions on the whole adapter, and the reset
// row calls HBA_bootHBA directly. The command line has its own reset handler, cl_BOOTHBA, so a
// change to how a reset is started has to be checked in both. The exit handler belongs to this
// menu alone: E appears in every menu table, but the function behind it differs from one to the
// next.
cmdEntry_t hbaLevelInfoAndOperations[] = {
    {0, "notUsed", nullptr, "HBA Information", NO_OPTS, NO_OPTS, HBA_dispHBAInfo, nullptr, kShown},
    {0, "notUsed", nullptr, "HBA Options Menu", NO_OPTS, NO_OPTS, HBA_optionMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "HBA Reset", NO_OPTS, NO_OPTS, HBA_bootHBA, nullptr, kShown},
    {0, "notUsed", nullptr, "HBA Diagnostic Menu", NO_OPTS, NO_OPTS, HBADIAG_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "HBA Level Parameters Menu", NO_OPTS, NO_OPTS, HBA_HbaLevelParametersMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "Display VPD Information", NO_OPTS, NO_OPTS, HBAFW_ShowVPD, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", NO_OPTS, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_HBALevelInfoAndOperationsExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The row array is used twice, here for display and in initAllCmdTbl for the parser's search. An
// edit to a key in it therefore affects both the menu and what the command line can find.
menu_t hbaLevelInfoAndOperationsTbl = {"itcli HBA Level", "HBA Level Info & Operations Menu", "enter selection", 0, 0, MM_DispCurrent, hbaLevelInfoAndOperations};

// The widest of the three level menus: the link, network, firmware, diagnostic, boot and target
// rows each name the handler of a menu whose table follows further down. "Port Restore Factory
// Defaults" is different, as its handler HBA_RestoreDefaults acts from this level. The arrow in
// the target row is part of the printed text and has no effect on how the row is handled.
cmdEntry_t portLevelInfoAndOperations[] = {
    {0, "notUsed", nullptr, "Port Link Settings Menu", NO_OPTS, NO_OPTS, HBA_PORTLevelLinkMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "Port Network Settings Menu", NO_OPTS, NO_OPTS, HBA_NetMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "Edit Configured Port Settings Menu", NO_OPTS, NO_OPTS, HBAFW_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "Port Restore Factory Defaults", NO_OPTS, NO_OPTS, HBA_RestoreDefaults, nullptr, kShown},
    {0, "notUsed", nullptr, "Port Diagnostic Menu", NO_OPTS, NO_OPTS, PORTDIAG_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "BIOS/UEFI Settings Menu", NO_OPTS, NO_OPTS, HBABOOTCODE_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "---> Target Level Info & Operations", NO_OPTS, NO_OPTS, HBATGT_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", NO_OPTS, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_PORTLevelInfoAndOperationsExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// Besides giving the rows a heading, this object is what connects them to the display handler; the
// array holds no link back to its menu. A copy of the rows under another name would need a menu_t
// of its own.
menu_t portLevelInfoAndOperationsTbl = {"itcli HBA PORT Level", "PORT Level Info & Operations Menu", "enter selection", 0, 0, MM_DispCurrent, portLevelInfoAndOperations};

// Editing and saving are separate rows: SHBA_ConfigureParams for the change and HBAFW_SaveHBA_Only
// behind S. That save handler is used by this menu alone, while the network and firmware menus use
// HBAFW_SaveResetHBA. The row that selects a port names option 1 here, whereas the rows with the
// same handler in the main menu and the three level menus have an empty list.
cmdEntry_t hbaLevelParams[] = {
    {0, "notUsed", nullptr, "Display HBA Level Parameters", NO_OPTS, NO_OPTS, SHBA_DisplayParams, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure HBA Level Parameters", NO_OPTS, NO_OPTS, SHBA_ConfigureParams, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "S", nullptr, "Save changes and reset HB, if needed", NO_OPTS, NO_OPTS, HBAFW_SaveHBA_Only, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_HbaLevelParamsExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// This table is not on the list that initAllCmdTbl builds, so its keys, S included, are not part
// of what the parser searches. A command-line counterpart needs a row of its own in cmdline, as
// "-nh" and "-ch" have.
menu_t hbaLevelParamsTbl = {"itcli HBA Level Parameters Menu", "HBA Level Parameters Menu", "enter selection", 0, 0, MM_DispCurrent, hbaLevelParams};

// Each of the three update rows names a different option, 11, 5 and 15, so the image given for one
// is not taken for another. The numbers sit in the first of the two option lists and are followed
// by -1; dropping that -1 would make the following zeros look like further options. When copying a
// row, change the number together with the handler.
cmdEntry_t hbaOptions[] = {
    {0, "notUsed", nullptr, "Update BIOS/UEFI Code Image", {11, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, hbaBootcode_WriteBootcodeCode, nullptr, kShown},
    {0, "notUsed", nullptr, "Update Firmware Image", {5, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBAFW_FWUpd, nullptr, kShown},
    {0, "notUsed", nullptr, "Update ROM Image", {15, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBAFW_ROMUpd, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_OptionExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The command line reaches the same kinds of update through other handlers, cl_UPDBootcode,
// cl_UPDFW and cl_ROMUpd, each paired with a function that parses the arguments. The menu handlers
// have no such partner.
menu_t hbaOptionsTbl = {"itcli HBA Options Menu", "HBA Options Menu", "enter selection", 0, 0, MM_DispCurrent, hbaOptions};

// The first three rows retrieve records from the firmware and the fourth displays statistics;
// there is no S row because nothing in this table edits a setting. The crash record, flash record
// and core dump have separate handlers, so support for one does not bring the others along. The
// core dump can also be had from the command line, where "-dumpcore" and "-minidump" both run
// cl_DumpCore.
cmdEntry_t hbaDiag[] = {
    {0, "notUsed", nullptr, "Retrieve FW Crash Record", NO_OPTS, NO_OPTS, HBAFW_GetCrashRec, nullptr, kShown},
    {0, "notUsed", nullptr, "Retrieve FW Flash & NVRAM Record", NO_OPTS, NO_OPTS, HBA_DumpNVRAMFlashToFile, nullptr, kShown},
    {0, "notUsed", nullptr, "Retrieve FW Coredump Record", NO_OPTS, NO_OPTS, HBA_DumpCoreToFile, nullptr, kShown},
    {0, "notUsed", nullptr, "Display HBA Level Statistics", NO_OPTS, NO_OPTS, hbaDiag_displayStatsHBA, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBADIAG_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// Adapter diagnostics and port diagnostics are two menus with separate tables and exit handlers.
// This one ends with HBADIAG_ExitMenu and the port one with PORTDIAG_ExitMenu; swapping them would
// pair a menu with the exit of the other.
menu_t hbaDiagTbl = {"itcli HBA Diagnostic Menu", "HBA Diagnostic Menu", "enter selection", 0, 0, MM_DispCurrent, hbaDiag};

// Two display rows stand side by side because the active link settings and the configured ones are
// read by different handlers, HBA_dispPortInfo and HBA_dispConfigPortInfo. S has a handler meant
// for this menu, HBAFW_SaveResetHBA_Link, so changes to the general HBAFW_SaveResetHBA do not
// reach it by way of this row.
cmdEntry_t linkSettings[] = {
    {0, "notUsed", nullptr, "Display Active Link Configuration", NO_OPTS, NO_OPTS, HBA_dispPortInfo, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Configured Link Configuration", NO_OPTS, NO_OPTS, HBA_dispConfigPortInfo, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Link Configuration", NO_OPTS, NO_OPTS, HBA_configPortInfo, nullptr, kShown},
    {0, "S", nullptr, "Save changes and reset HBA (if necessary)", NO_OPTS, NO_OPTS, HBAFW_SaveResetHBA_Link, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", NO_OPTS, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_linkConfigExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The port row in this table has an empty option list, as in the level menus, unlike the other
// submenus that offer a port choice. Keep that in mind when taking a row from a neighbouring table
// as a pattern.
menu_t portLinkConfigTbl = {"itcli Port Link Config", "Port Link Configuration Menu", "enter selection", 0, 0, MM_DispCurrent, linkSettings};

// The address and iSNS rows are followed by one shared S row, so a single choice covers both kinds
// of change. HBAFW_iSNSSet is also the handler of "Configure iSNS" in hbaTgtDisco, and that menu
// uses the same HBAFW_SaveResetHBA for S. A change to either function therefore has to suit both
// menus.
cmdEntry_t hbaNetSettings[] = {
    {0, "notUsed", nullptr, "Display Network Settings", NO_OPTS, NO_OPTS, HBA_NetDisplaySet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure IP Settings", NO_OPTS, NO_OPTS, HBAFW_IPSet, nullptr, kShown},
    {0, "notUsed", nullptr, "iSNS Settings", NO_OPTS, NO_OPTS, HBAFW_iSNSSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "S", nullptr, "Save changes and reset HBA (if necessary)", NO_OPTS, NO_OPTS, HBAFW_SaveResetHBA, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_NetExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// This table is on the parser's list, so its S, R and E keys are there together with those of the
// other listed tables. The same letters recur with different handlers, which means that a key
// alone does not say which menu's function is wanted.
menu_t hbaNetTbl = {"itcli Port Network Settings Menu", "Port Network Settings Menu", "enter selection", 0, 0, MM_DispCurrent, hbaNetSettings};

// Alias changes have a row of their own here, while the individual firmware settings lie one menu
// deeper, behind HBAFW_ConfigMenu. HBAFW_DisplayFWSet, HBAFW_SetDefIFW and HBAFW_SaveResetHBA
// appear both here and in hbaFWSetConfig. The legacy restore row is the exception to look out for:
// it carries kShown in this table and 0x0 in the deeper one.
cmdEntry_t hbaFWSettings[] = {
    {0, "notUsed", nullptr, "Display Configured Port Settings", NO_OPTS, NO_OPTS, HBAFW_DisplayFWSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Change Port iSCSI Alias Name", NO_OPTS, NO_OPTS, HBA_changeAlias, nullptr, kShown},
    {0, "notUsed", nullptr, "Port Firmware Settings Menu", NO_OPTS, NO_OPTS, HBAFW_ConfigMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "Legacy 4010 Restore Default Port Settings", NO_OPTS, NO_OPTS, HBAFW_SetDefIFW, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "S", nullptr, "Save changes and reset HBA (if necessary)", NO_OPTS, NO_OPTS, HBAFW_SaveResetHBA, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBAFW_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The heading repeats the title without the leading "itcli". Both are plain text in the
// initialiser and neither is derived from the other, so a renamed menu needs both changed, along
// with the description of the row that leads to it in portLevelInfoAndOperations.
menu_t hbaFWTbl = {"itcli Edit Configured Port Settings Menu", "Edit Configured Port Settings Menu", "enter selection", 0, 0, MM_DispCurrent, hbaFWSettings};

// "Edit A Specific Port Setting" is the row that names option 0. The legacy restore row ends in
// 0x0 instead of kShown, so it has none of the mask's bits, but it still takes its place: counted
// from 0 it is row 10, and S, port selection, R and E stay at 11 to 14. Code that counts rows by
// position must count it as well. Port selection runs HBA_FWselectHBAInstance here, where the
// other menus that offer it use HBA_selectHBAInstance.
cmdEntry_t hbaFWSetConfig[] = {
    {0, "notUsed", nullptr, "Display Configured Port Settings", NO_OPTS, NO_OPTS, HBAFW_DisplayFWSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Edit A Specific Port Setting", {0, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBAFW_ConfigFW, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure ISCSI Settings", NO_OPTS, NO_OPTS, HBAFW_ISCSISet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Firmware Settings", NO_OPTS, NO_OPTS, HBAFW_FWSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Device Settings (Old)", NO_OPTS, NO_OPTS, HBAFW_DevSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Basic Settings (Old)", NO_OPTS, NO_OPTS, HBAFW_BasicSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Advanced Settings (Old)", NO_OPTS, NO_OPTS, HBAFW_AdvSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure IPv4 Settings (New)", NO_OPTS, NO_OPTS, HBAFW_IPv4SetNewByGroup, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure IPv6 Settings", NO_OPTS, NO_OPTS, HBAFW_IPv6Set, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure IPv6 TCP Settings (Old)", NO_OPTS, NO_OPTS, HBAFW_IPv6TCPSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Legacy 4010 Restore Default HBA Settings", NO_OPTS, NO_OPTS, HBAFW_SetDefIFW, nullptr, 0x0},
    {0, "S", nullptr, "Save changes and reset HBA (if necessary)", NO_OPTS, NO_OPTS, HBAFW_SaveResetHBA, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_FWselectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBAFW_ExitConfigMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// Several descriptions carry "(Old)" or "(New)", and those rows have separate handlers, such as
// HBAFW_IPv4SetNewByGroup. The markers are only text; what keeps an older row in use is its mask,
// which is kShown for all of them.
menu_t hbaFWConfigTbl = {"itcli Port Firmware Settings Menu", "Port Firmware Settings Menu", "enter selection", 0, 0, MM_DispCurrent, hbaFWSetConfig};

// Tests, statistics and cache displays for one port. Nothing here is saved, so there is no S row.
// The four IPv6 displays carry the full kShown mask in this menu, while the command-line rows for
// the same displays carry kShownIPv6, and so does "-arp". A change to one of the masks therefore
// affects the menu and the command line differently. "iSCSI Beaconing" names a menu handler, not a
// test that runs at once.
cmdEntry_t portDiag[] = {
    {0, "notUsed", nullptr, "Ping Target", NO_OPTS, NO_OPTS, HBADIAG_Ping, nullptr, kShown},
    {0, "notUsed", nullptr, "Perform LoopBack Test", NO_OPTS, NO_OPTS, hbaDiag_loopbackTest, nullptr, kShown},
    {0, "notUsed", nullptr, "Perform Read/Write Buffer Test", NO_OPTS, NO_OPTS, HBADIAG_RWbufferTest, nullptr, kShown},
    {0, "notUsed", nullptr, "iSCSI Beaconing", NO_OPTS, NO_OPTS, HBA_BeaconingTestMenu, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Port Statistics", NO_OPTS, NO_OPTS, hbaDiag_displayStatsPort, nullptr, kShown},
    {0, "notUsed", nullptr, "Reset Statistics", NO_OPTS, NO_OPTS, hbaDiag_resetStats, nullptr, kShown},
    {0, "notUsed", nullptr, "Display ARP Table", NO_OPTS, NO_OPTS, hbaDiag_displayArpTable, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Connection Error Log", NO_OPTS, NO_OPTS, hbaDiag_displayConnectionErrors, nullptr, kShown},
    {0, "notUsed", nullptr, "Export Connection Error Log", NO_OPTS, NO_OPTS, hbaDiag_exportConnectionErrors, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Neighbor Cache (IPv6)", NO_OPTS, NO_OPTS, hbaDiag_displayNeighCache, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Destination Cache (IPv6)", NO_OPTS, NO_OPTS, hbaDiag_displayDestCache, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Default Router List (IPv6)", NO_OPTS, NO_OPTS, hbaDiag_displayDefaultRouterList, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Local Prefix List (IPv6)", NO_OPTS, NO_OPTS, hbaDiag_displayLocalPrefixList, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, PORTDIAG_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The table is not searched by the parser, although its beaconing submenu is. The command line
// covers this ground with rows of its own in cmdline, among them "-ping", "-lb", "-rwt" and
// "-statport", which call cl_ handlers.
menu_t portDiagTbl = {"itcli Port Diagnostic Menu", "Port Diagnostic Menu", "enter selection", 0, 0, MM_DispCurrent, portDiag};

// The shortest table: on, off and exit. It has neither a row to select a port nor a refresh, so
// the port has to be the right one before this menu is entered. Starting and stopping are two
// handlers, and leaving the menu is a third, HBA_BeaconingTestExitMenu.
cmdEntry_t hbaBeaconingTestMenu[] = {
    {0, "notUsed", nullptr, "Set Beaconing on", NO_OPTS, NO_OPTS, HBA_StartBeaconingTest, nullptr, kShown},
    {0, "notUsed", nullptr, "Set Beaconing off", NO_OPTS, NO_OPTS, HBA_StopBeaconingTest, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBA_BeaconingTestExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The title is the same as that of portDiagTbl, and only the heading, "iSCSI Beaconing", tells the
// two apart. Anything that identifies a menu should therefore use the object or its heading.
menu_t hbaBeaconingTestTbl = {"itcli Port Diagnostic Menu", "iSCSI Beaconing", "enter selection", 0, 0, MM_DispCurrent, hbaBeaconingTestMenu};

// Setting and clearing the boot target come in pairs, one for the primary and one for the
// secondary, each with its own handler. The command line offers the same four actions through
// cl_pBootcode, cl_sBootcode, cl_clearPriBootcode and cl_clearSecBootcode, so a new rule for boot
// targets has to be applied on both sides or in something they share. S runs a save handler used
// by this menu alone.
cmdEntry_t hbaBootcodeSettings[] = {
    {0, "notUsed", nullptr, "Display BIOS/UEFI Information", NO_OPTS, NO_OPTS, hbaBootcode_DisplayBootcodeInfo, nullptr, kShown},
    {0, "notUsed", nullptr, "Set BIOS/UEFI Mode", NO_OPTS, NO_OPTS, hbaBootcode_setBootcodeMode, nullptr, kShown},
    {0, "notUsed", nullptr, "Set Primary Boot Target Information", NO_OPTS, NO_OPTS, hbaBootcode_SetPri, nullptr, kShown},
    {0, "notUsed", nullptr, "Set Secondary Boot Target Information", NO_OPTS, NO_OPTS, hbaBootcode_SetSec, nullptr, kShown},
    {0, "notUsed", nullptr, "Clear Primary Boot Target Information", NO_OPTS, NO_OPTS, hbaBootcode_UnSetPri, nullptr, kShown},
    {0, "notUsed", nullptr, "Clear Secondary Boot Target Information", NO_OPTS, NO_OPTS, hbaBootcode_UnSetSec, nullptr, kShown},
    {0, "notUsed", nullptr, "Set Vendor ID", NO_OPTS, NO_OPTS, hbaBootcode_SetVendorID, nullptr, kShown},
    {0, "notUsed", nullptr, "Set Alternative Client ID", NO_OPTS, NO_OPTS, hbaBootcode_SetAltClientID, nullptr, kShown},
    {0, "S", nullptr, "Save changes", NO_OPTS, NO_OPTS, HBAFW_SaveResetHBA_from_BIOS_manu, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBABOOTCODE_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The command line has two spellings for many of these settings, such as "-pbootcode" and
// "-pbios", which share one handler. The menu needs only one row for each setting, so its rows do
// not match those of cmdline one for one.
menu_t hbaBootcodeTbl = {"itcli PORT BIOS/UEFI Settings Menu", "PORT BIOS/UEFI Settings Menu", "enter selection", 0, 0, MM_DispCurrent, hbaBootcodeSettings};

// HBATGT_displayTgts serves both this menu and the "-pad" command. It takes no arguments, which is
// why cl_display_all_targets sets the current instance before calling it; in the menu the port
// comes from the selection made earlier. hbaTgt_saveToFlash is shared in the same way: cl_SETTGT
// calls it right after applying its values, while here the operator has to choose S. A change to
// either function must keep both uses working.
cmdEntry_t hbaTgt[] = {
    {0, "notUsed", nullptr, "List Targets", NO_OPTS, NO_OPTS, HBATGT_displayTgts, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Target Information", NO_OPTS, NO_OPTS, HBATGT_displayTgtProp, nullptr, kShown},
    {0, "notUsed", nullptr, "Bind Target", NO_OPTS, NO_OPTS, HBATGT_TgtPersist, nullptr, kShown},
    {0, "notUsed", nullptr, "Delete Target", NO_OPTS, NO_OPTS, HBATGT_TgtDelete, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Target Parameters", NO_OPTS, NO_OPTS, HBATGT_ParamConfig, nullptr, kShown},
    {0, "notUsed", nullptr, "Add A Target", NO_OPTS, NO_OPTS, HBATGT_addTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Disable a Target", NO_OPTS, NO_OPTS, HBATGT_logoutTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Enable a Target", NO_OPTS, NO_OPTS, HBATGT_enableTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure Target Authentication Menu", NO_OPTS, NO_OPTS, HBACHAP_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "Target Discovery Menu", NO_OPTS, NO_OPTS, HBATgtDisco_Menu, nullptr, kShown},
    {0, "notUsed", nullptr, "List LUN information", NO_OPTS, NO_OPTS, HBATGT_ListLun, nullptr, kShown},
    {0, "S", nullptr, "Save Target/CHAP changes", NO_OPTS, NO_OPTS, hbaTgt_saveToFlash, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBATGT_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// Adding, disabling and enabling a target run other functions here than on the command line:
// HBATGT_addTgt, HBATGT_logoutTgt and HBATGT_enableTgt, where the commands call HBATGT_addTarget,
// hbaTgt_logoutTgtByInstance and hbaTgt_enableTgtByInstance. The command versions receive the
// target or port as an argument.
menu_t hbaTgtTbl = {"itcli HBA Target Menu", "HBA Target Menu", "enter selection", 0, 0, MM_DispCurrent, hbaTgt};

// Two rows display the CHAP table, and they differ in whether deleted entries are included; each
// has its own handler. S is the same hbaTgt_saveToFlash as in hbaTgt, and its text names targets
// and CHAP together, so one save row is meant for changes from either menu. Do not give this menu
// a separate save handler without looking at what the target menu expects.
cmdEntry_t hbaChap[] = {
    {0, "notUsed", nullptr, "Display CHAP Table", NO_OPTS, NO_OPTS, hbaChap_displayTbl, nullptr, kShown},
    {0, "notUsed", nullptr, "Display CHAP Table Included Deleted", NO_OPTS, NO_OPTS, hbaChap_displayTbl_including_deleted, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Targets Using CHAP Entries", NO_OPTS, NO_OPTS, hbaChap_displayTgtToChap, nullptr, kShown},
    {0, "notUsed", nullptr, "Assign a CHAP Entry to a Target", NO_OPTS, NO_OPTS, hbaChap_LinkToDDB, nullptr, kShown},
    {0, "notUsed", nullptr, "Add a CHAP entry", NO_OPTS, NO_OPTS, hbaChap_Add, nullptr, kShown},
    {0, "notUsed", nullptr, "Add a Default BIDI CHAP", NO_OPTS, NO_OPTS, hbaChap_AddDefBidi, nullptr, kShown},
    {0, "notUsed", nullptr, "Edit a CHAP entry", NO_OPTS, NO_OPTS, hbaChap_EditChap, nullptr, kShown},
    {0, "notUsed", nullptr, "Delete a CHAP entry", NO_OPTS, NO_OPTS, hbaChap_Delete, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "S", nullptr, "Save Target/CHAP changes", NO_OPTS, NO_OPTS, hbaTgt_saveToFlash, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBACHAP_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// Leads back through HBACHAP_ExitMenu. The menu is listed in hbaTgt as "Configure Target
// Authentication Menu", a wording that differs from the title and heading here, so a search for
// the heading does not find the row that leads to it.
menu_t hbaChapTbl = {"itcli HBA CHAP Menu", "HBA CHAP Menu", "enter selection", 0, 0, MM_DispCurrent, hbaChap};

// Send targets and discovered targets are two separate lists, each with display and remove rows of
// its own, so hbaTgtDisco_RemSendTgt and hbaTgtDisco_RemDiscoTgt must not be exchanged. The same
// holds for the two duplicate rows, one for a persistent target and one for a discovered one. S
// runs HBAFW_SaveResetHBA, not the hbaTgt_saveToFlash of the target and CHAP menus, and this table
// also holds the iSNS row that it shares with hbaNetSettings.
cmdEntry_t hbaTgtDisco[] = {
    {0, "notUsed", nullptr, "Display Send Targets", NO_OPTS, NO_OPTS, hbaTgtDisco_displaySendTbl, nullptr, kShown},
    {0, "notUsed", nullptr, "Display Discovered Targets", NO_OPTS, NO_OPTS, hbaTgtDisco_displayDiscoTblAll, nullptr, kShown},
    {0, "notUsed", nullptr, "Add a Send Target", NO_OPTS, NO_OPTS, hbaTgtDisco_AddSendTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Mark Send Target for re-discovery", NO_OPTS, NO_OPTS, hbaTgtDisco_DoSendTgtDisco, nullptr, kShown},
    {0, "notUsed", nullptr, "Remove a Send Target", NO_OPTS, NO_OPTS, hbaTgtDisco_RemSendTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Login and persist a discovered target", NO_OPTS, NO_OPTS, hbaTgtDisco_LoginTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Duplicate a Persistent Target", NO_OPTS, NO_OPTS, hbaTgtDisco_DupTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Duplicate a Discovered Target", NO_OPTS, NO_OPTS, hbaTgtDisco_DupDiscoTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Remove Discovered Target", NO_OPTS, NO_OPTS, hbaTgtDisco_RemDiscoTgt, nullptr, kShown},
    {0, "notUsed", nullptr, "Display iSNS Settings", NO_OPTS, NO_OPTS, HBA_DisplayiSNSSet, nullptr, kShown},
    {0, "notUsed", nullptr, "Configure iSNS", NO_OPTS, NO_OPTS, HBAFW_iSNSSet, nullptr, kShown},
    {0, "S", nullptr, "Save changes and reset HBA (if necessary)", NO_OPTS, NO_OPTS, HBAFW_SaveResetHBA, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, HBATgtDisco_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The menu offers no row to remove or log in to all targets at once. Those operations exist in
// cmdline as "-strema", "-dtrema" and "-dtlia", with cl_ReqHba to parse the port.
menu_t hbaTgtDiscoTbl = {"itcli HBA Target Discovery", "HBA Target Discovery Menu", "enter selection", 0, 0, MM_DispCurrent, hbaTgtDisco};

// Saving to a file is an ordinary row here, with the key "notUsed"; there is no S row, as S stands
// for saving changes to the adapter in the other menus. The import row's handler also asks for
// input, as its name and the empty option list suggest, so nothing is given in advance through
// this table.
cmdEntry_t importHba[] = {
    {0, "notUsed", nullptr, "Save Host Configuration", NO_OPTS, NO_OPTS, hbaImport_SaveHostToFile, nullptr, kShown},
    {0, "notUsed", nullptr, "Import HBA Configuration", NO_OPTS, NO_OPTS, hbaImport_ImportAndUserInput, nullptr, kShown},
    {0, "notUsed", nullptr, "Select HBA Port", {1, -1, 0, 0, 0, 0, 0, 0}, NO_OPTS, HBA_selectHBAInstance, nullptr, kShown},
    {0, "R", nullptr, "Refresh", NO_OPTS, NO_OPTS, HBA_Refresh, nullptr, kShown},
    {0, "E", nullptr, "Exit", NO_OPTS, NO_OPTS, hbaImport_ExitMenu, nullptr, kShown},
    {-1, "NULL CMD", "end of", "end of table", NO_OPTS, NO_OPTS, nullptr, nullptr, kShown},
};
// The row leading here is in hostLevelInfoAndOperations and speaks of multiple adapters, yet the
// table includes a port selection. The command-line counterparts, "-save" and "-import", use
// cl_saveHost and cl_importHba.
menu_t importHbaTbl = {"itcli HBA Import Menu", "HBA Import Menu", "enter selection", 0, 0, MM_DispCurrent, importHba};

// The list of tables, null until initAllCmdTbl has filled it. The null also serves as the sign
// that the list has not been built, so code that reads it must run after that call has returned 0.
// It is exported like cmdline; the menu tables are not and can be reached from outside through
// this list only if they are on it.
ZV_EXPORT cmdEntry_t** allCmdsTbl = nullptr;

}  // extern "C"

// Builds the parser's list once and returns 0, or TCIX_ERR_NO_MEMORY when it cannot. It may be
// called again: later calls find the list and leave it as it is. The order is trace, signal
// set-up, check, allocation, filling and only then publication through allCmdsTbl. There is no
// lock, so the first call should finish before a second thread can make one.
ZV_API int initAllCmdTbl(void) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "initAllCmdTbl");
  // The tables are built for a command line or the menus alone: from here a
  // signal is a request the engine honours between its steps.
  tcix::interrupts_install();
  // Comes after the signal set-up, so that part runs on every call, even when the list already
  // exists. Building again would replace the pointer and leave the earlier list with no owner,
  // while a menu might still be using it.
  if (allCmdsTbl != nullptr) return 0;
  // Without the list the parser finds no command: every line then fails.
  auto** list = static_cast<cmdEntry_t**>(tcix_CoreZMalloc(kCmdTableListSlots * sizeof(cmdEntry_t*)));
  // allCmdsTbl is still null at this point, so a later call starts afresh and tries the allocation
  // again. The signal set-up above has already taken place and is not undone.
  if (list == nullptr) return TCIX_ERR_NO_MEMORY;
  // The tables whose rows the parser can find, with cmdline in front. Each entry is just the
  // address of a first row, so the length is lost and the -1 row is what ends a table. The
  // remaining menu tables, for instance portDiag, hbaTgt and hbaChap, are reached through their
  // menu_t only. Because these arrays are global, their addresses stay valid for the whole run. A
  // table added here becomes searchable at once, including its S, R and E keys.
  cmdEntry_t* const tables[] = {cmdline, cmdList1, hbaFWSettings, hbaNetSettings, hbaOptions,
                                hostLevelInfoAndOperations, hbaLevelInfoAndOperations,
                                portLevelInfoAndOperations, hbaBeaconingTestMenu};
  // The count comes from the array above, now nine, so a new entry is copied without touching the
  // loop. Nothing compares it with kCmdTableListSlots, however: that constant must stay larger
  // than the number of tables, both to keep the writes inside the block and to leave a slot behind
  // the last table.
  for (std::size_t i = 0; i < sizeof tables / sizeof tables[0]; ++i) list[i] = tables[i];
  // Published last, so whoever finds a pointer here finds all nine entries behind it. Assigning it
  // before the loop would let a reader meet a list that is partly filled.
  allCmdsTbl = list;
  // Both ways of succeeding give 0, the list just built and the list found, so a caller cannot
  // tell them apart and does not need to.
  return 0;
}

// The list lives as long as the process: menus still running may hold it.
ZV_API int freeAllCmdTbl(void) {
  // Leaves a trace of the call, which is the one thing this function does besides returning.
  // Callers can keep init and free paired, and calling it twice or before initAllCmdTbl does no
  // harm.
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "freeAllCmdTbl");
  // allCmdsTbl keeps its value, so a later initAllCmdTbl returns early with the same list.
  // Releasing the block here would also require setting the pointer back to null, or that early
  // return would hand out freed memory.
  return 0;
}
