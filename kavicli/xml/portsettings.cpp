// The driver settings, alias and unsupported-boot reports of one port.
#include "xml/portsettings.h"

#include <cstdint>
#include <cstring>

#include "core/print.h"
#include "core/utils_adapter.h"
#include "settings/driverparameters.h"
#include "xml/xml.h"

namespace zvxml {
namespace {

// GetAdapterAlias fills at most this many bytes.
constexpr int kAliasBuffer = 256;

// Both formats write the same lines: the frame's HBA element differs on its
// own.
int alias_info(SDMDevice* device, int header, int portAlias) {
  if (header != 0) XML_EmitMainHeader();
  if (device != nullptr) {
    XML_EmitHBAHeader(device);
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

void boot_unsupport(SDMDevice* device, int header, int withHba, const char* message, int withStatus,
                    const char* element) {
  if (device == nullptr) return;
  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  Line().markupf("<%s>", element).emit();
  line("\t\t<Param EnableSelectableBoot=\"Unsupported\" />");
  line("\t\t<BootDevice TargetWWPN=\"Unsupported\" LUNID=\"Unsupported\" />");
  Line().markupf("</%s>", element).emit();
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  // The message says why the port's boot devices are not served: a failure.
  if (withStatus != 0) XML_EmitStatusMessage(1, message, 0, 0, 0);
  if (header != 0) XML_EmitMainFooter();
}

// The five binding features in the order they are written; the first opens
// the Info element and the last closes it.
enum FeatureSlot { kPlusNew, kPersistentOnly, kNewOnly, kByWwpn, kByPortId, kSlots };

int feature_list(SDMDevice* device, GetFeatureResult* list, int header, int withHba, bool second) {
  if (device == nullptr) return 8;
  if (list == nullptr) return 101;
  struct Slot {
    std::uint32_t feature;
    const char* name;
    bool present = false;
    bool enabled = false;
  } slots[kSlots] = {{2, "PersistentPlusNew"}, {1, "PersistentOnly"}, {16, "NewOnly"}, {4, "BindbyWWPN"},
                     {8, "BindbyPortID"}};
  // A feature listed twice takes its later node's value.
  for (const GetFeatureResult* node = list; node != nullptr; node = node->next) {
    for (Slot& slot : slots) {
      if (slot.feature != node->Feature) continue;
      slot.present = true;
      slot.enabled = node->Current == 1;
    }
  }
  // The first format shows NewOnly only for the failover driver.
  if (!second && isCurrDriverType(device, "-fo") == 0) slots[kNewOnly].present = false;
  bool any = false;
  for (const Slot& slot : slots) any = any || slot.present;

  if (header != 0) XML_EmitMainHeader();
  if (withHba != 0) XML_EmitHBAHeaderFooter(device, 1, 0);
  line("<DriverSettings>");
  // The Info element opens and closes whichever features the driver lists,
  // so a list without PersistentPlusNew or BindbyPortID still gives a whole
  // element.
  if (any) {
    for (int i = 0; i < kSlots; ++i) {
      const Slot& slot = slots[i];
      const char* open = i == kPlusNew ? "<Info " : "";
      const char* close = i == kByPortId ? "/>" : "";
      if (slot.present)
        Line().markupf("\t\t%s%s=\"%s\"%s", open, slot.name, slot.enabled ? "Enable" : "Disable", close).emit();
      else if (*open != '\0')
        line("\t\t<Info");
      else if (*close != '\0')
        line("\t\t/>");
    }
  }
  line("</DriverSettings>");
  if (withHba != 0) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  if (header != 0) XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  return 0;
}

}  // namespace
}  // namespace zvxml

extern "C" {

int XML_EmitHBAFeatureList(SDMDevice* device, GetFeatureResult* list, int header, int withHba) {
  if (bXmlOutPut2) return XML_2_EmitHBAFeatureList(device, list, header, withHba);
  return zvxml::feature_list(device, list, header, withHba, false);
}

int XML_2_EmitHBAFeatureList(SDMDevice* device, GetFeatureResult* list, int header, int withHba) {
  return zvxml::feature_list(device, list, header, withHba, true);
}

int XML_EmitAliasInfo(SDMDevice* device, int header, int portAlias) {
  if (bXmlOutPut2) return XML_2_EmitAliasInfo(device, header, portAlias);
  return zvxml::alias_info(device, header, portAlias);
}

int XML_2_EmitAliasInfo(SDMDevice* device, int header, int portAlias) {
  return zvxml::alias_info(device, header, portAlias);
}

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
