#pragma once
// The port table's operations inside the iSCSI command-line engine: the
// table and its load, the feature gates, the device API's trace set-up and
// feature masks, and the port utilities with the access semaphore set.
#include <cstddef>
#include <cstdint>

#include "port_access.h"
#include "tcix/engine_abi.h"
#include "tcix/tcix_core.h"

// The version record of a dotted version text.
struct iutils_version_t {
  std::int32_t num[4];
  std::int32_t count;
};

extern "C" {

// ---- Port table ----------------------------------------------------------
hbaEntry_t* HBA_getCurrentHBA(void);
int HBA_getCurrentInstance(void);
SDMGT_HANDLE HBA_GetDevice(int instance);
int HBA_readInstParam(void);
void linkToParentHBA(hbaEntry_t* hba, int* adapterCounter);
int isBoardIPv6SupportedForDevice(SDMGT_HANDLE device, int instance);
SDMGT_STATUS SDGetHBALevelParams_Implementation(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* params);
SDMGT_STATUS hba_getDRVAPIFeatureMaskFromSDMAPILayer(void);
void HBA_initFeatures(void);
int getIPConfigSaveOperation(void);
int setIPConfigSaveOperation(int value);
int getiSCSIPortInfoRequest(void);
int setiSCSIPortInfoRequest(int value);
int hba_SET_SDSet_iSNSDiscoveryConfig_CALLED(int value);
int hba_IS_SDSet_iSNSDiscoveryConfig_CALLED(void);
void HBA_init_debug_values(void);
int HBA_dbg_thisHBA(hbaEntry_t* hba, const char* text, int instance);
int HBA_tmp_list_HBA_hbaTable(void);

// ---- Firmware settings image --------------------------------------------
int HBA_checkIfCanSavePort(hbaEntry_t* hba, int instance, int unused);
int HBA_validateIPbeforeSaveMsg(int flag);
int ParamsToIFW(paramEntry_t* table, int instance);

// ---- Network and iSNS displays, address texts ----------------------------
extern const char* AddressState[7];
extern const char* RouterState[5];
void IPv4addToStr(const std::uint8_t* address, char* out);
int IPaddStrToUintWithProtType(const char* text, std::uint8_t* out16, int type, int* found);
int IPaddStrToUint(const char* text, std::uint8_t* out16, int type);
void displayIPadd(const std::uint8_t* address, int newline);
void displayIPv6add(const std::uint8_t* address, int newline);
void displaySD_UINT16(unsigned value, int newline);
int buildLLAddress(const INITFWISCSI* image, char* out, int unused);
void displayLLAddress(const INITFWISCSI* image);
void displayIFW(const INITFWISCSI* image, int newline);
void displayIFW_IPv4(const INITFWISCSI* image);
void displayIFW_IPv6(const INITFWISCSI* image);
int HBA_DisplayHBANetSet(int instance, int newline);
void displayiSNS(const SDM_ISNS_CONFIG* isns, int newline);
void displayiSNSIPadd(const SDM_ISNS_CONFIG* isns, int newline);
void displayiSNSIPort(const SDM_ISNS_CONFIG* isns, int newline);
void displayiSNSConnOpen(const SDM_ISNS_CONFIG* isns, int newline);
int HBA_DisplayiSNSSet_forInstance(int instance);

// ---- Port listing, selection and settings displays -----------------------
int displayFWVersionAndType(hbaEntry_t* hba, const char* prefix, int newline);
int HBA_displayHBA(hbaEntry_t* hba, int numbering, int unused);
int HBA_displayHBAInst(int instance, int numbering, int unused);
int listHBAs(void);
int HBA_DisplayFWSettings(int instance);
int HBA_DisplayFWGroupSetting(hbaEntry_t* hba, std::uint32_t group);
int HBA_DisplayGeneralGroupSetting(paramEntry_t* table, hbaEntry_t* hba, std::uint32_t group);
int HBA_DisplayInstFWSet(int instance);
int HBA_DisplayAllFWSet(void);
const char* HBA_getChipRevisionString(int instance);

// ---- Port and adapter information ----------------------------------------
int HBA_dispHBAInfoByInst(int instance);
int HBA_display_additional_infoa_1(int instance);
int HBA_dispPortInfoByInst(int instance);
int HBA_DisplayFirmwareProperties(int instance);
int HBA_DispAllFirmwareProperties(void);
int GetFWVersionAndType(hbaEntry_t* hba, char* type, int typeSize, char* version, int versionSize);
int HBA_printAddressState(int instance);
int HBA_DisplayTableTest(paramEntry_t* table);
int HBA_DisplayTableTestMain(void);
int exposeIFW(SDMGT_HANDLE device, const INITFWISCSI* image, const char* label);

// ---- DCBX settings and TLV displays ----------------------------------------
int hbaDisplayDCBXPortSettings(void);
int hbaConfigureDCBXPortSettings(void);
int hbaSaveDCBXPortSettings(void);
int hbaDisplayIEEEDCBXPortSettings(void);
int hbaConfigureIEEEDCBXPortSettings(void);
int hbaSaveIEEEDCBXPortSettings(void);
int hbaDisplayDCBXSettingsForAllPorts(void);
int hbaDisplayIEEEDCBXSettingsForAllPorts(void);
int hba_update_port_dcbx_properties(void);
int hbaDisplayDetailedTLVPortSettings(void);
int hbaDisplayRAWTLVPortSettings(void);
int hbaDisplayDetailedTLVSettingsForAllPorts(void);
int hbaDisplayRAWTLVSettingsForAllPorts(void);
void displayDCBXDetailTLV_PriorityGroupsParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv);
void displayDCBXDetailTLV_PFCEnabledParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv);
void displayDCBXDetailApplicationTLVParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv);
void displayDCBXRawTLVParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv);
void displayDCBXDetailTLVOtherParams(const char* label, const ISCSI_DCBX_TLV_SET* tlv);

// ---- Reset and waits ----------------------------------------------------
int HBA_canReset_impl(hbaEntry_t* hba);
int HBA_Reset(int instance);
int HBA_Reset_impl(int instance, int chipReset);
int HBA_wait_for_set_acb_to_finish(int instance);
int HBA_wait_for_port_to_come_back(int instance);
int wait_for_driver(int instance);
int HBA_setBootcodeEnabledAtRefresh(hbaEntry_t* hba);
int HBA_changedFromEnabledToDisabled(hbaEntry_t* hba);
int HBA_SaveWithoutAsking(void);
int HBA_SetSaveWithoutAsking(int value);
int bootcode_was_bfsstate(int instance);

// ---- Refresh and the questions of a save ---------------------------------
int HBA_RefreshByInst(int instance);
int AskSaveBothPorts(void);
int AskSaveWhenBootEnable(void);
int HBA_SaveHBASettings(int instance);
void HBA_askToSaveChanges(int instance);
int HBAFW_SaveHBA_Only_impl(int instance);

// ---- Feature gates -------------------------------------------------------
int hba_isK7Xdapter(int instance);
int hba_isCedarAdapter(int instance);
int hba_isVuraTovrinAdapter(int instance);
int is4010Model(int instance);
char getOSChar(void);
int getiSCSIFuntionalitySuppressionCode(const char* code, int present);
int getiSCSIFuntionalityDisplayCode(const char* code, int present);
int hba_suppressInternalLoopbackTest_for_K7X(void);
int hba_suppressExternalLoopbackTest_for_K7X(void);
int hba_suppressInternalExternalLoopbackTest_for_K7X(void);
int hba_suppress_hbas_4xxx(void);
int hba_suppress_hbas_8xxx(void);
int hba_suppress_hbas_82xx(void);
int hba_suppress_hbas_83xx(void);
int hba_suppress_IPv6_for_K7X(void);
int hba_suppress_RetrieveFWFlashAndNVSRAMRecord(void);
int hba_suppress_LowLevelRefresh(void);
int hba_suppress_RetrieveFWCoreDumpRecord(void);
int hba_suppress_iSCSIBeaconingTest(void);
int hba_suppress_DisplayARPTable(void);
int hba_suppress_ResetWhileFlashing(void);
int hba_suppress_internal_loopback_test_for_Birch(void);
int hba_suppress_external_loopback_test_for_Birch(void);
int HBA_ignore_sdm_non_zero_ret_codes(void);
int hba_suppress_SetAlternativeVendorID_For_K7X(void);
int hba_suppress_SetAlternativeVendorID_For_Birch(void);
int hba_suppress_InteractiveSendTargets_For_drvapi(void);
int hba_suppress_iSCSIDCBxFunctionality(void);
int hba_suppress_internal_loopback_test_for_Cedar(void);
int hba_suppress_external_loopback_test_for_Cedar(void);
int hba_suppress_flashupdate_for_K7X(void);
int hba_suppress_flashupdate_for_Birch(void);
int hba_suppress_flashupdate_for_Cedar(void);
int hba_suppress_internal_loopback_for_K7X_Vura_Tovrin(void);
int hba_suppress_external_loopback_for_K7X_Vura_Tovrin(void);
int hba_extra_display_for_targets(void);
int hba_suppress_iSCSI_IEEE_DCBxFunctionality(void);
int hba_suppress_iSCSIBeaconingTestForK7X(void);
int hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirch(void);
int hba_use_new_FW_arrangement(void);
int hba_suppress_DisplayARPTable_forInstance(int instance);
int hba_suppress_ResetWhileFlashingForBirch(int instance);
int hba_suppress_iSCSIBeaconingTestForK7X_forInstance(int instance);
int hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirchforInstance(int instance);
int hba_suppress_IPv6(hbaEntry_t* hba);
int hba_isAdapterDiscoveryFeatureSupportedAtDRVAPILevel(void);
int hba_isFlashMgmtFeatureSupportedAtDRVAPILevel(void);
int hba_isGetNetworkFeatureSupportedAtDRVAPILevel(void);
int hba_isSetNetworkFeatureSupportedAtDRVAPILevel(void);
int hba_isGetTargetFeatureSupportedAtDRVAPILevel(void);
int hba_isSetTargetFeatureSupportedAtDRVAPILevel(void);
int hba_isConnectionErrorLogFeatureSupportedAtDRVAPILevel(void);
int hba_isGetDetailedInfoFeatureSupportedAtDRVAPILevel(void);
int hba_isPingFeatureSupportedAtDRVAPILevel(void);
int hba_isStatisticsFeatureSupportedAtDRVAPILevel(void);
int hba_isIPv6LogsFeatureSupportedAtDRVAPILevel(void);
int hba_isDiagnosticsFeatureSupportedAtDRVAPILevel(void);
int hba_isISNSFeatureSupportedAtDRVAPILevel(void);
int hba_isGetDCBXFeatureSupportedAtDRVAPILevel(void);
int hba_isGetCoreDumpFeatureSupportedAtDRVAPILevel(void);
int HBA_isIPv6Supported(int instance);
int HBA_isIPv6Enabled(int instance);
int HBA_isIPv4Enabled(int instance);
int HBA_iSNSSupported(hbaEntry_t* hba);

// ---- Device API trace and feature masks --------------------------------
int HBA_init_sdm_trace(int deviceIndex, int instance);
int hba_get_sdm_init_flag(void);
std::uint32_t hba_get_raradad_bit_mask_1(void);
std::uint32_t hba_get_raradad_bit_mask_2(void);
std::uint32_t hba_get_value_from_hex_str(const char* text, int* error);
int hba_str_contains_only_hex_char(const char* text);

// ---- Port utilities ------------------------------------------------------
extern std::int32_t mutexKey;
int setFWOptBool(INITFWISCSI* image, int* value, std::uint16_t mask);
int setFWOptBool_Disable(INITFWISCSI* image, int* value, std::uint16_t mask);
int setIPOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setIPOptBool_Disable(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setIPv6OptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setIPv6AddOptBool(INITFWISCSI* image, int* value, std::uint16_t mask);
int setTCPOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setTCPOptBool_Disable(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setIPv6TCPOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setIPv6TCPOptBool_Disable(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int setISCSIOptBool(DEVICEINFOISCSI* info, int* value, std::uint16_t mask);
int iutils__cmp_ignore_case(const char* a, const char* b);
const char* dsp_get_boolean_true_false_description(int value);
const char* dsp_get_boolean_yes_no_description(int value);
void iutils_trim_left(char* text);
void iutils_trim_right(char* text);
int iutils_trim_str_to_n_fields(const char* source, char* destination, std::uint32_t size, int n);
int iutils__MIN(int a, int b);
std::uint8_t iutils__hex_to_bin(const char* text, int* error);
int iutils__is_valid_secret_in_hex(const char* text);
int iutils__hex_to_bin_secret(const char* text, std::uint8_t* out, std::uint32_t size);
int iutils__initialize_semafor(void);
int iutils__kill_semafor(void);
int utils__getPath(char* destination, int size, const char* source);
const char* iutils__get_install_dir(void);
int iutils_getVersionFromVerString(iutils_version_t* version, const char* text);
const char* iutils_format_str_x_yy_xxx(const char* text);
const char* iutils_get_trimmed_fw_version(const char* text);
const char* iutils_get_trimmed_fw_version_v2(const char* text, hbaEntry_t* hba);
const void* iutils_copy_short_bytes(const void* source, std::uint32_t length);

}  // extern "C"

namespace tcix {

// The driver library's feature words as the last load read them.
struct DriverFeatures {
  std::uint32_t DriverFeatureMaskActive, CommandedFeatures1, CommandedFeatures2, DriverSupported1, DriverSupported2;
};
extern DriverFeatures g_DRVAPIFeatures;
extern int g_DriverMaskActive;

// The executable path the install directory is taken from; tests point it
// at a link of their own.
void set_exe_link_for_test(const char* path);

// The boot vendor ID may change only on a K7X adapter without code 12 or a
// Birch adapter without code 13: 1 when the change is refused (traced).
int vendor_id_change_refused(int instance);

// The port save keeps a copy of the image it is about to write; the next
// load compares it with what the port then reports (itcli.cfg names the
// port to compare).
void take_initfw_snapshot(int instance, const INITFWISCSI& image);

// The port's chip record read afresh (zeroed first, the call traced); the
// read status.
int read_chip_property(hbaEntry_t* hba, CHIPINFO* chip);
// "Copper", "Fiber" or "Unknown" from the portal type and the board.
const char* connection_type(const hbaEntry_t* hba, const CHIPINFO& chip);
// A fixed-size field of the firmware, which need not be terminated, as a
// terminated text cut to size.
void bounded_text(char* out, std::size_t size, const void* field, std::size_t field_size);

// The bodies of the DCBX displays over an answer of the adapter: the stored
// classic settings (`bandwidth`: the SAN and LAN share form), and the TLV
// data decoded and raw.
void show_dcbx_config(const ISCSI_DCBX_PORT_CONFIG& c, bool bandwidth);
void show_detailed_tlvs(const ISCSI_DCBX_TLV_DATA& t, const ISCSI_DCBX_CNTRL_PARAM& c);
void show_raw_tlvs(const ISCSI_DCBX_TLV_DATA& t);

// Whether the last port save failed only after its settings reached the
// adapter (it said so): what it stored stands.
bool save_stored_but_failed();

// How many ports the last load found but could not read, and so left out
// of the table.
int ports_left_out();
// Why the port of this number was left out of the last load; 0 when it was
// not (a port loaded there, or none is).
SDMGT_STATUS port_left_out(int slot);

// A signal as a request to the command line (set up with its command
// tables): whether one came, and the end by it when one did (the safe
// writer's temporary files removed first).
void interrupts_install();
bool interrupted();
void honour_interrupt();
// Called before the engine changes an adapter: a request that came before
// the command's first change ends it here, with nothing changed. Once
// something has changed, the command goes on to its end, and its result
// stands (it is what was done).
void begin_change();
// The command line's end: a request ends it by the signal unless the
// command has changed something. The menus end by it whatever they did:
// each change there was told when it was made.
void finish_command(bool interactive);

// The device library's access lock, held by this thread while it lives (it
// nests with the library's own calls); a lock that cannot be taken is
// traced and the work goes on as before.
class AccessLock {
 public:
  AccessLock();
  ~AccessLock();
  AccessLock(const AccessLock&) = delete;
  AccessLock& operator=(const AccessLock&) = delete;

 private:
  iscsi::PortAccess access_;
};

// The parts of a port a save writes whole, and the two tables it writes
// entry by entry (only whether they were read is kept of those).
enum class Piece { firmware, adapter, isns, link, boot, targets, chap, dcbx };
// One past the last piece, to size what is kept per piece (dcbx stays last).
inline constexpr std::size_t kPieceCount = static_cast<std::size_t>(Piece::dcbx) + 1;
// The piece as it stands in memory is what the adapter held when it was
// read: called right after each read from the adapter.
void remember_read(const hbaEntry_t* hba, Piece piece);
// remember_read after a read that ended with `status`: a failed read is
// remembered too, so what shows or saves the piece knows it holds no
// adapter's values; a later good read of the piece forgets it.
void note_read(const hbaEntry_t* hba, Piece piece, SDMGT_STATUS status);
// The status of the piece's last read when it failed, 0 when it was read.
SDMGT_STATUS read_failure(const hbaEntry_t* hba, Piece piece);
// True when the piece was read; else says so ("inst N The <what> could not be
// read (<reason>)." and `tail`) and is false: what memory holds of it is not
// the adapter's.
bool read_or_said(const hbaEntry_t* hba, Piece piece, const char* what, const char* tail = ".");
void forget_reads();
// After a failed write of the adapter-level parameters: 1 when the adapter
// holds other values than at their last read (part of the write took), 0
// when it holds the same, -1 when that cannot be told.
int adapter_params_moved(const hbaEntry_t* hba);
// The same for the alias alone, after its own write failed.
int adapter_alias_moved(const hbaEntry_t* hba);
// The piece read again from the adapter (under the access lock) with this
// process's changes since the last read put over it; false, memory
// untouched, when it cannot be read (`failed`, when given, gets the failed
// read's status; it stays 0 when there was nothing to read).
bool read_again(hbaEntry_t* hba, Piece piece, SDMGT_STATUS* failed = nullptr);
// read_again before a save's first write: TCIX_OK when the piece was read
// again or there is nothing to read; else says the piece could not be read
// again and nothing was saved, and ends with the extended error (its reason).
int read_again_or_refuse(hbaEntry_t* hba, Piece piece);

}  // namespace tcix
