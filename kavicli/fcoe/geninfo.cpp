// The general information of an FCoE engine port: host, model and the
// firmware the engine runs.
#include <cstdio>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/print.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/commands.h"
#include "fcoe/engine.h"
#include "xml/fcoereports.h"
#include "xml/xml.h"

namespace {

// Reports the host name, model, description and running firmware of an FCoE engine port.
// DisplayAlderGeneralInfo checks the device, then hands over to the XML emitter or to
// PrintAlderGenInfo, and turns a nonzero result into one error message. The firmware version is
// fetched by sending a request to the engine and then reading a separate status record.
void geninfo_status(const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

void geninfo_line(const char* label, const char* value) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: %s", label, value);
  tcfxPrint(line);
}

constexpr const char* kGenInfoDashes = "--------------------------------------------------------------------------------";

}  // namespace

extern "C" {

// A null device prints nothing and returns 0. The host and model lines come out before the engine
// is asked, so they appear even if the request can't be allocated.
int PrintAlderGenInfo(SDMDevice* device) {
  if (device == nullptr) return 0;
  char host[sizeof HostInformation::HostName + 1] = "";
  HostInformation* info = CreateNewHostInformation();
  if (info != nullptr) {
    GetHostInformation(info);
    // The precision bounds the read to the field's size, so a host name that fills it without a
    // terminator is still copied correctly.
    std::snprintf(host, sizeof host, "%.*s", static_cast<int>(sizeof info->HostName), info->HostName);
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  char description[129] = "";
  GetAdapterDescription(device, description, 128);
  tcfxPrint(kGenInfoDashes);
  geninfo_line("Host Name                      ", host);
  geninfo_line("HBA Model                      ", model);
  geninfo_line("HBA Description                ", description);
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) {
    geninfo_status("Unable to allocate memory for temporary buffer!");
    if (info != nullptr) DeleteHostInformation(info);
    return 115;
  }
  request->iParam = INT_SC_ALDER_GET_FW_VERSION;
  request->iAdapter = device->DeviceNumber;
  GetAlderFWVersion(device, request);
  const AlderOpStatus* status = GetAlderReadFWVersionStatus();
  // No status record prints N/A. A record with a nonzero status prints no version line, and the
  // function still returns 0.
  if (status == nullptr) {
    geninfo_line("Running Firmware Version       ", "N/A");
  } else if (status->Status == 0) {
    // The version is packed one part per byte below the top byte: 0x00010203 prints as 1.2.3.
    const std::uint32_t v = status->FwVersion;
    char version[64];
    std::snprintf(version, sizeof version, status->Golden == 0 ? "%d.%d.%d (Operational)" : "%d.%d.%d (Golden)",
                  static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF));
    geninfo_line("Running Firmware Version       ", version);
  }
  if (info != nullptr) DeleteHostInformation(info);
  CoreFree(request);
  return 0;
}

int DisplayAlderGeneralInfo(SDMDevice* device) {
  if (device == nullptr) {
    geninfo_status("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  char text[256];
  const unsigned long instance = device->DeviceNumber;
  // The kind of port is checked before any output starts, so a refusal is a single message with
  // code 8.
  if (!isFCOeHBA(device)) {
    std::snprintf(text, sizeof text, "Selected port is not a FCoE engine  (HBA Instance %lu - %s)!", instance, model);
    geninfo_status(text);
    return 8;
  }
  int result = 0;
  if (bXmlOutPut) {
    result = XML_EmitAlderGenInfo(device, 1, 1);
  } else {
    result = PrintAlderGenInfo(device);
    tcfxPrint(kGenInfoDashes);
  }
  if (result == 0) return 0;
  std::snprintf(text, sizeof text, "Error getting general information of selected FCoE engine (Instance %lu - %s)!",
                instance, model);
  geninfo_status(text);
  return result;
}

}  // extern "C"
