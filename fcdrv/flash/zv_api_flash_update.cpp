// The flash-update capability call of the driver and the token-file
// operations of a port.
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "zv/clock.h"
#include "load/zv_api.h"
#include "channel/zv_api_call.h"
#include "flash/zv_api_flash_token.h"
#include "flash/zv_api_flash_update.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"

// Passes flash-update capabilities to and from the driver, and gives the window calls of a port
// their path, lock and clock. Each window call first builds the path of its token file, then hands
// one lambda to under_db_lock, which runs it while the database semaphore is held. The file work
// is left to the fut_ functions, so what is settled here is how long the lock is held and what is
// answered without a path or a lock.
std::uint8_t ofu_enabled = 0;

namespace {

std::atomic<zv::fcdrv::FutOpenHook> g_open_hook{nullptr};

constexpr zv::fcdrv::WrapperTexts kCapsTexts{"): flash_update_caps alloc failed.",
                                             "): flash update caps failed. status=", ZV_HEX_NUM, "): exiting, status="};

// The token file of the port's adapter, or an empty path for a port without
// a hardware record.
std::string token_path(const zv_priv_db* pdb) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return {};
  return zv::fcdrv::token_file_path(pdb->hw_info->serial_num, sizeof pdb->hw_info->serial_num);
}

// Runs op under the database semaphore; when the semaphore cannot be had
// the answer is locked_out, the one that opens no window.
template <typename Op>
std::uint32_t under_db_lock(const std::string& path, std::uint32_t locked_out, Op&& op) {
  // The empty path is tested first, so a port without a hardware record never takes the semaphore.
  // The unlock is a plain statement after op, so op has to return and not throw.
  if (path.empty() || APIDB_LOCK() != 0) return locked_out;
  const std::uint32_t rc = op();
  APIDB_UNLOCK();
  return rc;
}

}  // namespace

std::uint32_t zvfcapi_flash_update_capabilities(zv_priv_db* pdb, zv_flash_update_caps* caps, std::uint8_t flag) {
  if (caps == nullptr) return EXT_STATUS_INVALID_PARAM;
  return zv::fcdrv::DriverCall("zvfcapi_flash_update_capabilities", pdb)
      .run<zv_flash_update_caps_cb>(
          kCapsTexts,
          [&](zv_flash_update_caps_cb& r) {
            r.sub_code = flag != 0 ? INT_SC_SET_FLASH_UPDATE_CAPS : INT_SC_GET_FLASH_UPDATE_CAPS;
            // The caller's structure is sent only when setting; on a read it is purely output,
            // filled from the reply below.
            if (flag != 0) r.caps = *caps;
          },
          [&](const zv_flash_update_caps_cb& r) {
            if (flag == 0) *caps = r.caps;
          });
}

std::uint32_t zvfcapi_get_fut(zv_priv_db* pdb, std::int32_t* token) {
  const std::string path = token_path(pdb);
  if (token == nullptr) return 1;
  return under_db_lock(path, 1, [&] {
    return zv::fcdrv::fut_create(path, zv::wall_seconds(), static_cast<std::int32_t>(::getpid()), *token);
  });
}

std::uint32_t zvfcapi_open_fut(zv_priv_db* pdb, std::int32_t* token) {
  const std::string path = token_path(pdb);
  if (token == nullptr) return 1;
  return under_db_lock(path, 1, [&]() -> std::uint32_t {
    // The public exist and create calls are not used here: each takes and releases the semaphore
    // itself, which would let another process in between.
    if (zv::fcdrv::fut_exist(path, zv::wall_seconds()) == 0) return ZV_FUT_WINDOW_OPEN;
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // exchanges it meanwhile.
    if (zv::fcdrv::FutOpenHook hook = g_open_hook.load(); hook != nullptr) hook();
    return zv::fcdrv::fut_create(path, zv::wall_seconds(), static_cast<std::int32_t>(::getpid()), *token);
  });
}

zv::fcdrv::FutOpenHook zv::fcdrv::set_fut_open_hook(FutOpenHook hook) { return g_open_hook.exchange(hook); }

std::uint32_t zvfcapi_is_fut_exist(zv_priv_db* pdb) {
  const std::string path = token_path(pdb);
  return under_db_lock(path, 1, [&] { return zv::fcdrv::fut_exist(path, zv::wall_seconds()); });
}

std::uint32_t zvfcapi_is_fut_expired(zv_priv_db* pdb, std::int32_t token) {
  (void)token;  // a window is the adapter's, whoever opened it
  const std::string path = token_path(pdb);
  // The locked-out answer is 0 here and 1 in the other calls, because this one reports a live
  // window as 1.
  return under_db_lock(path, 0, [&] { return zv::fcdrv::fut_unexpired(path, zv::wall_seconds()); });
}

std::uint32_t zvfcapi_clear_fut(zv_priv_db* pdb, std::int32_t token) {
  const std::string path = token_path(pdb);
  return under_db_lock(path, 1, [&] { return zv::fcdrv::fut_clear(path, token); });
}
