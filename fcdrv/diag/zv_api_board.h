#pragma once
// Board-level state the driver reads or drives: the temperature, the beacon
// LED, the SerDes tuning parameters and registers, the firmware's event
// trace and the firmware dump.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// The event trace the driver can hand over: four times 64 buffers of 1024.
inline constexpr std::uint32_t FCET_DUMP_SIZE = 262144;
// The most of a firmware dump one request moves.
inline constexpr std::uint32_t MAX_FW_DUMP_SIZE = 0x40000;

// cmd of the SerDes register records.
inline constexpr std::uint16_t INT_SC_READ_SERDES_REG = 1;
inline constexpr std::uint16_t INT_SC_WRITE_SERDES_REG = 2;

// Not a driver status: zvfcapi_get_fw_dump's answer when a piece brings no
// bytes, which would otherwise have the same request sent for ever.
inline constexpr std::uint32_t ZVFCAPI_FW_DUMP_NO_PROGRESS = 0x10000;

#pragma pack(push, 1)

struct zv_board_temp {
  std::uint16_t IntTemp;
  std::uint16_t FracTemp;
  std::uint32_t Reserved[15];
};

struct zv_get_board_temp_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_BOARD_TEMP};
  std::uint64_t host_no;
  zv_board_temp get_board_temp;
  std::uint32_t status;
};

struct zv_beacon_data {
  std::uint32_t State;  // SDMGT_BEACON_*, or whatever the caller passed
  std::uint32_t Reserved[3];
};

struct zv_beacon_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_BEACON};
  std::uint64_t host_no;
  zv_beacon_data beacon_data;
  std::uint32_t status;
  std::uint32_t detail_status;
  std::uint32_t is_get_beacon;  // 1 read, 0 set
};

struct zv_get_serdes_params_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_SERDES_PARAMS};
  std::uint64_t host_no;
  std::uint8_t Buffer[SERDES_PARAM_SIZE];
  std::uint32_t status;
};

struct zv_serdes_reg {
  std::uint16_t cmd;  // INT_SC_*_SERDES_REG
  std::uint16_t addr;
  std::uint16_t val;
};

struct zv_serdes_reg_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_SERDES_REG_OP};
  std::uint64_t host_no;
  zv_serdes_reg serdes_reg;
  std::uint32_t status;
};

struct zv_serdes_reg_ex {
  std::uint16_t cmd;
  std::uint32_t addr;
  std::uint32_t val;
};

struct zv_serdes_reg_ex_cb {
  static constexpr zv_callback_key callback{zv_channel::cna, ZV_SERDES_REG_OP_EX};
  std::uint64_t host_no;
  zv_serdes_reg_ex serdes_reg_ex;
  std::uint32_t status;
};

struct zv_get_fcet_dump_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_FCET_DUMP};
  std::uint64_t host_no;
  std::uint32_t response_length;  // what the driver says it holds; never trusted past the buffer
  std::uint8_t response_buffer[FCET_DUMP_SIZE];
  std::uint32_t status;
};

struct zv_fw_dump {
  std::uint32_t complete_length;  // asked: the size wanted; answered: the dump's
  std::uint32_t length;           // of this piece
  std::uint32_t offset;           // of this piece in the dump
  std::uint8_t buffer[MAX_FW_DUMP_SIZE];
};

struct zv_fw_dump_op_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_FW_DUMP_OP};
  std::uint64_t host_no;
  std::uint32_t sub_code;  // 0
  zv_fw_dump fw_dump;
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(zv_board_temp) == 64);
ZV_CB_SIZE(zv_get_board_temp_cb);
ZV_CB_AT(zv_get_board_temp_cb, get_board_temp.FracTemp, 10);
ZV_CB_AT(zv_get_board_temp_cb, get_board_temp.Reserved, 12);
ZV_CB_AT(zv_get_board_temp_cb, status, 72);

static_assert(sizeof(zv_beacon_data) == 16);
ZV_CB_SIZE(zv_beacon_cb);
ZV_CB_AT(zv_beacon_cb, beacon_data.Reserved, 12);
ZV_CB_AT(zv_beacon_cb, status, 24);
ZV_CB_AT(zv_beacon_cb, detail_status, 28);
ZV_CB_AT(zv_beacon_cb, is_get_beacon, 32);

ZV_CB_SIZE(zv_get_serdes_params_cb);
ZV_CB_AT(zv_get_serdes_params_cb, Buffer, 8);
ZV_CB_AT(zv_get_serdes_params_cb, status, 4104);

static_assert(sizeof(zv_serdes_reg) == 6);
ZV_CB_SIZE(zv_serdes_reg_cb);
ZV_CB_AT(zv_serdes_reg_cb, serdes_reg.addr, 10);
ZV_CB_AT(zv_serdes_reg_cb, serdes_reg.val, 12);
ZV_CB_AT(zv_serdes_reg_cb, status, 14);

static_assert(sizeof(zv_serdes_reg_ex) == 10);
ZV_CB_SIZE(zv_serdes_reg_ex_cb);
ZV_CB_AT(zv_serdes_reg_ex_cb, serdes_reg_ex.addr, 10);
ZV_CB_AT(zv_serdes_reg_ex_cb, serdes_reg_ex.val, 14);
ZV_CB_AT(zv_serdes_reg_ex_cb, status, 18);

ZV_CB_SIZE(zv_get_fcet_dump_cb);
ZV_CB_AT(zv_get_fcet_dump_cb, response_length, 8);
ZV_CB_AT(zv_get_fcet_dump_cb, response_buffer, 12);
ZV_CB_AT(zv_get_fcet_dump_cb, status, 262156);

ZV_CB_SIZE(zv_fw_dump_op_cb);
ZV_CB_AT(zv_fw_dump_op_cb, sub_code, 8);
ZV_CB_AT(zv_fw_dump_op_cb, fw_dump.complete_length, 12);
ZV_CB_AT(zv_fw_dump_op_cb, fw_dump.length, 16);
ZV_CB_AT(zv_fw_dump_op_cb, fw_dump.offset, 20);
ZV_CB_AT(zv_fw_dump_op_cb, fw_dump.buffer, 24);
ZV_CB_AT(zv_fw_dump_op_cb, status, 262168);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status (17 when its record cannot be had); the
// caller's buffers are written only on status 0 unless said otherwise.

// Callback 39: size bytes (at most 64) of the temperature block.
std::uint32_t zvfcapi_get_board_temp(const zv_priv_db* pdb, zv_board_temp* pboard_temp, std::uint32_t size);
// Callback 42, reading; a failure's detail status goes to *detail_status.
std::uint32_t zvfcapi_get_beacon(const zv_priv_db* pdb, zv_beacon_data* pbeacon_st, std::uint32_t* detail_status);
// Callback 42, setting the state and reserved words of beacon_st.
std::uint32_t zvfcapi_set_beacon(const zv_priv_db* pdb, zv_beacon_data beacon_st, std::uint32_t* detail_status);
// Callback 40: the smaller of buf_size and 4096 bytes.
std::uint32_t zvfcapi_read_serdes_params(const zv_priv_db* pdb, std::uint8_t* pbuf, std::uint32_t buf_size);
// Callbacks 54 and, on the converged channel, 20: the first serdes_reg_size
// bytes of the request go out and, on status 0, come back answered.
std::uint32_t zvfcapi_serdes_reg_ops(const zv_priv_db* pdb, zv_serdes_reg* serdes_reg, std::uint32_t serdes_reg_size);
std::uint32_t zvfcapi_serdes_reg_ops_ex(const zv_priv_db* pdb, zv_serdes_reg_ex* serdes_reg,
                                        std::uint32_t serdes_reg_size);
// Callback 41: the trace into pbuf of *pbuf_size bytes. A trace larger than
// that answers 16 with its length in *pbuf_size; the driver's length counts
// only as far as its record holds.
std::uint32_t zvfcapi_get_fce_buffer(const zv_priv_db* pdb, std::uint8_t* pbuf, std::uint32_t* pbuf_size);
// Callback 31, piece by piece: the dump into buf of *buf_size bytes, and its
// length into *buf_size. A dump larger than *buf_size answers 16 with its
// length in *buf_size; a piece beyond what was asked for is cut to it; a
// piece that brings nothing answers ZVFCAPI_FW_DUMP_NO_PROGRESS; a null buf
// serves only to learn the length (6 when the driver offers bytes).
std::uint32_t zvfcapi_get_fw_dump(const zv_priv_db* pdb, std::uint8_t* buf, std::uint32_t* buf_size);
