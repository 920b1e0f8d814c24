// The alias and unsupported-boot reports of one port.
#include "xml/portsettings.h"

#include <cstring>

#include "cli/request.h"
#include "core/utils_adapter.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// GetAdapterAlias fills at most this many bytes.
constexpr int kAliasBuffer = 256;

// Both formats write the same lines: the frame's HBA element differs on its
// own.
int alias_info(SDMDevice* device, int header, int portAlias) {
  // The frame depends on header alone, so a null device with header set still gives a main header
  // and a status message, with no HBA element between them.
  if (header != 0) XML_EmitMainHeader();
  if (device != nullptr) {
    XML_EmitHBAHeader(device);
    // One byte more than the 256 that can be filled, so index 256 is free for the terminator set
    // below even when the alias uses them all.
    char alias[kAliasBuffer + 1] = "";
    // A failed read leaves the name empty.
    GetAdapterAlias(device, alias, portAlias);
    alias[kAliasBuffer] = '\0';
    line(portAlias != 0 ? "<PortAlias>" : "<HBAAlias>");
    Line().markup("\t\t<Alias Name=\"").value(alias, kAliasBuffer).markup("\" />").emit();
    line(portAlias != 0 ? "</PortAlias>" : "</HBAAlias>");
    XML_EmitHBAFooter(device);
  }
  if (header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

// Unlike alias_info, a null device writes nothing, not even the frame. The three flags are
// independent, so a caller can place the block inside a frame it has opened itself.
void boot_unsupport(SDMDevice* device, int header, int withHba, const char* message, int withStatus,
                    const char* element) {
  if (device == nullptr) return;
  if (header != 0) XML_EmitMainHeader();
  // Opens the HBA element only; the later call with 0 and 1 closes it and needs no device.
  if (withHba != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  Line().markupf("<%s>", element).emit();
  line("\t\t<Param EnableSelectableBoot=\"Unsupported\" />");
  line("\t\t<BootDevice TargetWWPN=\"Unsupported\" LUNID=\"Unsupported\" />");
  Line().markupf("</%s>", element).emit();
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (withStatus != 0) XML_EmitStatusMessage(0, message, 0, 0, 0);
  if (header != 0) XML_EmitMainFooter();
}

}  // namespace
}  // namespace zvxml

extern "C" {

// bXmlOutPut2 selects the second format's entry point; both reach the same writer.
int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias) {
  if (bXmlOutPut2) return XML_2_EmitAliasInfo(device, header, portAlias);
  return zvxml::alias_info(device, header, portAlias);
}

int XML_2_EmitAliasInfo(SDMDevice* device, int header, int portAlias) {
  return zvxml::alias_info(device, header, portAlias);
}

// The outer element is BootDevice here and BootDeviceInfo in the second format. The result is 0
// even for a null device.
int XML_PrintBootDeviceUnsupport(SDMDevice* device, int header, int withHba, const char* message, int withStatus) {
  if (bXmlOutPut2) return XML_2_PrintBootDeviceUnsupport(device, header, withHba, message, withStatus);
  zvxml::boot_unsupport(device, header, withHba, message, withStatus, "BootDevice");
  return 0;
}

int XML_2_PrintBootDeviceUnsupport(SDMDevice* device, int header, int withHba, const char* message,
                                   int withStatus) {
  zvxml::boot_unsupport(device, header, withHba, message, withStatus, "BootDeviceInfo");
  return 0;
}

}  // extern "C"
