#pragma once
// The library's port records: one zv_priv_db per listed port, one zv_hw_info
// per physical port (shared by its virtual ports), their lists and every
// lookup. Ports are named by instance number (the driver's order from 0,
// counting a port the load left out, so the ports after it keep theirs), by
// device handle (instance + 1 while open) or by adapter name.
#include <cstddef>
#include <cstdint>

#include "channel/zv_api_channel.h"
#include "ports/zv_api_list.h"

// interface_type of a port as the driver reports it.
inline constexpr std::uint16_t EXT_DEF_FC_INTF_TYPE = 1;
inline constexpr std::uint16_t EXT_DEF_SCSI_INTF_TYPE = 2;
inline constexpr std::uint16_t EXT_DEF_VIRTUAL_FC_INTF_TYPE = 3;

// features of zv_priv_db.
inline constexpr std::uint32_t HBA_EVENTS_ENABLED = 0x1;

inline constexpr char api_version[] = "v1.03 build11";
inline constexpr std::uint32_t API_MAJOR_VERSION = 0x01;
inline constexpr std::uint32_t API_MINOR_VERSION = 0x03;
inline constexpr std::uint32_t API_BUILD_VERSION = 0x0B;
inline constexpr std::uint32_t API_UPDATE_VERSION = 0x00;

// Adapter names are "zelvor-<model>-<instance>", at most this long.
inline constexpr std::size_t ZV_ADAPTER_NAME_MAX = 255;

#pragma pack(push, 1)
// Header of a flash layout table; the region entries follow it on flash.
struct zv_flt_header {
  std::uint16_t version;
  std::uint16_t length;  // bytes of region entries
  std::uint16_t checksum;
  std::uint16_t reserved;
};

struct zv_flash_region {
  std::uint32_t code;  // byte 0 region code, byte 2 attributes
  std::uint32_t size;
  std::uint32_t start;
  std::uint32_t end;
};
#pragma pack(pop)
static_assert(sizeof(zv_flt_header) == 8);
static_assert(sizeof(zv_flash_region) == 16);

struct zv_hw_info {
  std::uint32_t flash_block_size;
  vmk_ListLinks list;
  std::uint32_t flt_len;  // bytes of entries in flt
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t sub_vendor_id;
  std::uint16_t sub_system_id;
  std::uint16_t pci_domain_num;
  std::uint16_t pci_bus_num;
  std::uint16_t pci_dev_num;
  std::uint16_t pci_func_num;
  std::uint16_t chip_revision;
  std::uint16_t pcie_link_cap;
  std::uint16_t pcie_link_stat;
  std::uint8_t port_num;
  char serial_num[128];  // always terminated within the field
  char model[128];       // always terminated within the field
  zv_flt_header flt_header;
  zv_flash_region* flt;  // owned; allocated with malloc, freed with the record
  std::uint32_t fcoe_valid;
  std::uint8_t mpi_running_ver[8];
  std::uint8_t edc_running_ver[8];
  std::uint8_t mpi_flash_ver[8];
  std::uint8_t edc_flash_ver[8];
  std::uint8_t nic_bios_ver[8];
  std::uint8_t nic_fcode_ver[8];
  std::uint8_t nic_efi_ver[8];
  std::uint8_t active_image;
  std::uint64_t new_fw_attributes;
  std::uint64_t running_fw_attributes;
  std::uint32_t outage;
};

struct zv_priv_db {
  std::uint64_t host_no;   // the driver's host number, first in every port's callback record
  std::uint32_t apihandle; // the device handle while open, 0 when closed
  vmk_ListLinks list;
  std::uint32_t open_cnt;
  std::uint8_t wwnn[8];
  std::uint8_t wwpn[8];
  std::uint8_t port_id[4];
  std::uint16_t port_type;
  std::uint16_t port_state;
  std::uint16_t topology;
  std::uint16_t interface_type;
  std::uint32_t features;    // HBA_EVENTS_ENABLED
  std::uint32_t port_flags;  // bit 0: port events registered for callbacks
  // Never owned. A virtual port shares its physical port's record; a port
  // of another interface type has none, and whatever reads the hardware
  // record refuses such a port.
  zv_hw_info* hw_info;
  zv_priv_db* parent;  // a virtual port's physical port
  // The number users name the port by. A port the load could not list
  // leaves its number unused: the ports after it must not take it, or a
  // change meant for one adapter would land on another.
  std::uint32_t instance;
};

// The list heads; the lists own their records.
extern vmk_ListLinks zvfcapi_pdb;
extern vmk_ListLinks zvfcapi_hw_info;

// ---- Lookups ---------------------------------------------------------------

// The open port with this device handle; nullptr for 0 or no match.
zv_priv_db* zvfcapi_get_pdb_from_user_handle(std::uint32_t handle);
// The port of this instance number; nullptr for a number no listed port has.
zv_priv_db* zvfcapi_get_pdb_from_user_instance(std::uint32_t instance);
// Stores the record's instance number and returns 0; 1 when the list is
// empty or does not hold the record.
std::uint32_t zvfcapi_get_instance_from_pdb(const zv_priv_db* pdb, std::uint32_t* instance);
// How many instance numbers the listed ports span: the highest one and 1, 0
// with none listed. A number below it that no port has is a port the load
// left out.
std::uint32_t zvfcapi_instance_count();
// The port whose "zelvor-%s-%d" name (model, instance) equals adaptername
// exactly. Ports without a hardware record have no name.
zv_priv_db* zvfcapi_get_pdb_from_adaptername(const char* adaptername);
namespace zv::fcdrv {
// The adapter name "zelvor-<model>-<instance>" of the port of this instance
// number; the model text is cut so the whole name fits size. False for a
// port without a hardware record, which has no name.
bool adapter_name(const zv_priv_db* pdb, std::uint32_t position, char* out, std::size_t size);
}  // namespace zv::fcdrv
// The virtual port of ppdb with both names.
zv_priv_db* zvfcapi_get_vport_from_wwn(const zv_priv_db* ppdb, const std::uint8_t wwnn[8], const std::uint8_t wwpn[8]);
// The physical port at the chip's PCI location.
zv_priv_db* zvfcapi_get_phy_pdb(zv_hba_chip chip);
std::uint32_t zvfcapi_get_open_adapter_count();


// ---- Open and close bookkeeping -------------------------------------------

// 0, or 1 when no port is listed. Opening an open port keeps its handle.
std::uint64_t zvfcapi_open_adapter(zv_priv_db* pdb, std::uint32_t instance, std::uint32_t* handle);
std::uint64_t zvfcapi_close_adapter(zv_priv_db* pdb);

// ---- Creation and release --------------------------------------------------

// A zeroed record appended to its list, or nullptr; a port record takes the
// instance number after the highest listed one.
zv_priv_db* zvfcapi_alloc_pdb();
zv_hw_info* zvfcapi_alloc_hw_info();
// 0 when the record was unlinked and freed; 1 when the list does not hold it
// or its links are bad (then it stays where it is).
std::uint32_t zvfcapi_free_pdb(zv_priv_db* delete_pdb);
std::uint32_t zvfcapi_free_hw_info(zv_hw_info* del_hw_info);
// 0 when the list is empty afterwards; 1 when a record's links are bad (the
// records from that one on stay listed).
std::uint32_t zvfcapi_free_all_pdb();
std::uint32_t zvfcapi_free_all_hw_info();

// Writes the record (and its hardware record, when it has one) to the debug
// log at mask bit 0x02.
void zvfcapi_print_pdb(const zv_priv_db* pdb);
