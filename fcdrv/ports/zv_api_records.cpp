// Port and hardware records, their lists, lookups and the open bookkeeping;
// the version entry point and the port table the main library imports.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "channel/zv_api_call.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"

// Keeps port and hardware records on two circular lists that own them, finds ports by walking the
// list, and counts opens and closes. Each head starts out linked to itself, which is the empty
// list, and a walk ends when it is back at the head. A new record is zeroed and linked before its
// caller sees it, and a release unlinks it before freeing the memory. Ports only borrow their
// hardware record, so releasing a port frees no hardware. The port lookups share one helper that
// runs a test on each record until one matches.
vmk_ListLinks zvfcapi_pdb = {&zvfcapi_pdb, &zvfcapi_pdb};
vmk_ListLinks zvfcapi_hw_info = {&zvfcapi_hw_info, &zvfcapi_hw_info};

extern "C" {
zvapi_priv_db_t api_priv_data[ZV_API_PRIV_DATA_COUNT] = {};
}

namespace {

// The links sit in the middle of the record, not at its start, so the member offset is subtracted
// to get back to the record. Passing the list head itself would give a pointer to no record, so
// walks must stop before it.
zv_priv_db* pdb_of(vmk_ListLinks* l) {
  return reinterpret_cast<zv_priv_db*>(reinterpret_cast<char*>(l) - offsetof(zv_priv_db, list));
}

zv_hw_info* hw_of(vmk_ListLinks* l) {
  return reinterpret_cast<zv_hw_info*>(reinterpret_cast<char*>(l) - offsetof(zv_hw_info, list));
}

// Calls f(pdb, position) for each port in list order until f returns true;
// returns the port it stopped at.
template <typename F>
zv_priv_db* find_port(F&& f) {
  // The next link is read after f returns, so f must not unlink or free the record it is given. A
  // callback that always returns false visits the whole list, which is how the counting functions
  // use this.
  std::uint32_t position = 0;
  for (vmk_ListLinks* l = zvfcapi_pdb.next; l != &zvfcapi_pdb; l = l->next, ++position) {
    zv_priv_db* p = pdb_of(l);
    if (f(p, position)) return p;
  }
  return nullptr;
}

// Prints only when the level 3 bit is set in the debug mask; the caller's return value is the same
// either way.
void error(const char* func_name, const char* text) {
  if (zv_debug & ZV_DEBUG_LEVEL_3) zvfcapi_dbg_print(func_name, text, 0, 0, ZV_NL);
}

// The lookups that find nothing in an empty list say so.
bool empty_ports(const char* func_name, const char* text) {
  if (!zv::fcdrv::list_is_empty(&zvfcapi_pdb)) return false;
  error(func_name, text);
  return true;
}

constexpr char kNoPdb[] = ": no pdb allocated.";
constexpr char kNoPrivData[] = ": no memory allocated for api_priv_data";

// The layout table goes first because the pointer to it lives in the record. A record that never
// got a table holds nullptr here, which free accepts.
void release_hw_info(zv_hw_info* hw) {
  std::free(hw->flt);
  std::free(hw);
}

// A zeroed record appended to the list at head.
template <typename Record>
Record* alloc_listed(zv::fcdrv::RecordKind kind, vmk_ListLinks& head, const char* func_name, const char* text) {
  void* mem = zv::fcdrv::alloc_record(kind, sizeof(Record));
  if (mem == nullptr) {
    error(func_name, text);
    return nullptr;
  }
  // Value-initialisation clears each field, so a new port starts closed, with no hardware record
  // and no parent.
  Record* r = ::new (mem) Record{};
  // A record that could not be linked has no owner, so it is freed here and the caller sees the
  // same nullptr as for a failed allocation.
  if (!zv::fcdrv::list_insert_tail(&head, &r->list)) {
    std::free(r);
    return nullptr;
  }
  return r;
}

// ---- Printing -------------------------------------------------------------

void line(const char* label, std::uint64_t value, std::uint8_t radix) {
  zvfcapi_dbg_print(nullptr, label, value, radix, ZV_NL);
}

// Label, bytes and line end are separate prints; just the last one ends the line, so the bytes
// stay beside their label.
void bytes_line(const char* label, const std::uint8_t* bytes, std::size_t n) {
  zvfcapi_dbg_print(nullptr, label, 0, 0, ZV_NNL);
  for (std::size_t i = 0; i < n; ++i) zvfcapi_dbg_print(nullptr, " ", bytes[i], ZV_HEX_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, "", 0, 0, ZV_NL);
}

template <std::size_t N>
void text_line(const char* label, const char (&field)[N]) {
  // One byte longer than the field, so that text filling all N bytes still has room for its
  // terminator.
  char text[N + 1];
  zv::copy_field(text, sizeof text, field, N);
  zvfcapi_dbg_print(nullptr, label, 0, 0, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text, 0, 0, ZV_NL);
}

// Shows the first three of the eight bytes: 8, 1, 2 prints as "8.1.2".
void version_line(const char* label, const std::uint8_t (&v)[8]) {
  zvfcapi_dbg_print(nullptr, label, v[0], ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, ".", v[1], ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, ".", v[2], ZV_DEC_NUM, ZV_NL);
}

void print_hw_info(const zv_hw_info& hw) {
  line(" Flash block: ", hw.flash_block_size, ZV_DEC_NUM);
  line(" Vendor ID: ", hw.vendor_id, ZV_HEX_NUM);
  line(" Device ID: ", hw.device_id, ZV_HEX_NUM);
  line(" Sub Vendor ID: ", hw.sub_vendor_id, ZV_HEX_NUM);
  line(" Sub System ID: ", hw.sub_system_id, ZV_HEX_NUM);
  line(" PCI Domain: ", hw.pci_domain_num, ZV_HEX_NUM);
  line(" PCI Bus: ", hw.pci_bus_num, ZV_HEX_NUM);
  line(" PCI Device: ", hw.pci_dev_num, ZV_HEX_NUM);
  line(" PCI Function: ", hw.pci_func_num, ZV_HEX_NUM);
  line(" Chip Revision: ", hw.chip_revision, ZV_HEX_NUM);
  line(" Port Num: ", hw.port_num, ZV_DEC_NUM);
  text_line(" Serial Num: ", hw.serial_num);
  text_line(" Model: ", hw.model);
  version_line(" Running MPI Version: ", hw.mpi_running_ver);
  version_line(" Running EDC Version: ", hw.edc_running_ver);
  version_line(" Flash MPI Version: ", hw.mpi_flash_ver);
  version_line(" Flash EDC Version: ", hw.edc_flash_ver);
  version_line(" NIC BIOS Version: ", hw.nic_bios_ver);
  version_line(" NIC FCODE Version: ", hw.nic_fcode_ver);
  version_line(" NIC EFI Version: ", hw.nic_efi_ver);
  line(" Active Image: ", hw.active_image, ZV_DEC_NUM);
  line(" New FW Attr: ", hw.new_fw_attributes, ZV_HEX_NUM);
  line(" Running FW Attr: ", hw.running_fw_attributes, ZV_HEX_NUM);
}

}  // namespace

// ---- Lookups ---------------------------------------------------------------

zv_priv_db* zvfcapi_get_pdb_from_user_handle(std::uint32_t handle) {
  constexpr char kFunc[] = "zvfcapi_get_pdb_from_user_handle";
  if (empty_ports(kFunc, kNoPdb)) return nullptr;
  // Closed ports hold handle 0, so without this test a zero handle would match the first closed
  // port.
  if (handle == 0) {
    error(kFunc, ": Invalid handle.");
    return nullptr;
  }
  return find_port([handle](const zv_priv_db* p, std::uint32_t) { return p->apihandle == handle; });
}

zv_priv_db* zvfcapi_get_pdb_from_user_instance(std::uint32_t instance) {
  if (empty_ports("zvfcapi_get_pdb_from_user_instance", kNoPdb)) return nullptr;
  return find_port([instance](const zv_priv_db* p, std::uint32_t) { return p->instance == instance; });
}

// The pointer is only compared with the listed records until one matches, so a record that has
// left the list is refused without being read. On failure *instance is left as it was.
std::uint32_t zvfcapi_get_instance_from_pdb(const zv_priv_db* pdb, std::uint32_t* instance) {
  if (empty_ports("zvfcapi_get_instance_from_pdb", kNoPrivData)) return EXT_STATUS_ERR;
  // A record that is not listed has no number; reporting one would name
  // another port.
  if (instance == nullptr || find_port([pdb](const zv_priv_db* p, std::uint32_t) { return p == pdb; }) == nullptr)
    return EXT_STATUS_ERR;
  *instance = pdb->instance;
  return EXT_STATUS_OK;
}

// Takes the highest number plus one instead of counting records: with instances 0, 1 and 3 listed
// the answer is 4, so a loop below it still reaches port 3.
std::uint32_t zvfcapi_instance_count() {
  std::uint32_t count = 0;
  find_port([&count](const zv_priv_db* p, std::uint32_t) {
    count = std::max(count, p->instance + 1);
    return false;
  });
  return count;
}

namespace zv::fcdrv {

bool adapter_name(const zv_priv_db* pdb, std::uint32_t position, char* out, std::size_t size) {
  // The hardware record holds the model text, so a port without one cannot be named; out is not
  // touched on failure.
  if (pdb == nullptr || pdb->hw_info == nullptr || out == nullptr || size == 0) return false;
  // The model text gives way, so the position always ends the name.
  char suffix[16];
  const int suffix_len = std::snprintf(suffix, sizeof suffix, "-%d", static_cast<int>(position));
  // Room for the model is what remains after the terminator, the seven characters of "zelvor-" and
  // the suffix. With size 16 and position 3 that is 16 - 1 - 7 - 2 = 6, so model "ABCDEFGH"
  // becomes "zelvor-ABCDEF-3", 15 characters and the terminator.
  const long room = static_cast<long>(size) - 1 - static_cast<long>(sizeof "zelvor-" - 1) - suffix_len;
  const long model_len = static_cast<long>(strnlen(pdb->hw_info->model, sizeof pdb->hw_info->model));
  std::snprintf(out, size, "zelvor-%.*s%s", static_cast<int>(std::max(0L, std::min(model_len, room))),
                pdb->hw_info->model, suffix);
  return true;
}

}  // namespace zv::fcdrv

zv_priv_db* zvfcapi_get_pdb_from_adaptername(const char* adaptername) {
  if (empty_ports("zvfcapi_get_pdb_from_adaptername", kNoPrivData) || adaptername == nullptr) return nullptr;
  // Builds each port's name afresh and compares it whole, so names follow the current model text
  // and instance. A port with no name fails the first half of the test and is passed over.
  return find_port([adaptername](const zv_priv_db* p, std::uint32_t) {
    char name[ZV_ADAPTER_NAME_MAX + 1] = {};
    return zv::fcdrv::adapter_name(p, p->instance, name, sizeof name) && std::strcmp(name, adaptername) == 0;
  });
}

zv_priv_db* zvfcapi_get_vport_from_wwn(const zv_priv_db* ppdb, const std::uint8_t wwnn[8], const std::uint8_t wwpn[8]) {
  if (empty_ports("zvfcapi_get_vport_from_wwn", kNoPdb) || wwnn == nullptr || wwpn == nullptr) return nullptr;
  // The parent must match as well as both names, so a virtual port with the same names under
  // another physical port is not returned.
  return find_port([&](const zv_priv_db* p, std::uint32_t) {
    return p->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE && p->parent == ppdb &&
           std::memcmp(p->wwnn, wwnn, sizeof p->wwnn) == 0 && std::memcmp(p->wwpn, wwpn, sizeof p->wwpn) == 0;
  });
}

zv_priv_db* zvfcapi_get_phy_pdb(zv_hba_chip chip) {
  // The device number is in bits 3 to 7 and the function in bits 0 to 2: 0x1A gives device 3,
  // function 2.
  const std::uint16_t dev = (chip.pci_dev_func >> 3) & 0x1F;
  const std::uint16_t func = chip.pci_dev_func & 0x7;
  return find_port([&](const zv_priv_db* p, std::uint32_t) {
    const zv_hw_info* hw = p->hw_info;
    // Virtual ports share the physical port's hardware record and would match its PCI location
    // too; the interface type keeps them out.
    return p->interface_type == EXT_DEF_FC_INTF_TYPE && hw != nullptr && hw->pci_domain_num == chip.pci_domain_num &&
           hw->pci_bus_num == chip.pci_bus_num && hw->pci_dev_num == dev && hw->pci_func_num == func;
  });
}

// Counts ports that hold a handle, not opens: a port opened three times adds one.
std::uint32_t zvfcapi_get_open_adapter_count() {
  std::uint32_t n = 0;
  find_port([&n](const zv_priv_db* p, std::uint32_t) {
    if (p->apihandle != 0) ++n;
    return false;
  });
  return n;
}

// ---- Open and close bookkeeping -------------------------------------------

std::uint64_t zvfcapi_open_adapter(zv_priv_db* pdb, std::uint32_t instance, std::uint32_t* handle) {
  if (zv::fcdrv::list_is_empty(&zvfcapi_pdb) || pdb == nullptr || handle == nullptr) return EXT_STATUS_ERR;
  ++pdb->open_cnt;
  // The added one keeps 0 free to mean closed, so instance 0 gets handle 1. Each open must pass
  // the port's own instance, or the handle given out earlier stops matching.
  pdb->apihandle = instance + 1;
  *handle = pdb->apihandle;
  return EXT_STATUS_OK;
}

std::uint64_t zvfcapi_close_adapter(zv_priv_db* pdb) {
  if (zv::fcdrv::list_is_empty(&zvfcapi_pdb) || pdb == nullptr) return EXT_STATUS_ERR;
  // Closing a closed port succeeds and leaves the count at 0; decrementing would wrap it to the
  // largest value.
  if (pdb->open_cnt == 0) return EXT_STATUS_OK;
  // The handle stays valid until the last of the nested opens is closed.
  if (--pdb->open_cnt == 0) pdb->apihandle = 0;
  return EXT_STATUS_OK;
}

// ---- Creation and release --------------------------------------------------

zv_priv_db* zvfcapi_alloc_pdb() {
  zv_priv_db* p =
      alloc_listed<zv_priv_db>(zv::fcdrv::RecordKind::pdb, zvfcapi_pdb, "zvfcapi_alloc_pdb", ": pdb alloc failed.");
  // Numbered once listed: a list whose links fail the check is not walked.
  if (p != nullptr) {
    std::uint32_t next = 0;
    find_port([p, &next](const zv_priv_db* q, std::uint32_t) {
      // The new record is already listed with instance 0, so it must be skipped, or the first port
      // would get 1 instead of 0. With 0 and 4 listed the new one gets 5; gaps are not reused.
      if (q != p) next = std::max(next, q->instance + 1);
      return false;
    });
    p->instance = next;
  }
  return p;
}

zv_hw_info* zvfcapi_alloc_hw_info() {
  return alloc_listed<zv_hw_info>(zv::fcdrv::RecordKind::hw_info, zvfcapi_hw_info, "zvfcapi_alloc_hw_info",
                                  ": hw_info alloc failed.");
}

// Looks the pointer up before using it, so nullptr or an unlisted record gives an error. The
// hardware record and the parent are left alone, since the port does not own them.
std::uint32_t zvfcapi_free_pdb(zv_priv_db* delete_pdb) {
  zv_priv_db* p = find_port([delete_pdb](const zv_priv_db* q, std::uint32_t) { return q == delete_pdb; });
  if (p == nullptr || !zv::fcdrv::list_remove(&p->list)) return EXT_STATUS_ERR;
  p->hw_info = nullptr;
  p->parent = nullptr;
  std::free(p);
  return EXT_STATUS_OK;
}

// Ports that point to this record are not updated, so they must be released or detached first.
std::uint32_t zvfcapi_free_hw_info(zv_hw_info* del_hw_info) {
  for (vmk_ListLinks* l = zvfcapi_hw_info.next; l != &zvfcapi_hw_info; l = l->next) {
    if (hw_of(l) != del_hw_info) continue;
    if (!zv::fcdrv::list_remove(l)) return EXT_STATUS_ERR;
    release_hw_info(del_hw_info);
    return EXT_STATUS_OK;
  }
  return EXT_STATUS_ERR;
}

std::uint32_t zvfcapi_free_all_pdb() {
  if (empty_ports("zvfcapi_free_all_pdb", kNoPdb)) return EXT_STATUS_OK;
  while (!zv::fcdrv::list_is_empty(&zvfcapi_pdb)) {
    // The head's next link is read again on each turn because the previous first record is gone.
    zv_priv_db* p = pdb_of(zvfcapi_pdb.next);
    if (!zv::fcdrv::list_remove(&p->list)) return EXT_STATUS_ERR;
    std::free(p);
  }
  return EXT_STATUS_OK;
}

std::uint32_t zvfcapi_free_all_hw_info() {
  if (zv::fcdrv::list_is_empty(&zvfcapi_hw_info)) {
    error("zvfcapi_free_all_hw_info", ": no hw_info allocated.");
    return EXT_STATUS_OK;
  }
  while (!zv::fcdrv::list_is_empty(&zvfcapi_hw_info)) {
    vmk_ListLinks* l = zvfcapi_hw_info.next;
    if (!zv::fcdrv::list_remove(l)) return EXT_STATUS_ERR;
    // Unlinking does not free, so the record can still be reached from its links here.
    release_hw_info(hw_of(l));
  }
  return EXT_STATUS_OK;
}

void zvfcapi_print_pdb(const zv_priv_db* pdb) {
  if (!(zv_debug & ZV_DEBUG_LEVEL_2) || pdb == nullptr) return;
  zvfcapi_dbg_print(nullptr, "API Private Data:", 0, 0, ZV_NL);
  line(" host no: ", pdb->host_no, ZV_HEX_NUM);
  line(" apihandle: ", pdb->apihandle, ZV_DEC_NUM);
  line(" open_cnt: ", pdb->open_cnt, ZV_DEC_NUM);
  bytes_line(" WWNN: ", pdb->wwnn, sizeof pdb->wwnn);
  bytes_line(" WWPN: ", pdb->wwpn, sizeof pdb->wwpn);
  bytes_line(" Port ID: ", pdb->port_id, sizeof pdb->port_id);
  line(" Port type: ", pdb->port_type, ZV_DEC_NUM);
  line(" Port state: ", pdb->port_state, ZV_DEC_NUM);
  line(" Topology: ", pdb->topology, ZV_DEC_NUM);
  line(" Interface Type: ", pdb->interface_type, ZV_DEC_NUM);
  if (pdb->hw_info != nullptr) print_hw_info(*pdb->hw_info);
}

// ---- Exported entry points -------------------------------------------------

std::uint32_t SDGetVersion(char* pVersion, std::uint32_t VersionSize) {
  // A null or zero-sized buffer skips the text; the number is returned regardless.
  if (pVersion != nullptr && VersionSize > 0) zv::copy_field(pVersion, VersionSize, api_version, sizeof api_version);
  // One byte per part, major highest: 1, 3, 11, 0 gives 0x01030B00, so later versions compare
  // greater.
  return (API_MAJOR_VERSION << 24) | (API_MINOR_VERSION << 16) | (API_BUILD_VERSION << 8) | API_UPDATE_VERSION;
}

zvapi_priv_db_t* check_handle(std::uint32_t instance) {
  (void)instance;  // answers no record whatever it is asked
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    zvfcapi_dbg_print("check_handle", ": entered.", 0, 0, ZV_NL);
    zvfcapi_dbg_print("check_handle", ": exiting.", 0, 0, ZV_NL);
  }
  return nullptr;
}
