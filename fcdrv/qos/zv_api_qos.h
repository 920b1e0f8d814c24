#pragma once
// Quality of service in the driver and in flash: the port's QoS
// configuration (callback 56) and the record the library writes into the
// port's QoS flash region, a target port's iiDMA speed (callback 51), and
// the driver's side of the OEM port QoS (callback 28) and NPIV QoS
// (callbacks 50 and 52).
#include <cstddef>
#include <cstdint>
#include <span>

#include "sdmapi.h"
#include "channel/zv_api_addr.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

inline constexpr std::uint32_t ZV_QOS_BUFFER_SIZE = 262144;
inline constexpr std::uint32_t ZV_QOS_ENTRY_SIZE = 32;
inline constexpr std::uint32_t ZV_QOS_MAX_ENTRIES = ZV_QOS_BUFFER_SIZE / ZV_QOS_ENTRY_SIZE;
inline constexpr std::uint32_t ZV_FCP_PRIO_DATA_SIZE = 32768;
inline constexpr std::uint32_t ZV_HOST_SIDE_QOS_PARAM_SIZE = 36;
inline constexpr std::uint32_t ZV_HOST_SIDE_QOS_PERF_SIZE = 48;
inline constexpr std::uint32_t ZV_MAX_VPORT_LIST_ENTRIES = 256;
inline constexpr std::uint32_t ZV_VPORT_LIST_HEADER_SIZE = 8;
inline constexpr std::uint32_t ZV_VPORT_LIST_SIZE = ZV_VPORT_LIST_HEADER_SIZE + 32 * ZV_MAX_VPORT_LIST_ENTRIES;

// sub_code of callback 28.
inline constexpr std::uint32_t ZV_FCP_PRIO_DISABLE = 0;
inline constexpr std::uint32_t ZV_FCP_PRIO_ENABLE = 1;
inline constexpr std::uint32_t ZV_FCP_PRIO_GET_CONFIG = 2;
inline constexpr std::uint32_t ZV_FCP_PRIO_SET_CONFIG = 3;
// sub_code of callback 52.
inline constexpr std::uint32_t ZV_HSQOS_SET_SLO = 2;
inline constexpr std::uint32_t ZV_HSQOS_GET_SLO = 3;
inline constexpr std::uint32_t ZV_HSQOS_ENABLE = 4;
inline constexpr std::uint32_t ZV_HSQOS_DISABLE = 5;
inline constexpr std::uint32_t ZV_HSQOS_GET_PERF = 6;

// Mode of callback 51.
inline constexpr std::uint16_t ZV_PORT_PARAM_READ = 0;

// The QoS region record in flash.
inline constexpr char ZV_FLASH_QOS_SIGNATURE[4] = {'Z', 'Q', 'O', 'S'};
inline constexpr std::uint16_t ZV_FLASH_QOS_VERSION = 1;

#pragma pack(push, 1)

// As SDM_QOS_ENTRY.
struct zv_qos_entry {
  std::uint8_t type;
  std::uint8_t val;
  std::uint8_t status;
  std::uint8_t reserved;
  std::uint8_t wwpn[8];
  std::uint8_t reserved1[20];
};

struct zv_qos_config {
  std::uint16_t num_entries;  // in: entries wanted; out: entries the driver has
  std::uint16_t qos_vendor;
  std::uint8_t buffer[ZV_QOS_BUFFER_SIZE];  // zv_qos_entry records
};

struct zv_qos_config_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_QOS_CONFIG};
  std::uint64_t host_no;
  std::uint64_t valid_len;
  zv_qos_config config;
  std::uint32_t status;
};

struct zv_update_port_param_data {
  EXT_FC_SCSI_ADDR FCScsiAddr;
  std::uint16_t Mode;  // 0 read
  std::uint16_t Speed;
};

struct zv_update_port_param_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_UPDATE_PORT_PARAM};
  std::uint64_t host_no;
  zv_update_port_param_data update_port_param;
  std::uint32_t status;
};

struct zv_flash_qos_config {
  char signature[4];
  std::uint16_t version;
  std::uint16_t length;
  std::uint16_t checksum;
  std::uint16_t num_entries;
  std::uint16_t size_of_entry;
  std::uint16_t reserved;
};

// The order differs from the API's entry: value before type, the name at 16.
struct zv_flash_qos_entry {
  std::uint16_t reserved_0;
  std::uint8_t val;
  std::uint8_t type;
  std::uint8_t reserved_1[12];
  std::uint8_t wwpn[8];
  std::uint8_t reserved_2[8];
};

struct zv_fcp_prio_data {
  std::uint64_t len;
  std::uint8_t data[ZV_FCP_PRIO_DATA_SIZE];
};

struct zv_fcp_prio_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_FCP_PRIO_CFG_CMD};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  zv_fcp_prio_data fcp_prio;
  std::uint32_t status;
};

// The two parts carry the caller's NPIV QoS records byte for byte.
struct zv_host_side_qos_data {
  std::uint8_t qos_param[ZV_HOST_SIDE_QOS_PARAM_SIZE];
  std::uint8_t qos_perf[ZV_HOST_SIDE_QOS_PERF_SIZE];
};

struct zv_host_side_qos_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_HOST_SIDE_QOS};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  zv_host_side_qos_data host_side_qos;
  std::uint32_t status;
};

struct zv_get_vport_list_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_VPORT_LIST};
  std::uint64_t host_no;
  std::uint8_t get_vport_list[ZV_VPORT_LIST_SIZE];
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(zv_qos_entry) == ZV_QOS_ENTRY_SIZE && sizeof(zv_qos_entry) == sizeof(SDM_QOS_ENTRY));
ZV_CB_AT(zv_qos_entry, wwpn, 4);
ZV_CB_AT(zv_qos_entry, reserved1, 12);
ZV_CB_SIZE(zv_qos_config_cb);
ZV_CB_AT(zv_qos_config_cb, valid_len, 8);
ZV_CB_AT(zv_qos_config_cb, config, 16);
static_assert(offsetof(zv_qos_config_cb, config) + offsetof(zv_qos_config, qos_vendor) == 18);
static_assert(offsetof(zv_qos_config_cb, config) + offsetof(zv_qos_config, buffer) == 20);
ZV_CB_AT(zv_qos_config_cb, status, 262164);
static_assert(sizeof(zv_update_port_param_data) == 26);
ZV_CB_AT(zv_update_port_param_data, Mode, 22);
ZV_CB_AT(zv_update_port_param_data, Speed, 24);
ZV_CB_SIZE(zv_update_port_param_cb);
ZV_CB_AT(zv_update_port_param_cb, status, 34);
static_assert(sizeof(zv_flash_qos_config) == 16);
ZV_CB_AT(zv_flash_qos_config, length, 6);
ZV_CB_AT(zv_flash_qos_config, checksum, 8);
ZV_CB_AT(zv_flash_qos_config, num_entries, 10);
ZV_CB_AT(zv_flash_qos_config, size_of_entry, 12);
static_assert(sizeof(zv_flash_qos_entry) == ZV_QOS_ENTRY_SIZE);
ZV_CB_AT(zv_flash_qos_entry, val, 2);
ZV_CB_AT(zv_flash_qos_entry, type, 3);
ZV_CB_AT(zv_flash_qos_entry, wwpn, 16);
ZV_CB_SIZE(zv_fcp_prio_cb);
ZV_CB_AT(zv_fcp_prio_cb, sub_code, 8);
ZV_CB_AT(zv_fcp_prio_cb, fcp_prio, 12);
static_assert(offsetof(zv_fcp_prio_cb, fcp_prio) + offsetof(zv_fcp_prio_data, data) == 20);
ZV_CB_AT(zv_fcp_prio_cb, status, 32788);
ZV_CB_SIZE(zv_host_side_qos_cb);
ZV_CB_AT(zv_host_side_qos_cb, host_side_qos, 12);
static_assert(offsetof(zv_host_side_qos_cb, host_side_qos) + offsetof(zv_host_side_qos_data, qos_perf) == 48);
ZV_CB_AT(zv_host_side_qos_cb, status, 96);
ZV_CB_SIZE(zv_get_vport_list_cb);
ZV_CB_AT(zv_get_vport_list_cb, status, 8208);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status (17 when the record cannot be had, 6 for a
// size its record cannot carry).

// Callback 56: valid_len = qos_size, the caller's num_entries asked; the
// first qos_size bytes of the answer's config are copied back whatever the
// status, so a too-small answer still tells the count. At most
// sizeof(zv_qos_config).
std::uint32_t zvfcapi_get_qos(const zv_priv_db* pdb, zv_qos_config* pqos, std::uint32_t qos_size);
// Callback 51: the caller's request (at most 26 bytes) out, the answer back
// on status 0.
std::uint32_t zvfcapi_port_param(const zv_priv_db* pdb, zv_update_port_param_data* port_param,
                                 std::uint32_t port_param_size);

// Callback 28: on when the low byte of flag is 1, off otherwise.
std::uint32_t zvfcapi_enable_disable_qos(const zv_priv_db* pdb, std::uint32_t flag);
// size bytes (at most 32768) of the driver's configuration, copied on status 0.
std::uint32_t zvfcapi_get_qos_config(const zv_priv_db* pdb, void* buffer, std::uint32_t size);
std::uint32_t zvfcapi_set_qos_config(const zv_priv_db* pdb, const void* buffer, std::uint32_t size);
// Callback 52; the records go byte for byte, the answers come back on status 0.
std::uint32_t zvfcapi_enable_disable_npiv_qos(const zv_priv_db* pdb, std::uint32_t flag);
std::uint32_t zvfcapi_set_npiv_qos_config(const zv_priv_db* pdb, const void* buffer, std::uint32_t size);
std::uint32_t zvfcapi_get_npiv_qos_config(const zv_priv_db* pdb, void* buffer, std::uint32_t size);
std::uint32_t zvfcapi_get_npiv_qos_perf(const zv_priv_db* pdb, void* buffer, std::uint32_t size);
// Callback 50: at most ZV_VPORT_LIST_SIZE bytes.
std::uint32_t zvfcapi_get_npiv_qos_list(const zv_priv_db* pdb, void* buffer, std::uint32_t size);

namespace zv::fcdrv {

// The QoS flash region of a port by chip and PCI function.
std::uint32_t qos_region(std::uint16_t device_id, std::uint16_t pci_func_num);

// The flash record of a configuration: the header and entries, the rest of
// out zero, the checksum making the word sum of out zero. out is the
// record's length, at least the header and num_entries entries.
void build_flash_qos_record(std::span<const SDM_QOS_ENTRY> entries, std::span<std::uint8_t> out);

}  // namespace zv::fcdrv
