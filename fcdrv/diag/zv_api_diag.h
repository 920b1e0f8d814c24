#pragma once
// The driver's link diagnostics: the loopback test, which a firmware may
// ask to be reset for, and the D-Port test.
#include <cstddef>
#include <cstdint>

#include "sdmapi.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// The most data a loopback request or response carries.
inline constexpr std::uint32_t ZV_VMKMGMT_MAX_LOOPBACK_BUFFER_SIZE = 65536;

// sub_code of zv_send_loopback_cb.
inline constexpr std::uint32_t INT_DEF_LB_LOOPBACK_CMD = 0;

// CompletionStatus of INT_LOOPBACK_RSP.
inline constexpr std::uint16_t INT_DEF_LB_COMPLETE = 0x4000;
inline constexpr std::uint16_t INT_DEF_LB_ECHO_CMD_ERR = 0x4005;
inline constexpr std::uint16_t INT_DEF_LB_PARAM_ERR = 0x4006;
inline constexpr std::uint16_t INT_DEF_LB_LOOP_DOWN = 0x400b;
inline constexpr std::uint16_t INT_DEF_LB_CMD_ERROR = 0x400c;
// CrcErrorCount of a firmware that needs a reset before it can loop.
inline constexpr std::uint16_t INT_DEF_LB_NEED_RESET = 0x17;

// options of zv_dport_diag.
inline constexpr std::uint16_t ZVA_DPORT_RESULT = 0;
inline constexpr std::uint16_t ZVA_DPORT_START = 2;

#pragma pack(push, 1)

struct INT_LOOPBACK_REQ {
  std::uint16_t Options;
  std::uint32_t TransferCount;
  std::uint32_t IterationCount;
  std::uint32_t BufferLength;
  std::uint8_t Buffer[ZV_VMKMGMT_MAX_LOOPBACK_BUFFER_SIZE];
};

struct INT_LOOPBACK_RSP {
  std::uint32_t BufferLength;
  std::uint16_t CompletionStatus;
  std::uint16_t CrcErrorCount;
  std::uint16_t DisparityErrorCount;
  std::uint16_t FrameLengthErrorCount;
  std::uint32_t IterationCountLastError;
  std::uint8_t CommandSent;
  std::uint8_t Buffer[ZV_VMKMGMT_MAX_LOOPBACK_BUFFER_SIZE];
};

struct zv_send_loopback_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_SEND_LOOPBACK};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  INT_LOOPBACK_REQ lb_req;
  INT_LOOPBACK_RSP lb_rsp;
  std::uint32_t status;
  std::uint32_t detailstatus;
};

struct zv_dport_diag {
  std::uint16_t options;  // ZVA_DPORT_*
  std::uint32_t buf[SDMGT_DPORT_DIAG_BUFSIZE / 4];
  std::uint8_t reserved[62];
};

struct zv_dport_diag_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_DPORT_DIAGNOSTICS};
  std::uint64_t host_no;
  zv_dport_diag ddiag;
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(INT_LOOPBACK_REQ) == 65550);
ZV_CB_AT(INT_LOOPBACK_REQ, TransferCount, 2);
ZV_CB_AT(INT_LOOPBACK_REQ, IterationCount, 6);
ZV_CB_AT(INT_LOOPBACK_REQ, BufferLength, 10);
ZV_CB_AT(INT_LOOPBACK_REQ, Buffer, 14);
static_assert(sizeof(INT_LOOPBACK_RSP) == 65553);
ZV_CB_AT(INT_LOOPBACK_RSP, CompletionStatus, 4);
ZV_CB_AT(INT_LOOPBACK_RSP, CrcErrorCount, 6);
ZV_CB_AT(INT_LOOPBACK_RSP, DisparityErrorCount, 8);
ZV_CB_AT(INT_LOOPBACK_RSP, FrameLengthErrorCount, 10);
ZV_CB_AT(INT_LOOPBACK_RSP, IterationCountLastError, 12);
ZV_CB_AT(INT_LOOPBACK_RSP, CommandSent, 16);
ZV_CB_AT(INT_LOOPBACK_RSP, Buffer, 17);
ZV_CB_SIZE(zv_send_loopback_cb);
ZV_CB_AT(zv_send_loopback_cb, sub_code, 8);
ZV_CB_AT(zv_send_loopback_cb, lb_req, 12);
ZV_CB_AT(zv_send_loopback_cb, lb_rsp, 65562);
ZV_CB_AT(zv_send_loopback_cb, status, 131115);
ZV_CB_AT(zv_send_loopback_cb, detailstatus, 131119);

static_assert(sizeof(zv_dport_diag) == 128);
ZV_CB_AT(zv_dport_diag, buf, 2);
ZV_CB_AT(zv_dport_diag, reserved, 66);
ZV_CB_SIZE(zv_dport_diag_cb);
ZV_CB_AT(zv_dport_diag_cb, ddiag, 8);
ZV_CB_AT(zv_dport_diag_cb, status, 136);

// ---- Driver-call wrappers --------------------------------------------------

// Callback 38: sends both records; on status 0 the response comes back into
// ploopback_rsp. Returns the driver status (17 when the record cannot be had).
std::uint32_t zvfcapi_loopback_test(const zv_priv_db* pdb, const INT_LOOPBACK_REQ* ploopback_req,
                                    INT_LOOPBACK_RSP* ploopback_rsp);
// Callback 62: sends the options word of pdiag; on status 0 the driver's
// whole record comes back into pdiag.
std::uint32_t zvfcapi_dport_ops(const zv_priv_db* pdb, zv_dport_diag* pdiag);
