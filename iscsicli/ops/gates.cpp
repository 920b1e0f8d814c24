// Gates asked before an operation not every port, platform or driver
// library can do: chip families, the suppression codes of itcli.cfg, the
// driver library's feature mask and port capabilities. A gate changes
// nothing and prints nothing for the operator.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "port_ops.h"
#include "support/tcix_log.h"
#include "zv/export.h"
#include "zv/maker.h"

namespace {

// Must stay lower case: the scans lower each character of the configured text before comparing it
// with this one, so both "L" and "l" in itcli.cfg match.
constexpr char kOSChar = 'l';

// An instance of -1 stands for the current port; other numbers are looked up as given. The result
// can be null, so each caller checks it before reading a field.
hbaEntry_t* port_of(int instance) { return HBA_getHBA(instance == -1 ? HBA_getCurrentInstance() : instance); }

// Both ends of the range count: with 0x8020 to 0x8023, a device ID of 0x8023 matches and 0x8024
// does not. A port that cannot be found matches no family.
bool device_in(int instance, std::uint16_t low, std::uint16_t high) {
  const hbaEntry_t* h = port_of(instance);
  return h != nullptr && h->ChipInfo.DeviceID >= low && h->ChipInfo.DeviceID <= high;
}

// Integer codes 0 to 4: bit sets.
int num_code(int code, int bit) {
  // The code indexes config_num directly, so it must be 0 to 4. With a value of 0x5, bit 0x4
  // answers 1 and bit 0x2 answers 0. Without a loaded configuration the answer is 0, which
  // suppresses nothing.
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  return cfg != nullptr && (cfg->config_num[code].value & bit) != 0 ? 1 : 0;
}

// Text codes 5 to 29: OS-type lists; `word` names the result in the trace.
int text_code(int code, const char* word = "suppress") {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg == nullptr) return 0;
  // Text codes start at 5 while the array starts at 0: code 14 reads config_text[9]. A code below
  // 5 would index before the array.
  const tcix_cfg_text_t& t = cfg->config_text[code - 5];
  const int r = getiSCSIFuntionalitySuppressionCode(t.value, t.is_set);
  TCIX_LOG(TCIX_LVL_TRACE, "iscsi_cli_trace_config_%d_code config flag %s=%d\n", code, word, r);
  return r;
}

// The text is searched character by character, with no separators: "wL" gives 1 at its second
// character, and a whole word such as "solaris" would match too, through its "l". What the 1 means
// is up to the caller; the display gate for code 23 uses the same rule, so its trace also says
// "Suppressing".
int os_rule(const char* code, int present) {
  TCIX_LOG(TCIX_LVL_TRACE, "OS = %c\n", kOSChar);
  if (code == nullptr) return 0;
  // An unset parameter ends here, before its text is read.
  if (present == 0) {
    TCIX_LOG(TCIX_LVL_TRACE, " Not Suppressing iSCSI Functionality denoted by Configuration Param %s for OSType=%c\n",
             code, kOSChar);
    return 0;
  }
  for (const char* p = code; *p != '\0'; ++p) {
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 0x7F can have.
    if (std::tolower(static_cast<unsigned char>(*p)) == kOSChar) {
      TCIX_LOG(TCIX_LVL_TRACE, "Suppressing iSCSI Functionality denoted by Configuration Param %s for OSType=%c\n",
               code, kOSChar);
      return 1;
    }
  }
  // Set, but without this platform's letter, or empty: the answer is 0 and no further trace is
  // written here.
  return 0;
}

// 0 (supported) while no mask is active or the bit is set.
int drv_gate(std::uint32_t bit, const char* name = "") {
  // The sense is the reverse of the suppression gates: non-zero means refused. With an active mask
  // of 0x5, bit 0x4 gives 0 and bit 0x8 gives SDMGT_COMMAND_NOT_SUPPORTED.
  const int rc = tcix::g_DriverMaskActive == 0 || (tcix::g_DRVAPIFeatures.DriverSupported1 & bit) != 0
                     ? 0
                     : static_cast<int>(SDMGT_COMMAND_NOT_SUPPORTED);
  // The mask is traced even while inactive, so "Supported" can appear beside a mask that lacks the
  // bit.
  TCIX_LOG(TCIX_LVL_TRACE, "DRVAPI RELATED:%s rc=0x%x,  %s Feature, mask=0x%x\n", name, static_cast<unsigned>(rc),
           rc == 0 ? "Supported" : "Not Supported", tcix::g_DRVAPIFeatures.DriverSupported1);
  return rc;
}

bool gen2(std::uint32_t model) { return CORE_IsiSCSIGen2ChipSupported(model) != 0; }

}  // namespace

// ---- Chip families -------------------------------------------------------

ZV_API int hba_isK7X(int instance) {
  const hbaEntry_t* h = port_of(instance);
  return h != nullptr && gen2(h->hbaModel) ? 1 : 0;
}
// This goes by the PCI device ID, while hba_isK7X goes by the port's model number. They read
// different fields, so one cannot simply replace the other.
ZV_API int hba_isK7Xdapter(int instance) { return device_in(instance, 0x8020, 0x8023) ? 1 : 0; }
ZV_API int hba_isBirchAdapter(int instance) { return device_in(instance, 0x8030, 0x8033) ? 1 : 0; }
ZV_API int hba_isCedarAdapter(int instance) { return device_in(instance, 0x8040, 0x8044) ? 1 : 0; }
ZV_API int hba_isVuraTovrinAdapter(int instance) {
  const hbaEntry_t* h = port_of(instance);
  // The subsystem IDs below count only under this maker's vendor ID; the same number from another
  // vendor must not match.
  if (h == nullptr || h->ChipInfo.SubVendorID != zv::kMakerPciVendorId) return 0;
  const std::uint16_t s = h->ChipInfo.SubSystemID;
  // Four separate IDs, not a range: 0x22A to 0x22F lie between them and do not match.
  return s == 0x228 || s == 0x229 || s == 0x230 || s == 0x231 ? 1 : 0;
}
ZV_API int is4010Model(int instance) {
  // Unlike the family tests above, this does not turn -1 into the current port; the instance goes
  // to HBA_getHBA unchanged.
  const hbaEntry_t* h = HBA_getHBA(instance);
  return h != nullptr && h->hbaModel == 0x4010 ? 1 : 0;
}

// ---- Configuration gates -------------------------------------------------

ZV_API char getOSChar(void) { return kOSChar; }
ZV_API int getiSCSIFuntionalitySuppressionCode(const char* code, int present) { return os_rule(code, present); }
ZV_API int getiSCSIFuntionalityDisplayCode(const char* code, int present) { return os_rule(code, present); }

ZV_API int hba_suppressInternalLoopbackTest_for_K7X(void) { return num_code(0, 0x1); }
ZV_API int hba_suppressExternalLoopbackTest_for_K7X(void) { return num_code(0, 0x2); }
ZV_API int hba_suppressInternalExternalLoopbackTest_for_K7X(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  // The whole value is compared, not its bits: 3 gives 1, while 7 gives 0 although both single
  // gates above would answer 1.
  return cfg != nullptr && cfg->config_num[0].value == 3 ? 1 : 0;
}
ZV_API int hba_suppress_hbas_4xxx(void) { return num_code(1, 0x1); }
ZV_API int hba_suppress_hbas_8xxx(void) { return num_code(1, 0x2); }
ZV_API int hba_suppress_hbas_82xx(void) { return num_code(1, 0x4); }
ZV_API int hba_suppress_hbas_83xx(void) { return num_code(1, 0x8); }
ZV_API int hba_suppress_IPv6_for_K7X(void) { return num_code(2, 0x1); }
ZV_API int hba_suppress_RetrieveFWFlashAndNVSRAMRecord(void) { return num_code(3, 0x1); }
ZV_API int hba_suppress_LowLevelRefresh(void) { return num_code(4, 0x1); }

ZV_API int hba_suppress_RetrieveFWCoreDumpRecord(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg == nullptr) return 0;
  const tcix_cfg_text_t& t = cfg->config_text[0];
  TCIX_LOG(TCIX_LVL_TRACE, "OS_Type = %c\n", kOSChar);
  int r = 0;
  // The flag is checked before the text is read, and the loop stops at the first match because r
  // is part of its condition.
  if (t.is_set != 0)
    for (const char* p = t.value; *p != '\0' && r == 0; ++p)
      r = std::tolower(static_cast<unsigned char>(*p)) == kOSChar ? 1 : 0;
  if (r != 0) TCIX_LOG(TCIX_LVL_TRACE, "Suppressing Retrieve FW CoreDump Record for OS Type=%c\n", kOSChar);
  else TCIX_LOG(TCIX_LVL_TRACE, " Not suppressing Retrieve FW CoreDump Record for OS Type=%c\n", kOSChar);
  TCIX_LOG(TCIX_LVL_TRACE, "iscsi_cli_trace_config_5_code config flag suppress=%d\n", r);
  return r;
}
ZV_API int hba_suppress_iSCSIBeaconingTest(void) { return text_code(6, "suppressiSCSIBeaconing"); }
ZV_API int hba_suppress_DisplayARPTable(void) { return text_code(7, "suppressDisplayARPTable"); }
ZV_API int hba_suppress_ResetWhileFlashing(void) { return text_code(8, "suppressResetWhileFlashing"); }
ZV_API int hba_suppress_internal_loopback_test_for_Birch(void) { return text_code(9); }
ZV_API int hba_suppress_external_loopback_test_for_Birch(void) { return text_code(10); }
// Here a match means that return codes are to be ignored, not that a feature is suppressed.
ZV_API int HBA_ignore_sdm_non_zero_ret_codes(void) { return text_code(11, "ignore_retcode"); }
ZV_API int hba_suppress_SetAlternativeVendorID_For_K7X(void) { return text_code(12); }
ZV_API int hba_suppress_SetAlternativeVendorID_For_Birch(void) { return text_code(13); }
// A 1 makes hbaTgtDisco_saveSendTargets return TCIX_ERR_OPERATION_NOT_SUPPORTED before it asks any
// portal.
ZV_API int hba_suppress_InteractiveSendTargets_For_drvapi(void) { return text_code(14); }
ZV_API int hba_suppress_iSCSIDCBxFunctionality(void) { return text_code(15); }
ZV_API int hba_suppress_internal_loopback_test_for_Cedar(void) { return text_code(16); }
ZV_API int hba_suppress_external_loopback_test_for_Cedar(void) { return text_code(17); }
ZV_API int hba_suppress_flashupdate_for_K7X(void) { return text_code(18); }
ZV_API int hba_suppress_flashupdate_for_Birch(void) { return text_code(19); }
ZV_API int hba_suppress_flashupdate_for_Cedar(void) { return text_code(20); }
ZV_API int hba_suppress_internal_loopback_for_K7X_Vura_Tovrin(void) { return text_code(21); }
ZV_API int hba_suppress_external_loopback_for_K7X_Vura_Tovrin(void) { return text_code(22); }
ZV_API int hba_extra_display_for_targets(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg == nullptr) return 0;
  const tcix_cfg_text_t& t = cfg->config_text[23 - 5];
  // A 1 turns the extra display on, so a missing configuration leaves it off.
  const int r = getiSCSIFuntionalityDisplayCode(t.value, t.is_set);
  TCIX_LOG(TCIX_LVL_TRACE, "iscsi_cli_trace_config_23_code config flag display=%d\n", r);
  return r;
}
ZV_API int hba_suppress_iSCSI_IEEE_DCBxFunctionality(void) { return text_code(24); }
ZV_API int hba_suppress_iSCSIBeaconingTestForK7X(void) { return text_code(25, "suppressiSCSIBeaconing"); }
ZV_API int hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirch(void) { return text_code(26); }
ZV_API int hba_use_new_FW_arrangement(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg == nullptr) return 0;
  const tcix_cfg_text_t& t = cfg->config_text[27 - 5];
  int value = 0;
  if (t.is_set != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "iscsi_cli_trace_config_27_code=%s\n", t.value);
    // This text is a number, not a list of OS letters: "2" returns 2. Text that does not start
    // with a number gives 0, the same as an unset parameter.
    value = std::atoi(t.value);
  }
  TCIX_LOG(TCIX_LVL_TRACE, "iscsi_cli_trace_config_27_code config flag value=%d\n", value);
  return value;
}

// ---- Combined gates ------------------------------------------------------

ZV_API int hba_suppress_DisplayARPTable_forInstance(int instance) {
  // The configuration is asked first, so the port is looked up only when the code applies to this
  // platform.
  return hba_suppress_DisplayARPTable() != 0 && hba_isK7X(instance) != 0 ? 1 : 0;
}
ZV_API int hba_suppress_ResetWhileFlashingForBirch(int instance) {
  return hba_suppress_ResetWhileFlashing() != 0 && hba_isBirchAdapter(instance) != 0 ? 1 : 0;
}
ZV_API int hba_suppress_iSCSIBeaconingTestForK7X_forInstance(int instance) {
  return hba_suppress_iSCSIBeaconingTestForK7X() != 0 && hba_isK7Xdapter(instance) != 0 ? 1 : 0;
}
ZV_API int hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirchforInstance(int instance) {
  return hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirch() != 0 &&
                 (hba_isK7Xdapter(instance) != 0 || hba_isBirchAdapter(instance) != 0)
             ? 1
             : 0;
}
ZV_API int hba_suppress_IPv6(hbaEntry_t* hba) {
  // A missing port counts as suppressed, whereas most gates here answer 0 for one.
  // HBA_isIPv6Supported and HBA_isIPv6Enabled both need a 0 from this function.
  if (hba == nullptr) return 1;
  if (gen2(hba->hbaModel) && hba_suppress_IPv6_for_K7X() != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d Suppressing Pv6 for  hba->hbaModel=%x\n", hba->tableInst, hba->hbaModel);
    return 1;
  }
  return 0;
}

// The boot vendor ID may change only on a K7X adapter without code 12 or a
// Birch adapter without code 13: 1 when the change is refused.
int tcix::vendor_id_change_refused(int instance) {
  // Each family is tied to its own code. A K7X adapter with code 12 matching falls through, fails
  // the Birch test because the device ID ranges do not overlap, and is refused. An adapter of
  // neither family, or a missing port, is refused whatever the codes say.
  if (hba_isK7Xdapter(instance) != 0 && hba_suppress_SetAlternativeVendorID_For_K7X() == 0) return 0;
  if (hba_isBirchAdapter(instance) != 0 && hba_suppress_SetAlternativeVendorID_For_Birch() == 0) return 0;
  TCIX_LOG(TCIX_LVL_TRACE, "Vendor ID update functionality suppressed.\n");
  return 1;
}

// ---- Driver-library feature gates ---------------------------------------

ZV_API int hba_isAdapterDiscoveryFeatureSupportedAtDRVAPILevel(void) {
  // Despite the "is" in these names, 0 means supported, so callers must compare with 0 rather than
  // test for true.
  return drv_gate(0x1, " hba_isAdapterDiscoveryFeatureSupportedAtDRVAPILevel");
}
ZV_API int hba_isFlashMgmtFeatureSupportedAtDRVAPILevel(void) {
  return drv_gate(0x2, " hba_isFlashMgmtFeatureSupportedAtDRVAPILevel");
}
ZV_API int hba_isGetNetworkFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x4); }
ZV_API int hba_isSetNetworkFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x8); }
ZV_API int hba_isGetTargetFeatureSupportedAtDRVAPILevel(void) {
  return drv_gate(0x10, " hba_isGetTargetFeatureSupportedAtDRVAPILevel");
}
ZV_API int hba_isSetTargetFeatureSupportedAtDRVAPILevel(void) {
  return drv_gate(0x20, " hba_isSetTargetFeatureSupportedAtDRVAPILevel");
}
ZV_API int hba_isConnectionErrorLogFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x40); }
ZV_API int hba_isGetDetailedInfoFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x80); }
ZV_API int hba_isPingFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x100); }
ZV_API int hba_isStatisticsFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x200); }
ZV_API int hba_isIPv6LogsFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x400); }
ZV_API int hba_isDiagnosticsFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x1000); }
ZV_API int hba_isISNSFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x2000); }
ZV_API int hba_isGetDCBXFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x4000); }
ZV_API int hba_isGetCoreDumpFeatureSupportedAtDRVAPILevel(void) { return drv_gate(0x20000); }

// ---- Port capabilities ---------------------------------------------------

ZV_API int HBA_isIPv6Supported(int instance) {
  hbaEntry_t* h = port_of(instance);
  return h != nullptr && hba_suppress_IPv6(h) == 0 && h->IPv6Supported == 1 ? 1 : 0;
}
ZV_API int HBA_isIPv6Enabled(int instance) {
  hbaEntry_t* h = port_of(instance);
  // IPv6Supported is not consulted, so a 1 here does not imply a 1 from HBA_isIPv6Supported.
  // Without the IFW data the port counts as not enabled.
  return h != nullptr && h->IFW != nullptr && hba_suppress_IPv6(h) == 0 &&
                 (h->IFW->IFW_image.DeviceInfo.IPv6Options & 0x8000) != 0
             ? 1
             : 0;
}
ZV_API int HBA_isIPv4Enabled(int instance) {
  const hbaEntry_t* h = port_of(instance);
  return h != nullptr && h->IFW != nullptr && (h->IFW->IFW_image.DeviceInfo.IPOptions & 0x8000) != 0 ? 1 : 0;
}
ZV_API int HBA_iSNSSupported(hbaEntry_t* hba) {
  // The test is inverted: any bit set in Flags2 means not supported. Missing IFW data also gives
  // 0, so absence is not taken for a clear flag.
  return hba != nullptr && hba->IFW != nullptr && hba->IFW->iSNSInfo.Flags2 == 0 ? 1 : 0;
}
ZV_API int isIBMCard(hbaEntry_t* hba) {
  return hba != nullptr && (hba->BootcodeInfo.BootcodeData.Flags & 0x80) != 0 ? 1 : 0;
}
