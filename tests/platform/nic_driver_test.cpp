// The simulated NIC driver through the device-node seam, with the simulator
// loaded by $ZV_SIM_DEVICES as a deliverable would find it: one table of
// ethtool requests, answered alike in both lanes (the interface request's
// pointer is 4 bytes wide in the 32-bit one), and the driver's faults.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zv/devnode.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/nic.h"
#include "zvsim/state.h"
#include "cna/nic_requests.h"

namespace {

using namespace zvsim::fixtures;
namespace nic = zvsim::nic;

// Answers the ethtool request on its own opened node, as the callers do.
int ethtool(const char* ifname, void* record, const char* request_name = nullptr) {
  // Both the open and the request report failure as a negative errno, so a test can tell a node
  // that does not open (-ENOENT) from one that opens and refuses (-ENODEV).
  int fd = zv::dev_open(zv::DevDir::kVmkDriver, ifname, O_RDWR);
  if (fd < 0) return -errno;
  nic::InterfaceRequest req{};
  // The request starts zeroed and the copy stops one byte short, so the name stays terminated.
  // request_name puts a different name in the request than the node that was opened.
  std::strncpy(req.name, request_name != nullptr ? request_name : ifname, sizeof req.name - 1);
  req.data = record;
  int rc = zv::dev_ioctl(fd, nic::kSiocEthtool, &req);
  // Saved before the close, which may change errno.
  int err = errno;
  zv::dev_close(fd);
  return rc == 0 ? 0 : -err;
}

// Reads one setting. The fill pattern is neither 0 nor 1, so a driver that reports success without
// writing the record fails the caller's comparison.
std::uint32_t get_value(const char* ifname, std::uint32_t cmd) {
  nic::Value v{cmd, 0xA5A5A5A5u};
  EXPECT_EQ(ethtool(ifname, &v), 0) << "command " << cmd;
  return v.data;
}

// Gives each test one adapter with two functions: vmnic4 has its ethtool answers described, vmnic5
// has none and shows the defaults. Faults and driver state live outside the fixture, so they are
// reset on both sides of a test and a forced error cannot reach the next one.
class NicDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    HostDescription h;
    h.add(Adapter("NICSN1", "ZV8042")
              .device(0x8020)
              .pci("0000:0b:00")
              .set("firmware_version", "4.16.70")
              .add(Function::nic("02:5a:1e:d4:00:00")
                       .interface("vmnic4")
                       .set("ethtool", {{"driver", "zvnicd"},
                                        {"version", "2.0.1"},
                                        {"stats",
                                         {{{"name", "rx_pkts"}, {"value", 11}},
                                          {{"name", "tx bytes"}, {"value", "0x123456789"}},
                                          {{"name", "vendor_thing"}, {"value", 3}}}},
                                        {"ring", {{"rx_pending", 512}}}}))
              .add(Function::nic("02:5a:1e:d4:00:01").interface("vmnic5")));
    host_path_ = h.write(dir_.file("host.json"));
    setenv("ZV_SIM_HOST", host_path_.c_str(), 1);
    zvsim::Faults::reset();
    nic::reset();
  }
  void TearDown() override {
    zvsim::Faults::reset();
    nic::reset();
    unsetenv("ZV_SIM_HOST");
  }

  zvtest::TempDir dir_{"nic"};
  std::string host_path_;
};

TEST_F(NicDriver, DriverInfoNamesTheFunction) {
  nic::DriverInfo info{};
  info.cmd = nic::kGetDriverInfo;
  ASSERT_EQ(ethtool("vmnic4", &info), 0);
  EXPECT_STREQ(info.driver, "zvnicd");
  EXPECT_STREQ(info.version, "2.0.1");
  EXPECT_STREQ(info.fw_version, "4.16.70");
  // The description gives the address without a function number, and the driver appends it:
  // 0000:0b:00 becomes 0000:0b:00.0 here and 0000:0b:00.1 for the second function.
  EXPECT_STREQ(info.bus_info, "0000:0b:00.0");
  EXPECT_EQ(info.n_stats, 3u);

  // Undescribed: the defaults, with the second function's PCI address.
  nic::DriverInfo other{};
  other.cmd = nic::kGetDriverInfo;
  ASSERT_EQ(ethtool("vmnic5", &other), 0);
  EXPECT_STREQ(other.driver, "zvnic");
  EXPECT_STREQ(other.bus_info, "0000:0b:00.1");
  // A lower bound, so the default list may grow without breaking this test; it only has to differ
  // from the three described above.
  EXPECT_GT(other.n_stats, 3u);
}

// Names and values in the driver's order, within the caller's room.
struct StringsRecord {
  // The driver writes the names straight after the head, so the two must stay adjacent. The tests
  // ask for three of the four slots and use the last to catch a write past the count.
  nic::StringsHead head;
  char names[4][nic::kNameSlot];
};
// The same layout for values, again with a fourth slot as the guard.
struct StatsRecord {
  nic::StatsHead head;
  std::uint64_t values[4];
};

TEST_F(NicDriver, StatisticsComeInTheDriversOrder) {
  StringsRecord s{};
  std::memset(s.names, 'X', sizeof s.names);
  s.head = {nic::kGetStrings, nic::kStatsStringSet, 3};
  ASSERT_EQ(ethtool("vmnic4", &s), 0);
  EXPECT_EQ(s.head.len, 3u);
  EXPECT_STREQ(s.names[0], "rx_pkts");
  EXPECT_STREQ(s.names[1], "tx bytes");
  EXPECT_STREQ(s.names[2], "vendor_thing");
  EXPECT_EQ(s.names[3][0], 'X') << "nothing past the asked count";

  StatsRecord v{};
  v.head = {nic::kGetStats, 3};
  v.values[3] = 0xDEAD;
  ASSERT_EQ(ethtool("vmnic4", &v), 0);
  EXPECT_EQ(v.head.n_stats, 3u);
  EXPECT_EQ(v.values[0], 11u);
  // Described as a hex string and wider than 32 bits: cut to 32 it would read 0x23456789.
  EXPECT_EQ(v.values[1], 0x123456789u);
  EXPECT_EQ(v.values[2], 3u);
  EXPECT_EQ(v.values[3], 0xDEADu);

  // A count of 0 means no names follow, so the head alone is a complete record for this string
  // set, which the driver refuses.
  nic::StringsHead other_set{nic::kGetStrings, 2, 0};
  EXPECT_EQ(ethtool("vmnic4", &other_set), -EOPNOTSUPP);
}

TEST_F(NicDriver, SettingsAreKeptAndReadBack) {
  nic::Ring ring{};
  ring.cmd = nic::kGetRing;
  ASSERT_EQ(ethtool("vmnic4", &ring), 0);
  EXPECT_EQ(ring.rx_max_pending, 4096u);
  EXPECT_EQ(ring.rx_jumbo_max_pending, 1024u);
  // 512 comes from the description of vmnic4, while the 1024 below is a default: describing one
  // ring value leaves the others as they were.
  EXPECT_EQ(ring.rx_pending, 512u);
  EXPECT_EQ(ring.tx_pending, 1024u);

  // The record just read is sent back with two fields changed, so the set carries the current
  // rx_pending of 512. A zeroed record would ask for 0 there.
  ring.cmd = nic::kSetRing;
  ring.tx_pending = 4096;
  ring.rx_jumbo_pending = 1000;
  ASSERT_EQ(ethtool("vmnic4", &ring), 0);
  // A fresh record, so the values checked below come from the driver and not from what the set
  // left behind.
  nic::Ring back{};
  back.cmd = nic::kGetRing;
  ASSERT_EQ(ethtool("vmnic4", &back), 0);
  EXPECT_EQ(back.tx_pending, 4096u);
  EXPECT_EQ(back.rx_jumbo_pending, 1000u);
  EXPECT_EQ(back.rx_pending, 512u);

  // Beyond the hardware's maximum: refused, nothing changed.
  ring.cmd = nic::kSetRing;
  // The rest of the record is what was accepted above, which leaves tx_pending as the reason for
  // the refusal.
  ring.tx_pending = 8192;
  EXPECT_EQ(ethtool("vmnic4", &ring), -EINVAL);
  back.cmd = nic::kGetRing;
  ASSERT_EQ(ethtool("vmnic4", &back), 0);
  EXPECT_EQ(back.tx_pending, 4096u);

  nic::Coalesce co{};
  co.cmd = nic::kGetCoalesce;
  ASSERT_EQ(ethtool("vmnic4", &co), 0);
  EXPECT_EQ(co.values[0], 3u);
  EXPECT_EQ(co.values[4], 8u);
  co.cmd = nic::kSetCoalesce;
  // Each slot gets its own value, 100 to 121, so a dropped or swapped one shows in the comparison.
  for (std::uint32_t i = 0; i < 22; ++i) co.values[i] = 100 + i;
  ASSERT_EQ(ethtool("vmnic4", &co), 0);
  nic::Coalesce co_back{};
  co_back.cmd = nic::kGetCoalesce;
  ASSERT_EQ(ethtool("vmnic4", &co_back), 0);
  EXPECT_EQ(std::memcmp(co_back.values, co.values, sizeof co.values), 0);

  struct Offload {
    std::uint32_t get, set;
  } offloads[] = {{nic::kGetTso, nic::kSetTso},
                  {nic::kGetTxChecksum, nic::kSetTxChecksum},
                  {nic::kGetRxChecksum, nic::kSetRxChecksum}};
  for (const Offload& o : offloads) {
    SCOPED_TRACE(o.get);
    EXPECT_EQ(get_value("vmnic4", o.get), 1u);
    nic::Value off{o.set, 0};
    ASSERT_EQ(ethtool("vmnic4", &off), 0);
    EXPECT_EQ(get_value("vmnic4", o.get), 0u);
    // Any nonzero value would do to switch it on; 7 shows that the driver stores a flag, since it
    // reads back as 1.
    nic::Value on{o.set, 7};
    ASSERT_EQ(ethtool("vmnic4", &on), 0);
    EXPECT_EQ(get_value("vmnic4", o.get), 1u);
  }
  // Each function keeps its own.
  nic::Value off{nic::kSetTso, 0};
  ASSERT_EQ(ethtool("vmnic4", &off), 0);
  EXPECT_EQ(get_value("vmnic5", nic::kGetTso), 1u);
}

TEST_F(NicDriver, RefusesWhatItDoesNotAnswer) {
  nic::Value v{0x0a, 0};
  EXPECT_EQ(ethtool("vmnic4", &v), -EOPNOTSUPP) << "an ethtool command it lacks";
  // The node opens as vmnic4, so this error comes from the driver comparing the names; the next
  // one comes from the open itself.
  EXPECT_EQ(ethtool("vmnic4", &v, "vmnic5"), -ENODEV) << "a request naming another interface";
  EXPECT_EQ(ethtool("vmnic9", &v), -ENOENT) << "an interface the host lacks";

  // Opened by hand because ethtool() sends a fixed request code, and the first check needs another
  // one.
  int fd = zv::dev_open(zv::DevDir::kVmkDriver, "vmnic4", O_RDWR);
  ASSERT_GE(fd, 0);
  nic::InterfaceRequest req{};
  std::strncpy(req.name, "vmnic4", sizeof req.name - 1);
  req.data = &v;
  // Cleared so that the ENOTTY below can only come from this call.
  errno = 0;
  EXPECT_EQ(zv::dev_ioctl(fd, 0x5401, &req), -1);
  EXPECT_EQ(errno, ENOTTY);
  // With the right request code but no record, the driver answers EFAULT instead of following the
  // pointer.
  req.data = nullptr;
  EXPECT_EQ(zv::dev_ioctl(fd, nic::kSiocEthtool, &req), -1);
  EXPECT_EQ(errno, EFAULT);
  zv::dev_close(fd);
}

TEST_F(NicDriver, DirectoryScansFindTheInterfaces) {
  std::vector<std::string> names;
  ASSERT_EQ(zv::dev_list(zv::DevDir::kVmkDriver, &names), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), "vmnic4"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "vmnic5"), names.end());
  EXPECT_EQ(zv::dev_access(zv::DevDir::kVmkDriver, "vmnic4", F_OK), 0);
}

TEST_F(NicDriver, AnErrnoPerRequest) {
  zvsim::CallbackFault f;
  f.status = EIO;
  // The key names the request by its command number, and 29 is that of kGetStats. The fault's
  // status becomes the errno of the refused call.
  zvsim::Faults::set(zvsim::Request{"nic", "ethtool/29"}, f);
  StatsRecord v{};
  v.head = {nic::kGetStats, 3};
  EXPECT_EQ(ethtool("vmnic4", &v), -EIO);
  EXPECT_EQ(v.values[0], 0u) << "a refused request leaves the record alone";
  nic::DriverInfo info{};
  info.cmd = nic::kGetDriverInfo;
  EXPECT_EQ(ethtool("vmnic4", &info), 0) << "other requests answer";
  // The driver information request went through without being counted here: calls are kept per
  // request key.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Request{"nic", "ethtool/29"}), 1u);
}

TEST_F(NicDriver, AMissingInterface) {
  int fd = zv::dev_open(zv::DevDir::kVmkDriver, "vmnic4", O_RDWR);
  ASSERT_GE(fd, 0);
  // Set after the open, so the test reaches both failures: ENODEV on the node already held, then
  // ENOENT when ethtool() opens a new one.
  nic::set_missing("vmnic4", true);
  nic::InterfaceRequest req{};
  std::strncpy(req.name, "vmnic4", sizeof req.name - 1);
  nic::Value v{nic::kGetTso, 0};
  req.data = &v;
  EXPECT_EQ(zv::dev_ioctl(fd, nic::kSiocEthtool, &req), -1);
  EXPECT_EQ(errno, ENODEV) << "an open node of a vanished interface";
  zv::dev_close(fd);
  EXPECT_EQ(ethtool("vmnic4", &v), -ENOENT);
  std::vector<std::string> names;
  ASSERT_EQ(zv::dev_list(zv::DevDir::kVmkDriver, &names), 0);
  EXPECT_EQ(std::find(names.begin(), names.end(), "vmnic4"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "vmnic5"), names.end());

  nic::set_missing("vmnic4", false);
  EXPECT_EQ(get_value("vmnic4", nic::kGetTso), 1u);
}

// The count the caller sized its buffers by is stale: the driver writes no
// more than there is room for and reports its new count.
TEST_F(NicDriver, AStatisticsCountThatChanges) {
  for (int delta : {1, -1}) {
    SCOPED_TRACE(delta);
    // Driver information keeps reporting 3, which is what makes the caller's count stale. The
    // later answers report 4 for a change of 1 and 2 for a change of -1.
    nic::set_stats_change("vmnic4", delta);
    nic::DriverInfo info{};
    info.cmd = nic::kGetDriverInfo;
    ASSERT_EQ(ethtool("vmnic4", &info), 0);
    EXPECT_EQ(info.n_stats, 3u);
    StringsRecord s{};
    std::memset(s.names, 'X', sizeof s.names);
    s.head = {nic::kGetStrings, nic::kStatsStringSet, 3};
    ASSERT_EQ(ethtool("vmnic4", &s), 0);
    EXPECT_EQ(s.head.len, static_cast<std::uint32_t>(3 + delta));
    // With a count of 4 the driver has one name more than was asked for, and the slot beyond the
    // asked three must stay untouched.
    EXPECT_EQ(s.names[3][0], 'X');
    StatsRecord v{};
    v.head = {nic::kGetStats, 3};
    v.values[3] = 0xDEAD;
    ASSERT_EQ(ethtool("vmnic4", &v), 0);
    EXPECT_EQ(v.head.n_stats, static_cast<std::uint32_t>(3 + delta));
    EXPECT_EQ(v.values[3], 0xDEADu);
  }
}

TEST_F(NicDriver, AShortAnswer) {
  // The head still claims 3 entries while the last is left unwritten, so a caller cannot detect
  // this from the count. The guards therefore sit at index 2 here, not 3.
  nic::set_short_answer("vmnic4", true);
  StringsRecord s{};
  std::memset(s.names, 'X', sizeof s.names);
  s.head = {nic::kGetStrings, nic::kStatsStringSet, 3};
  ASSERT_EQ(ethtool("vmnic4", &s), 0);
  EXPECT_EQ(s.head.len, 3u);
  EXPECT_STREQ(s.names[1], "tx bytes");
  EXPECT_EQ(s.names[2][0], 'X') << "the last name is not written";
  StatsRecord v{};
  v.head = {nic::kGetStats, 3};
  v.values[2] = 0xDEAD;
  ASSERT_EQ(ethtool("vmnic4", &v), 0);
  EXPECT_EQ(v.values[1], 0x123456789u);
  EXPECT_EQ(v.values[2], 0xDEADu);
}

// A private request of the converged-adapter library: head, then room.
struct Private {
  cna::nicreq::Head head{};
  std::uint8_t room[512]{};
};

// Returns 0 once the driver has taken the request, even if it then rejects the command. That
// result is in head.status, so callers check both.
int private_request(const char* ifname, Private& p) {
  int fd = zv::dev_open(zv::DevDir::kVmkDriver, ifname, O_RDWR);
  if (fd < 0) return -errno;
  nic::InterfaceRequest req{};
  std::strncpy(req.name, ifname, sizeof req.name - 1);
  req.data = &p;
  int rc = zv::dev_ioctl(fd, cna::nicreq::kRequest, &req);
  int err = errno;
  zv::dev_close(fd);
  return rc == 0 ? 0 : -err;
}

TEST_F(NicDriver, FlashWritesPersistInTheAdaptersFlash) {
  Private w;
  // The third value is the byte count and the fifth the flash address.
  w.head = {cna::nicreq::kFlashWrite, 0, 4, 0, 0x1000, 0};
  std::memcpy(w.room, "\x12\x34\x56\x78", 4);
  ASSERT_EQ(private_request("vmnic5", w), 0);
  EXPECT_EQ(w.head.status, cna::nicreq::kNicOk);

  // Read through the other function: the adapter has one flash.
  Private r;
  // Starts one byte before the written range and ends one after it: 0x0FFF to 0x1004. The 0xFF at
  // each end shows that the neighbouring bytes were not touched.
  r.head = {cna::nicreq::kFlashRead, 0, 6, 0, 0x0FFF, 0};
  ASSERT_EQ(private_request("vmnic4", r), 0);
  ASSERT_EQ(r.head.answered, 6u);
  const std::uint8_t want[6] = {0xFF, 0x12, 0x34, 0x56, 0x78, 0xFF};
  EXPECT_EQ(std::memcmp(r.room, want, 6), 0);
  auto host = zvsim::current_host();
  // Reads the same bytes through the simulator's own flash access, without the driver.
  EXPECT_EQ(zvsim::read_flash(host->adapters[0], 0x1000, 4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));

  Private beyond;
  // Starts 8 bytes before the end of the flash and asks for 16, so half of the range lies beyond
  // it.
  beyond.head = {cna::nicreq::kFlashRead, 0, 16, 0, static_cast<std::uint32_t>(zvsim::flash_size(host->adapters[0]) - 8), 0};
  ASSERT_EQ(private_request("vmnic4", beyond), 0);
  EXPECT_EQ(beyond.head.status, cna::nicreq::kNicOutOfRange);
}

TEST_F(NicDriver, PrivateAnswersKeepToTheirRoom) {
  Private p;
  // The driver goes by the 100 bytes stated here, not by the 512 the array holds. When the answer
  // is larger, answered gives the size needed, so a caller can retry with enough room.
  p.head = {cna::nicreq::kAdapter, 0, 100, 0, 0, 0};
  std::memset(p.room, 0xCC, sizeof p.room);
  ASSERT_EQ(private_request("vmnic4", p), 0);
  EXPECT_EQ(p.head.status, cna::nicreq::kNicTooSmall);
  EXPECT_EQ(p.head.answered, sizeof(cna::nicreq::AdapterAnswer));
  EXPECT_EQ(p.room[0], 0xCC) << "nothing written when it does not fit";

  Private bad;
  // An unknown command is still a completed request: the call returns 0 and the status carries the
  // refusal.
  bad.head = {77, 0, 16, 0, 0, 0};
  ASSERT_EQ(private_request("vmnic4", bad), 0);
  EXPECT_EQ(bad.head.status, cna::nicreq::kNicBadCommand);

  zvsim::CallbackFault f;
  f.status = EIO;
  // This key stands for kLink. Unlike the refusals above, an injected fault fails the call itself,
  // so it shows in the return value.
  zvsim::Faults::set(zvsim::Request{"nic", "private/3"}, f);
  Private link;
  link.head = {cna::nicreq::kLink, 0, 64, 0, 0, 0};
  EXPECT_EQ(private_request("vmnic4", link), -EIO);
}

// The ring limit also holds for the description: 5000 is over the 4096 maximum, so the host file
// is refused on loading, before any request is made.
TEST(NicDriverDescription, RefusesARingBeyondItsMaximum) {
  zvtest::TempDir dir("nicdesc");
  HostDescription h;
  h.add(Adapter("NICSN2", "ZV8042")
            .device(0x8020)
            .pci("0000:0c:00")
            .add(Function::nic("02:5a:1e:d4:00:10").set("ethtool", {{"ring", {{"tx_pending", 5000}}}})));
  try {
    zvsim::load_host_file(h.write(dir.file("bad.json")));
    ADD_FAILURE() << "accepted";
  } catch (const zvsim::DescriptionError& e) {
    // The message must name the path to the bad field, so that whoever wrote the description can
    // find it.
    EXPECT_NE(std::string(e.what()).find("ethtool.ring.tx_pending"), std::string::npos) << e.what();
  }
}

}  // namespace
