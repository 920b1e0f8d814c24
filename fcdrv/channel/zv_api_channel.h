#pragma once
// The two management channels to the native Fibre Channel driver: their
// callbacks, the size of every callback record, the records of the port
// enumeration and the channel state. Every request to the driver is one
// synchronous callback carrying one record that the driver fills.
#include <array>
#include <cstddef>
#include <cstdint>

#include "vmkmgmt.h"

#define ZV_INTERFACE_NAME "zvnativefc"
#define ZV_CNA_INTERFACE_NAME "zvnativefc_cna"
#define ZV_INTERFACE_VENDOR "Zelvor"

inline constexpr std::uint32_t ZV_INTERFACE_REVISION = 0x01000000;
inline constexpr std::uint32_t ZV_NUM_CALLBACKS = 48;
inline constexpr std::uint32_t ZV_NUM_CNA_CALLBACKS = 5;

// The driver tells its users apart by these.
inline constexpr std::uint64_t ZV_FCAPI_COOKIE = 401;
inline constexpr std::uint64_t ZV_CNAAPI_COOKIE = 402;

// Callback ids of the Fibre Channel channel: the platform reserves the ids
// up to VMK_MGMT_RESERVED_CALLBACKS, so the first callback is 16.
inline constexpr std::uint64_t ZV_GET_HBA_CNT = VMK_MGMT_RESERVED_CALLBACKS + 1;
inline constexpr std::uint64_t ZV_GET_HOST_NO = 17;
inline constexpr std::uint64_t ZV_GET_HBA_NODE = 18;
inline constexpr std::uint64_t ZV_GET_HBA_PORT = 19;
inline constexpr std::uint64_t ZV_GET_HBA_CHIP = 20;
inline constexpr std::uint64_t ZV_READ_FLASH = 21;
inline constexpr std::uint64_t ZV_WRITE_FLASH = 22;
inline constexpr std::uint64_t ZV_READ_NVRAM = 23;
inline constexpr std::uint64_t ZV_WRITE_NVRAM = 24;
inline constexpr std::uint64_t ZV_READ_VPD = 25;
inline constexpr std::uint64_t ZV_WRITE_VPD = 26;
inline constexpr std::uint64_t ZV_RESET_FW = 27;
inline constexpr std::uint64_t ZV_FCP_PRIO_CFG_CMD = 28;
inline constexpr std::uint64_t ZV_I2C_OP = 29;
inline constexpr std::uint64_t ZV_SCSI_PASSTHRU = 30;
inline constexpr std::uint64_t ZV_FW_DUMP_OP = 31;
inline constexpr std::uint64_t ZV_MSIOCB_PASSTHRU = 32;
inline constexpr std::uint64_t ZV_GET_DISC_PORT = 33;
inline constexpr std::uint64_t ZV_GET_DISC_TARGET = 34;
inline constexpr std::uint64_t ZV_AEN_REG = 35;
inline constexpr std::uint64_t ZV_AEN_GET = 36;
inline constexpr std::uint64_t ZV_GET_STATS = 37;
inline constexpr std::uint64_t ZV_SEND_LOOPBACK = 38;
inline constexpr std::uint64_t ZV_GET_BOARD_TEMP = 39;
inline constexpr std::uint64_t ZV_GET_SERDES_PARAMS = 40;
inline constexpr std::uint64_t ZV_GET_FCET_DUMP = 41;
inline constexpr std::uint64_t ZV_BEACON = 42;
inline constexpr std::uint64_t ZV_GET_PORT_SUMMARY = 43;
inline constexpr std::uint64_t ZV_QUERY_DRIVER = 44;
inline constexpr std::uint64_t ZV_QUERY_FW = 45;
inline constexpr std::uint64_t ZV_GET_LUN_BY_Q = 46;
inline constexpr std::uint64_t ZV_WWPN_TO_SCSIADDR = 47;
inline constexpr std::uint64_t ZV_SEND_ELS_RNID = 48;
inline constexpr std::uint64_t ZV_SET_RNID_PARAMS = 49;
inline constexpr std::uint64_t ZV_GET_VPORT_LIST = 50;
inline constexpr std::uint64_t ZV_UPDATE_PORT_PARAM = 51;
inline constexpr std::uint64_t ZV_HOST_SIDE_QOS = 52;
inline constexpr std::uint64_t ZV_GET_RNID_PARAMS = 53;
inline constexpr std::uint64_t ZV_SERDES_REG_OP = 54;
inline constexpr std::uint64_t ZV_GET_HBA_PORT_EX = 55;
inline constexpr std::uint64_t ZV_GET_QOS_CONFIG = 56;
inline constexpr std::uint64_t ZV_GET_HBA_NODE_EX = 57;
inline constexpr std::uint64_t ZV_FLASH_UPDATE_CAPS = 58;
inline constexpr std::uint64_t ZV_GET_BBCR_DATA = 59;
inline constexpr std::uint64_t ZV_GET_PRIV_STATS = 60;
inline constexpr std::uint64_t ZV_RESET_STATS = 61;
inline constexpr std::uint64_t ZV_DPORT_DIAGNOSTICS = 62;
inline constexpr std::uint64_t ZV_GET_PRIV_STATS_EX = 63;

// Callback ids of the converged channel, numbered the same way.
inline constexpr std::uint64_t ZV_QUERY_CNA_PORT = VMK_MGMT_RESERVED_CALLBACKS + 1;
inline constexpr std::uint64_t ZV_QUERY_ADAPTER_VERSIONS = 17;
inline constexpr std::uint64_t ZV_GET_DCBX_PARAM = 18;
inline constexpr std::uint64_t ZV_GET_XGMAC_STATS = 19;
inline constexpr std::uint64_t ZV_SERDES_REG_OP_EX = 20;

enum class zv_channel : std::uint8_t { fc, cna };

// One callback: the ids of the two channels overlap, so the channel is part
// of the name.
struct zv_callback_key {
  zv_channel channel;
  std::uint64_t id;
};

struct zv_callback_row {
  std::uint64_t id;
  std::uint32_t size;       // bytes of the record, element 0 of parmSizes
  std::uint32_t parm_type;  // VMK_MGMT_PARMTYPE_*
};

namespace zv::fcdrv::table {
inline constexpr std::uint32_t OUT = VMK_MGMT_PARMTYPE_OUT;
inline constexpr std::uint32_t INOUT = VMK_MGMT_PARMTYPE_INOUT;
}  // namespace zv::fcdrv::table

// The one place that gives a callback record its size: the signatures are
// built from these rows, and every record type is pinned to its row.
inline constexpr zv_callback_row zv_fcapi_callback_table[ZV_NUM_CALLBACKS] = {
    {ZV_GET_HBA_CNT, 12, zv::fcdrv::table::OUT},  // the driver only answers
    {ZV_GET_HOST_NO, 20, zv::fcdrv::table::INOUT},
    {ZV_GET_HBA_NODE, 812, zv::fcdrv::table::INOUT},
    {ZV_GET_HBA_PORT, 62, zv::fcdrv::table::INOUT},
    {ZV_GET_HBA_CHIP, 76, zv::fcdrv::table::INOUT},
    {ZV_READ_FLASH, 2097196, zv::fcdrv::table::INOUT},
    {ZV_WRITE_FLASH, 2097196, zv::fcdrv::table::INOUT},
    {ZV_READ_NVRAM, 4116, zv::fcdrv::table::INOUT},
    {ZV_WRITE_NVRAM, 4116, zv::fcdrv::table::INOUT},
    {ZV_READ_VPD, 4116, zv::fcdrv::table::INOUT},
    {ZV_WRITE_VPD, 4116, zv::fcdrv::table::INOUT},
    {ZV_RESET_FW, 16, zv::fcdrv::table::INOUT},
    {ZV_FCP_PRIO_CFG_CMD, 32792, zv::fcdrv::table::INOUT},
    {ZV_I2C_OP, 88, zv::fcdrv::table::INOUT},
    {ZV_SCSI_PASSTHRU, 262528, zv::fcdrv::table::INOUT},
    {ZV_FW_DUMP_OP, 262172, zv::fcdrv::table::INOUT},
    {ZV_MSIOCB_PASSTHRU, 262196, zv::fcdrv::table::INOUT},
    {ZV_GET_DISC_PORT, 80, zv::fcdrv::table::INOUT},
    {ZV_GET_DISC_TARGET, 80, zv::fcdrv::table::INOUT},
    {ZV_AEN_REG, 20, zv::fcdrv::table::INOUT},
    {ZV_AEN_GET, 262158, zv::fcdrv::table::INOUT},
    {ZV_GET_STATS, 140, zv::fcdrv::table::INOUT},
    {ZV_SEND_LOOPBACK, 131123, zv::fcdrv::table::INOUT},
    {ZV_GET_BOARD_TEMP, 76, zv::fcdrv::table::INOUT},
    {ZV_GET_SERDES_PARAMS, 4108, zv::fcdrv::table::INOUT},
    {ZV_GET_FCET_DUMP, 262160, zv::fcdrv::table::INOUT},
    {ZV_BEACON, 36, zv::fcdrv::table::INOUT},
    {ZV_GET_PORT_SUMMARY, 262168, zv::fcdrv::table::INOUT},
    {ZV_QUERY_DRIVER, 210, zv::fcdrv::table::INOUT},
    {ZV_QUERY_FW, 210, zv::fcdrv::table::INOUT},
    {ZV_GET_LUN_BY_Q, 1058832, zv::fcdrv::table::INOUT},
    {ZV_WWPN_TO_SCSIADDR, 26, zv::fcdrv::table::INOUT},
    {ZV_SEND_ELS_RNID, 164, zv::fcdrv::table::INOUT},
    {ZV_SET_RNID_PARAMS, 96, zv::fcdrv::table::INOUT},
    {ZV_GET_VPORT_LIST, 8212, zv::fcdrv::table::INOUT},
    {ZV_UPDATE_PORT_PARAM, 38, zv::fcdrv::table::INOUT},
    {ZV_HOST_SIDE_QOS, 100, zv::fcdrv::table::INOUT},
    {ZV_GET_RNID_PARAMS, 64, zv::fcdrv::table::INOUT},
    {ZV_SERDES_REG_OP, 18, zv::fcdrv::table::INOUT},
    {ZV_GET_HBA_PORT_EX, 76, zv::fcdrv::table::INOUT},
    {ZV_GET_QOS_CONFIG, 262168, zv::fcdrv::table::INOUT},
    {ZV_GET_HBA_NODE_EX, 140, zv::fcdrv::table::INOUT},
    {ZV_FLASH_UPDATE_CAPS, 48, zv::fcdrv::table::INOUT},
    {ZV_GET_BBCR_DATA, 28, zv::fcdrv::table::INOUT},
    {ZV_GET_PRIV_STATS, 524, zv::fcdrv::table::INOUT},
    {ZV_RESET_STATS, 12, zv::fcdrv::table::INOUT},
    {ZV_DPORT_DIAGNOSTICS, 140, zv::fcdrv::table::INOUT},
    {ZV_GET_PRIV_STATS_EX, 528, zv::fcdrv::table::INOUT},
};

inline constexpr zv_callback_row zv_cnaapi_callback_table[ZV_NUM_CNA_CALLBACKS] = {
    {ZV_QUERY_CNA_PORT, 140, zv::fcdrv::table::INOUT},
    {ZV_QUERY_ADAPTER_VERSIONS, 92, zv::fcdrv::table::INOUT},
    {ZV_GET_DCBX_PARAM, 4108, zv::fcdrv::table::INOUT},
    {ZV_GET_XGMAC_STATS, 4108, zv::fcdrv::table::INOUT},
    {ZV_SERDES_REG_OP_EX, 22, zv::fcdrv::table::INOUT},
};

namespace zv::fcdrv::detail {

// The platform numbers a channel's callbacks by their place in its table.
template <std::size_t N>
constexpr bool ids_follow_positions(const zv_callback_row (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].id != VMK_MGMT_RESERVED_CALLBACKS + 1 + i) return false;
  return true;
}

template <std::size_t N>
constexpr std::uint32_t size_in(const zv_callback_row (&rows)[N], std::uint64_t id) {
  for (const zv_callback_row& r : rows)
    if (r.id == id) return r.size;
  return 0;
}

}  // namespace zv::fcdrv::detail

static_assert(zv::fcdrv::detail::ids_follow_positions(zv_fcapi_callback_table));
static_assert(zv::fcdrv::detail::ids_follow_positions(zv_cnaapi_callback_table));

// The record size of a callback, 0 for a callback the channel does not have.
constexpr std::uint32_t zv_callback_size(zv_callback_key cb) {
  return cb.channel == zv_channel::fc ? zv::fcdrv::detail::size_in(zv_fcapi_callback_table, cb.id)
                                      : zv::fcdrv::detail::size_in(zv_cnaapi_callback_table, cb.id);
}

// ---- Signatures and channel state ----------------------------------------

extern std::array<vmk_MgmtCallbackInfo, ZV_NUM_CALLBACKS> zv_fcapi_callbacks;
extern std::array<vmk_MgmtCallbackInfo, ZV_NUM_CNA_CALLBACKS> zv_cnaapi_callbacks;
extern vmk_MgmtApiSignature zv_fcapi_sig;
extern vmk_MgmtApiSignature zv_cnaapi_sig;

// nullptr while the channel is closed.
extern vmk_MgmtUserHandle zv_fcapi_handle;
extern vmk_MgmtUserHandle zv_cnaapi_handle;
// 1 when the converged channel opened at the latest opening.
extern int zv_cna_callbacks_supported;

// Opens the converged channel, then the Fibre Channel channel. A converged
// channel that does not open only leaves zv_cna_callbacks_supported at 0.
// Returns 0, or the platform's failure code for the Fibre Channel channel.
// Channels still open from an earlier opening are closed first.
int zvfcapi_open_channels();
// Closes whichever channels are open.
void zvfcapi_close_channels();

// ---- Records of the port enumeration (callbacks 16 to 20) ----------------
// Little-endian wire layouts without gaps. Each names its callback, so the
// driver-call helper knows the channel, the id and the size to check.

#pragma pack(push, 1)

struct zv_hba_cnt_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HBA_CNT};
  std::uint64_t hba_cnt;  // port instances the driver serves
  std::uint32_t status;
};

struct zv_host_no_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HOST_NO};
  std::uint64_t inst;     // asked for, from 0
  std::uint64_t host_no;  // answered
  std::uint32_t status;
};

struct zv_hba_node {
  std::uint8_t wwnn[8];
  // Texts are terminated within their fields when the driver keeps to it.
  char manufacturer[128];
  char model[128];
  char serial_num[128];
  char driver_version[128];
  char running_fw_version[128];
  char running_bootcode_version[128];
  std::uint16_t port_count;
  std::uint16_t interface_type;  // EXT_DEF_*_INTF_TYPE
  std::uint32_t flash_versions_valid;
  std::uint8_t flash_fw_version[4];
  std::uint8_t flash_bios_version[4];
  std::uint8_t flash_fcode_version[4];
  std::uint8_t flash_efi_version[4];
};

struct zv_hba_node_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HBA_NODE};
  std::uint64_t host_no;
  zv_hba_node node;
  std::uint32_t status;
};

struct zv_hba_port {
  std::uint8_t wwpn[8];
  std::uint8_t port_id[4];
  std::uint16_t port_type;
  std::uint16_t port_state;
  std::uint16_t topology;
  std::uint16_t disc_port_cnt;
  std::uint16_t disc_tgt_cnt;
  std::uint16_t disc_port_name_type;
  std::uint8_t port_supported_fc4_types;
  std::uint8_t port_active_fc4_types;
  std::uint8_t fabric_name[8];
  std::uint32_t port_supported_speed;
  std::uint32_t port_speed;
  std::uint32_t os_device_name;
  std::uint16_t link_state2;
  std::uint16_t link_state3;
};

struct zv_hba_port_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HBA_PORT};
  std::uint64_t host_no;
  zv_hba_port port;
  std::uint32_t status;
};

struct zv_hba_chip {
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint16_t sub_vendor_id;
  std::uint16_t sub_system_id;
  std::uint16_t pci_domain_num;
  std::uint16_t pci_bus_num;
  std::uint16_t pci_slot_num;
  std::uint16_t pci_dev_func;  // device in bits 3 to 7, function in bits 0 to 2
  std::uint32_t io_addr;
  std::uint32_t io_addr_len;
  std::uint32_t mem_addr;
  std::uint32_t mem_addr_len;
  std::uint16_t chip_revision;
  std::uint16_t interrupt_level;
  std::uint32_t pcie_link_cap;
  std::uint16_t pcie_link_stat;
  std::uint32_t flash_block_size;
  std::uint32_t port_num;
  std::uint8_t reserved[14];
};

struct zv_hba_chip_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HBA_CHIP};
  std::uint64_t host_no;
  zv_hba_chip chip;
  std::uint32_t status;
};

#pragma pack(pop)

// Pins a callback record to its table size; ZV_CB_AT pins a field's offset.
#define ZV_CB_SIZE(rec) static_assert(sizeof(rec) == zv_callback_size(rec::callback), #rec " size")
#define ZV_CB_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)

ZV_CB_SIZE(zv_hba_cnt_cb);
ZV_CB_AT(zv_hba_cnt_cb, status, 8);

ZV_CB_SIZE(zv_host_no_cb);
ZV_CB_AT(zv_host_no_cb, host_no, 8);
ZV_CB_AT(zv_host_no_cb, status, 16);

ZV_CB_SIZE(zv_hba_node_cb);
static_assert(sizeof(zv_hba_node) == 800);
ZV_CB_AT(zv_hba_node_cb, node, 8);
ZV_CB_AT(zv_hba_node_cb, status, 808);
ZV_CB_AT(zv_hba_node, manufacturer, 8);
ZV_CB_AT(zv_hba_node, model, 136);
ZV_CB_AT(zv_hba_node, serial_num, 264);
ZV_CB_AT(zv_hba_node, driver_version, 392);
ZV_CB_AT(zv_hba_node, running_fw_version, 520);
ZV_CB_AT(zv_hba_node, running_bootcode_version, 648);
ZV_CB_AT(zv_hba_node, port_count, 776);
ZV_CB_AT(zv_hba_node, interface_type, 778);
ZV_CB_AT(zv_hba_node, flash_versions_valid, 780);
ZV_CB_AT(zv_hba_node, flash_fw_version, 784);
ZV_CB_AT(zv_hba_node, flash_bios_version, 788);
ZV_CB_AT(zv_hba_node, flash_fcode_version, 792);
ZV_CB_AT(zv_hba_node, flash_efi_version, 796);

ZV_CB_SIZE(zv_hba_port_cb);
static_assert(sizeof(zv_hba_port) == 50);
ZV_CB_AT(zv_hba_port_cb, port, 8);
ZV_CB_AT(zv_hba_port_cb, status, 58);
ZV_CB_AT(zv_hba_port, port_id, 8);
ZV_CB_AT(zv_hba_port, port_type, 12);
ZV_CB_AT(zv_hba_port, port_state, 14);
ZV_CB_AT(zv_hba_port, topology, 16);
ZV_CB_AT(zv_hba_port, disc_port_cnt, 18);
ZV_CB_AT(zv_hba_port, disc_tgt_cnt, 20);
ZV_CB_AT(zv_hba_port, disc_port_name_type, 22);
ZV_CB_AT(zv_hba_port, port_supported_fc4_types, 24);
ZV_CB_AT(zv_hba_port, port_active_fc4_types, 25);
ZV_CB_AT(zv_hba_port, fabric_name, 26);
ZV_CB_AT(zv_hba_port, port_supported_speed, 34);
ZV_CB_AT(zv_hba_port, port_speed, 38);
ZV_CB_AT(zv_hba_port, os_device_name, 42);
ZV_CB_AT(zv_hba_port, link_state2, 46);
ZV_CB_AT(zv_hba_port, link_state3, 48);

ZV_CB_SIZE(zv_hba_chip_cb);
static_assert(sizeof(zv_hba_chip) == 64);
ZV_CB_AT(zv_hba_chip_cb, chip, 8);
ZV_CB_AT(zv_hba_chip_cb, status, 72);
ZV_CB_AT(zv_hba_chip, device_id, 2);
ZV_CB_AT(zv_hba_chip, sub_vendor_id, 4);
ZV_CB_AT(zv_hba_chip, sub_system_id, 6);
ZV_CB_AT(zv_hba_chip, pci_domain_num, 8);
ZV_CB_AT(zv_hba_chip, pci_bus_num, 10);
ZV_CB_AT(zv_hba_chip, pci_slot_num, 12);
ZV_CB_AT(zv_hba_chip, pci_dev_func, 14);
ZV_CB_AT(zv_hba_chip, io_addr, 16);
ZV_CB_AT(zv_hba_chip, io_addr_len, 20);
ZV_CB_AT(zv_hba_chip, mem_addr, 24);
ZV_CB_AT(zv_hba_chip, mem_addr_len, 28);
ZV_CB_AT(zv_hba_chip, chip_revision, 32);
ZV_CB_AT(zv_hba_chip, interrupt_level, 34);
ZV_CB_AT(zv_hba_chip, pcie_link_cap, 36);
ZV_CB_AT(zv_hba_chip, pcie_link_stat, 40);
ZV_CB_AT(zv_hba_chip, flash_block_size, 42);
ZV_CB_AT(zv_hba_chip, port_num, 46);
ZV_CB_AT(zv_hba_chip, reserved, 50);
