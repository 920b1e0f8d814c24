// The event callbacks: registration (35) and fetch (36).
#include <atomic>
#include <span>

#include "events/zv_api_aen.h"
#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"
#include "events/zv_aen.h"

std::int32_t zvfcapi_async_event_reg(zv_priv_db* pdb, std::uint32_t enable, std::uint32_t* pbuf_len_needed) {
  using zv::fcdrv::DriverCall;
  static const zv::fcdrv::WrapperTexts kTexts{"): aen_cb alloc failed.", "): aen reg failed, status=", ZV_DEC_NUM,
                                              "): exiting, status="};
  DriverCall call("zvfcapi_async_event_reg", pdb);
  std::uint32_t status = call.run<zv_aen_reg_cb>(
      kTexts, [&](zv_aen_reg_cb& r) { r.aen_reg.Enable = enable; },
      [&](const zv_aen_reg_cb& r) {
        // The length is optional for the caller, and is passed on only from an answer the call
        // accepted.
        if (pbuf_len_needed != nullptr) *pbuf_len_needed = r.aen_reg.BufLength;
      });
  // The flag changes only after the driver accepted the request, so a failed registration leaves
  // the port's earlier setting in force.
  if (status == EXT_STATUS_OK) {
    // The event thread reads the flag between its ticks.
    std::atomic_ref<std::uint32_t> features(pdb->features);
    // Atomic read-modify-write touches just this one bit, so the other bits in features survive a
    // change made at the same time through atomic access.
    if (enable != 0) {
      features.fetch_or(HBA_EVENTS_ENABLED);
    } else {
      features.fetch_and(~HBA_EVENTS_ENABLED);
    }
  }
  return static_cast<std::int32_t>(status);
}

std::int32_t zvfcapi_async_event_get(zv_priv_db* pdb, EXT_ASYNC_EVENT* pevent_buf, std::uint32_t* buf_size) {
  using zv::fcdrv::DriverCall;
  static const zv::fcdrv::WrapperTexts kTexts{"): aen_cb alloc failed.", "): get aen failed, status=", ZV_DEC_NUM,
                                              "): exiting, status="};
  const char* func = "zvfcapi_async_event_get";
  DriverCall call(func, pdb);
  if (pevent_buf == nullptr || buf_size == nullptr) return static_cast<std::int32_t>(call.refuse(EXT_STATUS_INVALID_PARAM, "): no event buffer."));
  // The request offers ZV_AEN_BUF_SIZE bytes, and pevent_buf must have room for all of them.
  // take_aen_answer gets the whole record as raw bytes because it finds the length and the events
  // by their offsets from its start. It cuts the length to whole 16-byte events: if the driver
  // reports 40 bytes, 32 are copied and *buf_size becomes 32, two events.
  std::uint32_t status = call.run<zv_aen_get_cb>(
      kTexts, [](zv_aen_get_cb& r) { r.aen_get.response_length = ZV_AEN_BUF_SIZE; },
      [&](const zv_aen_get_cb& r) {
        *buf_size = zv::fcdrv::take_aen_answer(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&r), sizeof r), pdb->host_no,
            std::span<std::uint8_t, ZV_AEN_BUF_SIZE>(reinterpret_cast<std::uint8_t*>(pevent_buf), ZV_AEN_BUF_SIZE));
      });
  if (zv_debug & ZV_DEBUG_LEVEL_4) zvfcapi_dbg_print(func, ": RspLen=", *buf_size, ZV_DEC_NUM, ZV_NL);
  return static_cast<std::int32_t>(status);
}
