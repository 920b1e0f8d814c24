// The FCoE engine's configuration parameters. The block is the engine's
// answer and is decoded only when it holds every byte the decode reads.
#include "fcoe/params.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/convergedparams.h"
#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/answers.h"
#include "fcoe/engine.h"
#include "xml/fcoereports.h"
#include "xml/xml.h"

namespace {

using zvfcoe::kDashes54;
using zvfcoe::line;
using zvfcoe::status_line;

// Reads, shows, checks and saves the engine's configuration. Display and save both start in
// GetAlderParams, which requests the configuration block for one engine port and has
// UpdateAlderLocalParams decode it into an AlderParams. Display hands that record to the XML or
// text report. A save lays the user's rows from User_AlderParam_Entry over it and passes it to
// UpdateAlderParams, so settings the user did not name keep the engine's values. The pause flags
// behind setBitMask are process-wide and hold whichever mask was set last.
constexpr const char* kRetryKey = "node.alder.params.retrycount.enable";
constexpr const char* kUpdateKey = "node.alder.params.updatefwtimeout.enable";
constexpr const char* kTimeoutKey = "node.alder.params.timeout.enable";
constexpr const char* kFcMapKey = "node.alder.params.fcmap.enable";

bool preference(const char* key) { return TCLIPreferenceGetKeyValue(key, 0) != 0; }

// The caller owns the record and must CoreFree it on every path. iAdapter is left for the caller
// to fill in, and null means the allocation failed.
AlderMgtRecord* new_request() {
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) return nullptr;
  request->iParam = INT_SC_ALDER_MANAGE_INFO;
  request->AlderManageInfo.Operation = ALDER_OP_GET_INFO;
  request->AlderManageInfo.info_param.InfoDataType = INFO_DATA_TYPE_CONFIG_PARAMETERS;
  return request;
}

// Engine port 0 is the given port; port 1 is the other port of its adapter.
SDMDevice* engine_target(SDMDevice* device, int enginePort) {
  // A port other than 0 and 1 also ends up on the other port, so a caller that accepts just those
  // two must check first, as GetAlderParams does. The lookup can give null, which both callers
  // test before using DeviceNumber.
  return enginePort == 0 ? device : FindAdapterPortMultiPortHBA(device);
}

// The keyword checks. need is a preference without which the keyword is not
// supported here; max the highest value taken.
struct Keyword {
  const char* name;
  // A pointer to member lets one row drive both the write in UpdateUserAlderParamsConfig and the
  // comparison in IsAlderConfigChanged.
  std::int32_t AlderParams::*field;
  // Inclusive: 255 is accepted for RetryCount and 256 is refused.
  std::int32_t max;
  // Null when the keyword depends on no preference.
  const char* need;
};
// FCMap has no row because it is three bytes rather than one integer; is_fcmap picks it out before
// this table is searched.
constexpr Keyword kKeywords[] = {
    {"PortSelection", &AlderParams::PortSelection, 1, nullptr},
    {"PortType", &AlderParams::PortType, 1, nullptr},
    {"PauseType", &AlderParams::PauseType, 2, nullptr},
    {"COS", &AlderParams::FCoECOS, 7, nullptr},
    {"RetryCount", &AlderParams::RetryCount, 255, kRetryKey},
    {"FwUpdateTimeOut", &AlderParams::FirmwareUpdateTimeOut, 65535, kUpdateKey},
    {"AlderTimeOut", &AlderParams::AlderTimeOut, 65535, kTimeoutKey},
    {"PriorityPauseMask", &AlderParams::PriorityPauseMask, 255, nullptr},
    {"FCoEConfig", &AlderParams::FCoEConfig, 1, nullptr},
    {"FCoEConfigMin", &AlderParams::FCoEConfigMin, 1, nullptr},
    {"FCoEConfigMax", &AlderParams::FCoEConfigMax, 1, nullptr},
    {"FCoEConfigEnable", &AlderParams::FCoEConfigEnable, 1, nullptr},
};

// Matches without regard to case and returns a pointer into the constant table, or null for an
// unknown name.
const Keyword* find_keyword(const char* name) {
  for (const Keyword& k : kKeywords)
    if (strcasecmp(name, k.name) == 0) return &k;
  return nullptr;
}

bool is_fcmap(const char* name) { return strcasecmp(name, "FCMap") == 0; }

}  // namespace

extern "C" {

int UpdateAlderLocalParams(const std::uint8_t* block, std::uint32_t length, AlderParams* params, int enginePort) {
  // The highest index read below is 162, so 163 bytes is the shortest block that can be decoded.
  // The test stands before the first assignment so that a refused block leaves params as it was.
  if (block == nullptr || params == nullptr || length < ALDER_PARAM_BLOCK_MIN) return 1105;
  // Taken from the argument, not from the block.
  params->PortSelection = enginePort;
  // The two ports keep these four settings at separate offsets. Everything read after this branch
  // is common to both ports.
  if (enginePort == 0) {
    params->PortType = block[12];
    params->PauseType = block[6];
    // The record holds the engine's mask whatever the pause type, so a save
    // that does not touch it writes it back as it was; port 0 shows its
    // flags only under priority flow control.
    params->PriorityPauseMask = block[8];
    if (params->PauseType == 2) setBitMask(params->PriorityPauseMask);
    params->FCoECOS = block[4];
  } else {
    params->PortType = block[16];
    params->PauseType = block[7];
    params->PriorityPauseMask = block[9];
    setBitMask(params->PriorityPauseMask);
    params->FCoECOS = block[5];
  }
  params->RetryCount = block[156];
  // Low byte first: bytes 0x2C and 0x01 give 0x2C | 0x100 = 300, which the report shows in units
  // of 100 ms, so 30 seconds.
  params->FirmwareUpdateTimeOut = block[152] | block[153] << 8;
  params->AlderTimeOut = block[148] | block[149] << 8;
  params->FCoEConfig = block[160];
  params->FCoEConfigMin = block[162];
  params->FCoEConfigMax = block[161];
  // Derived from the two bounds rather than read from the block. UpdateAlderParams replaces it
  // with a test of the block size before it writes.
  params->FCoEConfigEnable = params->FCoEConfigMin != 0 || params->FCoEConfigMax != 0 ? 1 : 0;
  // The block holds the map in reverse: 00 FF 0E at offsets 157 to 159 becomes 0E-FF-00 here.
  params->FCMap[0] = block[159];
  params->FCMap[1] = block[158];
  params->FCMap[2] = block[157];
  // Only a map of three zero bytes counts as unset; one with a single nonzero byte is kept as
  // read.
  if (params->FCMap[0] == 0 && params->FCMap[1] == 0 && params->FCMap[2] == 0) {
    params->FCMap[0] = 0x0E;
    params->FCMap[1] = 0xFF;
    params->FCMap[2] = 0x00;
    TCLILogMessage(100, "UpdateAlderLocalParams: Reversed to default FC Map %02X-%02X-%02X", params->FCMap[0],
                   params->FCMap[1], params->FCMap[2]);
  }
  return 0;
}

int GetAlderParams(SDMDevice* device, AlderParams* params, int enginePort) {
  if (device == nullptr) return 8;
  AlderMgtRecord* request = new_request();
  if (request == nullptr) return 115;
  SDMDevice* target = nullptr;
  if (enginePort == 0 || enginePort == 1) {
    target = engine_target(device, enginePort);
    if (target == nullptr) {
      CoreFree(request);
      return 8;
    }
    request->iAdapter = target->DeviceNumber;
  }
  // Any other engine port goes without a device, which the request answers
  // with its own failure.
  const AlderMgtRecord* result = AlderManage(target, request);
  // The request is released before the answer is read, which relies on the answer living outside
  // the request.
  CoreFree(request);
  // Without a result nothing was read: saying success would let a save go on
  // from a record that never held the engine's values.
  if (result == nullptr) return 115;
  if (result->AlderManageInfo.Status != 0) {
    TCLILogMessage(100, "GetAlderParams: %s", result->AlderManageInfo.ErrorText);
    return 1105;
  }
  // The byte count is the engine's own figure, so it is capped before it sizes the allocation and
  // the copy.
  const std::uint32_t n = std::min<std::uint32_t>(result->AlderManageInfo.TotalByteCount, ALDER_MAX_TRANSFER);
  // An empty answer still allocates one byte, so null can only mean a failed allocation. The
  // decoder then refuses the zero length with 1105.
  auto* block = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(n == 0 ? 1 : n)));
  if (block == nullptr) return 115;
  std::memcpy(block, result->AlderManageInfo.Data, n);
  const int rc = UpdateAlderLocalParams(block, n, params, enginePort);
  if (rc != 0) TCLILogMessage(100, "GetAlderParams: parameter block of %u bytes is too short", n);
  CoreFree(block);
  return rc;
}

// The return value is that of GetHostInformation, not of the printing: the report comes out in
// full even when the host lookup fails, and a missing host record gives a blank name and 0.
int PrintAlderParams(SDMDevice* device, AlderParams* params, int enginePort) {
  if (device == nullptr || params == nullptr) return 8;
  HostInformation* host = CreateNewHostInformation();
  const int rc = host != nullptr ? GetHostInformation(host) : 0;
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  char description[129] = "";
  GetAdapterDescription(device, description, 128);
  tcfxPrint(kDashes54);
  line("FCoE Parameters Port %d", enginePort);
  tcfxPrint(kDashes54);
  line("Host Name                      : %s", host != nullptr ? host->HostName : "");
  line("HBA Instance                   : %d", static_cast<int>(device->DeviceNumber));
  line("HBA Model                      : %s", model);
  line("HBA Description                : %s", description);
  const char* portType = params->PortType == 0 ? "Access" : params->PortType == 1 ? "Trunk" : "Unknown";
  line("Port Type                      : %s", portType);
  if (params->PauseType == 1) {
    tcfxPrint("Pause Type                     : Standard Pause");
  } else if (params->PauseType == 2) {
    tcfxPrint("Pause Type                     : Priority Flow Control");
    // Loads the shared flags from this record just before they are printed, since another decode
    // may have left a different mask there.
    setBitMask(params->PriorityPauseMask);
    char marks[64] = "";
    std::size_t used = 0;
    // An entry such as "0[x] " takes five characters, so eight of them need 40 of the 64 bytes and
    // used stays inside the buffer. A mask of 0x09 marks priorities 0 and 3.
    for (int i = 0; i < 8; ++i)
      used += static_cast<std::size_t>(
          std::snprintf(marks + used, sizeof marks - used, GetAlderPriorityFlag(i) == 1 ? "%d[x] " : "%d[ ] ", i));
    line("Priority Pause Mask            : %s", marks);
  } else {
    tcfxPrint("Pause Type                     : Unknown");
  }
  // The T11 format needs FCoEConfig set and at least one of the two bounds nonzero; FCoEConfig
  // alone still reports Pre-T11.
  const bool t11 = (params->FCoEConfigMin != 0 || params->FCoEConfigMax != 0) && params->FCoEConfig != 0;
  line("FCoE Config                    : %s", t11 ? "T11 Rev 0 Frame Format" : "Pre-T11 Frame Format");
  if (preference(kFcMapKey))
    line("FC MAP                         : %02X-%02X-%02X", params->FCMap[0], params->FCMap[1], params->FCMap[2]);
  line("FCoE COS                       : %d", params->FCoECOS);
  if (preference(kRetryKey)) line("Retry Count                    : %d", params->RetryCount);
  if (preference(kUpdateKey)) line("Firmware Update Timeout (100ms): %d", params->FirmwareUpdateTimeOut);
  if (preference(kTimeoutKey)) line("FCoE Engine Timeout (100ms)    : %d", params->AlderTimeOut);
  if (host != nullptr) DeleteHostInformation(host);
  return rc;
}

int DisplayAlderParameters(SDMDevice* device, int enginePort) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  const unsigned long instance = device->DeviceNumber;
  char text[256];
  // A device that is not an FCoE engine gets a message but returns 0, so the caller does not see
  // it as a failure.
  if (isFCOeHBA(device) == 0) {
    std::snprintf(text, sizeof text, "Selected port is not a FCoE engine  (HBA Instance %lu - %s)!", instance, model);
    status_line(text);
    return 0;
  }
  auto* params = static_cast<AlderParams*>(CoreZMalloc(static_cast<int>(sizeof(AlderParams))));
  if (params == nullptr) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  int rc = GetAlderParams(device, params, enginePort);
  if (rc != 0) {
    std::snprintf(text, sizeof text, "Error getting parameter settings of selected FCoE engine (Instance %lu - %s)!",
                  instance, model);
    status_line(text);
  } else if (bXmlOutPut) {
    XML_EmitAlderParametersSettingInfo(device, params, enginePort, 1, 1);
  } else {
    rc = PrintAlderParams(device, params, enginePort);
  }
  CoreFree(params);
  return rc;
}

// Stops at the first refused row, by which time earlier rows are already stored in params. On a
// nonzero return the record is half updated and must not be saved.
int UpdateUserAlderParamsConfig(SDMDevice* device, AlderParams* params, int rows) {
  if (device == nullptr || params == nullptr) return 0;
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  const int n = std::clamp(rows, 0, ZV_USER_ALDER_ENTRIES);
  for (int i = 0; i < n; ++i) {
    const UserParamEntry& row = User_AlderParam_Entry[i];
    // -1 marks a row the user did not set.
    if (row.Value == -1) continue;
    int rc = 0;
    if (is_fcmap(row.Name)) {
      // The map comes from g_AlderFCMap; the row's own value just says that one was given.
      std::memcpy(params->FCMap, g_AlderFCMap, sizeof params->FCMap);
      continue;
    }
    const Keyword* k = find_keyword(row.Name);
    // Support is tested before range. RetryCount=300 is reported as unsupported while its
    // preference is off, and as invalid, being above 255, once it is on.
    if (k == nullptr || (k->need != nullptr && !preference(k->need)))
      rc = 1130;
    else if (row.Value > k->max)
      rc = 1129;
    if (rc == 0) {
      params->*(k->field) = row.Value;
      continue;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%s FCoE parameter settings (%s=%d) (Instance %lu - %s)!",
                  rc == 1129 ? "Invalid" : "Unsupported", row.Name, row.Value,
                  static_cast<unsigned long>(device->DeviceNumber), model);
    status_line(text);
    return rc;
  }
  return 0;
}

int IsAlderConfigChanged(SDMDevice* device, AlderParams* params) {
  if (device == nullptr || params == nullptr) return 0;
  for (const UserParamEntry& row : User_AlderParam_Entry) {
    if (row.Value == -1) continue;
    // A given map counts as a change without being compared with the bytes in params.
    if (is_fcmap(row.Name)) return 1;
    if (strcasecmp(row.Name, "PortSelection") == 0) continue;
    const Keyword* k = find_keyword(row.Name);
    if (k != nullptr && params->*(k->field) != row.Value) return 1;
  }
  return 0;
}

int UpdateAlderParams(SDMDevice* device, AlderParams* params, int enginePort) {
  if (device == nullptr || params == nullptr) return 8;
  AlderMgtRecord* request = new_request();
  if (request == nullptr) return 115;
  SDMDevice* target = engine_target(device, enginePort);
  if (target == nullptr) {
    CoreFree(request);
    return 8;
  }
  request->iAdapter = target->DeviceNumber;
  const AlderMgtRecord* result = AlderManage(target, request);
  // No result means nothing was read or written; it is no success.
  if (result == nullptr) {
    CoreFree(request);
    return 115;
  }
  if (result->AlderManageInfo.Status != 0 || result->AlderManageInfo.TotalByteCount == 0) {
    CoreFree(request);
    return 1105;
  }
  // The size of the fresh answer, not the decoded bounds, decides which form the write takes.
  params->FCoEConfigEnable = result->AlderManageInfo.TotalByteCount >= ALDER_PARAM_BLOCK_FCOE ? 1 : 0;
  request->AlderManageInfo.Operation = ALDER_OP_CHANGE_CONFIG;
  const std::uint32_t mask = static_cast<std::uint32_t>(params->PriorityPauseMask);
  // With FCoEConfig 1 and mask 0x08 the word is 0x01000000 | 0x00010000 | 0x08 = 0x01010008. An
  // engine with the shorter block is sent the bare mask.
  request->AlderManageInfo.PauseAndFCoE =
      params->FCoEConfigEnable != 0
          ? 0x01000000u | (static_cast<std::uint32_t>(params->FCoEConfig) & 0xFF) << 16 | (mask & 0xFF)
          : mask;
  result = AlderManage_V2(target, request, params);
  if (result == nullptr) {
    CoreFree(request);
    return 115;
  }
  if (result->AlderManageInfo.Status != 0) {
    TCLILogMessage(100, "UpdateAlderParams: Save config failed 0x%x (%s)", result->AlderManageInfo.Status,
                   result->AlderManageInfo.ErrorText);
    CoreFree(request);
    return 1106;
  }
  // Reads the configuration again after the write. A failure here returns 115 or 1105 although the
  // write itself was accepted.
  request->AlderManageInfo.Operation = ALDER_OP_GET_INFO;
  result = AlderManage(device, request);
  CoreFree(request);
  if (result == nullptr) return 115;
  return result->AlderManageInfo.Status != 0 ? 1105 : 0;
}

int SetAlderParameters(SDMDevice* device, int enginePort) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 1109;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  const unsigned long instance = device->DeviceNumber;
  char text[256];
  if (isAdapterSupported(device, nullptr) == 0) {
    std::snprintf(text, sizeof text, "Selected FCoE engine is unsupported (Instance %lu - %s)!", instance, model);
    status_line(text);
    return 1110;
  }
  AlderParams params{};
  if (GetAlderParams(device, &params, enginePort) != 0) {
    std::snprintf(text, sizeof text, "Error getting parameter settings of selected FCoE engine (Instance %lu - %s)!",
                  instance, model);
    status_line(text);
    return 1105;
  }
  const int rc = UpdateUserAlderParamsConfig(device, &params, ZV_USER_ALDER_ENTRIES);
  // The refused keyword has already been reported, so no second message is printed, and nothing
  // has been written to the engine yet.
  if (rc != 0) return rc;
  // The different failure codes are folded into 1106 for the user.
  if (UpdateAlderParams(device, &params, enginePort) != 0) {
    std::snprintf(text, sizeof text, "Unable to save new settings on selected FCoE engine (Instance %lu - %s)!",
                  instance, model);
    status_line(text);
    return 1106;
  }
  if (bXmlOutPut) {
    XML_EmitStatusMessage(0, nullptr, 0, 1, 1);
  } else {
    std::snprintf(text, sizeof text, "Parameter settings have been saved to the FCoE device (Instance %lu - %s).",
                  instance, model);
    tcfxPrint(text);
  }
  return 0;
}

}  // extern "C"
