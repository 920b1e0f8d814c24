// DCBX settings of the converged adapters' iSCSI ports: the classic (CEE)
// display, dialogue and save, the same for the four IEEE flags, and the
// start-up step that fills each port's DCBX copy from the adapter.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "dcbx_ports.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)
#define NOTE(...) TCIX_LOG(TCIX_LVL_TRACE, __VA_ARGS__)

namespace {

constexpr const char* kNoPorts = "No HBAs Detected in system\n\n";
constexpr int kLineSize = 128;
constexpr std::uint32_t kMaxPercent = 100;

bool classic_family(int instance) {
  return hba_isBirchAdapter(instance) != 0 || hba_isK7Xdapter(instance) != 0 || hba_isCedarAdapter(instance) != 0;
}

// The K7X adapters keep a SAN and a LAN share; the later adapters keep
// eight priority-group shares in their place (their stored layout has no
// SAN share of its own).
bool bandwidth_layout(int instance) { return hba_isK7Xdapter(instance) != 0; }

const char* pause_name(std::uint32_t v) {
  switch (v) {
    case 0: return "Disabled";
    case 1: return "Standard";
    case 2: return "Per Priority";
    default: return "Unknown";
  }
}
const char* tx_mode_name(std::uint32_t v) { return v == 0 ? "Bandwidth" : v == 1 ? "Strict" : "Unknown"; }
const char* tf(std::uint32_t v) { return dsp_get_boolean_true_false_description(v != 0 ? 1 : 0); }

// The decimal value of the leading digits (0 without any), held at the
// largest 32-bit value rather than wrapped.
std::uint32_t decimal_value(const char* text) {
  std::uint64_t v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(v);
}

// One answer line; false when the input has ended.
bool ask(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool ask(char* line, const char* format, ...) {
  char prompt[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(prompt, sizeof prompt, format, args);
  va_end(args);
  OUT("%s", prompt);
  return ui_readUserInput(line, kLineSize) == TCIX_OK;
}

// A true/false prompt, repeated until one of the two is given.
bool ask_flag(const char* label, std::uint8_t shown, std::uint8_t* out) {
  char line[kLineSize];
  for (;;) {
    if (!ask(line, "%s(true,false)[%s]:", label, tf(shown))) return false;
    if (utils_theAnswerIsTRUE(line) != 0) {
      *out = 1;
      return true;
    }
    if (utils_theAnswerIsFALSE(line) != 0) {
      *out = 0;
      return true;
    }
  }
}

// An option prompt: each answer is stored at once, and the prompt repeats
// until the value is 0 or 1.
// An option prompt: the answer picks a listed option by its number and the
// option's own value is stored; an empty answer keeps the value shown; any
// other answer is asked again.
bool ask_option(const char* prompt, const std::uint32_t (&values)[2], std::uint32_t shown, std::uint32_t* out) {
  char line[kLineSize];
  for (;;) {
    if (!ask(line, "%s", prompt)) return false;
    if (line[0] == '\0') {
      *out = shown;
      return true;
    }
    const std::uint32_t pick = decimal_value(line);
    if (pick < 2 && line[0] >= '0' && line[0] <= '9') {
      *out = values[pick];
      return true;
    }
  }
}

// A number prompt: an empty answer keeps the value shown; a value above
// `limit` is refused and asked again.
bool ask_number(const char* prompt, std::uint32_t shown, std::uint32_t limit, std::uint32_t* out) {
  char line[kLineSize];
  for (;;) {
    if (!ask(line, "%s", prompt)) return false;
    if (line[0] == '\0') {
      *out = shown;
      return true;
    }
    const std::uint32_t v = decimal_value(line);
    if (v <= limit) {
      *out = v;
      return true;
    }
  }
}

bool ask_byte(const char* prompt, std::uint8_t shown, std::uint32_t limit, std::uint8_t* out) {
  std::uint32_t v = 0;
  if (!ask_number(prompt, shown, limit, &v)) return false;
  *out = static_cast<std::uint8_t>(v);
  return true;
}

void trace_write(SDMGT_STATUS rc) {
  if (rc == SDMGT_NONE)
    NOTE(" SDSetiDCBXConfig call was successful with rc =%d\n", static_cast<int>(rc));
  else
    NOTE(" SDSetiDCBXConfig call failed with rc = %d\n", static_cast<int>(rc));
}

// The classic fields of the port's copy into a record.
void put_classic(const hbaDcbxSettings_t& d, ISCSI_DCBX_PORT_CONFIG* c) {
  c->IsDCBXEnabled = d.IsDCBXEnabled;
  c->IsWilling = d.IsWilling;
  c->Port_Pause_Type = d.Port_Pause_Type;
  c->SAN_Priority_CoS = d.SAN_Priority_CoS;
  c->FCoE_Priority_CoS = d.FCoE_Priority_CoS;
  c->PriorityTXMode = d.PriorityTXMode;
  c->LAN_Bandwidth_Percentage = d.LAN_Bandwidth_Percentage;
  c->SAN_Bandwidth_Percentage = d.SAN_Bandwidth_Percentage;
  c->LAN_BW_to_SAN = d.LAN_BW_to_SAN;
  c->SAN_BW_to_LAN = d.SAN_BW_to_LAN;
  std::memcpy(c->GroupPercentages, d.GroupPercentages, sizeof c->GroupPercentages);
}

void fill_copy(int instance, const ISCSI_DCBX_PORT_CONFIG& c, hbaDcbxSettings_t* d) {
  d->IsDCBXEnabled = c.IsDCBXEnabled;
  d->IsWilling = c.IsWilling;
  d->IsIEEEDCBXEnabled = c.IsIEEEDCBXEnabled;
  d->ETSConfigWilling = c.ETSConfigWilling;
  d->PFCConfigWilling = c.PFCConfigWilling;
  d->MakeRecommendation = c.MakeRecommendation;
  d->Port_Pause_Type = c.Port_Pause_Type;
  d->SAN_Priority_CoS = c.SAN_Priority_CoS;
  d->FCoE_Priority_CoS = c.FCoE_Priority_CoS;
  d->Reserved3 = c.Reserved3;
  d->PriorityTXMode = c.PriorityTXMode;
  d->LAN_BW_to_SAN = c.LAN_BW_to_SAN;
  d->SAN_BW_to_LAN = c.SAN_BW_to_LAN;
  d->CEEFCoEEnabledMask = c.CEEFCoEEnabledMask;
  d->CEEPFCEnabledMask = c.CEEPFCEnabledMask;
  d->CEENumTCPFCs = c.CEENumTCPFCs;
  d->CEEiSCSIEnabledMask = c.CEEiSCSIEnabledMask;
  for (int i = 0; i < 8; ++i) {
    d->IEEETrafficClassOfPriority[i] = c.IEEEPriorityTC[i];
    d->IEEETrafficClassBandwidth[i] = c.IEEETCBandwidth[i];
    d->IEEETSAAssignment[i] = c.IEEETCTSA[i];
  }
  d->IEEEFCoEEnabledMask = c.IEEEFCoEEnabledMask;
  d->IEEEPFCEnabledMask = c.IEEEPFCEnabledMask;
  d->IEEENumTCPFCs = c.IEEENumTCPFCs;
  d->IEEEiSCSIEnabledMask = c.IEEEiSCSIEnabledMask;
  if (bandwidth_layout(instance)) {
    d->LAN_Bandwidth_Percentage = c.LAN_Bandwidth_Percentage;
    d->SAN_Bandwidth_Percentage = c.SAN_Bandwidth_Percentage;
  } else {
    std::memcpy(d->GroupPercentages, c.GroupPercentages, sizeof d->GroupPercentages);
  }
}

// The current port, or null when there is none.
hbaEntry_t* current_port(int* instance) {
  *instance = HBA_getCurrentInstance();
  return HBA_getHBA(*instance);
}

// Reads the port's DCBX settings into its copy and notes how the read went,
// so a later dialogue knows whether the copy is the adapter's.
SDMGT_STATUS read_copy(hbaEntry_t* hba, int instance) {
  ISCSI_DCBX_PORT_CONFIG c{};
  const SDMGT_STATUS rc = SDGetiDCBXConfig(hba->device, &c);
  if (rc == SDMGT_NONE) fill_copy(instance, c, &hba->dcbxSettings);
  tcix::note_read(hba, tcix::Piece::dcbx, rc);
  return rc;
}

// The values a dialogue shows and keeps stand for the adapter's: a copy the
// start-up could not fill holds zeros, which an answer left empty would
// save over the adapter's settings. It is read again first; unread, nothing
// is asked.
bool copy_is_the_adapters(hbaEntry_t* hba, int instance) {
  if (tcix::read_failure(hba, tcix::Piece::dcbx) == SDMGT_NONE) return true;
  read_copy(hba, instance);
  return tcix::read_or_said(hba, tcix::Piece::dcbx, "DCBX settings", "; nothing was changed.");
}

}  // namespace

int zvdcbx::all_ports(const char* heading, int (*display)(void)) {
  int result = TCIX_OK;
  bool any = false;
  for (int slot = 0; slot < kHbaTableSlots && result == TCIX_OK; ++slot) {
    hbaEntry_t* hba = HBA_getHBA(slot);
    if (hba == nullptr) continue;
    any = true;
    OUT("\n");
    OUT(heading, hba->tableInst);
    HBA_setCurrentInstance(slot);
    result |= display();
  }
  if (!any) {
    OUT("%s", kNoPorts);
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return result;
}

extern "C" {

ZV_API int hbaDisplayDCBXPortSettings(void) {
  int instance = -1;
  int rc = TCIX_OK;
  if (!classic_family(HBA_getCurrentInstance())) {
    NOTE("-dcbx command not supported for this adapter.\n");
  } else if (hbaEntry_t* hba = current_port(&instance); hba != nullptr) {
    NOTE(" hbaDisplayDCBXPortSettings supported for this adapter.\n");
    ISCSI_DCBX_PORT_CONFIG c{};
    rc = static_cast<int>(SDGetiDCBXConfig(hba->device, &c));
    if (rc != SDMGT_NONE)
      NOTE(" SDGetiDCBXConfig call failed with rc = %d\n", rc);
    else
      tcix::show_dcbx_config(c, bandwidth_layout(instance));
  }
  pause_step();
  return rc;
}

// The answers change only the port's copy; the save writes it. The values in
// brackets are those from before the dialogue. The end of the input leaves
// the dialogue with 100 and the copy as it was, so nothing of a dialogue cut
// short is saved.
ZV_API int hbaConfigureDCBXPortSettings(void) {
  int instance = -1;
  if (!classic_family(HBA_getCurrentInstance())) {
    NOTE("-set_dcbxparam command not supported for this adapter.\n");
    return TCIX_OK;
  }
  NOTE(" hbaConfigureDCBXPortSettings supported for this adapter.\n");
  hbaEntry_t* hba = current_port(&instance);
  if (hba == nullptr) return TCIX_OK;
  if (!copy_is_the_adapters(hba, instance)) return TCIX_ERR_EXTENDED;
  hbaDcbxSettings_t& d = hba->dcbxSettings;
  const hbaDcbxSettings_t was = d;
  const auto cut_short = [&d, &was] {
    d = was;
    return TCIX_ERR_INVALID_PARAM;
  };
  char prompt[256];
  std::uint32_t v = 0;

  if (!ask_flag("DCBX Enable", was.IsDCBXEnabled, &d.IsDCBXEnabled)) return cut_short();
  if (!ask_flag("Willing", was.IsWilling, &d.IsWilling)) return cut_short();
  // The stored pause type: 0 disabled, 1 standard, 2 per-priority pause.
  // Option 1 is labelled per-priority pause and stores that.
  std::snprintf(prompt, sizeof prompt,
                "Port Pause Type options:\n 0=Disabled,\n 1=Per Priority Pause \n Port Pause Type[%s]:",
                was.Port_Pause_Type == 0 ? "Disabled" : was.Port_Pause_Type == 1 ? "Standard" : "Per Priority Pause");
  if (!ask_option(prompt, {0, 2}, was.Port_Pause_Type, &d.Port_Pause_Type)) return cut_short();
  std::snprintf(prompt, sizeof prompt, "SAN Priority COS[%u]:", was.SAN_Priority_CoS);
  if (!ask_number(prompt, was.SAN_Priority_CoS, 0xFFFFFFFFu, &d.SAN_Priority_CoS)) return cut_short();
  std::snprintf(prompt, sizeof prompt, "FCoE Priority COS[%u]:", was.FCoE_Priority_CoS);
  if (!ask_number(prompt, was.FCoE_Priority_CoS, 0xFFFFFFFFu, &d.FCoE_Priority_CoS)) return cut_short();
  std::snprintf(prompt, sizeof prompt, "Priority TX Mode options:\n 0=Bandwidth,\n 1=Strict\n Priority TX Mode[%s]:",
                was.PriorityTXMode != 0 ? "Strict" : "Bandwidth");
  if (!ask_option(prompt, {0, 1}, was.PriorityTXMode, &d.PriorityTXMode)) return cut_short();
  std::snprintf(prompt, sizeof prompt, "LAN Unused Bandwidth to SAN[%u]:", static_cast<unsigned>(was.LAN_BW_to_SAN));
  if (!ask_number(prompt, was.LAN_BW_to_SAN, 0xFFFFFFFFu, &v)) return cut_short();
  d.LAN_BW_to_SAN = static_cast<std::uint8_t>(v);
  std::snprintf(prompt, sizeof prompt, "SAN Unused Bandwidth to LAN[%u]:", static_cast<unsigned>(was.SAN_BW_to_LAN));
  if (!ask_number(prompt, was.SAN_BW_to_LAN, 0xFFFFFFFFu, &v)) return cut_short();
  d.SAN_BW_to_LAN = static_cast<std::uint8_t>(v);

  // A share above 100 percent cannot be meant; stored in eight bits it
  // would turn into another share.
  if (bandwidth_layout(instance)) {
    std::snprintf(prompt, sizeof prompt, "SAN Bandwidth Percentage[%u]:", was.SAN_Bandwidth_Percentage);
    if (!ask_number(prompt, was.SAN_Bandwidth_Percentage, kMaxPercent, &d.SAN_Bandwidth_Percentage))
      return cut_short();
    std::snprintf(prompt, sizeof prompt, "LAN Bandwidth Percentage[%u]:", was.LAN_Bandwidth_Percentage);
    if (!ask_number(prompt, was.LAN_Bandwidth_Percentage, kMaxPercent, &d.LAN_Bandwidth_Percentage))
      return cut_short();
  } else {
    for (int g = 0; g < 8; ++g) {
      if (g == 5)
        std::snprintf(prompt, sizeof prompt, "Priority Group %d Percentage[%d]:", g, was.GroupPercentages[g]);
      else
        std::snprintf(prompt, sizeof prompt, "Priority Group %d Percentage[%u]:", g,
                      static_cast<unsigned>(was.GroupPercentages[g]));
      if (!ask_byte(prompt, was.GroupPercentages[g], kMaxPercent, &d.GroupPercentages[g]))
        return cut_short();
    }
  }
  return TCIX_OK;
}

// The adapter's record is read and only the classic fields change: a record
// built from zero would clear the IEEE flags and tables the adapter holds.
ZV_API int hbaSaveDCBXPortSettings(void) {
  int instance = -1;
  hbaEntry_t* hba = current_port(&instance);
  if (hba == nullptr) return TCIX_OK;
  ISCSI_DCBX_PORT_CONFIG c{};
  SDMGT_STATUS rc = SDGetiDCBXConfig(hba->device, &c);
  if (rc != SDMGT_NONE) {
    NOTE(" SDGetiDCBXConfig call failed with rc = %d\n", static_cast<int>(rc));
    trace_write(rc);
    return static_cast<int>(rc);
  }
  put_classic(hba->dcbxSettings, &c);
  tcix::begin_change();
  rc = SDSetiDCBXConfig(hba->device, &c);
  trace_write(rc);
  return static_cast<int>(rc);
}

ZV_API int hbaDisplayIEEEDCBXPortSettings(void) {
  int instance = -1;
  int rc = TCIX_OK;
  if (hba_isCedarAdapter(HBA_getCurrentInstance()) == 0) {
    NOTE("-ieeedcbx command not supported for this adapter.\n");
  } else if (hbaEntry_t* hba = current_port(&instance); hba != nullptr) {
    NOTE(" hbaDisplayIEEEDCBXPortSettings supported for this adapter.\n");
    ISCSI_DCBX_PORT_CONFIG c{};
    rc = static_cast<int>(SDGetiDCBXConfig(hba->device, &c));
    if (rc != SDMGT_NONE) {
      NOTE(" SDGetiDCBXConfig call failed with rc = %d\n", rc);
    } else {
      OUT("Display IEEE DCBX Port Settings\n");
      OUT("-------------------------------\n");
      OUT(" IEEE DCBX                     \n");
      OUT("-------------------------------\n");
      OUT("IEEE DCBxEnabled   : %s\n", tf(c.IsIEEEDCBXEnabled));
      OUT("ETS Config Willing : %s\n", tf(c.ETSConfigWilling));
      OUT("PFC Config Willing : %s\n", tf(c.PFCConfigWilling));
      OUT("Make Recommendation: %s\n", tf(c.MakeRecommendation));
    }
  }
  pause_step();
  return rc;
}

ZV_API int hbaConfigureIEEEDCBXPortSettings(void) {
  int instance = -1;
  if (hba_isCedarAdapter(HBA_getCurrentInstance()) == 0) {
    NOTE("-set_dcbxieee command not supported for this adapter.\n");
    return TCIX_OK;
  }
  NOTE(" hbaConfigureIEEEDCBXPortSettings supported for this adapter.\n");
  hbaEntry_t* hba = current_port(&instance);
  if (hba == nullptr) return TCIX_OK;
  if (!copy_is_the_adapters(hba, instance)) return TCIX_ERR_EXTENDED;
  hbaDcbxSettings_t& d = hba->dcbxSettings;
  const hbaDcbxSettings_t was = d;
  if (!ask_flag("IEEE DCBX Enable", was.IsIEEEDCBXEnabled, &d.IsIEEEDCBXEnabled) ||
      !ask_flag("ETS Configuration Willing", was.ETSConfigWilling, &d.ETSConfigWilling) ||
      !ask_flag("PFC Configuration Willing", was.PFCConfigWilling, &d.PFCConfigWilling) ||
      !ask_flag("Make Recommendation", was.MakeRecommendation, &d.MakeRecommendation)) {
    // Cut short: the copy stays as it was, as in the classic dialogue.
    d = was;
    return TCIX_ERR_INVALID_PARAM;
  }
  return TCIX_OK;
}

ZV_API int hbaSaveIEEEDCBXPortSettings(void) {
  int instance = -1;
  hbaEntry_t* hba = current_port(&instance);
  if (hba == nullptr) return TCIX_OK;
  ISCSI_DCBX_PORT_CONFIG c{};
  SDMGT_STATUS rc = SDGetiDCBXConfig(hba->device, &c);
  if (rc != SDMGT_NONE) {
    NOTE(" SDGetiDCBXConfig call failed with rc = %d\n", static_cast<int>(rc));
    return static_cast<int>(rc);
  }
  const hbaDcbxSettings_t& d = hba->dcbxSettings;
  c.IsIEEEDCBXEnabled = d.IsIEEEDCBXEnabled;
  c.ETSConfigWilling = d.ETSConfigWilling;
  c.PFCConfigWilling = d.PFCConfigWilling;
  c.MakeRecommendation = d.MakeRecommendation;
  tcix::begin_change();
  rc = SDSetiDCBXConfig(hba->device, &c);
  trace_write(rc);
  return static_cast<int>(rc);
}

ZV_API int hbaDisplayDCBXSettingsForAllPorts(void) {
  NOTE(" hbaDisplayDCBXSettingsForAllPorts entered\n");
  return zvdcbx::all_ports("inst %d *** DCBX Parameters ***\n", hbaDisplayDCBXPortSettings);
}

ZV_API int hbaDisplayIEEEDCBXSettingsForAllPorts(void) {
  NOTE(" hbaDisplayIEEEDCBXSettingsForAllPorts entered\n");
  return zvdcbx::all_ports("inst %d *** DCBX Parameters ***\n", hbaDisplayIEEEDCBXPortSettings);
}

ZV_API int hba_update_port_dcbx_properties(void) {
  int last = TCIX_OK;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    hbaEntry_t* hba = HBA_getHBA(slot);
    if (hba == nullptr || !classic_family(slot)) continue;
    const SDMGT_STATUS rc = read_copy(hba, slot);
    last = static_cast<int>(rc);
    if (rc != SDMGT_NONE)
      NOTE(" SDGetiDCBXConfig call failed with rc = %d\n", static_cast<int>(rc));
    else
      NOTE(" SDGetiDCBXConfig call succeed with rc = %d\n", static_cast<int>(rc));
  }
  return last;
}

}  // extern "C"

void tcix::show_dcbx_config(const ISCSI_DCBX_PORT_CONFIG& c, bool bandwidth) {
  OUT("Display DCBX Port Settings\n");
  OUT("--------------------------\n");
  OUT("DCBX                      \n");
  OUT("--------------------------\n");
  OUT("DCBxEnabled: %s\n", tf(c.IsDCBXEnabled));
  OUT("Willing: %s\n", tf(c.IsWilling));
  OUT("Port Pause Type: %s\n", pause_name(c.Port_Pause_Type));
  OUT("SAN Priority CoS: %u\n", c.SAN_Priority_CoS);
  OUT("FCoE Priority CoS: %u\n", c.FCoE_Priority_CoS);
  OUT("\n");
  OUT("--------------------------\n");
  OUT("ETS                       \n");
  OUT("--------------------------\n");
  OUT("Priority Tx Mode: %s\n", tx_mode_name(c.PriorityTXMode));
  OUT("LAN Bandwidth Percentage: %u\n", c.LAN_Bandwidth_Percentage);
  if (bandwidth) {
    OUT("SAN Bandwidth Percentage: %u\n", c.SAN_Bandwidth_Percentage);
  } else {
    for (int g = 0; g < 8; ++g)
      OUT("Priority Group %d Bandwidth Percentage: %u\n", g, static_cast<unsigned>(c.GroupPercentages[g]));
  }
  OUT("LAN Unused Bandwidth To SAN: %u\n", static_cast<unsigned>(c.LAN_BW_to_SAN));
  OUT("SAN Unused Bandwidth To LAN: %u\n", static_cast<unsigned>(c.SAN_BW_to_LAN));
}
