#pragma once
// The event callbacks of one port: the registration (35) and fetch (36)
// wrappers.
#include <cstdint>

#include "channel/zv_api_channel.h"
#include "events/zv_api_db.h"
#include "ports/zv_api_records.h"
#include "events/zv_event.h"

#pragma pack(push, 1)
struct zv_aen_reg_data {
  std::uint32_t Enable;     // 1 on, 0 off
  std::uint16_t BufLength;  // set by the driver: the buffer length it needs
  std::uint16_t Reserved;
};

struct zv_aen_reg_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_AEN_REG};
  std::uint64_t host_no;
  zv_aen_reg_data aen_reg;
  std::uint32_t status;
};

struct zv_aen_get_data {
  std::uint16_t response_length;  // offered, then the bytes the driver filled
  std::uint8_t data_buffer[262144];
};

struct zv_aen_get_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_AEN_GET};
  std::uint64_t host_no;
  zv_aen_get_data aen_get;
  std::uint32_t status;
};
#pragma pack(pop)

ZV_CB_SIZE(zv_aen_reg_cb);
ZV_CB_AT(zv_aen_reg_cb, aen_reg, 8);
ZV_CB_AT(zv_aen_reg_cb, aen_reg.BufLength, 12);
ZV_CB_AT(zv_aen_reg_cb, status, 16);
ZV_CB_SIZE(zv_aen_get_cb);
ZV_CB_AT(zv_aen_get_cb, aen_get.response_length, 8);
ZV_CB_AT(zv_aen_get_cb, aen_get.data_buffer, 10);
ZV_CB_AT(zv_aen_get_cb, status, 262154);

// Callback 35: registers the port for events (enable 1) or not (0). On
// success stores the buffer length the driver needs into *pbuf_len_needed
// (when given) and turns reporting on or off for the port. The driver
// status.
std::int32_t zvfcapi_async_event_reg(zv_priv_db* pdb, std::uint32_t enable, std::uint32_t* pbuf_len_needed);
// Callback 36: the port's queued events into pevent_buf (64 events), each
// marked with the port's host number; *buf_size gets the bytes filled. The
// driver status.
std::int32_t zvfcapi_async_event_get(zv_priv_db* pdb, EXT_ASYNC_EVENT* pevent_buf, std::uint32_t* buf_size);
