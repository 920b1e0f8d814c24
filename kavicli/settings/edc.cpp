/*
 * Reads one flash region from an adapter, decodes two configured and two running bits from it, and
 * reports them as text or XML. GetAdapterEDCSettings fetches and checks the region, and edc_view
 * turns the four bits into the wording and the result code that both outputs share. The all-ports
 * walk calls the single-port report without a document header and emits the header and the closing
 * status itself. A region that reads well can still give a nonzero result, because the code also
 * describes the state found.
 */
#include "settings/edc.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "settings/mfgnvram.h"
#include "settings/portsettings_util.h"
#include "xml/xml.h"

namespace {

constexpr std::uint32_t kEdcRegion = 0x18;
constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";
constexpr const char* kRule = "----------------------------";  // 28

constexpr const char* kZelvor = "Zelvor or Cisco IO Module";
constexpr const char* kBrocade = "Brocade IO Module";
constexpr const char* kInvalidStatus = "Invalid status";

void element(const char* tag, const char* text) {
  char open[64], close[64];
  std::snprintf(open, sizeof open, "<%s>", tag);
  std::snprintf(close, sizeof close, "</%s>", tag);
  zvxml::Line().markup(open).value(text).markup(close).emit();
}

}  // namespace

namespace zvportset {

// Needs nine bytes, because the flags are in byte 8, and a signature the check answers with 1. On
// 443 the output is left untouched; s itself must not be null.
int decode_edc_region(const std::uint8_t* region, std::size_t size, AdapterEDCSettings* s) {
  if (region == nullptr || size < 9 || isValidGlobalNVRAMSignature(region) != 1) return 443;
  // For example, 0x12 sets FlashEDC2 and RunningEDC1 and clears the other two. Bits outside 0x33
  // are ignored.
  const std::uint8_t status = region[8];
  s->FlashEDC1 = (status & 0x01) != 0;
  s->FlashEDC2 = (status & 0x02) != 0;
  s->RunningEDC1 = (status & 0x10) != 0;
  s->RunningEDC2 = (status & 0x20) != 0;
  return 0;
}

// The view points at string literals, so it can outlive the settings it was made from.
EdcView edc_view(const AdapterEDCSettings& s) {
  const bool f1 = s.FlashEDC1 != 0, f2 = s.FlashEDC2 != 0, r1 = s.RunningEDC1 != 0, r2 = s.RunningEDC2 != 0;
  EdcView v{};
  if (f1 && !f2) {
    v.configured_text = v.configured_xml = kZelvor;
  } else if (!f1 && f2) {
    v.configured_text = v.configured_xml = kBrocade;
  } else if (f1 && f2) {
    v.configured_text = v.configured_xml = "Invalid instruction for boot code";
  } else {
    v.configured_xml = kInvalidStatus;
    // With neither configured bit set, the text falls back to what is running while the XML
    // reports an invalid status: 0x10 gives the first module's name in text only.
    v.configured_text = r1 && !r2 ? kZelvor : !r1 && r2 ? "Brocade IO Module." : "Unknown";
  }
  v.running = r1 && !r2 ? kZelvor : !r1 && r2 ? kBrocade : kInvalidStatus;
  v.ok_first = true;
  // The tests run in order on all four bits: 0x00 gives 446, 0x01 gives 445, 0x10 gives 0 and 0x30
  // gives 444. Combinations that fit none of them end in the last branch, again with 446.
  if (!f1 && !f2 && !r1 && !r2) {
    v.summary_text = "Undefined state. Please run the appropriate EDC update package!";
    v.summary_xml = "Undefined state. Please run the appropriate EDC update package";
    v.ok_first = false;
    v.result = 446;
  } else if ((f1 || f2) && !r1 && !r2) {
    v.summary_text =
        "Configured EDC setting doesn't match the Running EDC setting. A reboot may be needed!";
    v.summary_xml = "Configured EDC setting doesn't match the Running EDC setting. A reboot may be needed";
    v.ok_first = false;
    v.result = 445;
  } else if (r1 && !r2 && !f1 && !f2) {
    v.summary_text = v.summary_xml = "Zelvor or Cisco IO Module is running.";
    v.result = 0;
  } else if (!r1 && r2 && !f1 && !f2) {
    v.summary_text = v.summary_xml = "Brocade IO Module is running.";
    v.result = 0;
  } else if (r1 && r2 && !f1 && !f2) {
    v.summary_text = v.summary_xml = kInvalidStatus;
    v.result = 444;
  } else {
    v.summary_text = "Invalid configuration. Please run the appropriate EDC update package!";
    v.summary_xml = "Invalid configuration. Please run the appropriate EDC update package";
    v.result = 446;
  }
  return v;
}

}  // namespace zvportset

extern "C" {

// Fills the settings only when it returns 0. Codes from the size query and the read are passed on
// unchanged, so callers may see values other than the ones set here.
int GetAdapterEDCSettings(SDMDevice* device, AdapterEDCSettings* settings) {
  if (device == nullptr) return 8;
  if (isVirtualPortHBA(device) != 0) return 286;
  // The record is the caller's, possibly the host's: nothing to decode into.
  if (settings == nullptr) return 8;
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, kEdcRegion, &size);
  if (rc != 0) {
    TCLILogMessage(100, "GetAdapterEDCSettings: Unable to get region size (%d)", rc);
    return rc;
  }
  // An empty region is refused before the allocation; whether a small one holds the nine bytes
  // needed is left to decode_edc_region.
  if (size == 0) return 36;
  auto* buffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (buffer == nullptr) return 115;
  rc = zv::optrom::read_region(device, buffer, size, kEdcRegion);
  if (rc == 0) {
    rc = zvportset::decode_edc_region(buffer, size, settings);
    if (rc != 0) TCLILogMessage(100, "GetAdapterEDCSettings: Invalid Signature!");
  }
  CoreFree(buffer);
  return rc;
}

int XML_DisplayEDCSettings(SDMDevice* device, AdapterEDCSettings* settings, int header, int wrapper) {
  // Stays 9 when the port or the settings are missing, since the body below is then skipped.
  int result = 9;
  char pending[256];
  std::snprintf(pending, sizeof pending, "%s", kNoHba);
  if (device != nullptr && settings != nullptr) {
    if (header != 0) XML_EmitMainHeader();
    if (wrapper != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
    const zvportset::EdcView v = zvportset::edc_view(*settings);
    zvxml::Line().markup("<Configured>").emit();
    element("EDCSetting", v.configured_xml);
    zvxml::Line().markup("</Configured>").emit();
    zvxml::Line().markup("<Running>").emit();
    element("EDCSetting", v.running);
    zvxml::Line().markup("</Running>").emit();
    if (v.ok_first) element("StatusSummary", "OK");
    element("StatusSummary", v.summary_xml);
    // Keeps the summary for the closing status, which is emitted only when header is set. The
    // all-ports walk passes 0 and closes its document itself.
    std::snprintf(pending, sizeof pending, "%s", v.summary_xml);
    result = v.result;
    if (wrapper != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  }
  if (header != 0) {
    if (result == 0)
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    else
      XML_EmitStatusMessage(1, pending, 0, 0, 1);
  }
  return result;
}

int DisplayAdapterEDCSettings(SDMDevice* device, int header, int wrapper) {
  TCLILogMessage(100, "DisplayAdapterEDCSettings: Enter...");
  // Failures of this report carry the caller's document flags; a port of the
  // all-ports view is named with its failure, in text and in its element.
  const bool walked = header == 0 && wrapper != 0 && device != nullptr;
  auto fail = [&](const char* text) {
    if (bXmlOutPut == 0) {
      if (walked) PrintHBAHeader(device);
      tcfxPrint(text);
    } else if (walked) {
      XML_EmitHBAHeaderFooter(device, 1, 0);
      XML_EmitStatusMessage(1, text, 0, 0, 0);
      XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    } else {
      XML_EmitStatusMessage(1, text, 0, header, wrapper);
    }
  };
  if (device == nullptr) {
    fail("Unable to locate the specified HBA!");
    return 8;
  }
  char message[256];
  if (isVirtualPortHBA(device) != 0) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    std::snprintf(message, sizeof message,
                  "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    fail(message);
    return 286;
  }
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  // Checked before the flash is read, so an unsupported adapter gets 7 rather than a read or
  // signature error.
  if (isVitesseEDCUpdateSupported(device) == 0) {
    std::snprintf(message, sizeof message, "Unsupported adapter (Instance %d - %s)!", zvportset::instance_of(device),
                  model);
    fail(message);
    return 7;
  }
  auto* s = static_cast<AdapterEDCSettings*>(CoreZMalloc(static_cast<int>(sizeof(AdapterEDCSettings))));
  if (s == nullptr) {
    fail("Unable to allocate memory!");
    return 115;
  }
  int rc = GetAdapterEDCSettings(device, s);
  if (rc != 0) {
    // GetAdapterEDCSettings only logs, so its codes become messages here. Codes without a case
    // share the general text but are still returned unchanged.
    switch (rc) {
      case 115: fail("Unable to allocate memory!"); break;
      case 286: {
        const std::uint8_t* w = device->DevicePortProperty.WWN;
        std::snprintf(message, sizeof message,
                      "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                      w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
        fail(message);
        break;
      }
      case 443: fail("Unable to find valid signature. Please run the appropriate EDC update package!"); break;
      default: fail("Invalid configuration. Please run the appropriate EDC update package!"); break;
    }
  } else if (bXmlOutPut != 0) {
    // The document's status carries the summary: the result says the same.
    rc = XML_DisplayEDCSettings(device, s, header, wrapper);
  } else {
    const zvportset::EdcView v = zvportset::edc_view(*s);
    PrintHBAHeader(device);
    for (const char* line : {"Configured EDC Setting:", kRule, v.configured_text, kRule, "Running EDC Setting:", kRule,
                             v.running, kRule, "Status Summary:", kRule, v.summary_text})
      tcfxPrint(line);
    // A report printed in full can therefore still return 444, 445 or 446.
    rc = v.result;
  }
  CoreFree(s);
  TCLILogMessage(100, "DisplayAdapterEDCSettings: retVal=%d", rc);
  return rc;
}

int DisplayAllAdapterEDCSettings(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvportset::say("%s", kNoHba);
    return 8;
  }
  // Emitted once for the whole walk, which is why each port below is shown with header 0.
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  // The count is of the ports asked: a port without the chip has nothing to
  // show and is no failure.
  int result = 8, asked = 0, successes = 0;
  bool failed = false;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (isVirtualPortHBA(d) != 0 || isFCOeHBA(d) != 0 || isVitesseEDCUpdateSupported(d) == 0) continue;
    ++asked;
    result = DisplayAdapterEDCSettings(d, 0, 1);
    if (result == 0)
      ++successes;
    else
      failed = true;
  }
  // Reached when the list has ports but none qualifies. In XML the header is already out, so only
  // the status is added.
  if (asked == 0) {
    if (bXmlOutPut != 0)
      XML_EmitStatusMessage(1, kNoHba, 0, 0, 1);
    else
      tcfxPrint(kNoHba);
    return 8;
  }
  // One failure turns the whole result into 442 and the ports' own codes are dropped. Results of
  // 0, 445 and 0 give "2 of 3".
  if (failed) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to query all adapters (%d of %d)", successes, asked);
    if (bXmlOutPut != 0)
      XML_EmitStatusMessage(1, text, 1, 0, 1);
    else
      tcfxPrint(text);
    return 442;
  }
  if (bXmlOutPut != 0) XML_EmitStatusMessage(0, nullptr, 1, 0, 1);
  // At least one port was asked and none failed, so this is 0.
  return result;
}

}  // extern "C"
