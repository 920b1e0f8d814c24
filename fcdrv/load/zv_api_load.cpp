// The library load and unload.
#include "load/zv_api_load.h"

#include <cerrno>

#include "sdmapi.h"
#include "load/zv_api.h"
#include "channel/zv_api_channel.h"
#include "events/zv_api_db.h"
#include "ports/zv_api_enum.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_update.h"
#include "flash/zv_api_flash_versions.h"
#include "ports/zv_api_list.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

int load_library_done = 0;

namespace {

using zv::fcdrv::trace;

constexpr char kLoad[] = "zvfcapi_load_lib";
constexpr char kUnload[] = "zvfcapi_unload_lib";

// Bits 5 and 6 of the port table's features: sysfs and large LUNs.
constexpr std::uint32_t kLoadedFeatures = 0x60;

// What the load made, given back in the order the unload uses. Empty lists
// are left alone: freeing them only traces that they are empty.
void release_loaded() {
  if (!zv::fcdrv::list_is_empty(&zvfcapi_hw_info)) zvfcapi_free_all_hw_info();
  if (!zv::fcdrv::list_is_empty(&zvfcapi_pdb)) zvfcapi_free_all_pdb();
  zvfcapi_close_channels();
}

}  // namespace

std::uint32_t zv::fcdrv::load_port_step(zv_priv_db* pdb) {
  zv_hw_info& hw = *pdb->hw_info;
  if (zvfcapi_set_flash_layout(pdb) != ZVFCAPI_SUCCESS) {
    trace(ZV_DEBUG_LEVEL_3, kLoad, ": set flash layout failed.");
    // A signal that ended the wait for the flash lock stops the load: the
    // port is not at fault.
    if (!zvfcapi_wait_was_cut()) zv::fcdrv::say_left_out(*pdb, "its flash layout cannot be read");
    return EXT_STATUS_ERR;
  }
  if (zv_debug & ZV_DEBUG_LEVEL_2) zvfcapi_dbg_dump(": Flash layout data dump:", hw.flt, 8, hw.flt_len);
  if (zv_cna_callbacks_supported) {
    // Their failures leave the versions unknown, nothing more.
    if (hw.device_id == 0x8001) {
      zvfcapi_query_adapter_versions(pdb);
      zvfcapi_get_flash_mpi_edc_versions(pdb);
      zvfcapi_get_nic_bootcode_version(pdb);
    } else if (hw.device_id == 0x8031 || hw.device_id == 0x8044) {
      zvfcapi_query_adapter_versions(pdb);
    }
  }
  if (is_27xx(hw.device_id)) zvfcapi_get_active_image_set(pdb);
  zv_flash_update_caps caps{};
  const std::uint32_t status = zvfcapi_flash_update_capabilities(pdb, &caps, 0);
  if (status == EXT_STATUS_OK) {
    hw.running_fw_attributes = caps.capabilities;
  } else if (zv_debug & ZV_DEBUG_LEVEL_3) {
    zvfcapi_dbg_print(kLoad, ": flash update caps failed", 0, 0, ZV_NNL);
    zvfcapi_dbg_print(nullptr, " status=", status, ZV_HEX_NUM, ZV_NL);
  }
  return EXT_STATUS_OK;
}

std::uint64_t zvfcapi_load_lib() {
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    trace(ZV_DEBUG_LEVEL_2, kLoad, ": entered");
    zvfcapi_dbg_print(kLoad, ": API Version: ", 0, 0, ZV_NNL);
    zvfcapi_dbg_print(nullptr, api_version, 0, 0, ZV_NL);
  }
  // A second load would otherwise leave the first one's channels, records,
  // database and event thread behind.
  if (load_library_done) zvfcapi_unload_lib();
  // A signal that stopped an earlier load asked that load to stop, not this
  // one.
  zvfcapi_forget_cut_wait();

  if (api_flash_sem_id == -1) {
    api_flash_sem_id = zvfcapi_sem_get(flash_semkey);
    if (api_flash_sem_id == -1) {
      trace(ZV_DEBUG_LEVEL_3, kLoad,
            ": WARNING - semget function not supported.\n Failed creation of flash semaphore. errno=",
            static_cast<std::uint64_t>(errno), ZV_DEC_NUM);
      return EXT_STATUS_ERR;
    }
    trace(ZV_DEBUG_LEVEL_2, kLoad, ": got api_flash_sem_id=", static_cast<std::uint64_t>(api_flash_sem_id),
          ZV_DEC_NUM);
  }

  // A converged channel that does not open is traced there and costs only
  // the converged data.
  const int rc = zvfcapi_open_channels();
  if (rc != 0) {
    release_loaded();
    return static_cast<std::uint32_t>(rc);
  }
  const std::uint32_t status = zvfcapi_enumerate_ports(zv::fcdrv::load_port_step);
  if (status != EXT_STATUS_OK) {
    // The listing traced why.
    release_loaded();
    return status;
  }

  int fd = 0;
  if (zvfcapi_open_database(&fd) != 0) {
    if (errno == ENOSYS) {
      api_use_database = 0;
      trace(ZV_DEBUG_LEVEL_3, kLoad, ": function not supported.");
    } else {
      trace(ZV_DEBUG_LEVEL_3, kLoad, ": ERROR opening database.");
    }
  }
  api_priv_data[0].features = kLoadedFeatures;
  load_library_done = 1;
  trace(ZV_DEBUG_LEVEL_2, kLoad, ": exiting.");
  return EXT_STATUS_OK;
}

std::uint64_t zvfcapi_unload_lib() {
  trace(ZV_DEBUG_LEVEL_2, kUnload, ": entered");
  // The event thread walks the port list: it stops before the list goes.
  const std::uint32_t rc = zvfcapi_close_database(api_shm_fildes);
  release_loaded();
  load_library_done = 0;
  trace(ZV_DEBUG_LEVEL_2, kUnload, ": exiting.");
  return rc;
}
