// Virtual ports and virtual SANs. The driver of this platform has no support
// for creating or listing them, so every entry point answers "not
// supported" and leaves its outputs as the caller had them: a caller that
// looks for virtual ports or virtual SANs finds none.
#include "sdmapi.h"
#include "debug/zv_dbg.h"
#include "util/zv_util.h"

namespace {

// Entry and exit lines of the entry points that callers poll for ports.
class VportTrace {
 public:
  VportTrace(const char* func, std::int32_t handle) : func_(func), handle_(handle) { line("): entered."); }
  ~VportTrace() { line("): exiting."); }
  VportTrace(const VportTrace&) = delete;
  VportTrace& operator=(const VportTrace&) = delete;

 private:
  void line(const char* text) const {
    zv::fcdrv::trace_handle(ZV_DEBUG_LEVEL_5, func_, static_cast<std::uint32_t>(handle_), text);
  }
  const char* func_;
  std::int32_t handle_;
};

}  // namespace

SDMGT_STATUS SDVportGetinfo(int32_t Device, uint32_t, VPORT_INFO*) {
  VportTrace t("SDVportGetinfo", Device);
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

SDMGT_STATUS SDCreateVport(int32_t Device, const uint8_t*, const uint8_t*, uint32_t, int32_t*) {
  VportTrace t("SDCreateVport", Device);
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

SDMGT_STATUS SDDeleteVport(int32_t Device, uint32_t) {
  VportTrace t("SDDeleteVport", Device);
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

SDMGT_STATUS SDVportCreate(int32_t, const uint8_t*, const uint8_t*, VPORT_OPTIONS, uint32_t*) {
  return SDMGT_COMMAND_NOT_SUPPORTED;
}
SDMGT_STATUS SDVportDelete(int32_t, uint32_t) { return SDMGT_COMMAND_NOT_SUPPORTED; }
SDMGT_STATUS SDVportModify(int32_t, uint32_t, VPORT_OPTIONS) { return SDMGT_COMMAND_NOT_SUPPORTED; }
SDMGT_STATUS SDVsanCreate(int32_t, uint32_t*) { return SDMGT_COMMAND_NOT_SUPPORTED; }
SDMGT_STATUS SDVsanDelete(int32_t, uint32_t) { return SDMGT_COMMAND_NOT_SUPPORTED; }
SDMGT_STATUS SDVsanBind(int32_t, uint32_t, uint32_t) { return SDMGT_COMMAND_NOT_SUPPORTED; }
SDMGT_STATUS SDVsanUnbind(int32_t, uint32_t, uint32_t) { return SDMGT_COMMAND_NOT_SUPPORTED; }
SDMGT_STATUS SDVsanGetinfo(int32_t, uint32_t, VSAN_INFO*) { return SDMGT_COMMAND_NOT_SUPPORTED; }
