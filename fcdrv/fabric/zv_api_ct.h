#pragma once
// Frames the host builds itself, carried by the driver: generic-services (CT)
// requests and ELS requests share callback 32; the node-identification (RNID)
// request and the port's own RNID data use callbacks 48, 49 and 53.
#include <cstddef>
#include <cstdint>

#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// sub_code of callback 32.
inline constexpr std::uint32_t ZV_MSIOCB_CT = 0;
inline constexpr std::uint32_t ZV_MSIOCB_ELS = 1;

inline constexpr std::uint32_t ZV_MSIOCB_DATA_SIZE = 262144;
// Request and response lengths travel in 16-bit fields.
inline constexpr std::uint32_t ZV_MSIOCB_MAX_LEN = 0xFFFF;

// ValidMask of EXT_ELS_PT_REQ: WWPN names the destination.
inline constexpr std::uint16_t EXT_DEF_WWPN_VALID = 0x0001;

// ELS command and reply codes.
inline constexpr std::uint8_t ELS_COMMAND_ECHO = 0x10;
inline constexpr std::uint8_t ELS_LS_RJT = 0x01;
inline constexpr std::uint8_t ELS_LS_ACC = 0x02;

inline constexpr std::uint32_t SEND_RNID_RSP_SIZE = 72;
inline constexpr std::uint8_t EXT_DEF_TYPE_WWNN = 1;
inline constexpr std::uint8_t EXT_DEF_TYPE_WWPN = 2;
inline constexpr std::uint8_t EXT_DEF_RNID_DFORMAT_TOPO_DISC = 0xDF;

#pragma pack(push, 1)

struct EXT_ELS_PT_REQ {
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
  std::uint8_t Id[4];
  std::uint16_t ValidMask;
  std::uint16_t Lid;
  std::uint16_t Rxid;
  std::uint16_t AccRjt;
  std::uint32_t Reserved;
};

struct zv_msiocb_passthru_data {
  EXT_ELS_PT_REQ els_pt_req;     // ELS: the destination; CT: zero
  std::uint16_t request_length;  // ELS: including els_pt_req
  std::uint16_t response_length; // in: what the caller takes; out (CT): what came back
  std::uint8_t data_buffer[ZV_MSIOCB_DATA_SIZE];
};

struct zv_msiocb_passthru_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_MSIOCB_PASSTHRU};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  zv_msiocb_passthru_data pt;
  std::uint32_t status;
};

// ELS payloads: the command or reply code first.
struct zv_els_echo_req {
  std::uint8_t command_code;
  std::uint8_t reserved[3];
};

struct zv_els_reject {
  std::uint8_t reply_code;
  std::uint8_t reserved1[3];
  std::uint8_t reserved2;
  std::uint8_t reson_code;
  std::uint8_t reson_explanation;
  std::uint8_t vendor_unique;
};

struct EXT_FC_ADDR {
  union {
    std::uint8_t WWNN[8];
    std::uint8_t WWPN[8];
    std::uint8_t Id[4];
  } FcAddr;
  std::uint16_t Type;  // EXT_DEF_TYPE_*
  std::uint16_t Padding[2];
};

struct EXT_RNID_REQ {
  EXT_FC_ADDR Addr;
  std::uint8_t DataFormat;
  std::uint8_t Pad;
  std::uint8_t OptWWN[8];
  std::uint8_t OptPortId[4];
  std::uint32_t Reserved[12];
  std::uint8_t Pad1[3];
  std::uint8_t alignment;
};

struct zv_send_els_rnid_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_SEND_ELS_RNID};
  std::uint64_t host_no;
  EXT_RNID_REQ rnid_req;
  std::uint8_t response_buffer[SEND_RNID_RSP_SIZE];
  std::uint32_t status;
};

struct EXT_SET_RNID_REQ {
  std::uint8_t IPVersion[2];
  std::uint8_t UDPPortNumber[2];
  std::uint8_t IPAddress[16];
  std::uint32_t Reserved[16];
};

struct zv_set_rnid_params_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_SET_RNID_PARAMS};
  std::uint64_t host_no;
  EXT_SET_RNID_REQ set_rnid_req;
  std::uint32_t status;
};

struct EXT_RNID_DATA {
  std::uint8_t WWN[16];
  std::uint32_t UnitType;
  std::uint8_t PortId[4];
  std::uint32_t NumOfAttachedNodes;
  std::uint8_t IPVersion[2];
  std::uint8_t UDPPortNumber[2];
  std::uint8_t IPAddress[16];
  std::uint16_t Reserved;
  std::uint16_t TopoDiscFlags;
};

struct zv_get_rnid_params_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_GET_RNID_PARAMS};
  std::uint64_t host_no;
  EXT_RNID_DATA rnid_data;
  std::uint32_t status;
};

#pragma pack(pop)

static_assert(sizeof(EXT_ELS_PT_REQ) == 32);
ZV_CB_AT(EXT_ELS_PT_REQ, WWPN, 8);
ZV_CB_AT(EXT_ELS_PT_REQ, Id, 16);
ZV_CB_AT(EXT_ELS_PT_REQ, ValidMask, 20);
ZV_CB_AT(EXT_ELS_PT_REQ, Lid, 22);
ZV_CB_AT(EXT_ELS_PT_REQ, Rxid, 24);
ZV_CB_AT(EXT_ELS_PT_REQ, AccRjt, 26);
ZV_CB_AT(EXT_ELS_PT_REQ, Reserved, 28);
static_assert(sizeof(zv_msiocb_passthru_data) == 262180);
ZV_CB_SIZE(zv_msiocb_passthru_cb);
ZV_CB_AT(zv_msiocb_passthru_cb, sub_code, 8);
ZV_CB_AT(zv_msiocb_passthru_cb, pt.els_pt_req, 12);
ZV_CB_AT(zv_msiocb_passthru_cb, pt.request_length, 44);
ZV_CB_AT(zv_msiocb_passthru_cb, pt.response_length, 46);
ZV_CB_AT(zv_msiocb_passthru_cb, pt.data_buffer, 48);
ZV_CB_AT(zv_msiocb_passthru_cb, status, 262192);
static_assert(sizeof(zv_els_echo_req) == 4);
static_assert(sizeof(zv_els_reject) == 8);
ZV_CB_AT(zv_els_reject, reson_code, 5);
ZV_CB_AT(zv_els_reject, reson_explanation, 6);
ZV_CB_AT(zv_els_reject, vendor_unique, 7);

static_assert(sizeof(EXT_FC_ADDR) == 14);
ZV_CB_AT(EXT_FC_ADDR, Type, 8);
static_assert(sizeof(EXT_RNID_REQ) == 80);
ZV_CB_AT(EXT_RNID_REQ, DataFormat, 14);
ZV_CB_AT(EXT_RNID_REQ, OptWWN, 16);
ZV_CB_AT(EXT_RNID_REQ, OptPortId, 24);
ZV_CB_AT(EXT_RNID_REQ, Reserved, 28);
ZV_CB_AT(EXT_RNID_REQ, Pad1, 76);
ZV_CB_SIZE(zv_send_els_rnid_cb);
ZV_CB_AT(zv_send_els_rnid_cb, rnid_req, 8);
ZV_CB_AT(zv_send_els_rnid_cb, response_buffer, 88);
ZV_CB_AT(zv_send_els_rnid_cb, status, 160);
static_assert(sizeof(EXT_SET_RNID_REQ) == 84);
ZV_CB_AT(EXT_SET_RNID_REQ, UDPPortNumber, 2);
ZV_CB_AT(EXT_SET_RNID_REQ, IPAddress, 4);
ZV_CB_AT(EXT_SET_RNID_REQ, Reserved, 20);
ZV_CB_SIZE(zv_set_rnid_params_cb);
ZV_CB_AT(zv_set_rnid_params_cb, status, 92);
static_assert(sizeof(EXT_RNID_DATA) == 52);
ZV_CB_AT(EXT_RNID_DATA, UnitType, 16);
ZV_CB_AT(EXT_RNID_DATA, PortId, 20);
ZV_CB_AT(EXT_RNID_DATA, NumOfAttachedNodes, 24);
ZV_CB_AT(EXT_RNID_DATA, IPVersion, 28);
ZV_CB_AT(EXT_RNID_DATA, UDPPortNumber, 30);
ZV_CB_AT(EXT_RNID_DATA, IPAddress, 32);
ZV_CB_AT(EXT_RNID_DATA, Reserved, 48);
ZV_CB_AT(EXT_RNID_DATA, TopoDiscFlags, 50);
ZV_CB_SIZE(zv_get_rnid_params_cb);
ZV_CB_AT(zv_get_rnid_params_cb, rnid_data, 8);
ZV_CB_AT(zv_get_rnid_params_cb, status, 60);

// ---- Driver-call wrappers --------------------------------------------------
// Each returns the driver status; a management call that fails gives 1. A
// length the 16-bit fields or the data area cannot carry gives 6.

// A CT request to the fabric, only from a port that is up (port state 0) on a
// fabric (topology 4 or 8), else 1. On statuses 0, 7 and 8 the response is
// copied and *presp_buf_size set to its length (never more than asked).
std::uint32_t zvfcapi_send_ct_passthru(const zv_priv_db* pdb, const void* preq_buf, std::uint32_t req_buf_size,
                                       void* presp_buf, std::uint32_t* presp_buf_size);

// An ELS: preq_buf is an EXT_ELS_PT_REQ followed by the ELS payload,
// req_buf_size both together. On status 0 resp_buf_size bytes of the reply
// are copied, whatever length the driver reports.
std::uint32_t zvfcapi_send_els_passthru(const zv_priv_db* pdb, const void* preq_buf, std::uint32_t req_buf_size,
                                        void* presp_buf, std::uint32_t resp_buf_size);

// An RNID request; on statuses 0, 7 and 8 the 72-byte accept is copied, or 16
// is returned when *prnid_rsp_size is smaller. *prnid_rsp_size is not changed.
std::uint32_t zvfcapi_send_rnid(const zv_priv_db* pdb, const EXT_RNID_REQ* prnid_req, void* prnid_rsp,
                                const std::uint32_t* prnid_rsp_size);
// The port's own RNID management data: set from an 84-byte EXT_SET_RNID_REQ
// (16 without a driver call when set_rnid_size is smaller), read back as an
// EXT_RNID_DATA (rnid_size bytes of its 52, on statuses 0, 7 and 8).
std::uint32_t zvfcapi_set_rnid_info(const zv_priv_db* pdb, const EXT_SET_RNID_REQ* pset_rnid_buf,
                                    std::uint32_t set_rnid_size);
std::uint32_t zvfcapi_get_rnid_info(const zv_priv_db* pdb, void* prnid_buf, std::uint32_t rnid_size);
