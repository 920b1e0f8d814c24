#pragma once
// What the driver tells of a port beyond the enumeration: its extended node
// and port data, the host driver and the running firmware (callbacks 57,
// 55, 44 and 45), the wrappers that ask for them, and how the answers and
// the cached records become the property records of the device-management
// API. The fill functions write only the fields they name: callers zero a
// property record before a call.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"
#include "zv/export.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

#pragma pack(push, 1)

struct zv_hba_node_ex {
  std::uint8_t mpi_version[4];
  std::uint8_t pep_version[4];
  std::uint32_t reserved[30];
};

struct zv_hba_node_ex_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HBA_NODE_EX};
  std::uint64_t host_no;
  zv_hba_node_ex node_ex;
  std::uint32_t status;
};

struct zv_hba_port_ex {
  std::uint16_t link_state1;
  std::uint16_t link_state6;
  std::uint32_t reserved[15];
};

struct zv_hba_port_ex_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_HBA_PORT_EX};
  std::uint64_t host_no;
  zv_hba_port_ex port_ex;
  std::uint32_t status;
};

struct zv_query_driver_data {
  std::uint8_t Version[128];  // text; terminated only when the driver keeps to it
  std::uint16_t NumOfBus;
  std::uint16_t TargetsPerBus;
  std::uint16_t LunsPerTarget;
  std::uint32_t MaxTransferLen;
  std::uint32_t MaxDataSegments;
  std::uint16_t DmaBitAddresses;
  std::uint16_t IoMapType;
  std::uint32_t Attrib;
  std::uint32_t InternalFlags[4];
  std::uint32_t Reserved[8];
};

struct zv_query_driver_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_QUERY_DRIVER};
  std::uint64_t host_no;
  zv_query_driver_data query_driver;
  std::uint32_t status;
};

struct zv_query_fw_data {
  std::uint8_t Version[128];  // bytes 0, 1, 2: major, minor, sub-minor
  std::uint32_t Attrib;
  std::uint16_t Reserved[33];
};

struct zv_query_fw_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_QUERY_FW};
  std::uint64_t host_no;
  zv_query_fw_data query_fw;
  std::uint32_t status;
};

#pragma pack(pop)

ZV_CB_SIZE(zv_hba_node_ex_cb);
static_assert(sizeof(zv_hba_node_ex) == 128);
ZV_CB_AT(zv_hba_node_ex_cb, node_ex, 8);
ZV_CB_AT(zv_hba_node_ex_cb, status, 136);
ZV_CB_AT(zv_hba_node_ex, pep_version, 4);
ZV_CB_AT(zv_hba_node_ex, reserved, 8);

ZV_CB_SIZE(zv_hba_port_ex_cb);
static_assert(sizeof(zv_hba_port_ex) == 64);
ZV_CB_AT(zv_hba_port_ex_cb, port_ex, 8);
ZV_CB_AT(zv_hba_port_ex_cb, status, 72);
ZV_CB_AT(zv_hba_port_ex, link_state6, 2);
ZV_CB_AT(zv_hba_port_ex, reserved, 4);

ZV_CB_SIZE(zv_query_driver_cb);
static_assert(sizeof(zv_query_driver_data) == 198);
ZV_CB_AT(zv_query_driver_cb, query_driver, 8);
ZV_CB_AT(zv_query_driver_cb, status, 206);
ZV_CB_AT(zv_query_driver_data, NumOfBus, 128);
ZV_CB_AT(zv_query_driver_data, TargetsPerBus, 130);
ZV_CB_AT(zv_query_driver_data, LunsPerTarget, 132);
ZV_CB_AT(zv_query_driver_data, MaxTransferLen, 134);
ZV_CB_AT(zv_query_driver_data, MaxDataSegments, 138);
ZV_CB_AT(zv_query_driver_data, DmaBitAddresses, 142);
ZV_CB_AT(zv_query_driver_data, IoMapType, 144);
ZV_CB_AT(zv_query_driver_data, Attrib, 146);
ZV_CB_AT(zv_query_driver_data, InternalFlags, 150);
ZV_CB_AT(zv_query_driver_data, Reserved, 166);

ZV_CB_SIZE(zv_query_fw_cb);
static_assert(sizeof(zv_query_fw_data) == 198);
ZV_CB_AT(zv_query_fw_cb, query_fw, 8);
ZV_CB_AT(zv_query_fw_cb, status, 206);
ZV_CB_AT(zv_query_fw_data, Attrib, 128);
ZV_CB_AT(zv_query_fw_data, Reserved, 132);

// ---- Driver-call wrappers ----------------------------------------------------
// Each returns the driver status, 0 for success, and writes the caller's
// buffer only for the statuses it names. The node and port wrappers of
// callbacks 18 and 19 are in zv_api_enum.h.

extern "C" {
// Callback 57 on success.
ZV_EXPORT std::uint32_t zvfcapi_query_hbanode_ex(const zv_priv_db* pdb, zv_hba_node_ex* phba_node_ex);
// Callback 55, also after a data overrun or underrun (7, 8), which the port
// property counts as success.
ZV_EXPORT std::uint32_t zvfcapi_query_hbaport_ex(const zv_priv_db* pdb, zv_hba_port_ex* phba_port);
// Callbacks 44 and 45 on success.
ZV_EXPORT std::uint32_t zvfcapi_query_driver(const zv_priv_db* pdb, zv_query_driver_data* pdrvr);
ZV_EXPORT std::uint32_t zvfcapi_query_fw(const zv_priv_db* pdb, zv_query_fw_data* pfw);
}

namespace zv::fcdrv {

// DEVICENODEPROPERTY from the node answer, the port's cached node name and
// its adapter's cached serial number; everything but the four MPI and PEP
// versions, which fill_node_ex_property adds on the chips that have them.
void fill_node_property(DEVICENODEPROPERTY& out, const zv_priv_db& pdb, const zv_hw_info& hw,
                        const zv_hba_node& node);
void fill_node_ex_property(DEVICENODEPROPERTY& out, const zv_hba_node_ex& node_ex);
// The chips with MPI and PEP firmware report them in the extended node data.
constexpr bool has_mpi_pep(std::uint16_t device_id) {
  return device_id == 0x2071 || device_id == 0x2261 || device_id == 0x2271;
}
// The chips whose boot code versions are read from flash for the node.
constexpr bool node_versions_from_flash(std::uint16_t device_id) {
  return device_id == 0x0101 || device_id == 0x8021;
}

// DEVICEPORTPROPERTY from the port answer, then the two link states of the
// extended one.
void fill_port_property(DEVICEPORTPROPERTY& out, const zv_hba_port& port);
void fill_port_ex_property(DEVICEPORTPROPERTY& out, const zv_hba_port_ex& port_ex);

void fill_driver_property(DRIVERPROPERTY& out, const zv_query_driver_data& drvr);
// The version bytes of the answer; the attributes are those of the running
// firmware as the load cached them.
void fill_firmware_property(FIRMWAREPROPERTY& out, const zv_query_fw_data& fw, const zv_hw_info& hw);
void fill_chip_property(CHIPPROPERTY& out, const zv_hw_info& hw);

}  // namespace zv::fcdrv
