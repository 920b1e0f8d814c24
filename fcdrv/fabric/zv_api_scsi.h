#pragma once
// SCSI commands to a LUN through the driver's pass-through (callback 30),
// addressed by SCSI numbers or by the target's port name, and two driver
// queries the SNIA handlers use: a target's SCSI address by port name
// (callback 47) and the list of targets with their LUNs (callback 46).
#include <cstddef>
#include <cstdint>

#include "channel/zv_api_addr.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

inline constexpr std::uint32_t ZV_MAX_CDB_LEN = 16;
inline constexpr std::uint32_t ZV_MAX_SENSE_LEN = 256;
inline constexpr std::uint32_t ZV_SCSI_DATA_SIZE = 262144;
inline constexpr std::uint32_t ZV_LUN_DATA_SIZE = 1058816;

// Direction of a pass-through's data.
inline constexpr std::uint8_t ZV_SCSI_DIR_NONE = 0;
inline constexpr std::uint8_t ZV_SCSI_DIR_IN = 1;   // from the device
inline constexpr std::uint8_t ZV_SCSI_DIR_OUT = 2;  // to the device

// sub_code of a pass-through: which address it carries.
inline constexpr std::uint32_t ZV_SCSI_BY_ADDR = 0;
inline constexpr std::uint32_t ZV_SCSI_BY_WWPN = 1;

// Operation codes of the commands the library builds itself.
inline constexpr std::uint8_t SCSI_CMD_INQ = 0x12;
inline constexpr std::uint8_t SCSI_CMD_READCAP = 0x25;
inline constexpr std::uint8_t SCSI_CMD_RLC = 0xA0;  // REPORT LUNS

// REPORT LUNS parameter data: a big-endian list length and 4 reserved
// bytes, then 8-byte LUN entries.
inline constexpr std::size_t ZV_LUN_LIST_HEADER = 8;
inline constexpr std::size_t ZV_LUN_ENTRY = 8;

// A TGT_LUN_DATA_ENTRY's LUN byte with this bit set: the LUN is enabled.
inline constexpr std::uint8_t ZV_LUN_ENABLED = 0x80;

#pragma pack(push, 1)

struct zv_scsi_passthru_data {
  EXT_SCSI_ADDR TargetAddr;       // sub_code 0
  EXT_FC_SCSI_ADDR FCScsiAddr;    // sub_code 1
  std::uint8_t Direction;
  std::uint8_t CdbLength;
  std::uint8_t Cdb[ZV_MAX_CDB_LEN];
  std::uint32_t Timeout;
  std::uint32_t Reserved[13];
  std::uint16_t SenseLength;      // in: what the caller takes; out: what came back
  std::uint8_t SenseData[ZV_MAX_SENSE_LEN];
  std::uint32_t length;           // in: bytes to move; out: bytes moved
  std::uint8_t data_buffer[ZV_SCSI_DATA_SIZE];
};

struct zv_scsi_passthru_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_SCSI_PASSTHRU};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  zv_scsi_passthru_data pt;
  std::uint32_t status;
  std::uint32_t detailStatus;     // with status 15: the SCSI status byte
};

struct zv_wwpn_to_scsiaddr_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_WWPN_TO_SCSIADDR};
  std::uint64_t host_no;
  std::uint8_t wwpn[8];
  EXT_SCSI_ADDR scsi_addr;
  std::uint32_t status;
};

struct zv_get_lun_by_q_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_LUN_BY_Q};
  std::uint64_t host_no;
  std::uint32_t response_length;  // in: the caller's size; out: bytes returned
  std::uint8_t response_buffer[ZV_LUN_DATA_SIZE];  // a TGT_LUN_DATA_LIST
  std::uint32_t status;
};

struct TGT_LUN_DATA_ENTRY {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  std::uint16_t LunCount;
  std::uint8_t BusNumber;
  std::uint8_t TargetId;
  std::uint8_t DevType;  // bit 0x08: PortId holds the address
  std::uint8_t LoopId;
  std::uint16_t Reserved3;
  std::uint8_t PortId[4];
  std::uint32_t Reserved5;
  std::uint8_t Data[4096];  // one byte per LUN number, ZV_LUN_ENABLED
};

struct TGT_LUN_DATA_LIST {
  std::uint16_t Version;
  std::uint16_t EntryCount;
  std::uint32_t Reserved1;
  std::uint32_t Reserved2;
  std::uint32_t Reserved3;
  std::uint32_t Reserved4;
  std::uint32_t Reserved5;
  std::uint32_t Reserved6;
  std::uint32_t Reserved7;
  TGT_LUN_DATA_ENTRY DataEntry[1];
};

#pragma pack(pop)

static_assert(sizeof(zv_scsi_passthru_data) == 262508);
ZV_CB_SIZE(zv_scsi_passthru_cb);
ZV_CB_AT(zv_scsi_passthru_cb, sub_code, 8);
ZV_CB_AT(zv_scsi_passthru_cb, pt, 12);
ZV_CB_AT(zv_scsi_passthru_cb, pt.FCScsiAddr, 18);
ZV_CB_AT(zv_scsi_passthru_cb, pt.Direction, 40);
ZV_CB_AT(zv_scsi_passthru_cb, pt.CdbLength, 41);
ZV_CB_AT(zv_scsi_passthru_cb, pt.Cdb, 42);
ZV_CB_AT(zv_scsi_passthru_cb, pt.Timeout, 58);
ZV_CB_AT(zv_scsi_passthru_cb, pt.Reserved, 62);
ZV_CB_AT(zv_scsi_passthru_cb, pt.SenseLength, 114);
ZV_CB_AT(zv_scsi_passthru_cb, pt.SenseData, 116);
ZV_CB_AT(zv_scsi_passthru_cb, pt.length, 372);
ZV_CB_AT(zv_scsi_passthru_cb, pt.data_buffer, 376);
ZV_CB_AT(zv_scsi_passthru_cb, status, 262520);
ZV_CB_AT(zv_scsi_passthru_cb, detailStatus, 262524);

ZV_CB_SIZE(zv_wwpn_to_scsiaddr_cb);
ZV_CB_AT(zv_wwpn_to_scsiaddr_cb, wwpn, 8);
ZV_CB_AT(zv_wwpn_to_scsiaddr_cb, scsi_addr, 16);
ZV_CB_AT(zv_wwpn_to_scsiaddr_cb, status, 22);

ZV_CB_SIZE(zv_get_lun_by_q_cb);
ZV_CB_AT(zv_get_lun_by_q_cb, response_length, 8);
ZV_CB_AT(zv_get_lun_by_q_cb, response_buffer, 12);
ZV_CB_AT(zv_get_lun_by_q_cb, status, 1058828);

static_assert(sizeof(TGT_LUN_DATA_ENTRY) == 4128);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, LunCount, 16);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, BusNumber, 18);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, TargetId, 19);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, DevType, 20);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, LoopId, 21);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, Reserved3, 22);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, PortId, 24);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, Reserved5, 28);
ZV_CB_AT(TGT_LUN_DATA_ENTRY, Data, 32);
ZV_CB_AT(TGT_LUN_DATA_LIST, EntryCount, 2);
ZV_CB_AT(TGT_LUN_DATA_LIST, Reserved1, 4);
ZV_CB_AT(TGT_LUN_DATA_LIST, DataEntry, 32);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status; a management call that fails gives 1.

// A CDB of at most 16 bytes to the LUN at pscsi_addr (the bus sent is the
// address's). Data goes one way: a request buffer (req_buf_size bytes, at
// most 262144 sent) or a response buffer (*presp_buf_size, which comes back
// as the bytes read), not both. The sense buffer (*psense_buf_size bytes) is
// cleared; on a check condition it receives the sense data and
// *psense_buf_size the number of sense bytes copied. *pscsi_stat is the
// target's SCSI status byte for statuses 0, 7, 8 and 15.
std::uint32_t zvfcapi_send_scsipt_n(const zv_priv_db* pdb, const EXT_SCSI_ADDR* pscsi_addr, const std::uint8_t* pcdb,
                                    std::uint32_t cdb_len, const void* preq_buf, std::uint32_t req_buf_size,
                                    void* presp_buf, std::uint32_t* presp_buf_size, std::uint8_t* psense_buf,
                                    std::uint32_t* psense_buf_size, std::uint8_t* pscsi_stat);

// The same to the LUN of the target whose port name pDestAddr carries (its
// node name and address are not sent). Commands without data are sent. The
// number of bytes read is not handed back. *scsi_stat is the driver's detail
// status; on a check condition (2) the sense data is copied and
// *SenseBufSize is the number of sense bytes copied.
std::uint32_t zvfcapi_send_fc_scsipt_n(const zv_priv_db* pdb, const EXT_FC_SCSI_ADDR* pDestAddr,
                                       const std::uint8_t* pCdbBuf, std::uint32_t ValidCdbLen, const void* pReqBuf,
                                       std::uint32_t ReqBufSize, void* pRespBuf, std::uint32_t RespBufSize,
                                       std::uint8_t* pSenseBuf, std::uint32_t* SenseBufSize, std::uint32_t* scsi_stat);

// Callback 47: bus, target and LUN numbers of the target with this port name
// (buf_len bytes of it, at most 8); filled on status 0.
std::uint32_t zvfcapi_wwpn_to_scsiaddr(const zv_priv_db* pdb, const std::uint8_t* pwwpn_buf, std::uint32_t buf_len,
                                       EXT_SCSI_ADDR* pscsi_addr);

// Callback 46: the driver's TGT_LUN_DATA_LIST as it fills it, at most
// lun_data_list_len bytes; copied on status 0.
std::uint32_t zvfcapi_get_tgt_lun_data_list(const zv_priv_db* pdb, void* plun_data_list,
                                            std::uint32_t lun_data_list_len);
