// The online firmware update of the 27xx family: capabilities, the update
// window and its token, attributes and activation.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "flash/flash_hosts.h"
#include "load/zv_api.h"
#include "sdmapi.h"
#include "zv/paths.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_token.h"
#include "flash/zv_api_flash_update.h"
#include "ports/zv_api_records.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace {

using namespace flashtest;
using namespace zvsim::fixtures;

// Runs the window, attribute and activation calls against a simulated four-port adapter and checks
// both the status codes and what reached the simulated driver. A start hands out a token and an
// end must bring it back, while activation goes by the attributes sent before it. The window
// belongs to the adapter, whichever port asks, and ages by the fixture's clock. The global
// ofu_enabled is set by a capability query and cleared by a successful end. Window state and the
// flag could outlive a test, so teardown drops both.
class FlashUpdate : public FlashHost {
 protected:
  void TearDown() override {
    std::filesystem::remove_all(zv::sys_path("/var/lib/zvfu"));
    ofu_enabled = 0;
    FlashHost::TearDown();
  }
  // The flash is 4 MB of erased bytes with just the region table filled in. fw_reset decides
  // whether the table marks the firmware region as needing a reset, and caps is the capability
  // mask the simulated adapter runs with; activation depends on both.
  void use_2071(bool fw_reset = true, std::uint64_t caps = 0x4) {
    Bytes image(0x400000, 0xFF);
    Bytes t = Flt{1, regions_27xx(fw_reset), {}, {}}.bytes();
    std::copy(t.begin(), t.end(), image.begin() + INT_OPT_ROM_FLT_ADDR_H3F1T);
    use(quad_2071(image_file(image), caps));
  }
};

TEST_F(FlashUpdate, AWindowOpensOnceAndClosesWithItsTokenOrAfterNineHundredSeconds) {
  use_2071();
  const int h = open(0);
  std::int32_t token = 0;
  EXPECT_EQ(SDEndFlashUpdate(h, 0, 1), SDMGT_SESSION_EXPIRED) << "no window yet";
  ASSERT_EQ(SDStartFlashUpdate(h, 0, &token), SDMGT_NONE);
  // The token is the calling process's id, so token + 1 serves below as a wrong one.
  EXPECT_EQ(token, static_cast<std::int32_t>(getpid()));
  std::int32_t second = 0;
  EXPECT_EQ(SDStartFlashUpdate(h, 0, &second), SDMGT_SESSION_IN_PROGRESS);
  EXPECT_EQ(SDStartFlashUpdate(open(1), 0, &second), SDMGT_SESSION_IN_PROGRESS) << "the window is the adapter's";

  // The two calls judge the limit differently. At 899 seconds a second start is refused; at
  // exactly 900 a start succeeds while an end still gets as far as comparing tokens; at 901 an end
  // finds the window expired.
  clock_.advance_seconds(899);
  EXPECT_EQ(SDStartFlashUpdate(h, 0, &second), SDMGT_SESSION_IN_PROGRESS);
  clock_.advance_seconds(1);
  EXPECT_EQ(SDEndFlashUpdate(h, 0, token + 1), SDMGT_UNKNOWN) << "at the expiry an end is still taken: wrong token";
  ASSERT_EQ(SDStartFlashUpdate(h, 0, &second), SDMGT_NONE) << "at the expiry a new window opens";
  clock_.advance_seconds(901);
  EXPECT_EQ(SDEndFlashUpdate(h, 0, second), SDMGT_SESSION_EXPIRED);

  ASSERT_EQ(SDStartFlashUpdate(h, 0, &token), SDMGT_NONE);
  // No capability query has run in this test, so the flag is raised by hand to show that a
  // successful end lowers it.
  ofu_enabled = 1;
  EXPECT_EQ(SDEndFlashUpdate(h, 0, token), SDMGT_NONE);
  EXPECT_EQ(ofu_enabled, 0);
  EXPECT_EQ(SDEndFlashUpdate(h, 0, token), SDMGT_SESSION_EXPIRED) << "closed";
  // The window is already closed here, which leaves the null pointer as the reason for the
  // refusal.
  EXPECT_EQ(SDStartFlashUpdate(h, 0, nullptr), SDMGT_INVALID_PARAMETER);
}

// A second start arriving between the first one's check and its creation
// of the window (on another thread here, as another process would): it
// either waits for the first to finish, or slips in and both open a window.
struct CompetingStart {
  int device = 0;
  // Polled by the first start's thread while the competitor still runs, hence atomic. rc and token
  // can be plain because the test reads them after the join.
  std::atomic<bool> done{false};
  SDMGT_STATUS rc = SDMGT_NONE;
  std::int32_t token = 0;
  std::thread thread;
};
// The hook takes no arguments, so it reaches the test's local competitor through this pointer.
CompetingStart* g_competitor = nullptr;

// Runs on the first start's own thread, in the middle of that start. It returns once the second
// start has finished or is counted by GETNCNT as waiting on the semaphore, so the race needs no
// sleeps.
void start_competitor() {
  CompetingStart& c = *g_competitor;
  // Has to precede the thread: a competitor that reached the hook would run this function again
  // and assign to a joinable std::thread, which terminates the program.
  zv::fcdrv::set_fut_open_hook(nullptr);  // the competitor's own start runs through
  c.thread = std::thread([&c] {
    c.rc = SDStartFlashUpdate(c.device, 0, &c.token);
    c.done = true;
  });
  // Until it is through, or waits for the database semaphore.
  while (!c.done && semctl(api_dbupdate_sem_id, 0, GETNCNT) == 0) std::this_thread::yield();
}

TEST_F(FlashUpdate, TwoStartsAtOnceOpenOneWindow) {
  use_2071();
  CompetingStart competitor;
  // A different port of the same adapter, so the two starts compete for one window.
  competitor.device = open(1);
  g_competitor = &competitor;
  zv::fcdrv::set_fut_open_hook(start_competitor);
  std::int32_t token = 0;
  const SDMGT_STATUS first = SDStartFlashUpdate(open(0), 0, &token);
  zv::fcdrv::set_fut_open_hook(nullptr);
  ASSERT_TRUE(competitor.thread.joinable()) << "the pause was reached";
  competitor.thread.join();
  g_competitor = nullptr;
  EXPECT_EQ(first, SDMGT_NONE);
  EXPECT_EQ(competitor.rc, SDMGT_SESSION_IN_PROGRESS) << "the window is the adapter's, and the first one's";
  EXPECT_EQ(SDEndFlashUpdate(open(0), 0, token), SDMGT_NONE) << "the first start's token closes it";
}

TEST_F(FlashUpdate, CapabilitiesAttributesAndActivation) {
  use_2071();
  const int h = open(0);
  std::uint64_t caps = 0x1;
  EXPECT_EQ(SDGetFlashUpdateCapabilities(h, 0, &caps), SDMGT_NONE);
  // The result is the 0x1 already in the variable or-ed with the adapter's 0x4.
  EXPECT_EQ(caps, 0x5u);
  EXPECT_EQ(ofu_enabled, 1);
  EXPECT_EQ(SDGetFlashUpdateCapabilities(h, 0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetFlashUpdateCapabilities(h + 10, 0, &caps), SDMGT_DEV_NOT_FOUND);

  // 0x24 differs from the running 0x4 in bit 0x20, and that mismatch alone keeps the new firmware
  // from being activated.
  ASSERT_EQ(SDSendFlashUpdateFWAttributes(h, 0, 0x24, 30), SDMGT_NONE);
  EXPECT_EQ(SDOnlineActivateFlashUpdate(h, 0), SDMGT_UPDATED_NOT_ACTIVATED);
  EXPECT_TRUE(zvsim::DriverLog::caps().empty()) << "attributes that differ ask the driver nothing";

  ASSERT_EQ(SDSendFlashUpdateFWAttributes(h, 0, 0x4, 30), SDMGT_NONE);
  EXPECT_EQ(SDOnlineActivateFlashUpdate(h, 0), SDMGT_NONE);
  EXPECT_EQ(zvsim::DriverLog::caps(), (std::vector<zvsim::CapsCall>{{30, 2, 0x4, 30}}));
  EXPECT_EQ(zvsim::DriverLog::resets(), (std::vector<zvsim::ResetCall>{{30, 1}, {31, 1}, {32, 1}, {33, 1}}));

  // The successful activation left four resets in the log; without clearing them the empty check
  // below could not hold.
  zvsim::DriverLog::clear();
  zvsim::Faults::set(zvsim::Channel::fc, 58, {0, 1, {}, 0});
  EXPECT_EQ(SDOnlineActivateFlashUpdate(h, 0), SDMGT_UPDATED_NOT_ACTIVATED) << "the driver refuses";
  EXPECT_TRUE(zvsim::DriverLog::resets().empty());
}

TEST_F(FlashUpdate, WithoutTheResetBitOrTheCapabilityNothingIsActivated) {
  use_2071(false, 0);
  const int h = open(0);
  std::uint64_t caps = 0;
  EXPECT_EQ(SDGetFlashUpdateCapabilities(h, 0, &caps), SDMGT_COMMAND_NOT_SUPPORTED) << "no running capability";
  EXPECT_EQ(caps, 0u);
  // Zero attributes match the zero capability, so the refusal below does not come from a mismatch.
  ASSERT_EQ(SDSendFlashUpdateFWAttributes(h, 0, 0, 0), SDMGT_NONE);
  EXPECT_EQ(SDOnlineActivateFlashUpdate(h, 0), SDMGT_COMMAND_NOT_SUPPORTED) << "the firmware region needs no reset";
  EXPECT_TRUE(zvsim::DriverLog::resets().empty());
}

TEST_F(FlashUpdate, OnlyPhysical27xxPortsTakePart) {
  Bytes image(0x200000, 0xFF);
  use(single_25xx(image_file(image)));
  const int h = open(0);
  std::uint64_t caps = 0;
  std::int32_t token = 0;
  EXPECT_EQ(SDGetFlashUpdateCapabilities(h, 0, &caps), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDSendFlashUpdateFWAttributes(h, 0, 1, 1), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDStartFlashUpdate(h, 0, &token), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDEndFlashUpdate(h, 0, token), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(SDOnlineActivateFlashUpdate(h, 0), SDMGT_COMMAND_NOT_SUPPORTED);

  HostDescription d = quad_2071(image_file(Bytes(0x400000, 0xFF), "q.bin"));
  d.virtual_port(VirtualPort("q0", "28:00:02:5a:1e:00:00:09", "29:00:02:5a:1e:00:00:09").host_no(39));
  use(d, false);
  // The physical ports take indexes 0 to 3, which makes index 4 the virtual one.
  EXPECT_EQ(SDStartFlashUpdate(open(4), 0, &token), SDMGT_COMMAND_NOT_SUPPORTED) << "a virtual port";
}

}  // namespace
