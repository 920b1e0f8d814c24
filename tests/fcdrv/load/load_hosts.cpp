/*
 * Sets up and clears the process-wide state that load tests share: the library's globals, its
 * semaphores, the database file and the simulated host. Setup makes the run directory and clears
 * injected faults; teardown undoes what a test left, even after a failed check.
 */
#include "load/load_hosts.h"

#include <unistd.h>

#include "sdmapi.h"
#include "zv/paths.h"
#include "load/zv_api.h"
#include "channel/zv_api_call.h"
#include "channel/zv_api_channel.h"
#include "events/zv_api_db.h"
#include "ports/zv_api_list.h"
#include "load/zv_api_load.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "events/zv_event.h"
#include "zvsim/faults.h"

namespace loadtest {

void LoadedHost::SetUp() {
  zvtest::make_dirs(zv::sys_path("/run"));
  zvsim::Faults::reset();
}

void LoadedHost::TearDown() {
  // Skipped when the last close or a failed load has already cleared the flag.
  if (load_library_done) zvfcapi_unload_lib();
  for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) {
    // -1 means no semaphore is held; restoring it keeps the next test from using a deleted id.
    if (*id != -1) zvfcapi_sem_del(*id);
    *id = -1;
  }
  api_library_instance = 0xFF;
  api_use_database = 1;
  api_priv_data[0].features = 0;
  ::unlink(database_path().c_str());
  zv::fcdrv::set_record_alloc_hook(nullptr);
  zv_debug = 0;
}

void LoadedHost::use(const zvsim::fixtures::HostDescription& d) {
  host_.reset();
  host_.emplace(d, dir_.file("host.json"));
}

std::vector<std::int32_t> LoadedHost::open_all() {
  std::vector<std::int32_t> handles;
  const std::uint32_t n = SDGetNumberOfAdapters();
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t h = 0;
    // A failed open is reported, yet its 0 is still pushed, so handles[i] stays the handle of
    // instance i.
    EXPECT_EQ(SDOpenDevice(i, &h), SDMGT_NONE) << "instance " << i;
    handles.push_back(h);
  }
  return handles;
}

std::string LoadedHost::database_path() { return zv::sys_path("/run/zvnative_shared.dat"); }

void LoadedHost::expect_nothing_loaded() {
  EXPECT_EQ(load_library_done, 0);
  EXPECT_EQ(zv_fcapi_handle, nullptr);
  EXPECT_EQ(zv_cnaapi_handle, nullptr);
  EXPECT_EQ(zv_cna_callbacks_supported, 0);
  EXPECT_TRUE(zv::fcdrv::list_is_empty(&zvfcapi_pdb));
  EXPECT_TRUE(zv::fcdrv::list_is_empty(&zvfcapi_hw_info));
  EXPECT_EQ(api_shared_data, nullptr);
  EXPECT_EQ(api_shm_fildes, -1);
  EXPECT_EQ(zvfcapi_ev_thread_id, pthread_t{});
}

}  // namespace loadtest
