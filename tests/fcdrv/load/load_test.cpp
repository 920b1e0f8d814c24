// The library load through its entry points: SDGetNumberOfAdapters,
// SDOpenDevice and SDCloseDevice start and end it; a load that fails at any
// step leaves nothing open, and the last close stops everything.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "events/holding_processes.h"
#include "load/load_hosts.h"
#include "sdmapi.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "load/zv_api.h"
#include "channel/zv_api_call.h"
#include "channel/zv_api_channel.h"
#include "events/zv_api_db.h"
#include "load/zv_api_load.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "events/zv_event.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "sysv_sets.h"

namespace {

using namespace zvsim::fixtures;
using loadtest::LoadedHost;
using zvsim::Channel;
using zvsim::Faults;

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

Function fc_function(const std::string& id, int n) {
  const std::string tail = "02:5a:1e:00:00:" + std::to_string(10 + n);
  return Function::fc(id, "20:00:" + tail, "21:00:" + tail);
}

// The last byte of each listed port's WWPN, by instance, as the port
// property reports it.
std::vector<int> listed_wwpns(const std::vector<std::int32_t>& handles) {
  std::vector<int> out;
  for (std::int32_t h : handles) {
    DEVICEPORTPROPERTY p{};
    EXPECT_EQ(SDGetHbaDevicePortProperty(h, 0, &p), SDMGT_NONE);
    out.push_back(p.WWN[7]);
  }
  return out;
}

// The last byte of each instance's WWPN, -1 for an instance the load left
// out (its open answers that the port is not ready), opening each listed one.
std::vector<int> wwpns_by_instance() {
  std::vector<int> out;
  const std::uint32_t n = SDGetNumberOfAdapters();
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t h = 0;
    const SDMGT_STATUS st = SDOpenDevice(i, &h);
    if (st == SDMGT_HBA_NOT_READY) {
      out.push_back(-1);
      continue;
    }
    EXPECT_EQ(st, SDMGT_NONE) << "instance " << i;
    DEVICEPORTPROPERTY p{};
    EXPECT_EQ(SDGetHbaDevicePortProperty(h, 0, &p), SDMGT_NONE);
    out.push_back(p.WWN[7]);
  }
  // One past the last instance is the end of the ports, not a gap.
  std::int32_t h = 0;
  EXPECT_EQ(SDOpenDevice(n, &h), SDMGT_DEV_NOT_FOUND);
  return out;
}

// Adapter instances this host has in use in the shared database.
int assigned_instances() {
  if (api_shared_data == nullptr) return 0;
  zv::fcdrv::SharedDb db(std::span<std::uint8_t>(api_shared_data, ZV_SHARED_DB_SIZE));
  int n = 0;
  for (std::uint32_t i = 0; i < ZV_MAX_LIB_INSTANCES; ++i) n += (db.flags(i) & LIBINST_ASSIGNED) != 0;
  return n;
}

class Load : public LoadedHost {};

TEST_F(Load, EveryPortOfTheDemoHostOpensAndTheDatabaseIsCreatedUnderTheSystemRoot) {
  ASSERT_FALSE(exists(database_path()));
  EXPECT_EQ(SDGetNumberOfAdapters(), 12u);
  EXPECT_EQ(load_library_done, 1);
  EXPECT_EQ(api_priv_data[0].features, 0x60u);
  EXPECT_TRUE(exists(database_path()));
  EXPECT_EQ(assigned_instances(), 1);
  EXPECT_NE(zvfcapi_ev_thread_id, pthread_t{}) << "the database's event thread runs";
  EXPECT_EQ(zv_cna_callbacks_supported, 1);

  EXPECT_EQ(open_all(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  std::int32_t h = -5;
  EXPECT_EQ(SDOpenDevice(12, &h), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(h, -5);
  EXPECT_EQ(SDOpenDevice(0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetNumberOfAdapters(), 12u) << "counted again without a new load";
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_HBA_CNT), 1u);
}

TEST_F(Load, PortsTheLibraryCannotServeAreLeftOutAndTheRestKeepTheirInstanceNumbers) {
  auto adapter = [](const std::string& serial, const std::string& pci) {
    return Adapter(serial, "ZV2562").device(0x2532).pci(pci);
  };
  // wwpns: each instance's port, -1 for one left out; trace: the debug line;
  // said: the line standard error carries whatever the debug mask (none for
  // a chip the library does not serve, which takes no instance number).
  struct Case {
    const char* what;
    HostDescription host;
    std::vector<int> wwpns;
    const char* trace;
    const char* said;
    std::function<void()> fault = [] {};
  };
  std::vector<Case> cases;
  {
    HostDescription d;
    Adapter a = adapter("SN-A", "0000:41:00");
    a.add(fc_function("p0", 0)).add(fc_function("old", 1).device(0x2300)).add(fc_function("p2", 2));
    d.add(a).fc_port("p0").fc_port("old").fc_port("p2");
    cases.push_back({"a port of an unsupported chip", d, {0x10, 0x12}, ": Unsupported device_id=2300h", nullptr});
  }
  {
    HostDescription d;
    Adapter a = adapter("SN-B", "0000:42:00");
    a.add(fc_function("p0", 0)).add(fc_function("p1", 1));
    d.add(a)
        .virtual_port(VirtualPort("p1", "28:00:00:00:00:00:00:01", "29:00:00:00:00:00:00:01"))
        .fc_port("p0")
        .fc_port("p1")
        .virtual_port(VirtualPort("p0", "28:00:00:00:00:00:00:02", "29:00:00:00:00:00:00:02"));
    cases.push_back({"a virtual port ahead of its physical port", d, {-1, 0x10, 0x11, 0x02},
                     ": phy port not found for vport.",
                     "Fibre Channel port 29:00:00:00:00:00:00:01 could not be loaded: its physical port is not listed "
                     "before it; HBA instance 0 is left out\n"});
  }
  {
    HostDescription d;
    Adapter blank("SN-C", "ZV2742");
    blank.device(0x2071).pci("0000:43:00").flash_size(0x400000).add(fc_function("q0", 0));
    Adapter a = adapter("SN-D", "0000:44:00");
    a.add(fc_function("p0", 1));
    d.add(blank).add(a).fc_port("q0").fc_port("p0");
    cases.push_back({"a chip whose flash holds no layout table", d, {-1, 0x11}, ": set flash layout failed.",
                     "Fibre Channel port 21:00:02:5a:1e:00:00:10 (PCI 0000:43:00.0) could not be loaded: its flash "
                     "layout cannot be read; HBA instance 0 is left out\n"});
  }
  {
    // The driver fails every request from the second port's on.
    HostDescription d;
    Adapter a("SN-E", "ZV2772");
    a.device(0x2071).pci("0000:45:00").set("profile", "27xx");
    a.add(fc_function("p0", 0)).add(fc_function("p1", 1));
    d.add(a).fc_port("p0").fc_port("p1");
    cases.push_back({"a port whose flash cannot be read", d, {0x10}, ": set flash layout failed.",
                     "Fibre Channel port 21:00:02:5a:1e:00:00:11 (PCI 0000:45:00.1) could not be loaded: its flash "
                     "layout cannot be read; HBA instance 1 is left out\n",
                     [] { Faults::set(Channel::fc, ZV_READ_FLASH, {.status = 5, .after = 1}); }});
    cases.push_back({"a port the driver does not describe", d, {0x10}, ": get host no failed.",
                     "Fibre Channel port 1 of the driver could not be loaded: the driver did not describe it; HBA "
                     "instance 1 is left out\n",
                     [] { Faults::set(Channel::fc, ZV_GET_HOST_NO, {.status = 5, .after = 1}); }});
  }
  {
    // The first of three ports is not described once: the two after it
    // keep instances 1 and 2.
    HostDescription d;
    Adapter a = adapter("SN-F", "0000:46:00");
    a.add(fc_function("p0", 0)).add(fc_function("p1", 1)).add(fc_function("p2", 2));
    d.add(a).fc_port("p0").fc_port("p1").fc_port("p2");
    cases.push_back({"a first port the driver does not describe once", d, {-1, 0x11, 0x12}, ": get host no failed.",
                     "Fibre Channel port 0 of the driver could not be loaded: the driver did not describe it; HBA "
                     "instance 0 is left out\n",
                     [] { Faults::set(Channel::fc, ZV_GET_HOST_NO, {.status = 5, .times = 1}); }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use(c.host);
    c.fault();
    {
      ScopedEnv debug("ZV_FCAPI_DEBUG", "4");
      testing::internal::CaptureStderr();
      std::int32_t first = 0;
      EXPECT_EQ(SDOpenDevice(0, &first), c.wwpns.front() < 0 ? SDMGT_HBA_NOT_READY : SDMGT_NONE)
          << "the open loads and reads the debug mask";
      const std::string trace = testing::internal::GetCapturedStderr();
      EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
      EXPECT_EQ(SDGetNumberOfAdapters(), c.wwpns.size());
      EXPECT_EQ(wwpns_by_instance(), c.wwpns);
      zv_debug = 0;
      zvfcapi_unload_lib();
    }
    Faults::reset();
    c.fault();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SDGetNumberOfAdapters(), c.wwpns.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said != nullptr ? c.said : "") << "without the debug mask";
    zvfcapi_unload_lib();
    Faults::reset();
  }
}

TEST_F(Load, TheLastCloseUnloadsAtOnceAndTheNextOpenLoadsAgain) {
  // Ticks of the event thread far longer than the test may take: the close
  // must wake it, or the test meets its own time-out.
  ScopedEnv slow("ZV_SLEEP_SCALE", "1000");
  EXPECT_EQ(SDCloseDevice(3), SDMGT_NONE) << "nothing open, any handle";
  std::vector<std::int32_t> handles = open_all();
  const std::vector<int> wwpns = listed_wwpns(handles);
  std::int32_t again = 0;
  ASSERT_EQ(SDOpenDevice(0, &again), SDMGT_NONE);
  EXPECT_EQ(again, 1) << "an open port keeps its handle";

  EXPECT_EQ(SDCloseDevice(99), SDMGT_DEV_NOT_FOUND) << "a handle no port holds";
  for (std::int32_t h : handles) EXPECT_EQ(SDCloseDevice(h), SDMGT_NONE);
  EXPECT_EQ(SDCloseDevice(2), SDMGT_DEV_NOT_FOUND) << "listed but closed";
  EXPECT_EQ(load_library_done, 1) << "port 0 is open once more";
  EXPECT_EQ(SDCloseDevice(again), SDMGT_NONE);
  expect_nothing_loaded();
  EXPECT_EQ(assigned_instances(), 0);
  EXPECT_TRUE(exists(database_path())) << "the file outlives the load";
  EXPECT_EQ(SDCloseDevice(again), SDMGT_NONE) << "nothing open";

  std::int32_t h = 0;
  ASSERT_EQ(SDOpenDevice(3, &h), SDMGT_NONE);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(load_library_done, 1);
  EXPECT_NE(zvfcapi_ev_thread_id, pthread_t{});
  handles = open_all();
  EXPECT_EQ(listed_wwpns(handles), wwpns) << "the same ports at the same instances";
  for (std::int32_t x : handles) EXPECT_EQ(SDCloseDevice(x), SDMGT_NONE);
  EXPECT_EQ(SDCloseDevice(h), SDMGT_NONE);
  expect_nothing_loaded();
}

// Refuses every allocation of one kind.
template <zv::fcdrv::RecordKind K>
bool refuse(zv::fcdrv::RecordKind kind, std::size_t) {
  return kind != K;
}

TEST_F(Load, ALoadThatFailsAtAnyStepLeavesNothingOpenAndTheNextOneSucceeds) {
  struct Case {
    const char* what;
    bool loaded_before;  // the failing load replaces a good one
    std::function<void()> fault;
    std::function<void()> undo;
    std::uint64_t result;
    std::uint64_t first_callback_not_reached;
  } cases[] = {
      {"the Fibre Channel channel does not open on a first load", false,
       [] { Faults::fail_open(Channel::fc, 0x0BAD0001); }, [] { Faults::reset(); }, 0x0BAD0001, ZV_GET_HBA_CNT},
      {"the Fibre Channel channel does not open", true, [] { Faults::fail_open(Channel::fc, 0x0BAD0001); },
       [] { Faults::reset(); }, 0x0BAD0001, ZV_GET_HBA_CNT},
      {"the port count is not answered", true, [] { Faults::set(Channel::fc, ZV_GET_HBA_CNT, {0, 6, {}}); },
       [] { Faults::reset(); }, 6, ZV_GET_HOST_NO},
      {"a port record cannot be allocated", true,
       [] { zv::fcdrv::set_record_alloc_hook(refuse<zv::fcdrv::RecordKind::pdb>); },
       [] { zv::fcdrv::set_record_alloc_hook(nullptr); }, EXT_STATUS_NO_MEMORY, 0},
      {"a hardware record cannot be allocated", true,
       [] { zv::fcdrv::set_record_alloc_hook(refuse<zv::fcdrv::RecordKind::hw_info>); },
       [] { zv::fcdrv::set_record_alloc_hook(nullptr); }, EXT_STATUS_NO_MEMORY, 0},
  };
  Adapter a("SN-PAIR", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(fc_function("p0", 0)).add(fc_function("p1", 1));
  HostDescription d;
  d.add(a).fc_port("p0").fc_port("p1");
  use(d);
  ASSERT_EQ(SDGetNumberOfAdapters(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.loaded_before) zvfcapi_unload_lib();
    ASSERT_EQ(load_library_done, c.loaded_before ? 1 : 0);
    Faults::reset();
    c.fault();
    EXPECT_EQ(zvfcapi_load_lib(), c.result);
    expect_nothing_loaded();
    EXPECT_EQ(assigned_instances(), 0);
    if (c.first_callback_not_reached != 0) {
      EXPECT_EQ(Faults::calls(Channel::fc, c.first_callback_not_reached), 0u);
    }

    std::int32_t h = -5;
    EXPECT_EQ(SDOpenDevice(0, &h), SDMGT_UNKNOWN);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(SDGetNumberOfAdapters(), 0u);
    expect_nothing_loaded();

    c.undo();
    ASSERT_EQ(SDOpenDevice(1, &h), SDMGT_NONE);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(SDGetNumberOfAdapters(), 2u);
    EXPECT_EQ(assigned_instances(), 1);
    EXPECT_EQ(SDCloseDevice(h), SDMGT_NONE);
    expect_nothing_loaded();
    ASSERT_EQ(SDGetNumberOfAdapters(), 2u);
  }
}

// A process killed between making the flash lock and setting it free (the
// first run after a boot, cut short) left the set at 0: the next load makes
// it again and lists every port, at once.
TEST_F(Load, AFlashLockLeftHalfMadeIsMadeAgain) {
  zvfcapi_unload_lib();
  zvfcapi_sem_del(api_flash_sem_id);
  api_flash_sem_id = -1;
  const int stale = semget(zv::ipc_key(flash_semkey), 1, 0644 | IPC_CREAT | IPC_EXCL);
  ASSERT_NE(stale, -1);
  EXPECT_EQ(zvfcapi_load_lib(), 0u);
  EXPECT_EQ(SDGetNumberOfAdapters(), 12u);
  ASSERT_NE(api_flash_sem_id, -1);
  EXPECT_EQ(semctl(api_flash_sem_id, 0, GETVAL), 1);
}

// Another process holds the flash lock for long (a flash update): a signal
// that asks this one to end stops its load where it waits, with nothing
// listed and no port named as broken, and the waits for the ports after
// it do not block again. The next load lists every port.
TEST_F(Load, ASignalStopsALoadThatWaitsForTheFlashLock) {
  Adapter a("SN-PAIR", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(fc_function("p0", 0)).add(fc_function("p1", 1));
  HostDescription d;
  d.add(a).fc_port("p0").fc_port("p1");
  use(d);
  ASSERT_EQ(SDGetNumberOfAdapters(), 2u);
  zvfcapi_unload_lib();
  ASSERT_EQ(zvfcapi_sem_wait(api_flash_sem_id), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    struct sigaction on_term {};
    on_term.sa_handler = [](int) {};
    sigaction(SIGTERM, &on_term, nullptr);
    testing::internal::CaptureStderr();
    const std::uint64_t rc = zvfcapi_load_lib();
    const std::string err = testing::internal::GetCapturedStderr();
    if (rc == 0) _exit(1);
    if (!zv::fcdrv::list_is_empty(&zvfcapi_pdb) || load_library_done != 0) _exit(2);
    if (!err.empty()) _exit(3);
    _exit(0);
  }
  while (semctl(api_flash_sem_id, 0, GETNCNT) != 1) sched_yield();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(zvfcapi_sem_signal(api_flash_sem_id), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(SDGetNumberOfAdapters(), 2u);
}

TEST_F(Load, ALoadWhileLoadedStartsAfreshAndKeepsOneDatabaseInstance) {
  std::int32_t h = 0;
  ASSERT_EQ(SDOpenDevice(2, &h), SDMGT_NONE);
  ASSERT_EQ(zvfcapi_load_lib(), 0u);
  EXPECT_EQ(load_library_done, 1);
  CHIPPROPERTY chip{};
  EXPECT_EQ(SDGetHbaDeviceChipProperty(h, &chip), SDMGT_DEV_NOT_FOUND) << "ports are numbered afresh, none open";
  EXPECT_EQ(SDGetNumberOfAdapters(), 12u);
  EXPECT_EQ(assigned_instances(), 1);
  EXPECT_EQ(Faults::calls(Channel::fc, ZV_GET_HBA_CNT), 2u);
}

TEST_F(Load, ADriverWithoutPortsLoadsEmptyAndStaysLoaded) {
  HostDescription d;
  d.add(Adapter("SN-NIC", "ZV8042").device(0x8020).pci("0000:0b:00").add(Function::nic("02:5a:1e:d4:00:00")));
  use(d);
  EXPECT_EQ(SDGetNumberOfAdapters(), 0u);
  EXPECT_EQ(load_library_done, 1);
  EXPECT_TRUE(exists(database_path()));
  std::int32_t h = 0;
  EXPECT_EQ(SDOpenDevice(0, &h), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(SDCloseDevice(1), SDMGT_NONE);
  EXPECT_EQ(load_library_done, 1) << "only the last close of an open port unloads";
}

TEST_F(Load, WithoutItsDatabaseTheLoadGoesOn) {
  ASSERT_EQ(::rmdir(zv::sys_path("/run").c_str()), 0);
  std::int32_t h = 0;
  EXPECT_EQ(SDOpenDevice(0, &h), SDMGT_NONE);
  EXPECT_EQ(load_library_done, 1);
  EXPECT_FALSE(ZV_SHDB_SETUP_DONE());
  EXPECT_EQ(zvfcapi_ev_thread_id, pthread_t{}) << "no database, no event thread";
  EXPECT_EQ(api_use_database, 1) << "the functions exist; the file could not be made";
  EXPECT_EQ(SDCloseDevice(h), SDMGT_NONE);
  expect_nothing_loaded();
}

TEST_F(Load, WithoutTheConvergedChannelConvergedPortsAreListedWithoutTheirRunningVersions) {
  Adapter a("SN8031", "ZV8362");
  const Json boot = {{"code", 0x07}, {"start", 0}, {"size", 0x40000}};
  a.device(0x8031).pci("0000:45:00").flash_size(0x400000).set("flash_layout",
                                                             {{"at", 0x3f1000}, {"regions", Json::array({boot})}});
  a.add(fc_function("c0", 0).firmware("mpi_version", "1.2.3").firmware("edc_version", "4.5.6"));
  HostDescription d;
  d.add(a).fc_port("c0");
  use(d);
  struct Case {
    bool cna_opens;
    std::uint8_t mpi_major;
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cna_opens);
    Faults::reset();
    if (!c.cna_opens) Faults::fail_open(Channel::cna, 0x0BAD0001);
    ASSERT_EQ(zvfcapi_load_lib(), 0u);
    EXPECT_EQ(zv_cna_callbacks_supported, c.cna_opens ? 1 : 0);
    const zv_priv_db* p = zvfcapi_get_pdb_from_user_instance(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->hw_info->mpi_running_ver[0], c.mpi_major);
    EXPECT_EQ(Faults::calls(Channel::cna, ZV_QUERY_ADAPTER_VERSIONS), c.cna_opens ? 1u : 0u);
  }
}

// Nine processes load the library in turn through its entry point and keep
// it loaded: each takes the next adapter instance of the shared database,
// and the ninth, with all eight in use, starts the numbers over at 0.
TEST_F(Load, NineProcessesLoadingInTurnGetZeroToSevenAndTheNinthZeroAgain) {
  HoldingProcesses processes;
  std::vector<int> instances;
  for (int i = 0; i < 9; ++i)
    instances.push_back(processes.start(
        [] { return SDGetNumberOfAdapters() == 12u ? api_library_instance : std::uint8_t{0xEE}; },
        [] { return zvfcapi_unload_lib() == 0 ? 0 : 4; }));
  EXPECT_EQ(instances, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(processes.release(), std::vector<int>(9, 0));
  // The children made the host-wide semaphores; this process never held them.
  zvtest::remove_semaphores({0x33D, 0x3D4, 0x333});
}

}  // namespace
