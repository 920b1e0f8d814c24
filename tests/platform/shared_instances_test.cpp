// The shared device database between a long-running process and the command
// lines a user runs beside it: each command line takes an instance and gives
// it back when it ends, so the long-running process keeps its own instance
// and the events queued for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "load/load_hosts.h"
#include "load/zv_api.h"
#include "events/zv_api_db.h"
#include "events/zv_event.h"
#include "events/zv_event_poll.h"
#include "ports/zv_api_records.h"
#include "program.h"
#include "sdmapi.h"
#include "tempdir.h"
#include "zvsim/events.h"

namespace {

class SharedInstances : public loadtest::LoadedHost {
 protected:
  static std::vector<std::uint32_t> instance_flags() {
    const std::string b = zvtest::read_file(database_path());
    std::vector<std::uint32_t> flags;
    for (std::size_t i = 0; i < 8 && 4 * i + 4 <= b.size(); ++i) {
      std::uint32_t v = 0;
      for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<std::uint8_t>(b[4 * i + k]);
      flags.push_back(v);
    }
    return flags;
  }
};

TEST_F(SharedInstances, AHolderOfInstanceZeroKeepsItsEventsAcrossNineCommandLines) {
  const std::vector<std::int32_t> handles = open_all();
  ASSERT_FALSE(handles.empty());
  ASSERT_EQ(api_library_instance, 0) << "the first on the host";
  // Polled by hand below: the event waits in this process's queue while the
  // command lines run.
  zvfcapi_stop_event_thread();
  ASSERT_EQ(SDEnableAen(handles[0]), SDMGT_NONE);
  const std::uint64_t host_no = zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(handles[0]))->host_no;
  zvsim::Events::inject(host_no, {zvsim::kEventLinkUp, 0, 0});
  zv::fcdrv::poll_all_ports();

  for (int run = 1; run <= 9; ++run) {
    std::string out;
    ASSERT_EQ(zvtest::run_program(ZVFCCLI, {"-g"}, &out), 0) << "run " << run << "\n" << out;
    EXPECT_EQ(instance_flags(), (std::vector<std::uint32_t>{LIBINST_INSTANCE_EXIST | LIBINST_ASSIGNED, 0, 0, 0, 0, 0,
                                                            0, 0}))
        << "after run " << run << ": only this process's instance is taken";
  }

  std::vector<ASYNCEVENT> events(64);
  std::uint32_t count = 0;
  ASSERT_EQ(SDGetAen(handles[0], events.data(), 64 * sizeof(ASYNCEVENT), &count), SDMGT_NONE);
  bool link_up = false;
  for (std::uint32_t i = 0; i < count; ++i) link_up = link_up || events[i].EventCode == AEVENT_CODE_LINK_UP;
  EXPECT_TRUE(link_up) << count << " events, the link-up not among them";
}

}  // namespace
