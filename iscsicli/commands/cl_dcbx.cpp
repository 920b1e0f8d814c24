// DCBX commands of converged ports, the maintenance and test commands, and
// the small helpers the command handlers share. The DCBX operations work on
// the current port, so a port given with "-I" is made current first.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "commands/cl_dcbx_shared.h"
#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "ops/port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

namespace {

constexpr int kRtestSteps = 20;
constexpr std::uint32_t kRtestStepMs = 500;

// The port "-I" names, made current; -1 when the option is empty.
int chosen_port() {
  const std::int32_t* inst = cl_optionNumber(kOptInstance);
  if (inst == nullptr) return -1;
  HBA_setCurrentInstance(*inst);
  return *inst;
}

// The adapters each DCBX command serves: the classic settings live on the
// converged adapters, the TLVs on Birch and Cedar, the IEEE settings on Cedar.
bool classic_family(int inst) {
  return hba_isBirchAdapter(inst) != 0 || hba_isK7Xdapter(inst) != 0 || hba_isCedarAdapter(inst) != 0;
}
bool tlv_family(int inst) { return hba_isBirchAdapter(inst) != 0 || hba_isCedarAdapter(inst) != 0; }
bool ieee_family(int inst) { return hba_isCedarAdapter(inst) != 0; }

// A port named for a command its adapter has nothing for: said, and "not
// supported" (131), rather than a success that showed or changed nothing.
int not_for_port(const char* command, int inst) {
  TCIX_LOG(TCIX_LVL_INFO, "%s does not apply to port %d.\n", command, inst);
  return TCIX_ERR_NOT_SUPPORTED;
}

// One port when "-I" names it, else every port (where a port of another
// adapter shows its heading alone).
int display(const char* command, bool (*serves)(int), int (*one)(void), int (*all)(void)) {
  const int inst = chosen_port();
  if (inst == -1) return all();
  return serves(inst) ? one() : not_for_port(command, inst);
}

// A change needs the port it is made on (103).
int no_port(const char* command) {
  TCIX_LOG(TCIX_LVL_INFO, "%s needs a port: %s <hba_port_inst>.\n", command, command);
  return TCIX_ERR_BAD_INSTANCE;
}

}  // namespace

extern "C" {

int cl_dispdcbx(void) {
  if (cmd_feature_suppressed(hba_isGetDCBXFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Get DCBX feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  return display("-idcbx", classic_family, hbaDisplayDCBXPortSettings, hbaDisplayDCBXSettingsForAllPorts);
}

int cl_tlvdetails(void) {
  return display("-tlvdetails", tlv_family, hbaDisplayDetailedTLVPortSettings,
                 hbaDisplayDetailedTLVSettingsForAllPorts);
}
int cl_tlvraw(void) {
  return display("-tlvraw", tlv_family, hbaDisplayRAWTLVPortSettings, hbaDisplayRAWTLVSettingsForAllPorts);
}
int cl_dispdcbx_ieee(void) {
  return display("-ieeedcbx", ieee_family, hbaDisplayIEEEDCBXPortSettings, hbaDisplayIEEEDCBXSettingsForAllPorts);
}

// A change the port's adapter does not take, or that configuration code 26
// holds back, is refused with its reason: nothing was changed.
int cl_setdcbx(void) {
  const int inst = chosen_port();
  if (inst == -1) return no_port("-set_dcbxparam");
  if (hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirchforInstance(inst) == 1) {
    TCIX_LOG(TCIX_LVL_TRACE,
             "-set_dcbxparam command not supported for this adapter. Suppressed by configuration flag 26\n");
    TCIX_LOG(TCIX_LVL_INFO, "-set_dcbxparam is turned off for port %d by configuration code 26.\n", inst);
    return TCIX_ERR_NOT_SUPPORTED;
  }
  if (classic_family(inst)) {
    TCIX_LOG(TCIX_LVL_TRACE, "-set_dcbxparam command supported for this adapter.\n");
    // A dialogue cut short writes nothing and is the result.
    const int rc = hbaConfigureDCBXPortSettings();
    return rc != TCIX_OK ? rc : hbaSaveDCBXPortSettings();
  }
  TCIX_LOG(TCIX_LVL_TRACE, "-set_dcbxparam command not supported for this adapter.\n");
  return not_for_port("-set_dcbxparam", inst);
}

int cl_setdcbx_ieee(void) {
  const int inst = chosen_port();
  if (inst == -1) return no_port("-set_dcbxieee");
  if (ieee_family(inst)) {
    TCIX_LOG(TCIX_LVL_TRACE, "-set_dcbxieee command supported for this adapter.\n");
    const int rc = hbaConfigureIEEEDCBXPortSettings();
    return rc != TCIX_OK ? rc : hbaSaveIEEEDCBXPortSettings();
  }
  TCIX_LOG(TCIX_LVL_TRACE, "-set_dcbxieee command not supported for this adapter.\n");
  return not_for_port("-set_dcbxieee", inst);
}

int cl_dispdcbx_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_setdcbx_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_tlvdetails_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_tlvraw_params(int count, char** args) { return cl_OptHba(count, args); }
int cl_dispdcbx_params_ieee(int count, char** args) { return cl_OptHba(count, args); }
int cl_setdcbx_params_ieee(int count, char** args) { return cl_OptHba(count, args); }

int cl_killsem(void) { return iutils__kill_semafor(); }

int cl_parity(void) { return TCIX_OK; }
int cl_parity_params(int, char**) { return TCIX_OK; }
int cl_parityinfo(void) { return TCIX_OK; }
int cl_parityinfo_params(int, char**) { return TCIX_OK; }

// Whether the console honours a carriage return: the progress line is
// rewritten in place, then blanked.
int cl_rtest(void) {
  TCIX_LOG(TCIX_LVL_INFO, "Starting test ...\n");
  for (int n = 0; n < kRtestSteps; ++n) {
    TCIX_LOG(TCIX_LVL_INFO, "Testing display: %d of %d\r", n, kRtestSteps);
    tcix_OSSSleepMilliseconds(kRtestStepMs);
  }
  TCIX_LOG(TCIX_LVL_INFO, "%63s\r", "");
  TCIX_LOG(TCIX_LVL_INFO, "Ended test.\n");
  return TCIX_OK;
}
int cl_rtest_params(int, char**) { return TCIX_OK; }

ZV_API char* cl_getPopulatedBuffer(const char* text) {
  static char buffer[128];
  std::memset(buffer, 0, sizeof buffer);
  if (text != nullptr) std::snprintf(buffer, sizeof buffer, "%s", text);
  return buffer;
}

ZV_API int cmp_ignore_case(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  if (std::strlen(a) != std::strlen(b)) return 0;
  for (; *a != '\0'; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return 0;
  return 1;
}

ZV_API int cl_driver_install(void) { return TCIX_OK; }
ZV_API int cl_driver_install_params(int, char**) { return TCIX_OK; }
ZV_API int cl_driver_install_pre_hba(void) { return TCIX_OK; }
ZV_API int cl_driver_install_pre_hba_params(int, char**) { return TCIX_OK; }
ZV_API int get_driver_packgae_flags(void) { return TCIX_OK; }
ZV_API int test_test(void) { return TCIX_OK; }

}  // extern "C"
