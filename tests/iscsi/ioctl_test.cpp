// The extended-ioctl request layer against the simulated iSCSI driver behind
// the device-node seam: the header the driver sees for each kernel identity
// and direction, the busy retries, and the translation of what it answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "osd.h"
#include "tempdir.h"
#include "zv/clock.h"
#include "zv/devnode.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"

namespace {

using zvsim::IscsiDriver;
using zvsim::IscsiFault;
using zvsim::IscsiRequestSeen;
namespace fx = zvsim::fixtures;

// A packed field's value, so the checks never bind a misaligned reference.
template <typename T>
T val(T v) {
  return v;
}

// The low byte, 0xff, is the request number that the driver logs and by which the tests key faults
// and call counts. On a 2.4 release the same request leaves under another code, 0xc00479ff or
// 0xc00879ff.
constexpr std::uint32_t kPortCount = 0xc06a7aff;
constexpr std::uint32_t kDevice = 2;

// One adapter of two ports on the "zva4xxx" node, instances 4 and 5.
std::string write_host(const std::string& dir, const std::string& release, const std::string& machine) {
  // The file name carries release and machine, so each identity a test switches to gets its own
  // description in the same directory.
  fx::HostDescription h;
  h.add(fx::Adapter("ZVISCSI01", "ZV4062")
            .device(0x4032)
            .pci("0000:0d:00")
            .add(fx::Function::iscsi("02:5a:1e:e5:00:00").set("instance", 4))
            .add(fx::Function::iscsi("02:5a:1e:e5:00:01").set("instance", 5)));
  h.set("identity", {{"release", release}, {"machine", machine}});
  return h.write(dir + "/host-" + release + "-" + machine + ".json");
}

// The fixture keeps one open node in the device slot and lets a test change the kernel identity
// beneath it. The buffers are members, so a check after the call can tell what the layer wrote
// from the fill values put in before.
class Requests : public testing::Test {
 protected:
  void SetUp() override { use_host("6.0.0", "x86_64"); }
  // The handle is closed while the entry still holds it, then the entry is wiped. Dropping the
  // clock matters too: a test may have installed one that lived on its own stack.
  void TearDown() override {
    if (globalDevice[kDevice].handle > 0) zv::dev_close(globalDevice[kDevice].handle);
    globalDevice[kDevice] = SDMGT_DEVICE_ENTRY{};
    zv::set_clock(nullptr);
  }

  // The described host's kernel and machine; the cached answers start over.
  void use_host(const std::string& release, const std::string& machine) {
    // The variable must name the new file before current_host() runs, because that call publishes
    // the identity the kernel checks read.
    setenv("ZV_SIM_HOST", write_host(dir_.path(), release, machine).c_str(), 1);
    zvsim::current_host();  // publishes the identity
    // -1 means not yet determined. Without this reset a loop over releases would go on using the
    // answer cached for the first host.
    OSD_Kernel2_4 = -1;
    OSD_Kernel64bit = -1;
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
    // A second call within a test keeps the handle that is already open; zero and negative values
    // count as not open.
    if (globalDevice[kDevice].handle <= 0) {
      globalDevice[kDevice].handle = zv::dev_open(zv::DevDir::kDev, "zva4xxx", O_RDWR);
      ASSERT_GT(globalDevice[kDevice].handle, 0) << std::strerror(errno);
    }
    // Instance 5 is the second of the two functions, which the driver's log names "ZVISCSI01/1".
    globalDevice[kDevice].drvr_inst = 5;
  }

  // Sends the request with an 8-byte request buffer and a 2-byte answer buffer; the direction
  // decides which of them the driver gets to see. 0xEEEE and 0xDEAD go in first, so a call that
  // leaves the outputs alone can be told from one that writes zero.
  SDMGT_STATUS port_count(std::uint16_t direction = 1, std::uint32_t* vendor = nullptr) {
    count_ = 0xEEEE;
    returned_ = 0xDEAD;
    return OSD_ioctl(kDevice, kPortCount, 0, request_, sizeof request_, &count_, sizeof count_, &returned_, 0, 0,
                     direction, vendor);
  }

  // EXPECT_FALSE records a failure without leaving, which a function that returns a value needs.
  // The blank record then keeps back() from running on an empty vector.
  IscsiRequestSeen last_seen() {
    auto seen = IscsiDriver::requests();
    EXPECT_FALSE(seen.empty());
    return seen.empty() ? IscsiRequestSeen{} : seen.back();
  }

  zvtest::TempDir dir_{"hosts"};
  std::uint8_t request_[8] = {};
  std::uint16_t count_ = 0;
  std::uint32_t returned_ = 0;
};

// Direction 1 offers the answer buffer, 2 the request buffer, 3 both, and 0 or 7 neither.
// Direction 2 therefore shows lengths 8 and 0, and with no room for the two-byte count the result
// is "buffer too small". Release 2.4.21 changes the code and the form, which there also differ
// between machines, and keeps address mode 1 even on x86_64.
TEST_F(Requests, TheDriverSeesTheFormOfItsKernelAndMachine) {
  struct Case {
    const char* release;
    const char* machine;
    std::uint16_t direction;
    SDMGT_STATUS result;
    std::uint32_t code, form, addr_mode, request_len, response_len;
  } cases[] = {
      {"6.0.0", "x86_64", 1, 0, kPortCount, 106, 2, 0, 2},
      {"6.0.0", "i686", 1, 0, kPortCount, 106, 1, 0, 2},
      {"2.6.18", "x86_64", 3, 0, kPortCount, 106, 2, 8, 2},
      {"3.10.0", "x86_64", 2, SDMGT_BUFFER_TOO_SMALL, kPortCount, 106, 2, 8, 0},
      {"6.0.0", "x86_64", 0, SDMGT_BUFFER_TOO_SMALL, kPortCount, 106, 2, 0, 0},
      {"6.0.0", "x86_64", 7, SDMGT_BUFFER_TOO_SMALL, kPortCount, 106, 2, 0, 0},
      {"2.4.21", "x86_64", 1, 0, 0xc00879ff, 116, 1, 0, 2},
      {"2.4.21", "i686", 3, 0, 0xc00479ff, 108, 1, 8, 2},
      // A release that cannot be told takes the current form.
      {"2", "x86_64", 1, 0, kPortCount, 106, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.release << " " << c.machine << " direction " << c.direction);
    use_host(c.release, c.machine);
    EXPECT_EQ(port_count(c.direction), c.result);
    // Rows that expect a refusal are logged as well: a direction without an answer buffer still
    // goes out to the driver.
    IscsiRequestSeen s = last_seen();
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.request, 0xffu);
    EXPECT_EQ(s.form, c.form);
    EXPECT_EQ(s.addr_mode, c.addr_mode);
    EXPECT_EQ(s.request_len, c.request_len);
    EXPECT_EQ(s.response_len, c.response_len);
    EXPECT_EQ(s.hba_select, 5u);
    EXPECT_EQ(s.function, "ZVISCSI01/1");
    if (c.result == 0) {
      EXPECT_EQ(count_, 2u);
      EXPECT_EQ(returned_, 2u);
    }
  }
  // This relies on the "2" row being the last one: use_host() sets the cache to -1, and a release
  // such as 2.4.21 or 6.0.0 would have left 0 or 1 in it.
  EXPECT_EQ(OSD_Kernel2_4, -1) << "a release without a dot is not cached";
}

// Numbers from 0x10 to 0x19 count up from 0xf0002001, so 0x13 becomes 0xf0002004 on either
// machine. 0x03 lies outside that run and goes into the low byte of a code that depends on the
// machine: 0xc0047903 on i686, 0xc0087903 on x86_64.
TEST_F(Requests, OldKernelsGetConvertedCodes) {
  struct Case {
    const char* machine;
    std::uint32_t number, seen_code;
  } cases[] = {
      {"i686", 0x13, 0xf0002004}, {"x86_64", 0x13, 0xf0002004}, {"i686", 0x03, 0xc0047903},
      {"x86_64", 0x03, 0xc0087903}, {"x86_64", 0x10, 0xf0002001}, {"i686", 0x19, 0xf000200a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.machine << std::hex << " 0x" << c.number);
    use_host("2.4.21", c.machine);
    std::uint32_t len = 0;
    // The buffer is too small for any real answer: what matters is the code.
    EXPECT_NE(OSD_ioctl(kDevice, 0xc06a7a00 + c.number, 1, nullptr, 0, &count_, 2, &len, 0, 0, 1, nullptr), 0u);
    IscsiRequestSeen s = last_seen();
    EXPECT_EQ(s.code, c.seen_code);
    EXPECT_EQ(s.request, c.number);
    EXPECT_EQ(s.sub_code, 1u);
  }
}

TEST_F(Requests, BusyRetriesAndTranslatedStatuses) {
  // calls is how many attempts reach the driver, answered whether the count arrives in the
  // caller's buffer. The limit of 30 attempts sets the edge: 29 refusals leave one attempt that
  // succeeds, while 1000 use up all 30 and the last status is translated.
  struct Case {
    const char* what;
    IscsiFault fault;
    SDMGT_STATUS result;
    std::uint64_t calls;
    bool answered;
  } cases[] = {
      {"busy twice, then good", {.busy = 2}, 0, 3, true},
      {"busy always", {.busy = 1000}, SDMGT_DEVICE_BUSY, 30, false},
      {"copy error always", {.busy = 1000, .busy_status = 10}, SDMGT_COPY_ERR, 30, false},
      {"not ready always", {.busy = 1000, .busy_status = 21}, SDMGT_DEVICE_NOT_READY, 30, false},
      {"HBA not ready always", {.busy = 1000, .busy_status = 23}, SDMGT_HBA_NOT_READY, 30, false},
      {"queue full always", {.busy = 1000, .busy_status = 24}, SDMGT_HBA_QUEUE_FULL, 30, false},
      {"busy 29 times", {.busy = 29}, 0, 30, true},
      {"overrun with data", {.status = 7, .with_answer = true}, 0, 1, true},
      {"underrun with data", {.status = 8, .with_answer = true}, 0, 1, true},
      {"check condition", {.status = 15, .detail = 0x02}, SDMGT_SCSISTAT_CHECK_CONDITION, 1, false},
      {"queue full SCSI", {.status = 15, .detail = 0x1228}, SDMGT_SCSISTAT_QUEUE_FULL, 1, false},
      {"unknown SCSI status", {.status = 15, .detail = 0x01}, SDMGT_UNKNOWN, 1, false},
      {"good SCSI status", {.status = 15, .detail = 0x00}, 0, 1, false},
      {"iSNS off", {.status = 26}, 0x20000105, 1, false},
      {"past the table", {.status = 27}, SDMGT_COMMAND_NOT_SUPPORTED, 1, false},
      {"not busy, not retried", {.status = 3}, SDMGT_REQUEST_PENDING, 1, false},
      {"ioctl fails with a good status", {.ioctl_errno = EIO}, 0xFFFFFFFFu, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
    // The fault is keyed by request number and sub-code. It has to follow reset_faults(), which
    // would clear it.
    IscsiDriver::set_fault(0xff, 0, c.fault);
    EXPECT_EQ(port_count(), c.result);
    EXPECT_EQ(IscsiDriver::calls(0xff, 0), c.calls);
    // Result and buffer are checked apart because they need not agree: the EIO row fails with the
    // count filled in, and the good SCSI status succeeds with the buffer untouched.
    EXPECT_EQ(count_, c.answered ? 2u : 0xEEEEu);
  }
}

// Calls count across processes (a command-line program the test starts is
// one), a fault set later starts from the count it found, and a reset starts
// the counts over.
TEST_F(Requests, CallsOfEveryProcessCountAndAResetStartsOver) {
  ASSERT_EQ(port_count(), 0u);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child has its own copy of the fixture and of the test results, so a failed check there
    // would not reach the parent. The number of bad calls travels as the exit status instead.
    int bad = 0;
    for (int i = 0; i < 3; ++i) bad += port_count() != 0;
    // _Exit ends the child here, without the exit handlers and static destructors it inherited and
    // without returning into the test runner.
    std::_Exit(bad);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // One call before the fork and three in the child.
  EXPECT_EQ(IscsiDriver::calls(0xff, 0), 4u);
  EXPECT_EQ(IscsiDriver::calls(0x01, 0), 0u) << "another request keeps its own count";

  // The count stands at 4 when the fault is set, and .after = 1 lets one more call through: call 5
  // succeeds and call 6 gets status 27.
  IscsiDriver::set_fault(0xff, 0, {.after = 1, .status = 27});
  EXPECT_EQ(port_count(), 0u);
  EXPECT_EQ(port_count(), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(IscsiDriver::calls(0xff, 0), 6u);

  IscsiDriver::reset_faults();
  EXPECT_EQ(IscsiDriver::calls(0xff, 0), 0u);
  // Success here shows that the reset dropped the fault along with the count.
  EXPECT_EQ(port_count(), 0u);
  EXPECT_EQ(IscsiDriver::calls(0xff, 0), 1u);
}

TEST_F(Requests, ReturnedLengthsAndVendorStatus) {
  // The buffer has room for two bytes; a shorter length is passed on as the driver gave it.
  IscsiDriver::set_fault(0xff, 0, {.response_len = 1});
  EXPECT_EQ(port_count(), 0u);
  EXPECT_EQ(returned_, 1u);
  // A driver claiming more than the buffer holds is believed no further than the buffer.
  IscsiDriver::set_fault(0xff, 0, {.response_len = 4096});
  EXPECT_EQ(port_count(), 0u);
  EXPECT_EQ(returned_, 2u);

  // The vendor word is cut to its low part before it is judged, so 0x7770000C gives 12. The
  // neighbours 9 and 14 give SDMGT_UNKNOWN, while the call itself still returns SDMGT_FW_MAILBOX.
  struct Case {
    std::uint32_t word;
    SDMGT_STATUS vendor;
  } cases[] = {{10, 10}, {13, 13}, {0x7770000C, 12}, {9, SDMGT_UNKNOWN}, {14, SDMGT_UNKNOWN}, {0, SDMGT_UNKNOWN}};
  for (const Case& c : cases) {
    IscsiDriver::set_fault(0xff, 0, {.status = 11, .vendor_status = c.word});
    std::uint32_t vendor = 0;
    EXPECT_EQ(port_count(1, &vendor), SDMGT_FW_MAILBOX);
    EXPECT_EQ(vendor, c.vendor) << std::hex << c.word;
  }
  // The vendor word is taken from the header even when the ioctl itself fails and the result is
  // 0xFFFFFFFF.
  IscsiDriver::set_fault(0xff, 0, {.ioctl_errno = EIO, .vendor_status = 12});
  std::uint32_t vendor = 0;
  EXPECT_EQ(port_count(1, &vendor), 0xFFFFFFFFu);
  EXPECT_EQ(vendor, 12u);
}

TEST_F(Requests, AnInstanceTheNodeLacksAndAnIndexPastTheTable) {
  // The node has instances 4 and 5. The request for 9 still travels to the driver, which logs it
  // with an empty function name.
  globalDevice[kDevice].drvr_inst = 9;
  EXPECT_EQ(port_count(), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(last_seen().function, "");
  std::uint32_t len = 0;
  EXPECT_EQ(OSD_ioctl(34, kPortCount, 0, nullptr, 0, &count_, 2, &len, 0, 0, 1, nullptr), SDMGT_INVALID_HANDLE);
}

// The demo host's six iSCSI functions share the one "zva4xxx" node, each at
// its place among them.
TEST(DemoHost, ItsIscsiPortsAnswerOnTheirNode) {
  // The Requests tests leave this variable pointing at their own host file, so it must go before
  // current_host() is asked for the demo host.
  unsetenv("ZV_SIM_HOST");
  zvsim::current_host();
  OSD_Kernel2_4 = -1;
  OSD_Kernel64bit = -1;
  IscsiDriver::reset_faults();
  std::vector<std::string> names;
  ASSERT_EQ(zv::dev_list(zv::DevDir::kDev, &names), 0);
  EXPECT_NE(std::find(names.begin(), names.end(), "zva4xxx"), names.end());
  EXPECT_EQ(zv::dev_open(zv::DevDir::kDev, "zva4032", O_RDWR), -1);
  globalDevice[kDevice].handle = zv::dev_open(zv::DevDir::kDev, "zva4xxx", O_RDWR);
  ASSERT_GT(globalDevice[kDevice].handle, 0);
  // Instances 0 to 5 exist; the seventh pass asks for 6, one past the end.
  for (std::uint8_t inst = 0; inst < 7; ++inst) {
    IscsiDriver::clear_requests();
    globalDevice[kDevice].drvr_inst = inst;
    std::uint16_t count = 0;
    std::uint32_t len = 0;
    SDMGT_STATUS rc = OSD_ioctl(kDevice, kPortCount, 0, nullptr, 0, &count, 2, &len, 0, 0, 1, nullptr);
    auto seen = IscsiDriver::requests();
    // The log is cleared in each pass, so a single entry means one call without a retry, for the
    // missing instance too.
    ASSERT_EQ(seen.size(), 1u);
    if (inst < 6) {
      EXPECT_EQ(rc, SDMGT_NONE);
      EXPECT_EQ(count, 6u);
      EXPECT_FALSE(seen[0].function.empty());
    } else {
      EXPECT_EQ(rc, SDMGT_DEV_NOT_FOUND);
    }
    EXPECT_EQ(seen[0].form, 106u) << "a current hypervisor release";
  }
  // No fixture cleans up after this test, so it closes the handle and gives the slot back itself.
  zv::dev_close(globalDevice[kDevice].handle);
  globalDevice[kDevice] = SDMGT_DEVICE_ENTRY{};
}

// A clock that moves on 700 ms at every reading: the retry loop stops on its
// time budget before its 30 attempts.
class JumpyClock final : public zv::Clock {
 public:
  // Readings and sleeps advance the same counter, so both use up the budget. Thirty attempts with
  // one reading each would already take 21 seconds by this clock.
  std::uint64_t monotonic_ms() override { return now_ += 700; }
  std::int64_t wall_seconds() override { return 1700000000; }
  void sleep_ms(std::uint64_t ms) override { now_ += ms; }

 private:
  std::uint64_t now_ = 0;
};

TEST_F(Requests, TheRetryLoopStopsAtItsTimeBudget) {
  JumpyClock clock;
  zv::set_clock(&clock);
  IscsiDriver::set_fault(0xff, 0, {.busy = 1000});
  EXPECT_EQ(port_count(), SDMGT_DEVICE_BUSY);
  std::uint64_t calls = IscsiDriver::calls(0xff, 0);
  // The exact number depends on how often the loop reads the clock, so the test asks for at least
  // one retry and fewer than 30 attempts.
  EXPECT_GE(calls, 2u);
  EXPECT_LT(calls, 30u);
}

TEST(ExtHeader, DirectionsFillTheirBuffersOnly) {
  std::uint8_t req[4], resp[4];
  struct Case {
    std::uint16_t direction;
    bool request, response;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}, {9, false, false}};
  // The slot is filled just to supply HbaSelect. 0x42 differs from the instance 11 passed below,
  // so a mix-up of the two would show.
  globalDevice[7].drvr_inst = 0x42;
  for (const Case& c : cases) {
    ISCSI_EXT_IOCTL e;
    // The 0xAB fill shows that the call writes the zeros itself, both in the status fields and in
    // the address and length of a buffer its direction leaves out.
    std::memset(&e, 0xAB, sizeof e);
    ASSERT_EQ(OSD_InitExtIoctl(3, req, 4, resp, 4, &e, 11, 9, 7, c.direction), 0);
    EXPECT_EQ(std::memcmp(e.Signature, "ZELVOR\0\0", 8), 0);
    EXPECT_EQ(val(e.AddrMode), 1);
    EXPECT_EQ(val(e.Version), 6);
    EXPECT_EQ(val(e.SubCode), 3);
    EXPECT_EQ(val(e.Instance), 11);
    EXPECT_EQ(val(e.Reserved1), 9u);
    EXPECT_EQ(val(e.HbaSelect), 0x42);
    EXPECT_EQ(val(e.Status), 0u);
    EXPECT_EQ(val(e.VendorSpecificStatus[10]), 0u);
    EXPECT_EQ(val(e.RequestAdr), c.request ? PTR_TO_64BIT(req) : 0u) << c.direction;
    EXPECT_EQ(val(e.RequestLen), c.request ? 4u : 0u) << c.direction;
    EXPECT_EQ(val(e.ResponseAdr), c.response ? PTR_TO_64BIT(resp) : 0u) << c.direction;
    EXPECT_EQ(val(e.ResponseLen), c.response ? 4u : 0u) << c.direction;
  }
  ISCSI_EXT_IOCTL e{};
  // This variant takes no device index: 200 lands in HbaSelect unchanged, where OSD_InitExtIoctl()
  // takes drvr_inst from the slot it is given.
  EXPECT_EQ(SD_init_ext_ioctl(1, nullptr, 0, resp, 4, &e, 0, 200, 1), 0);
  EXPECT_EQ(val(e.HbaSelect), 200) << "the instance is addressed directly";
  // A null header is reported with 1 instead of being written through.
  EXPECT_EQ(OSD_InitExtIoctl(1, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 1), 1);
  globalDevice[7] = SDMGT_DEVICE_ENTRY{};
}

TEST(ExtHeader, AlignedFormsKeepEveryFieldBothWays) {
  ISCSI_EXT_IOCTL e;
  auto* b = reinterpret_cast<std::uint8_t*>(&e);
  // Steps of 7 repeat only after 256 bytes, so a field copied from the wrong place is unlikely to
  // match by chance.
  for (std::size_t i = 0; i < sizeof e; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ISCSI_EXT_IOCTL_24_32 a32;
  OSD_UNpack_pExt(&e, &a32);
  EXPECT_EQ(val(a32.RequestAdr), val(e.RequestAdr));
  EXPECT_EQ(std::memcmp(a32.VendorSpecificStatus, e.VendorSpecificStatus, 44), 0);
  EXPECT_EQ(val(a32.VendorSpecificData), val(e.VendorSpecificData));
  ISCSI_EXT_IOCTL back{};
  OSD_pack_pExt(&a32, &back);
  EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
  ISCSI_EXT_IOCTL_24_64 a64;
  OSD_64align_pExt(&e, &a64);
  EXPECT_EQ(val(a64.ResponseAdr), val(e.ResponseAdr));
  EXPECT_EQ(val(a64.HbaSelect), val(e.HbaSelect));
  EXPECT_EQ(std::memcmp(a64.VendorSpecificStatus, e.VendorSpecificStatus, 44), 0);
  // The buffer still holds the right bytes from the 32-bit round trip. Without clearing it, a
  // field that the 64-bit copy left out would compare equal all the same.
  std::memset(&back, 0, sizeof back);
  OSD_64unalign_pExt(&a64, &back);
  EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
}

// 0x10 and 0x19 are the ends of the run that maps to 0xf0002001 through 0xf000200a; 0x0f and 0x1a,
// just outside, take the machine-dependent form. is32 of 1 picks 0xc004, while 0 and -1 both pick
// 0xc008.
TEST(ExtHeader, ConvertedCodes) {
  struct Case {
    std::uint32_t code;
    std::int32_t is32;
    std::uint32_t converted;
  } cases[] = {
      {0xc06a7a10, 1, 0xf0002001}, {0xc06a7a19, 0, 0xf000200a}, {0xc06a7a13, 1, 0xf0002004},
      {0xc06a7a03, 1, 0xc0047903}, {0xc06a7a03, 0, 0xc0087903}, {0xc06a7a1a, 1, 0xc004791a},
      {0xc06a7aff, -1, 0xc00879ff}, {0xc06a7a0f, 1, 0xc004790f},
  };
  for (const Case& c : cases) EXPECT_EQ(OSD_convert_code(c.code, c.is32), c.converted) << std::hex << c.code;
}

// Both functions answer 0 for yes. OSD_Is2_4() gives 0 for 2.4.21 and also for 2.2.0, 1 for the
// later releases and -1 when it cannot tell; OSD_Is64bit() gives 0 for x86_64 and 1 for i686. Code
// that uses them as booleans gets the opposite.
TEST(ExtHeader, KernelAndMachineFromTheHostIdentity) {
  struct Case {
    const char* release;
    const char* machine;
    std::int32_t is24, is64, cached24;
  } cases[] = {
      {"2.4.21", "x86_64", 0, 0, 0}, {"2.6.18", "i686", 1, 1, 1}, {"3.10.0", "x86_64", 1, 0, 1},
      {"6.0.0", "x86_64", 1, 0, 1},  {"2.2.0", "i686", 0, 1, 0},   {"2", "x86_64", -1, 0, -1},
      {"1.2", "x86_64", -1, 0, -1},
  };
  for (const Case& c : cases) {
    zvsim::HostIdentity id;
    id.release = c.release;
    id.machine = c.machine;
    zvsim::publish_identity(id);
    OSD_Kernel2_4 = -1;
    OSD_Kernel64bit = -1;
    EXPECT_EQ(OSD_Is2_4(), c.is24) << c.release;
    EXPECT_EQ(OSD_Kernel2_4, c.cached24) << c.release;
    EXPECT_EQ(OSD_Is64bit(), c.is64) << c.machine;
  }
}

TEST(Translation, DriverStatuses) {
  // The index is the driver's status, 0 to 28. Entry 15 is 0 because the zeroed header carries a
  // detail byte of 0, a good SCSI status; the second table varies that byte.
  const SDMGT_STATUS expected[] = {
      0,          0x20000075, 0x20000067, 0x20000068, 0x20000069, 0x2000006a, 0x20000064, 0x2000006b,
      0x2000006c, 0x2000006d, 0x2000006e, 0x2000006f, 0x20000070, 0x20000071, 0x20000066, 0,
      0x20000072, 0x20000074, 0x20000075, 0x2000007d, 0x20000073, 0x20000079, 0x2000007a, 0x2000007b,
      0x2000007c, 0x20000100, 0x20000105, 0x20000066, 0x20000066,
  };
  for (std::uint32_t s = 0; s < sizeof expected / sizeof expected[0]; ++s) {
    ISCSI_EXT_IOCTL e{};
    e.Status = s;
    EXPECT_EQ(zvutil_SDXlateSDMErr(&e), expected[s]) << s;
  }
  ISCSI_EXT_IOCTL e{};
  // All ones must count as a large status past the table, not as an index of -1.
  e.Status = 0xFFFFFFFF;
  EXPECT_EQ(zvutil_SDXlateSDMErr(&e), SDMGT_COMMAND_NOT_SUPPORTED);
  const std::pair<std::uint8_t, SDMGT_STATUS> scsi[] = {
      {0x00, 0},          {0x02, 0x20000040}, {0x04, 0x20000041}, {0x08, 0x20000042}, {0x10, 0x20000043},
      {0x14, 0x20000044}, {0x18, 0x20000045}, {0x22, 0x20000046}, {0x28, 0x20000047}, {0x01, 0x20000075},
      {0x30, 0x20000075},
  };
  for (auto [byte, status] : scsi) {
    e.Status = 15;
    // The upper bytes are noise to show that the low byte alone decides: 0xABCD02 still translates
    // to 0x20000040.
    e.DetailStatus = 0xABCD00u | byte;
    EXPECT_EQ(zvutil_SDXlateSDMErr(&e), status) << int(byte);
  }
  for (std::uint32_t s = 0; s < 40; ++s) {
    // These are the five statuses the retry test sees repeated up to 30 times. 22 lies among them
    // and is not busy.
    bool busy = s == 2 || s == 10 || s == 21 || s == 23 || s == 24;
    EXPECT_EQ(isDriverBusy(s), busy ? 1 : 0) << s;
  }
}

TEST(Translation, TraceNames) {
  struct Case {
    // The code is wider than 32 bits: 0x1c06a7a00 has the Query code in its low half and must not
    // be taken for it.
    std::uint64_t code;
    std::uint16_t sub;
    const char* name;
    const char* sub_name;
  } cases[] = {
      {0xc06a7a00, 8, "Query", "Chip"},
      {0xc06a7a00, 9, "Query", "Unknown SubCode"},
      {0xc06a7a03, 5, "Get Data", "InitFW Defaults"},
      {0xc06a7a04, 1, "Set Data", "Reset General Stats"},
      {0xc06a7a10, 1, "INT Get Data", "Get FLASH"},
      {0xc06a7a11, 1, "INT Set Data", "Set FLASH"},
      {0xc06a7a12, 0, "Diag Ping", "Unknown SubCode"},
      {0xc06a7a2a, 0, "HBA Command Driver Create FW Mini-Dump", "Unknown SubCode"},
      {0xc06a7a18, 0, "Unknown", "Unknown SubCode"},
      {0xc06a7a2b, 0, "Unknown", "Unknown SubCode"},
      {0xc06a7aff, 0, "Unknown", "Unknown SubCode"},
      {0x1c06a7a00, 1, "Unknown", "Unknown SubCode"},
  };
  for (const Case& c : cases) {
    // Each buffer has exactly the room of the longest name in the cases with its terminator: 38
    // characters for the mini-dump name and 19 for "Reset General Stats".
    char name[39], sub[20];
    translateIoctlCmds(c.code, c.sub, name, sub);
    EXPECT_STREQ(name, c.name) << std::hex << c.code;
    EXPECT_STREQ(sub, c.sub_name) << std::hex << c.code;
  }
  EXPECT_EQ(check_iscsihandle(-5), 0);
}

}  // namespace
