// The PCI function, SerDes, version, FCF VLAN and SmartSAN reports of one
// port. They write through the first format's frame, which hands over to the
// second on its own, so their lines are the same in both.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "xml/vpd.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

constexpr const char* kNoPort = "Unable to locate the specified HBA!";
constexpr const char* kNoPorts = "No compatible HBA(s) found in current system !";

// The two flags are independent, which lets a caller that has already opened the document ask for
// the HBA element alone. Pass the same flags to close_report, or the elements will not pair up.
void open_report(SDMDevice* device, int header, int withHba) {
  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
}

// Closes in the reverse order of open_report. The status block is written only with the header
// flag, so a nonzero status is not shown in a nested report.
void close_report(int header, int withHba, int status = 0) {
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (header != 0) XML_EmitStatusMessage(status, nullptr, 0, 0, 1);
}

// The node property's model as stored: a fixed field, written untrimmed.
void model_line(const SDMDevice* device) {
  // Bound as a reference to the array so that sizeof gives the field's full length, which limits
  // the read when no zero byte ends the text.
  const auto& model = device->DeviceNodeProperty.Model;
  Line().markup("\t\t<Model>").value(model, sizeof model).markup("</Model>").emit();
}

// The version reports differ only in the element name. A null device leaves out the Model line and
// a null version gives an empty element; both still end with status 0.
int version_report(SDMDevice* device, const char* version, int header, int withHba, const char* element) {
  open_report(device, header, withHba);
  line("<Info>");
  if (device != nullptr) model_line(device);
  Line().markupf("\t\t<%s>", element).value(version != nullptr ? version : "").markupf("</%s>", element).emit();
  line("</Info>");
  close_report(header, withHba);
  return 0;
}

}  // namespace
}  // namespace zvxml

using zvxml::Line;

extern "C" {

int XML_EmitHbaPCIFunction(SDMDevice* device, int header, int withHba) {
  if (device == nullptr) {
    // Throughout this file a status sent before any main header passes 0, 1, 1 as its last
    // arguments, and one that ends an open document passes 0, 0, 1.
    XML_EmitStatusMessage(1, zvxml::kNoPort, 0, 1, 1);
    return 8;
  }
  zvxml::open_report(device, header, withHba);
  CHIPPROPERTY chip;
  std::memset(&chip, 0, sizeof chip);
  // The driver is asked first. If the call fails, the report is still written in full from the
  // stored property, and the status block carries 1 when a header was asked for.
  const SDMGT_STATUS rc = SDGetHbaDeviceChipProperty(static_cast<std::int32_t>(device->DeviceHandle), &chip);
  if (rc != SDMGT_NONE) {
    TCLILogMessage(100, "XML_EmitHbaPCIFunction: SDGetHbaDeviceChipProperty failed (0x%x) (%s)",
                   static_cast<unsigned>(rc), SDGetErrorString(rc));
    // The port record's own copy stands in.
    chip = device->DeviceChipProperty;
  }
  // The slot byte packs two numbers: the upper five bits are the device, the lower three the
  // function. A value of 0x1A gives DeviceNum 3 and FunctionNum 2.
  const unsigned bus = chip.PciBusNumber & 0xFFu;
  const unsigned slot = chip.PciSlotNumber & 0xFFu;
  zvxml::line("<PCIFunction>");
  Line().markupf("\t\t<PCI BusNum=\"%u\"/>", bus).emit();
  Line().markupf("\t\t<PCI DeviceNum=\"%u\"/>", slot >> 3).emit();
  Line().markupf("\t\t<PCI FunctionNum=\"%u\"/>", slot & 7u).emit();
  zvxml::line("</PCIFunction>");
  zvxml::close_report(header, withHba, rc != SDMGT_NONE ? 1 : 0);
  return 0;
}

// Opens the document once and then asks for each port with header 0 and withHba 1, so the ports
// nest inside a single frame.
int XML_EmitAllAdaptersPCIFunction(void) {
  const SDMDeviceList* list = GetMyDeviceList();
  SDMDevice* first = list != nullptr ? list->firstDevice : nullptr;
  if (first == nullptr) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, 1, 1);
    return 8;
  }
  XML_EmitMainHeader();
  for (SDMDevice* d = first; d != nullptr; d = d->next) {
    // The FCoE engine's entry is a function of a port listed already.
    if (isFCOeHBA(d) > 0) continue;
    XML_EmitHbaPCIFunction(d, 0, 1);
  }
  XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

namespace {

constexpr const char* kSerdesUnread = "Unable to read serdes parameter!";

// Taking the array by reference keeps sizeof at 256 for both the clearing and the driver call.
// Whatever the driver leaves unfilled stays zero.
SDMGT_STATUS read_serdes(SDMDevice* device, char (&text)[256]) {
  std::memset(text, 0, sizeof text);
  return SDReadSerdesParams(static_cast<std::int32_t>(device->DeviceHandle), reinterpret_cast<std::uint8_t*>(text),
                            sizeof text);
}

void serdes_element(const char (&text)[256]) {
  zvxml::line("<Serdes>");
  // The driver's text may fill the buffer without a terminator.
  Line().markup("\t\t<Read Params=\"").value(text, sizeof text).markup("\"/>").emit();
  zvxml::line("</Serdes>");
}

}  // namespace

int XML_EmitReadAdaptersSerdesParams(SDMDevice* device) {
  if (device == nullptr) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, 1, 1);
    return 8;
  }
  // Opened before the read, so the failure message below ends a document that is already open.
  XML_EmitMainHeader();
  char text[256];
  if (read_serdes(device, text) != SDMGT_NONE) {
    XML_EmitStatusMessage(1, kSerdesUnread, 0, 0, 1);
    return 700;
  }
  serdes_element(text);
  XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

int XML_EmitReadAllAdaptersSerdesParams(void) {
  const SDMDeviceList* list = GetMyDeviceList();
  // Counts the ports that got an element. It also triggers the main header, which is held back
  // until the first such port.
  int shown = 0;
  int failed = 0;
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    // Virtual ports are passed over before the driver is asked.
    if (isVirtualPortHBA(d) > 0) continue;
    char text[256];
    const SDMGT_STATUS rc = read_serdes(d, text);
    // A card without serdes parameters is no port of this report.
    if (rc == SDMGT_COMMAND_NOT_SUPPORTED) continue;
    if (shown++ == 0) XML_EmitMainHeader();
    XML_EmitHBAHeaderFooter(d, 1, 0);
    if (rc == SDMGT_NONE) {
      serdes_element(text);
    } else {
      // The port that could not be read says so in its own element.
      failed = 700;
      XML_EmitStatusMessage(1, kSerdesUnread, 0, 0, 0);
    }
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  }
  // No header has been written here, so the message forms a document of its own. This covers a
  // missing list, an empty one, and one where every port was skipped.
  if (shown == 0) {
    XML_EmitStatusMessage(1, zvxml::kNoPorts, 0, 1, 1);
    return 8;
  }
  XML_EmitStatusMessage(failed != 0 ? 1 : 0, failed != 0 ? kSerdesUnread : nullptr, 0, 0, 1);
  return failed;
}

int XML_EmitDisplayHbaMultibootVersion(SDMDevice* device, const char* version, int header, int withHba) {
  return zvxml::version_report(device, version, header, withHba, "MBIVersion");
}

int XML_EmitDisplayHbaCRBInitVersion(SDMDevice* device, const char* version, int header, int withHba) {
  return zvxml::version_report(device, version, header, withHba, "CRBInitVersion");
}

int XML_EmitDisplayHbaFFVVersion(SDMDevice* device, const char* version, int header, int withHba) {
  return zvxml::version_report(device, version, header, withHba, "FFV");
}

// Works from an image file and not a port, so there is no HBA element. Without a path the version
// is ignored as well: the report shows N/A and 0.00.00 even if a version was passed.
int XML_EmitDisplayImageMultibootVersion(const char* path, const char* version, int header) {
  if (header != 0) XML_EmitMainHeader();
  zvxml::line("<Info>");
  Line().markup("\t\t<MBIFile>").value(path != nullptr ? path : "N/A").markup("</MBIFile>").emit();
  Line()
      .markup("\t\t<MBIVersion>")
      .value(path != nullptr && version != nullptr ? version : "0.00.00")
      .markup("</MBIVersion>")
      .emit();
  zvxml::line("</Info>");
  if (header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

int XML_DisplayFCFPrimaryVLanIdSettings(SDMDevice* device, std::int32_t vlanId, std::int32_t selectionEnable,
                                        int header, int withHba) {
  zvxml::open_report(device, header, withHba);
  zvxml::line("<FCF>");
  Line().markupf("<PrimaryVLANId>%d</PrimaryVLANId>", static_cast<int>(vlanId)).emit();
  Line()
      .markupf("<PrimaryVLANIdSelectionEnable>%d</PrimaryVLANIdSelectionEnable>", static_cast<int>(selectionEnable))
      .emit();
  zvxml::line("</FCF>");
  zvxml::close_report(header, withHba);
  return 0;
}

// Only a state of exactly 1 reads as Enabled; 0, 2 or any other value gives Disabled.
int XML_EmitGetSmartSANFCStatus(SDMDevice* device, std::uint8_t state, int header, int withHba) {
  zvxml::open_report(device, header, withHba);
  zvxml::line("<SmartSANInfo>");
  Line().markupf("<SmartSAN>%s</SmartSAN>", state == 1 ? "Enabled" : "Disabled").emit();
  zvxml::line("</SmartSANInfo>");
  zvxml::close_report(header, withHba);
  return 0;
}

}  // extern "C"
