#pragma once
// The frame the SNIA handlers share: the entry point's debug lines and port
// lookup, with SNIA statuses for results.
#include <cstdint>
#include <cstring>

#include "snia/zv_csup.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace zv::fcdrv {

// A failed driver status as an HBA_STATUS. A status the handler did not take
// as success never reads as success, whatever the translation says (a
// request still pending, say): the caller's record was not written.
inline HBA_STATUS capi_failure(std::uint32_t status, std::uint32_t detail = 0) {
  const HBA_STATUS rc = zvfcapi_translate_to_capi_status(status, detail);
  return rc == HBA_STATUS_OK ? HBA_STATUS_ERROR : rc;
}

inline bool same_wwn(const HBA_WWN& wwn, const std::uint8_t (&ours)[8]) {
  return std::memcmp(wwn.wwn, ours, sizeof ours) == 0;
}

class SniaCall {
 public:
  SniaCall(const char* func_name, HBA_HANDLE device) : e_(func_name, static_cast<std::int32_t>(device)) {}

  // The port of the handle; nullptr (traced) when none has it.
  zv_priv_db* port() const { return e_.port(); }
  void error(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const {
    e_.error(text, number, radix);
  }
  void note(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const { e_.note(text, number, radix); }
  void error(const char* text, std::uint64_t number, const char* more, std::uint64_t second) const {
    e_.error(text, number, more, second);
  }
  void note(const char* text, std::uint64_t number, const char* more, std::uint64_t second) const {
    e_.note(text, number, more, second);
  }
  void dump(std::uint32_t mask, const char* text, const void* bytes, std::uint64_t count) const {
    e_.dump(mask, text, bytes, count);
  }
  // Traces "): exiting. ret=" and returns ret.
  HBA_STATUS done(HBA_STATUS ret) const {
    e_.note("): exiting. ret=", ret, ZV_DEC_NUM);
    return ret;
  }
  HBA_STATUS fail(HBA_STATUS ret, const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const {
    error(text, number, radix);
    return done(ret);
  }
  // The failure line with the driver status, then its translation.
  HBA_STATUS driver_failed(const char* text, std::uint32_t status, std::uint32_t detail = 0) const {
    return fail(capi_failure(status, detail), text, status, ZV_DEC_NUM);
  }

 private:
  EntryPoint e_;
};

}  // namespace zv::fcdrv
