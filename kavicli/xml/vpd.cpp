// The VPD report.
#include "xml/vpd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/core.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/vpd.h"
#include "sdmapi.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

constexpr std::uint8_t kTagId = 0x82;
constexpr std::uint8_t kTagRead = 0x90;
constexpr std::uint8_t kTagWrite = 0x91;
constexpr std::uint8_t kTagEnd = 0x78;
// Newer chips leave the version keywords out.
constexpr int kLastVersionChip = 12;

struct Keyword {
  const char* word;  // null for the identifier string
  const char* attribute;
  bool version;      // left out for newer chips
  bool digits;       // only the value's decimal digits, as the text report shows it
};

// Index 0 is the identifier string. The three flash image versions each
// have an attribute of their own: a board may carry more than one, and an
// element holds an attribute once.
constexpr Keyword kKeywords[] = {
    {nullptr, "ProductIdentifier", false, false},
    {"PN", "PartNumber", false, false},
    {"EC", "EnginerringDateCode", false, false},
    {"SN", "SerialNumber", false, false},
    {"V0", "MiscInformation", false, false},
    {"V2", "ManufacturingDateCode", false, false},
    {"MN", "ManufacturingId", false, false},
    {"V1", "EFIDriverVersion", true, false},
    {"V3", "FirmwareVersion", true, false},
    {"V4", "BIOSVersion", true, false},
    {"V5", "FCodeVersion", true, false},
    {"RM", "FlashImageVersion", false, false},
    {"V9", "FlashImageVersionV9", false, false},
    {"VV", "FlashImageVersionVura", false, true},
    {"FC", "FcCode", false, false},
    {"FN", "FRUNumber", false, false},
};
constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

// The row of an item (tag byte or keyword characters), or -1.
int keyword_of(const std::uint8_t* item) {
  if (item[0] == kTagId) return 0;
  for (int i = 1; i < kKeywordCount; ++i)
    if (item[0] == static_cast<std::uint8_t>(kKeywords[i].word[0]) &&
        item[1] == static_cast<std::uint8_t>(kKeywords[i].word[1]))
      return i;
  return -1;
}

// The attribute a row writes, as a bit: rows sharing a name share a bit.
unsigned attribute_bit(int row) {
  for (int i = 0; i < row; ++i)
    if (std::strcmp(kKeywords[i].attribute, kKeywords[row].attribute) == 0) return 1u << i;
  return 1u << row;
}

bool hides_versions(const SDMDevice* device) {
  return device == nullptr || CoreGetKXCType(device) > kLastVersionChip;
}

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void open_document(bool second, SDMDevice* device, int header, int withHba) {
  if (header != 0) second ? XML_2_EmitMainHeader() : XML_EmitMainHeader();
  if (withHba != 0) second ? XML_2_EmitHBAHeaderFooter(device, 1, 0) : XML_EmitHBAHeaderFooter(device, 1, 0);
}

void close_document(bool second, int header, int withHba, int result, const char* message) {
  if (withHba != 0) second ? XML_2_EmitHBAHeaderFooter(nullptr, 0, 1) : XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (header == 0) return;
  const int status = result == 0 ? 0 : 1;
  const char* text = result != 0 && message[0] != '\0' ? message : nullptr;
  second ? XML_2_EmitStatusMessage(status, text, 0, 0, 1) : XML_EmitStatusMessage(status, text, 0, 0, 1);
}

void no_port(bool second, const char* message) {
  second ? XML_2_EmitStatusMessage(1, message, 0, 1, 1) : XML_EmitStatusMessage(1, message, 0, 1, 1);
}

int port_vpd(SDMDevice* device, int header, int withHba, bool second) {
  if (device == nullptr) {
    no_port(second, "Unable to locate the specified HBA!");
    return 8;
  }
  open_document(second, device, header, withHba);
  line("<VPD>");
  char message[256] = "";
  int result = 0;
  const unsigned long instance = device->DeviceNumber;
  if (CoreGetKXCType(device) < 8) {
    line("\t\t<VPD ProductIdentifier=\"\"/>");
  } else {
    std::uint8_t own[ZV_XML_VPD_SIZE] = {};
    std::uint8_t* vpd = second ? own : static_cast<std::uint8_t*>(CoreZMalloc(ZV_XML_VPD_SIZE));
    if (vpd == nullptr) {
      std::snprintf(message, sizeof message, "Unable to allocate memory!");
      result = 115;
    } else {
      std::uint32_t length = ZV_XML_VPD_SIZE;
      const SDMGT_STATUS rc = SDGetVpd(static_cast<int>(device->DeviceHandle), 0, vpd, &length);
      // Never trust the driver's count past what was asked for.
      const int got = static_cast<int>(length < ZV_XML_VPD_SIZE ? length : ZV_XML_VPD_SIZE);
      if (rc != SDMGT_NONE) {
        // Both formats say why; the second keeps the driver's code as result.
        std::snprintf(message, sizeof message, "Unable to read VPD of this HBA (Instance %lu). Error=(x%x) (%s)!",
                      instance, static_cast<unsigned>(rc), SDGetErrorString(rc));
        result = second ? static_cast<int>(rc) : 160;
      } else {
        // Both formats take the data the tags frame, whatever the
        // identifier's length: a good read is never a failure that says
        // "No error".
        const int start = verifyVpdStartTag(vpd, got);
        const int end = start == 0 ? verifyVpdEndTag(vpd, got) : 0;
        if (start != 0 || end != 0) {
          if (start != 0)
            TCLILogMessage(100, "RetrieveSpecificVPDField: No start tag found (error=%d)", start);
          else
            TCLILogMessage(100, "RetrieveSpecificVPDField: No end tag found (error=%d)", end);
          std::snprintf(message, sizeof message, "VPD data of this HBA appears to be corrupted (Instance %lu)!",
                        instance);
          result = 161;
        } else {
          PrintVdpXML(device, vpd, got);
          line("/>");
        }
      }
      if (!second) CoreFree(vpd);
    }
  }
  line("</VPD>");
  close_document(second, header, withHba, result, message);
  return result;
}

int all_vpd(bool second) {
  const SDMDeviceList* list = GetMyDeviceList();
  SDMDevice* first = list != nullptr ? list->firstDevice : nullptr;
  if (first == nullptr) {
    no_port(second, "No compatible HBA(s) found in current system !");
    return 8;
  }
  second ? XML_2_EmitMainHeader() : XML_EmitMainHeader();
  int kept = 0;
  for (SDMDevice* d = first; d != nullptr; d = d->next) {
    // The FCoE engine's entry stands for a port reported already.
    if (CoreGetKXCType(d) <= 9 || isFCOeHBA(d)) continue;
    // A later success must not hide an earlier failure.
    const int rc = port_vpd(d, 0, 1, second);
    if (rc != 0) kept = rc;
  }
  const char* text = kept != 0 ? "Unable to get VPD data for all HBAs!" : nullptr;
  second ? XML_2_EmitStatusMessage(kept != 0, text, 0, 0, 1) : XML_EmitStatusMessage(kept != 0, text, 0, 0, 1);
  return kept;
}

}  // namespace
}  // namespace zvxml

using zvxml::Line;

extern "C" {

void PrintVPDXmlField(const std::uint8_t* item, const char* value, int length, int hideVersions) {
  if (item == nullptr) return;
  const int row = zvxml::keyword_of(item);
  if (row < 0) return;
  const zvxml::Keyword& k = zvxml::kKeywords[row];
  if (k.version && hideVersions != 0) return;
  const std::size_t n = value != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::string digits = k.digits ? zv::optrom::digits_of(value, n) : std::string();
  Line l;
  if (row == 0)
    l.markup("\t\t<VPD ProductIdentifier=\"");
  else
    l.markupf(row == 1 ? "\t\t%s=\"" : "%s=\"", k.attribute);
  if (k.digits)
    l.value(digits.c_str());
  else
    l.value(value != nullptr ? value : "", n);
  l.markup("\"").emit();
}

void PrintVdpXML(SDMDevice* device, const std::uint8_t* vpd, int length) {
  const int hide = zvxml::hides_versions(device) ? 1 : 0;
  const std::size_t len = vpd != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0;
  unsigned written = 0;
  bool opened = false;
  static const std::uint8_t kIdTag[1] = {zvxml::kTagId};
  auto open_empty = [&] {
    PrintVPDXmlField(kIdTag, "", 0, hide);
    opened = true;
    written |= zvxml::attribute_bit(0);
  };
  for (std::size_t pos = 0; pos < len;) {
    const std::uint8_t tag = vpd[pos];
    if (tag == zvxml::kTagEnd) break;
    if (tag == zvxml::kTagRead || tag == zvxml::kTagWrite) {
      pos += 3;
      continue;
    }
    if (len - pos < 3) break;
    const bool id = tag == zvxml::kTagId;
    const std::size_t n = id ? zvxml::le16(vpd + pos + 1) : vpd[pos + 2];
    // An item running past the data ends the walk.
    if (n > len - pos - 3) break;
    const int row = zvxml::keyword_of(vpd + pos);
    if (row >= 0 && !(zvxml::kKeywords[row].version && hide)) {
      const unsigned bit = zvxml::attribute_bit(row);
      if ((written & bit) == 0) {
        // Attributes need their element: the identifier opens it, and data
        // without one first gets an empty identifier.
        if (row != 0 && !opened) open_empty();
        if ((written & bit) == 0) {
          PrintVPDXmlField(vpd + pos, reinterpret_cast<const char*>(vpd + pos + 3), static_cast<int>(n), hide);
          written |= bit;
          if (row == 0) opened = true;
        }
      }
    }
    pos += 3 + n;
  }
  if (!opened) open_empty();
}

int XML_EmitHbaVPDInfo(SDMDevice* device, int header, int withHba) {
  if (bXmlOutPut2) return XML_2_EmitHbaVPDInfo(device, header, withHba);
  return zvxml::port_vpd(device, header, withHba, false);
}

int XML_2_EmitHbaVPDInfo(SDMDevice* device, int header, int withHba) {
  return zvxml::port_vpd(device, header, withHba, true);
}

int XML_EmitAllHBAsVPDData(void) {
  if (bXmlOutPut2) return XML_2_EmitAllHBAsVPDData();
  return zvxml::all_vpd(false);
}

int XML_2_EmitAllHBAsVPDData(void) { return zvxml::all_vpd(true); }

}  // extern "C"
