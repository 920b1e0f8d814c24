// The printed form of a port's VPD the iSCSI command-line libraries show. A
// unit of its own: what links only these printers needs nothing else of the
// unified API.
#include "uapi/iscsi/iscsi_vpd.h"
#include "uapi/iscsi/iscsi_vpd_fields.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace iscsi::vpd_fields;

extern "C" {

void printVPD(const SD_VPD_INFO* record) {
  if (record == nullptr) return;
  for (const FixedField& f : kFixedFields) {
    std::string label(f.label);
    std::printf("%s%s\n", label.c_str(), fixed_value(*record, f).c_str());
  }
}

int printVPD2(const VPD_V2* record) {
  if (record == nullptr) return 100;
  const std::vector<ListItem> items = list_items(*record);
  std::printf("%s", items.empty() ? "NO VPD info to display.\n" : "VPD\n");
  for (const ListItem& i : items)
    if (!is_checksum(i) && !is_unknown(i)) std::printf("%-30s : %s\n", i.name.c_str(), i.value.c_str());
  for (const ListItem& i : items)
    if (!is_checksum(i) && is_unknown(i))
      std::printf("%-30s : %s\n", ("VPD Tag=" + i.tag).c_str(), i.value.c_str());
  return 0;
}

}  // extern "C"
