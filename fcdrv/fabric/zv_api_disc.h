#pragma once
// What a port sees on its link: the discovered remote ports and targets by
// index (callbacks 33 and 34) and the port summary of every device the driver
// knows (callback 43), with the loop-address completion they share.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "sdmapi.h"
#include "zv/export.h"
#include "channel/zv_api_addr.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// Device type bits of a discovered device.
inline constexpr std::uint16_t EXT_DEF_INITIATOR_DEV = 0x01;
inline constexpr std::uint16_t EXT_DEF_TARGET_DEV = 0x02;
inline constexpr std::uint16_t EXT_DEF_TAPE_DEV = 0x04;
inline constexpr std::uint16_t EXT_DEF_FABRIC_DEV = 0x08;

// Status bits of a discovered target.
inline constexpr std::uint16_t EXT_DEF_TGTSTAT_OFFLINE = 0x01;
inline constexpr std::uint16_t EXT_DEF_TGTSTAT_IN_CFG = 0x02;

// The arbitrated-loop physical address of each loop ID 0 to 126.
inline constexpr std::uint16_t ZV_MAX_LOOP_ID = 126;
extern const std::uint8_t zv_alpa_table[ZV_MAX_LOOP_ID + 1];

// Bytes of a port summary's device list, and the whole entries it holds.
inline constexpr std::size_t ZV_PORT_SUMMARY_BUF_SIZE = 262144;

#pragma pack(push, 1)

struct zv_disc_port_op_data {
  std::uint8_t wwnn[8];
  std::uint8_t wwpn[8];
  std::uint8_t id[4];  // byte 0 unused, then domain, area, AL_PA
  std::uint16_t type;
  std::uint16_t status;
  std::uint16_t bus;
  std::uint16_t target_id;
  std::uint8_t local;
  std::uint8_t reserved_byte;
  std::uint16_t loop_id;
  std::uint8_t reserved[28];
};

struct zv_disc_port_op_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_DISC_PORT};
  std::uint64_t host_no;
  std::uint64_t inst;
  zv_disc_port_op_data disc_port;
  std::uint32_t status;
};

struct zv_disc_target_op_data {
  std::uint8_t wwnn[8];
  std::uint8_t wwpn[8];
  std::uint8_t id[4];
  std::uint16_t type;
  std::uint16_t status;
  std::uint16_t bus;
  std::uint16_t target_id;
  std::uint16_t lun_count;
  std::uint8_t local;
  std::uint8_t reserved_byte;
  std::uint16_t loop_id;
  std::uint8_t reserved[26];
};

struct zv_disc_target_op_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_DISC_TARGET};
  std::uint64_t host_no;
  std::uint64_t inst;
  zv_disc_target_op_data disc_target;
  std::uint32_t status;
};

struct EXT_DEVICEDATAENTRY {
  std::uint8_t NodeWWN[8];
  std::uint8_t PortWWN[8];
  std::uint8_t PortID[3];
  std::uint8_t ControlFlags;
  EXT_SCSI_ADDR TargetAddress;
  std::uint8_t alignment[2];
  std::uint32_t DeviceFlags;
  std::uint16_t LoopID;
  std::uint16_t BaseLunNumber;
  std::uint8_t Reserved[128];
};

inline constexpr std::size_t ZV_PORT_SUMMARY_MAX_ENTRIES = ZV_PORT_SUMMARY_BUF_SIZE / sizeof(EXT_DEVICEDATAENTRY);

struct zv_get_port_summary_data {
  std::uint32_t TotalDevices;
  std::uint32_t ReturnListEntryCount;
  std::uint32_t response_length;
  std::uint8_t response_buffer[ZV_PORT_SUMMARY_BUF_SIZE];  // EXT_DEVICEDATAENTRY records
};

struct zv_get_port_summary_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_PORT_SUMMARY};
  std::uint64_t host_no;
  zv_get_port_summary_data get_port_summary;
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(zv_disc_port_op_data) == 60);
ZV_CB_AT(zv_disc_port_op_data, id, 16);
ZV_CB_AT(zv_disc_port_op_data, type, 20);
ZV_CB_AT(zv_disc_port_op_data, status, 22);
ZV_CB_AT(zv_disc_port_op_data, bus, 24);
ZV_CB_AT(zv_disc_port_op_data, target_id, 26);
ZV_CB_AT(zv_disc_port_op_data, local, 28);
ZV_CB_AT(zv_disc_port_op_data, loop_id, 30);
ZV_CB_AT(zv_disc_port_op_data, reserved, 32);
ZV_CB_SIZE(zv_disc_port_op_cb);
ZV_CB_AT(zv_disc_port_op_cb, inst, 8);
ZV_CB_AT(zv_disc_port_op_cb, disc_port, 16);
ZV_CB_AT(zv_disc_port_op_cb, status, 76);

static_assert(sizeof(zv_disc_target_op_data) == 60);
ZV_CB_AT(zv_disc_target_op_data, lun_count, 28);
ZV_CB_AT(zv_disc_target_op_data, local, 30);
ZV_CB_AT(zv_disc_target_op_data, loop_id, 32);
ZV_CB_AT(zv_disc_target_op_data, reserved, 34);
ZV_CB_SIZE(zv_disc_target_op_cb);
ZV_CB_AT(zv_disc_target_op_cb, disc_target, 16);
ZV_CB_AT(zv_disc_target_op_cb, status, 76);

static_assert(sizeof(EXT_DEVICEDATAENTRY) == 164);
ZV_CB_AT(EXT_DEVICEDATAENTRY, PortID, 16);
ZV_CB_AT(EXT_DEVICEDATAENTRY, ControlFlags, 19);
ZV_CB_AT(EXT_DEVICEDATAENTRY, TargetAddress, 20);
ZV_CB_AT(EXT_DEVICEDATAENTRY, DeviceFlags, 28);
ZV_CB_AT(EXT_DEVICEDATAENTRY, LoopID, 32);
ZV_CB_AT(EXT_DEVICEDATAENTRY, BaseLunNumber, 34);
ZV_CB_AT(EXT_DEVICEDATAENTRY, Reserved, 36);
static_assert(ZV_PORT_SUMMARY_MAX_ENTRIES == 1598);

static_assert(sizeof(zv_get_port_summary_data) == 262156);
ZV_CB_AT(zv_get_port_summary_data, ReturnListEntryCount, 4);
ZV_CB_AT(zv_get_port_summary_data, response_length, 8);
ZV_CB_AT(zv_get_port_summary_data, response_buffer, 12);
ZV_CB_SIZE(zv_get_port_summary_cb);
ZV_CB_AT(zv_get_port_summary_cb, get_port_summary, 8);
ZV_CB_AT(zv_get_port_summary_cb, status, 262164);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status. The index queries fill the caller's record
// for statuses 0, 7 and 8, which their entry points count as success.

extern "C" {
// Callback 33: the discovered remote port at disc_port_idx.
ZV_EXPORT std::uint32_t zvfcapi_query_discport(const zv_priv_db* pdb, std::uint16_t disc_port_idx,
                                               zv_disc_port_op_data* pdisc_port);
// Callback 34: the discovered target at disc_tgt_id.
ZV_EXPORT std::uint32_t zvfcapi_query_disctgt(const zv_priv_db* pdb, std::uint16_t disc_tgt_id,
                                              zv_disc_target_op_data* pdisc_tgt);
}

// Callback 43: every device the driver knows, handed to take on status 0
// where the answer stands: a summary is 256 KiB, and a copy of it for each
// call cost more than the call. The type-mode word has no place in the
// record: the driver answers every device whatever it says.
using PortSummaryTaker = std::function<void(const zv_get_port_summary_data&)>;
std::uint32_t zvfcapi_get_port_summary(const zv_priv_db* pdb, const std::uint16_t* pdb_type,
                                       const PortSummaryTaker& take);

namespace zv::fcdrv {

// A loop device without a port address gets the AL_PA of its loop ID in the
// address's last byte. id is the device's 3-byte address.
void complete_loop_address(std::uint8_t* id, std::uint16_t type, std::uint16_t loop_id);

// The caller's port database filled from a driver summary: every whole entry
// the caller's size_bytes (at least sizeof(DEVICEINFO)) holds, named fields
// only. The counts the summary claims are cut to the entries it can hold.
// Returns SDMGT_NONE, or SDMGT_BUFFER_TOO_SMALL when not every device fit.
SDMGT_STATUS fill_port_database(const zv_get_port_summary_data& summary, DEVICEINFO* info, std::uint32_t size_bytes);

}  // namespace zv::fcdrv
