// Listing the driver's ports: the enumeration wrappers and the records they
// fill. Everything read here is the driver's answer, read through fixed
// record layouts and bounded text copies.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "zv/bytes.h"
#include "channel/zv_api_call.h"
#include "load/zv_api.h"
#include "ports/zv_api_enum.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// Asks the driver for its instances one by one and turns the answers into port and hardware
// records. zvfcapi_enumerate_ports empties both lists and reads the count; for each instance
// ask_instance then collects host number, node, port and chip data, and the interface type selects
// list_physical_port, list_virtual_port or neither. A virtual port borrows the hardware record of
// a physical port listed earlier, so the driver's order matters. The instance number advances
// apart from the driver's index, and a failed record allocation or a signal empties both lists
// again.
constexpr char kEnumerate[] = "zvfcapi_enumerate_ports";

constexpr std::uint16_t kSupportedDevices[] = {0x2422, 0x2432, 0x5422, 0x5432, 0x8432, 0x2532, 0x2533, 0x2031,
                                               0x2071, 0x2271, 0x2261, 0x8001, 0x0101, 0x8021, 0x8031, 0x8044};

template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
  // strnlen stops at the field's size, so a text that fills the field without a terminator is
  // still read within bounds. The view points into the field and must not outlive it.
  return std::string_view(field, strnlen(field, N));
}

void trace(std::uint32_t level, const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) {
  if (zv_debug & level) zvfcapi_dbg_print(kEnumerate, text, number, radix, ZV_NL);
}

// Both lists empty, whatever an earlier load left in them.
void release_lists() {
  // Port records point at hardware records, so emptying the hardware list alone would leave them
  // pointing at released memory; the two lists go together.
  if (!zv::fcdrv::list_is_empty(&zvfcapi_hw_info)) zvfcapi_free_all_hw_info();
  if (!zv::fcdrv::list_is_empty(&zvfcapi_pdb)) zvfcapi_free_all_pdb();
}

// The driver's answers about one instance.
struct Answers {
  std::uint64_t host_no = 0;
  zv_hba_node node{};
  zv_hba_port port{};
  zv_hba_chip chip{};
};

// The host number comes first because the three queries are addressed by it. The chain stops at
// the first failure, so after false the answers may be partly filled and must not be used. An
// overrun or underrun status from the node or port query also counts as a failure here, although
// those wrappers copy the data.
bool ask_instance(std::uint64_t inst, Answers& a) {
  if (zvfcapi_get_host_no(inst, &a.host_no) != EXT_STATUS_OK) return false;
  // The wrappers take a port record; only its host number is read.
  zv_priv_db probe{};
  probe.host_no = a.host_no;
  return zvfcapi_query_hbanode(&probe, &a.node) == EXT_STATUS_OK &&
         zvfcapi_query_hbaport(&probe, &a.port) == EXT_STATUS_OK &&
         zvfcapi_query_hbachip(&probe, &a.chip) == EXT_STATUS_OK;
}

// A port left out by the load (dropped) keeps its instance number unused;
// one whose chip the library does not serve (unserved) never had one.
enum class Listed { kept, dropped, unserved, out_of_memory };

// The parent is looked up by chip data among the ports already listed. Its hardware record is
// shared, not copied, so it has to live as long as the virtual port does.
Listed list_virtual_port(zv_priv_db* pdb, const zv_hba_chip& chip) {
  zv_priv_db* phy = zvfcapi_get_phy_pdb(chip);
  if (phy == nullptr) {
    trace(ZV_DEBUG_LEVEL_3, ": phy port not found for vport.");
    // Must run before the record is released, because the message reads the WWPN and the instance
    // number from it.
    zv::fcdrv::say_left_out(*pdb, "its physical port is not listed before it");
    zvfcapi_free_pdb(pdb);
    return Listed::dropped;
  }
  pdb->parent = phy;
  pdb->hw_info = phy->hw_info;
  zvfcapi_print_pdb(pdb);
  return Listed::kept;
}

// On out_of_memory the port record is not released here; the caller empties both lists instead.
// The other failures release what was taken and let the enumeration go on.
Listed list_physical_port(zv_priv_db* pdb, const Answers& a, zvfcapi_port_step step) {
  zv_hw_info* hw = zvfcapi_alloc_hw_info();
  if (hw == nullptr) {
    trace(ZV_DEBUG_LEVEL_3, ": hw_info alloc failed.");
    return Listed::out_of_memory;
  }
  // Attached before the step runs, since the step receives only the port record and reaches the
  // hardware data through it.
  pdb->hw_info = hw;
  zv::fcdrv::fill_hw_info(*hw, a.node, a.chip);
  const bool served = zvfcapi_is_supported_device(hw->device_id);
  if (!served) trace(ZV_DEBUG_LEVEL_3, ": Unsupported device_id=", hw->device_id, ZV_HEX_NUM);
  // The order of the tests keeps step from running on an unsupported chip. A null step keeps each
  // supported port.
  const bool keep = served && (step == nullptr || step(pdb) == EXT_STATUS_OK);
  if (!keep) {
    // No virtual port can share this hardware record yet, as virtual ports are attached only to a
    // parent listed before them, so both records can go.
    zvfcapi_free_hw_info(hw);
    zvfcapi_free_pdb(pdb);
    return served ? Listed::dropped : Listed::unserved;
  }
  zvfcapi_print_pdb(pdb);
  return Listed::kept;
}

// The texts of calls made without a port begin with a colon, those of calls made with a port
// record begin with a closing parenthesis. A new text has to match the way its DriverCall is
// built.
const WrapperTexts kCountTexts = {": hba_cnt_cb alloc failed.", ": get hba count failed. status=", ZV_HEX_NUM,
                                  ": exiting, status="};
const WrapperTexts kHostNoTexts = {": host_no_cb alloc failed.", ": get host no failed. status=", ZV_HEX_NUM,
                                   ": exiting, status="};
const WrapperTexts kNodeTexts = {"): node_cb alloc failed.", "): query hba node failed. status=", ZV_HEX_NUM,
                                 "): exiting, status="};
const WrapperTexts kPortTexts = {"): port_cb alloc failed.", "): query hba port failed. status=", ZV_HEX_NUM,
                                 "): exiting, status="};
const WrapperTexts kChipTexts = {"): chip_cb alloc failed.", "): query hba chip failed. status=", ZV_HEX_NUM,
                                 "): exiting, status="};

}  // namespace

// ---- Driver-call wrappers --------------------------------------------------

std::uint32_t zvfcapi_get_hba_cnt(std::uint64_t* hba_cnt) {
  DriverCall call("zvfcapi_get_hba_cnt");
  if (hba_cnt == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, ": no buffer.");
  return call.run<zv_hba_cnt_cb>(kCountTexts, zv::fcdrv::no_request,
                                 [&](const zv_hba_cnt_cb& r) { *hba_cnt = r.hba_cnt; });
}

std::uint32_t zvfcapi_get_host_no(std::uint64_t inst, std::uint64_t* host_no) {
  DriverCall call("zvfcapi_get_host_no");
  if (host_no == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, ": no buffer.");
  return call.run<zv_host_no_cb>(
      kHostNoTexts, [inst](zv_host_no_cb& r) { r.inst = inst; },
      [&](const zv_host_no_cb& r) { *host_no = r.host_no; });
}

std::uint32_t zvfcapi_query_hbanode(const zv_priv_db* pdb, zv_hba_node* phba_node) {
  DriverCall call("zvfcapi_query_hbanode", pdb);
  if (phba_node == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // The whole node is copied first and the count is then corrected in the caller's copy. The
  // letters may stand anywhere in the version text: with "1.0-vmw" and a driver count of 2, a
  // physical port gets 1 while a virtual port keeps 2.
  return call.run<zv_hba_node_cb>(kNodeTexts, zv::fcdrv::no_request, [&](const zv_hba_node_cb& r) {
    *phba_node = r.node;
    // The driver counts the adapter's ports; the host sees one per function.
    if (field_text(r.node.driver_version).find("vm") != std::string_view::npos &&
        r.node.interface_type != EXT_DEF_VIRTUAL_FC_INTF_TYPE)
      phba_node->port_count = 1;
  }, zv::fcdrv::AnswerOn::ok_or_residue);
}

std::uint32_t zvfcapi_query_hbaport(const zv_priv_db* pdb, zv_hba_port* phba_port) {
  DriverCall call("zvfcapi_query_hbaport", pdb);
  if (phba_port == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<zv_hba_port_cb>(
      kPortTexts, zv::fcdrv::no_request, [&](const zv_hba_port_cb& r) { *phba_port = r.port; },
      zv::fcdrv::AnswerOn::ok_or_residue);
}

std::uint32_t zvfcapi_query_hbachip(const zv_priv_db* pdb, zv_hba_chip* phba_chip) {
  DriverCall call("zvfcapi_query_hbachip", pdb);
  if (phba_chip == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // No AnswerOn is given, so the chip data is written on success only, unlike the node and port
  // data above.
  return call.run<zv_hba_chip_cb>(kChipTexts, zv::fcdrv::no_request,
                                  [&](const zv_hba_chip_cb& r) { *phba_chip = r.chip; });
}

// ---- Enumeration -----------------------------------------------------------

bool zvfcapi_is_supported_device(std::uint16_t device_id) {
  return std::find(std::begin(kSupportedDevices), std::end(kSupportedDevices), device_id) !=
         std::end(kSupportedDevices);
}

namespace zv::fcdrv {

// Leaves instance, parent and hw_info alone: the enumeration and the two listing functions set
// those. The copy lengths are those of the destination fields, so the driver's fields must be at
// least as long.
void fill_port_record(zv_priv_db& pdb, std::uint64_t host_no, const zv_hba_node& node, const zv_hba_port& port) {
  pdb.host_no = host_no;
  std::memcpy(pdb.wwnn, node.wwnn, sizeof pdb.wwnn);
  std::memcpy(pdb.wwpn, port.wwpn, sizeof pdb.wwpn);
  std::memcpy(pdb.port_id, port.port_id, sizeof pdb.port_id);
  pdb.port_type = port.port_type;
  pdb.port_state = port.port_state;
  pdb.topology = port.topology;
  pdb.interface_type = node.interface_type;
}

void fill_hw_info(zv_hw_info& hw, const zv_hba_node& node, const zv_hba_chip& chip) {
  hw.flash_block_size = chip.flash_block_size;
  hw.vendor_id = chip.vendor_id;
  hw.device_id = chip.device_id;
  hw.sub_vendor_id = chip.sub_vendor_id;
  hw.sub_system_id = chip.sub_system_id;
  hw.pci_domain_num = chip.pci_domain_num;
  hw.pci_bus_num = chip.pci_bus_num;
  // The device sits in bits 3 to 7 and the function in bits 0 to 2: 0x1A gives device 3, function
  // 2.
  hw.pci_dev_num = static_cast<std::uint16_t>((chip.pci_dev_func >> 3) & 0x1F);
  hw.pci_func_num = static_cast<std::uint16_t>(chip.pci_dev_func & 0x7);
  hw.chip_revision = chip.chip_revision;
  hw.pcie_link_cap = static_cast<std::uint16_t>(chip.pcie_link_cap);
  hw.pcie_link_stat = chip.pcie_link_stat;
  hw.port_num = static_cast<std::uint8_t>(chip.port_num);
  // Names and lookups format these with %s: a driver that fills the whole
  // field loses its last character rather than the text its end.
  zv::copy_field(hw.serial_num, sizeof hw.serial_num, node.serial_num, sizeof node.serial_num);
  zv::copy_field(hw.model, sizeof hw.model, node.model, sizeof node.model);
}

void say_left_out(const zv_priv_db& pdb, const char* why) {
  const std::uint8_t* w = pdb.wwpn;
  char where[40] = "";
  // The PCI address is printed only for a port with its own hardware record; a port with a parent
  // has a shared one. Without an address the text stays empty and the message names the port by
  // WWPN and instance number.
  if (pdb.hw_info != nullptr && pdb.parent == nullptr)
    std::snprintf(where, sizeof where, " (PCI %04x:%02x:%02x.%x)", pdb.hw_info->pci_domain_num,
                  pdb.hw_info->pci_bus_num, pdb.hw_info->pci_dev_num, pdb.hw_info->pci_func_num);
  std::fprintf(stderr,
               "Fibre Channel port %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x%s could not be loaded: %s; HBA instance %u "
               "is left out\n",
               w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], where, why, pdb.instance);
}

}  // namespace zv::fcdrv

std::uint32_t zvfcapi_enumerate_ports(zvfcapi_port_step step) {
  // Emptied before the driver is asked, so a failed count leaves no ports rather than those of an
  // earlier load.
  release_lists();
  std::uint64_t hba_cnt = 0;
  std::uint32_t status = zvfcapi_get_hba_cnt(&hba_cnt);
  if (status != EXT_STATUS_OK) {
    trace(ZV_DEBUG_LEVEL_3, ": get hba count failed.");
    return status;
  }
  // A count above the cap is traced but is no error: an answer of 5000 goes on with the first 1024
  // instances.
  if (hba_cnt > zv::fcdrv::kMaxPortInstances) {
    trace(ZV_DEBUG_LEVEL_3, ": hba count out of range=", hba_cnt, ZV_DEC_NUM);
    hba_cnt = zv::fcdrv::kMaxPortInstances;
  }
  // The next instance number: a port that could not be loaded takes one
  // too, so the ports after it keep the numbers users know them by.
  std::uint32_t number = 0;
  // inst is the driver's index, number the library's. If instance 0 is kept, 1 has an unserved
  // chip, 2 is not described and 3 is kept, instance 3 becomes number 2: the unserved chip took no
  // number, the undescribed one used up number 1.
  for (std::uint64_t inst = 0; inst < hba_cnt; ++inst) {
    Answers a;
    if (!ask_instance(inst, a)) {
      std::fprintf(stderr,
                   "Fibre Channel port %llu of the driver could not be loaded: the driver did not describe it; HBA "
                   "instance %u is left out\n",
                   static_cast<unsigned long long>(inst), number);
      ++number;
      continue;
    }
    zv_priv_db* pdb = zvfcapi_alloc_pdb();
    if (pdb == nullptr) {
      trace(ZV_DEBUG_LEVEL_3, ": pdb alloc failed.");
      release_lists();
      return EXT_STATUS_NO_MEMORY;
    }
    // Set before the listing functions run, because a port they drop is reported under this
    // number.
    pdb->instance = number;
    zv::fcdrv::fill_port_record(*pdb, a.host_no, a.node, a.port);
    Listed listed = Listed::kept;
    if (pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE) {
      listed = list_virtual_port(pdb, a.chip);
    } else if (pdb->interface_type == EXT_DEF_FC_INTF_TYPE) {
      listed = list_physical_port(pdb, a, step);
    } else {
      // Any other interface type stays listed, but gets no hardware record here and the step is
      // not run for it. Code that walks the list has to allow for that.
      zvfcapi_print_pdb(pdb);
    }
    if (listed == Listed::out_of_memory) {
      release_lists();
      return EXT_STATUS_NO_MEMORY;
    }
    if (listed != Listed::unserved) ++number;
    // A signal ended a wait for a lock: the process is asked to stop, and
    // the next port's waits would no longer be ended by anything.
    if (zvfcapi_wait_was_cut()) {
      trace(ZV_DEBUG_LEVEL_3, ": stopped by a signal.");
      // The ports listed so far are given up too, so an interrupted load does not hand back a
      // partial list.
      release_lists();
      return EXT_STATUS_ERR;
    }
  }
  return EXT_STATUS_OK;
}
