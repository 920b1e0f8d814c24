// Flash update of a NIC or converged adapter and the refresh of its entry.
#include "uapi/nic/nic_flash.h"

#include <cstring>

#include "cna/cnaapi.h"
#include "core/logmessage2.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/zuapi.h"

// Writes a flash image to one adapter and then brings the inventory up to date with what the
// adapter reports afterwards. doUpdateFlash finds the inventory record for the index, opens the
// adapter, tests for K7, writes the image and reads the properties again through the same handle.
// Those properties then go into the adapter entry found by serial number and into the NIC protocol
// entries below it. The open must come first and the second read must follow the write, since it
// supplies the new versions.
#define NIC_DEBUG(...) LogDebug("NICFlash", __LINE__, __VA_ARGS__)
#define NIC_ERROR(...) LogError("NICFlash", __LINE__, __VA_ARGS__)

namespace nic {

void cna_loadflash_update_handler(std::int32_t) {}

namespace {

// The inventory's NIC function listed under the library's adapter index;
// null when the inventory lists none there.
const ZUAPI_NICInfo* listed_under(std::uint32_t adapterIndex) {
  ZUAPI_AdapterEntryList* list = ZUAPI_GetAdapterList();
  for (ZUAPI_AdapterEntry* a = list != nullptr ? list->Head : nullptr; a != nullptr; a = a->Next)
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList != nullptr ? a->PhyPortList->Head : nullptr; p != nullptr;
         p = p->Next)
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList != nullptr ? p->ProtocolList->Head : nullptr; e != nullptr;
           e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_NIC && e->Info.NICInfo.AdapterIndex == adapterIndex)
          return &e->Info.NICInfo;
  return nullptr;
}

}  // namespace

int doUpdateFlash(std::uint32_t adapterIndex, const char* imagePath, std::uint32_t options) {
  CNA_HANDLE adapter = 0;
  // The library numbers adapters as it finds them: after a discovery that
  // missed one, the index the inventory listed may name another adapter,
  // whose flash is then not written.
  const ZUAPI_NICInfo* listed = listed_under(adapterIndex);
  // A listed adapter is opened with a serial number check, an unlisted index directly.
  // OpenEntryAdapter has already closed its handle when it fails, so the error path below closes
  // nothing.
  CNA_STATUS s = listed != nullptr ? OpenEntryAdapter(*listed, &adapter) : cnaOpenAdapter(adapterIndex, &adapter);
  if (s != CNA_STATUS_OK) {
    NIC_ERROR("cnaOpenAdapter call failed = %u", s);
    return 6;
  }
  int k7 = 0;
  // k7 becomes 1 for a K7, 0 for device 0x8020 and 2 for other devices, so the test below must
  // compare with 1.
  const int rc = Nic_IsK7Adapter(adapter, &k7);
  if (rc != 0) {
    NIC_ERROR("IsK7Adapter() failed with error %d", rc);
    cnaCloseAdapter(adapter);
    return rc;
  }
  // K7 adapters are flashed without a chip reset.
  if (k7 == 1) options = 0;
  // The library takes one byte of options: 0x0101 arrives as 0x01.
  s = cnaLoadFlashImageV2(adapter, imagePath, static_cast<std::uint8_t>(options & 0xFF), cna_loadflash_update_handler);
  if (s != CNA_STATUS_OK) {
    NIC_ERROR("cnaLoadFlashImageV2 call failed = %u", s);
    cnaCloseAdapter(adapter);
    return 6;
  }
  // If this read fails the flash is already written, and only the inventory stays as it was.
  CNA_ADAPTER_PROPERTIES props{};
  s = cnaGetAdapterProperties(adapter, &props);
  if (s != CNA_STATUS_OK) {
    NIC_ERROR("cnaGetAdapterProperties call failed = %u", s);
    cnaCloseAdapter(adapter);
    return static_cast<int>(s);
  }
  NIC_DEBUG("doUpdateFlash(): Successfully got adapter properties");
  ZUAPI_AdapterEntryList* list = ZUAPI_GetAdapterList();
  NIC_DEBUG("doUpdateFlash(): Finding matching adapter entry");
  // No entry with this serial number is not an error: the refresh is skipped and the result is
  // still 0.
  ZUAPI_AdapterEntry* entry = FindAdapterEntryUsingSerialNo(list, &props);
  if (entry != nullptr) {
    NIC_DEBUG("doUpdateFlash(): Found matching adapter entry with serial number = %.*s",
              static_cast<int>(strnlen(entry->SerialNumber, sizeof entry->SerialNumber)), entry->SerialNumber);
    NIC_DEBUG("doUpdateFlash(): About to call RefreshAdapterProps");
    RefreshAdapterProps(entry, &props);
    NIC_DEBUG("doUpdateFlash(): RefreshAdapterProps call successful");
    NIC_DEBUG("doUpdateFlash(): About to refresh adapter props in protocol object");
    for (ZUAPI_PhyPortEntry* port = entry->PhyPortList != nullptr ? entry->PhyPortList->Head : nullptr;
         port != nullptr; port = port->Next) {
      for (ZUAPI_ProtocolEntry* e = port->ProtocolList != nullptr ? port->ProtocolList->Head : nullptr; e != nullptr;
           e = e->Next) {
        if (e->ProtocolType != ZUAPI_PROTOCOL_NIC) continue;
        // Each NIC protocol entry holds its own copy of the adapter properties, so refreshing the
        // adapter entry alone would leave old versions here.
        e->Info.NICInfo.AdapterProperties = props;
        const char* name = e->Info.NICInfo.PortProperties.IfName;
        NIC_DEBUG("doUpdateFlash(): Refreshed adapter properties on protocol entry with ifName = %.*s",
                  static_cast<int>(strnlen(name, sizeof e->Info.NICInfo.PortProperties.IfName)), name);
      }
    }
  }
  cnaCloseAdapter(adapter);
  return 0;
}

}  // namespace nic
