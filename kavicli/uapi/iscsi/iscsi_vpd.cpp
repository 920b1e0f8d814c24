// The VPD of an iSCSI port as one text for the host (the printed form is
// in iscsi_vpd_print.cpp).
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include "uapi/iscsi/iscsi_vpd.h"
#include "uapi/iscsi/iscsi_vpd_fields.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"

namespace {

using namespace iscsi::vpd_fields;

// Fixed size of the block, whatever the record holds. A field added to kFixedFields must keep the
// joined text below this, because the copy is not checked.
constexpr std::size_t kFixedTextSize = 2560;
// One less than the 256 bytes vpd_list_text reserves per item; raising it alone would break that
// bound.
constexpr std::size_t kItemMax = 255;

char* core_text(std::size_t size) { return static_cast<char*>(CoreZMalloc(static_cast<int>(size))); }

}  // namespace

namespace iscsi {

// Joins the fields in kFixedFields order. No separator is added between label and value, so the
// label has to bring its own.
void vpd_fixed_text(const SD_VPD_INFO& record, char** text, std::uint32_t* length) {
  *text = core_text(kFixedTextSize);
  *length = 0;
  if (*text == nullptr) return;
  std::string out;
  for (const FixedField& f : kFixedFields) out += f.label + fixed_value(record, f) + ";";
  // The fields are bounded well below the block's size.
  std::memcpy(*text, out.data(), out.size());
  *length = static_cast<std::uint32_t>(out.size());
}

int vpd_list_text(const VPD_V2* record, char** text, std::uint32_t* length) {
  *text = nullptr;
  *length = 0;
  if (record == nullptr) return -1;
  ISCSI_ERROR("printVPD2(): vpdInfo->NumEntries = %d", static_cast<int>(record->NumEntries));
  const std::vector<ListItem> items = list_items(*record);
  // Counts every item, even checksums that are not printed, so it is an upper bound. Three items
  // reserve 769 bytes for at most 765 characters.
  const std::size_t size = items.size() * 256 + 1;
  *text = core_text(size);
  if (*text == nullptr) return 0;
  std::string out;
  auto add = [&](const std::string& name, const std::string& value) {
    std::string item = name + ":" + value + ";";
    // The cut applies to the whole item, its closing semicolon included. A 20-character name with
    // a 240-character value makes 262 characters and loses the semicolon and the last 6 of the
    // value.
    if (item.size() > kItemMax) item.resize(kItemMax);
    out += item;
  };
  for (const ListItem& i : items) {
    ISCSI_DEBUG("TEST %3.3s  %20.20s  %s\n", i.tag.c_str(), i.name.c_str(), i.value.c_str());
    if (!is_checksum(i) && !is_unknown(i)) add(i.name, i.value);
  }
  // Second pass, so vendor entries follow all known ones. The two conditions exclude each other,
  // so no item is added twice and the reserved size holds.
  for (const ListItem& i : items)
    if (!is_checksum(i) && is_unknown(i)) add("Non Standard VPD Tag=" + i.tag, i.value);
  // Copies no terminator; the text's end relies on the zeroed remainder of the block.
  std::memcpy(*text, out.data(), out.size());
  *length = static_cast<std::uint32_t>(out.size());
  ISCSI_DEBUG("*pBufferSize = %u", *length);
  ISCSI_DEBUG("pBuffer = %s", *text);
  return 0;
}

}  // namespace iscsi

extern "C" {

// Returns -1 for bad arguments or an unknown port, or the device API's own status. In those cases
// neither output is written. A 0 with a null text means the allocation failed.
int ISCSI_GetVpd(std::uint32_t instance, char** text, std::uint32_t* length) {
  if (text == nullptr || length == nullptr) return -1;
  // No inventory, no entry and no port are all "no such port".
  bool named = false;
  iscsi::for_each_iscsi_entry(ZUAPI_GetAdapterList(), [&](ZUAPI_ProtocolEntry& e) {
    if (e.Info.iSCSIInfo.DeviceInstance == instance) named = true;
  });
  if (!named) return -1;
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) {
    ISCSI_ERROR("ISCSI_GetVpd(): no port of the command-line table has the entry's MAC address");
    return -1;
  }
  std::int32_t model = 0;
  SDMGT_STATUS status = SDGetHBAModel(hba->device, &model);
  if (status != 0) {
    ISCSI_ERROR("ISCSI_GetVpd(): SDGetHBAModel failed, return code = 0x%x", static_cast<unsigned>(status));
    return static_cast<int>(status);
  }
  // These two models deliver VPD as a keyword list; every other model is read as the fixed block
  // below.
  if (model == isdm::kModel8242 || model == isdm::kModel8342) {
    std::vector<VPD_V2> record(1);
    std::memset(record.data(), 0, sizeof(VPD_V2));
    status = SDGetVPDInfoV2(hba->device, record.data());
    if (status != 0) {
      ISCSI_ERROR("ISCSI_GetVpd(): SDGetVPDInfoV2 failed, return code = 0x%x", static_cast<unsigned>(status));
      return static_cast<int>(status);
    }
    // The result can be ignored: -1 is only for a null record.
    iscsi::vpd_list_text(record.data(), text, length);
    return 0;
  }
  SD_VPD_INFO record{};
  record.Signature = 0x02010000;  // the only record identifier the device API takes
  // Bytes the device API leaves unwritten keep this value instead of zero.
  std::memset(record.Vpd, 0x65, sizeof record.Vpd);
  status = SDGetVPDInfo(hba->device, &record);
  if (status != 0) {
    ISCSI_ERROR("ISCSI_GetVpd(): SDGetVPDInfo failed, return code = 0x%x", static_cast<unsigned>(status));
    return static_cast<int>(status);
  }
  iscsi::vpd_fixed_text(record, text, length);
  return 0;
}

}  // extern "C"
