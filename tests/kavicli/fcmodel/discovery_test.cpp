// Target and LUN discovery against scripted targets: each target answers
// its SCSI commands from a small script (sense sequences, inquiry pages,
// capacities, LUN reports) and the port database answers by mode. Waits run
// on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/coreutil.h"
#include "core/pending_fcmodel.h"
#include "fc_hosts.h"
#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"
#include "zv/clock.h"
#include "zv/paths.h"
#include "tempdir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Of the three statuses this is the one that comes with sense data; answer() leaves the sense
// buffer alone for the others.
constexpr SDMGT_STATUS kCheck = SDMGT_SCSISTAT_CHECK_CONDITION;
constexpr SDMGT_STATUS kBusy = SDMGT_DEVICE_BUSY;
constexpr SDMGT_STATUS kConflict = SDMGT_SCSISTAT_RESERVATION_CONFLICT;

// One answer of a scripted command; byte2 is the whole sense byte 2 (key
// and flag bits).
struct Answer {
  // A default Answer is a success, which is what next() returns once a queue has run dry.
  SDMGT_STATUS status = SDMGT_NONE;
  std::uint8_t byte2 = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
};
Answer check(std::uint8_t byte2, std::uint8_t asc, std::uint8_t ascq = 0) { return {kCheck, byte2, asc, ascq}; }

// What one LUN answers. The queues are used up front to back and then the steady values below
// apply. A default LUN is therefore a ready disk of 0x100000 blocks of 512 bytes, 512 MB, with
// empty name and serial.
struct Lun {
  std::uint8_t type = 0;  // inquiry byte 0
  SDMGT_STATUS inquiry = SDMGT_NONE;
  std::deque<Answer> tur;  // then ready
  // One queue serves both capacity commands, the 10-byte and the 16-byte form, in whatever order
  // they arrive.
  std::deque<Answer> rc;   // then the capacity below
  std::uint32_t last10 = 0x000FFFFF;
  std::uint64_t last16 = 0;
  std::uint32_t block = 512;
  Answer page83;
  std::vector<std::uint8_t> wwuln;
  Answer page80;
  std::string serial;
  int serialLength = -1;  // the length byte; -1: the serial's
  std::string osName;
};

struct Target {
  std::map<std::uint16_t, Lun> luns;
  // Written to the report unchanged, so flag bits can be tried: 0x4005 is LUN 5 with bit 14 set.
  std::vector<std::uint16_t> report;  // raw first two bytes of each entry
  std::deque<Answer> reportAnswers;
  // Returned together with the list, unlike a failure from reportAnswers, which comes without
  // data.
  SDMGT_STATUS reportStatus = SDMGT_NONE;
  std::string vendor = "ORVEX", product = "VAULT";
};

// Targets by the last byte of their port name.
struct San {
  std::map<std::uint8_t, Target> targets;
  // One entry per command in the form "TUR 1:3", meaning command, target and LUN. Tests count
  // entries to prove how often something was tried or that it was not tried at all.
  std::vector<std::string> commands;
  std::vector<DISCTARGETPROPERTY> discovered;
  std::map<std::uint16_t, std::vector<DEVICEINFOENTRY>> modes;
};

San* g_san = nullptr;

std::string name(const char* what, std::uint8_t target, std::uint16_t lun) {
  return std::string(what) + " " + std::to_string(target) + ":" + std::to_string(lun);
}

// Fills the fixed sense format: key and flag bits in byte 2, ASC in byte 12, ASCQ in byte 13. The
// remaining bytes stay as the caller left them.
SDMGT_STATUS answer(const Answer& a, void* sense) {
  if (a.status == kCheck && sense != nullptr) {
    auto* s = static_cast<std::uint8_t*>(sense);
    s[2] = a.byte2;
    s[12] = a.asc;
    s[13] = a.ascq;
  }
  return a.status;
}

// Takes one answer off the queue. A script of two busy answers thus means busy, busy, then success
// for as long as the test goes on asking.
Answer next(std::deque<Answer>& q) {
  if (q.empty()) return {};
  Answer a = q.front();
  q.pop_front();
  return a;
}

// Writes the low n bytes of v with the highest first, as SCSI data requires: 0x200 in four bytes
// becomes 00 00 02 00.
void be(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

// Answers raw commands by their operation code: 0x00 is Test Unit Ready, 0x9E the 16-byte Read
// Capacity, 0x12 with bit 0 of byte 1 an Inquiry for a vital product data page. Anything else
// fails the test, so code that starts to send a new command is noticed here.
SDMGT_STATUS pass_thru(std::int32_t, DESTINATIONADDRESS* a, std::uint8_t* cdb, std::uint32_t, void*, std::uint32_t,
                       void* resp, std::uint32_t respSize, void* sense, std::uint32_t) {
  const std::uint8_t t = a->AddressUsing.PortWWN[7];
  // Indexing creates a target or LUN that no test has described. It then answers with the
  // defaults, so an unscripted LUN is ready at once.
  Target& target = g_san->targets[t];
  Lun& lun = target.luns[a->LunNumber];
  auto* out = static_cast<std::uint8_t*>(resp);
  if (cdb[0] == 0x00) {
    g_san->commands.push_back(name("TUR", t, a->LunNumber));
    return answer(next(lun.tur), sense);
  }
  if (cdb[0] == 0x9E) {
    g_san->commands.push_back(name("RC16", t, a->LunNumber));
    // The service action 0x10 makes 0x9E a Read Capacity, and byte 13 is the low byte of the
    // allocation length, which must agree with the buffer passed along.
    EXPECT_EQ(cdb[1], 0x10);
    EXPECT_EQ(cdb[13], respSize);
    if (!lun.rc.empty()) return answer(next(lun.rc), sense);
    // The last block address takes eight bytes and the block size the next four.
    be(out, lun.last16, 8);
    be(out + 8, lun.block, 4);
    return SDMGT_NONE;
  }
  if (cdb[0] == 0x12 && (cdb[1] & 1)) {
    EXPECT_EQ(respSize, 64u);
    EXPECT_EQ(cdb[4], 0x40);
    if (cdb[2] == 0x83) {
      g_san->commands.push_back(name("VPD83", t, a->LunNumber));
      if (lun.page83.status != SDMGT_NONE) return answer(lun.page83, sense);
      out[1] = 0x83;
      // The page has a four-byte header and one descriptor with its own four-byte header, whose
      // last byte is the length. The name thus begins at offset 8, and 56 of the 64 bytes are left
      // for it.
      out[7] = static_cast<std::uint8_t>(lun.wwuln.size());
      std::memcpy(out + 8, lun.wwuln.data(), std::min<std::size_t>(lun.wwuln.size(), 56));
      return SDMGT_NONE;
    }
    g_san->commands.push_back(name("VPD80", t, a->LunNumber));
    if (lun.page80.status != SDMGT_NONE) return answer(lun.page80, sense);
    out[1] = 0x80;
    // The length byte may claim more than is there. A serial of 70 characters is announced as 70
    // while only the 60 that fit behind the four-byte header are copied.
    out[3] = static_cast<std::uint8_t>(lun.serialLength >= 0 ? lun.serialLength : lun.serial.size());
    std::memcpy(out + 4, lun.serial.data(), std::min<std::size_t>(lun.serial.size(), 60));
    return SDMGT_NONE;
  }
  ADD_FAILURE() << "unexpected command " << int{cdb[0]};
  return SDMGT_INVALID_PARAMETER;
}

SDMGT_STATUS inquiry(std::int32_t, DESTINATIONADDRESS* a, void* resp, std::uint32_t size, void* sense,
                     std::uint32_t) {
  const std::uint8_t t = a->AddressUsing.PortWWN[7];
  g_san->commands.push_back(name("INQ", t, a->LunNumber));
  EXPECT_EQ(size, 36u);
  Target& target = g_san->targets[t];
  Lun& lun = target.luns[a->LunNumber];
  // The left side of the comma is called just to fill the sense data with an illegal request; the
  // status returned is the LUN's own, whatever it is.
  if (lun.inquiry != SDMGT_NONE) return answer(check(5, 0x24), sense), lun.inquiry;
  auto* out = static_cast<std::uint8_t*>(resp);
  out[0] = lun.type;
  // Standard inquiry layout: vendor in bytes 8 to 15, product in 16 to 31, revision in 32 to 35,
  // which ends the 36 bytes. Shorter texts are not padded with blanks.
  std::memcpy(out + 8, target.vendor.data(), std::min<std::size_t>(target.vendor.size(), 8));
  std::memcpy(out + 16, target.product.data(), std::min<std::size_t>(target.product.size(), 16));
  std::memcpy(out + 32, "1.00", 4);
  return SDMGT_NONE;
}

SDMGT_STATUS read_capacity(std::int32_t, DESTINATIONADDRESS* a, void* resp, std::uint32_t, void* sense,
                           std::uint32_t) {
  const std::uint8_t t = a->AddressUsing.PortWWN[7];
  g_san->commands.push_back(name("RC10", t, a->LunNumber));
  Lun& lun = g_san->targets[t].luns[a->LunNumber];
  // While the queue holds answers no capacity is written, so a scripted status stands for a
  // command that returned no data.
  if (!lun.rc.empty()) return answer(next(lun.rc), sense);
  auto* out = static_cast<std::uint8_t*>(resp);
  be(out, lun.last10, 4);
  be(out + 4, lun.block, 4);
  return SDMGT_NONE;
}

SDMGT_STATUS report_luns(std::int32_t, DESTINATIONADDRESS* a, void* resp, std::uint32_t size, void* sense,
                         std::uint32_t) {
  const std::uint8_t t = a->AddressUsing.PortWWN[7];
  g_san->commands.push_back(name("RL", t, a->LunNumber));
  Target& target = g_san->targets[t];
  if (!target.reportAnswers.empty()) {
    const Answer x = next(target.reportAnswers);
    // A scripted success is used up and falls through to the normal list.
    if (x.status != SDMGT_NONE) return answer(x, sense);
  }
  auto* out = static_cast<std::uint8_t*>(resp);
  // The length field counts eight bytes per entry for the full list, even when the buffer holds
  // fewer. Three LUNs give 24, and the entries start after the eight-byte header.
  be(out, target.report.size() * 8, 4);
  for (std::size_t i = 0; i < target.report.size() && 8 + i * 8 + 8 <= size; ++i)
    be(out + 8 + i * 8, target.report[i], 2);
  return target.reportStatus;
}

// Looks by LUN number through all targets and answers for target ID 0 only. A LUN without a name
// reports the request as unsupported, though the empty text has already been written.
SDMGT_STATUS os_name(std::int32_t, std::uint16_t targetId, std::uint16_t lun, char* out) {
  for (auto& [t, target] : g_san->targets) {
    (void)t;
    auto it = target.luns.find(lun);
    if (targetId == 0 && it != target.luns.end()) {
      std::snprintf(out, 256, "%s", it->second.osName.c_str());
      return it->second.osName.empty() ? SDMGT_COMMAND_NOT_SUPPORTED : SDMGT_NONE;
    }
  }
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

SDMGT_STATUS disc_target(std::int32_t, std::uint16_t, std::uint32_t number, std::uint32_t,
                         DISCTARGETPROPERTY* property) {
  // Numbers past the end are answered as not found, which lets a test announce more targets than
  // the driver then delivers.
  if (number >= g_san->discovered.size()) return SDMGT_DEV_NOT_FOUND;
  *property = g_san->discovered[number];
  return SDMGT_NONE;
}

SDMGT_STATUS port_database(std::int32_t, std::uint16_t mode, DEVICEINFO* info, std::uint32_t size) {
  const std::vector<DEVICEINFOENTRY>& list = g_san->modes[mode];
  // Eight bytes are the two counts ahead of the entries. The size is unsigned, so a buffer smaller
  // than that would wrap around to a huge room.
  const std::size_t room = (size - 8) / sizeof(DEVICEINFOENTRY);
  info->TotalDevices = static_cast<std::uint32_t>(list.size());
  const std::size_t n = std::min(room, list.size());
  info->ReturnListEntryCount = static_cast<std::uint32_t>(n);
  std::memcpy(info->EntryList, list.data(), n * sizeof(DEVICEINFOENTRY));
  // A short answer still carries the full number in TotalDevices, from which the caller can size
  // its next buffer.
  return n < list.size() ? SDMGT_BUFFER_TOO_SMALL : SDMGT_NONE;
}

// Aggregate initialisation goes by position, so the functions have to stand in the order of the
// members of DiscoveryCalls. The fixture hands over the address of this object, which therefore
// lives at namespace scope.
const zvfcmodel::DiscoveryCalls kFake{pass_thru, inquiry, read_capacity, report_luns, os_name, disc_target,
                                      port_database};

int g_byPortName = 1;
// Reports a single feature whose current value is g_byPortName: 1 binds targets by port name, 0 by
// port ID.
std::uint32_t features(std::uint32_t, FEATURE_GET_LIST* list) {
  list->NoOfEntries = 1;
  list->Entry[0] = FEATURE_GET_ENTRY{};
  list->Entry[0].Feature = 4;
  list->Entry[0].Current = static_cast<std::uint32_t>(g_byPortName);
  return SDMGT_NONE;
}

int count_of(const std::vector<std::string>& v, const std::string& what) {
  return static_cast<int>(std::count(v.begin(), v.end(), what));
}

// Replaces the driver calls, the feature query and the clock for one test and puts them back
// afterwards. The device and the target are plain members. Tests that work on LUNs fill target_
// directly, and the summary tests let discovery add targets to device_.
class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    g_san = &san_;
    previous_ = zvfcmodel::set_discovery_calls(&kFake);
    zv::set_clock(&clock_);
    g_byPortName = 1;
    zvfcmodel::set_feature_list_query(features);
    device_.DeviceHandle = 1;
    device_.DeviceNumber = 0;
    // Caps how many LUNs are added to a target. It is set high here so that only the test that
    // lowers it to 2 meets the limit.
    device_.DeviceDriverProperty.LunsPerTarget = 256;
  }
  void TearDown() override {
    RemoveAllTargetsFromTargetList(&device_);
    // target_ is not put into the device's list, so the removal above does not reach its LUNs and
    // they have to be released here.
    RemoveAllLunsFromLunList(&target_);
    zvfcmodel::set_feature_list_query(nullptr);
    zv::set_clock(nullptr);
    zvfcmodel::set_discovery_calls(previous_);
    g_san = nullptr;
  }
  // The target whose port name ends in t.
  static void names(DISCTARGETPROPERTY& p, std::uint8_t t) {
    const std::uint8_t node[8] = {0x20, 0, 0x02, 0x5a, 0x1e, 0x10, 0, t};
    const std::uint8_t port[8] = {0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, t};
    std::memcpy(p.NodeWWN, node, 8);
    std::memcpy(p.PortWWN, port, 8);
    p.PortID[0] = 1;
    p.PortID[2] = t;
  }
  // Hands out the same target_ on each call and restores the name offset and the ability bit
  // 0x40000000 that permits asking for LUN names. The LUN list and the serial number are left as
  // they were.
  SDMTarget& target(std::uint8_t t) {
    names(target_.DiscTargetProperty, t);
    target_.TargetWWULNOffset = 8;
    target_.TargetAbilityFlags = 0x40000000;
    return target_;
  }
  std::vector<int> lun_ids(const SDMTarget& t) {
    std::vector<int> ids;
    for (const SDMLun* l = t.LunList.firstLun; l != nullptr; l = l->next) ids.push_back(l->LunID);
    return ids;
  }
  // Only sleeps move the virtual clock, so its reading is the total time slept in this test.
  std::uint64_t slept_ms() { return clock_.monotonic_ms(); }

  zvtest::TempDir dir_{"discovery"};
  San san_;
  zv::VirtualClock clock_;
  const zvfcmodel::DiscoveryCalls* previous_ = nullptr;
  SDMDevice device_{};
  SDMTarget target_{};
};

// At most ten attempts are made. Busy sleeps a second after each one, the tenth included, so busy
// throughout costs ten commands and ten sleeps. Unit attention retries at once. The sense key is
// the low four bits of byte 2: 0x86 is still unit attention and 0x22 still not ready.
TEST_F(Discovery, LunReadinessFollowsTheSenseRules) {
  struct Case {
    const char* what;
    std::deque<Answer> tur;
    int result;
    // Set to 1 for ASC 4 under sense key 2 or 5: the LUN is not ready but is accepted. In the
    // other cases it must come back as 0.
    int passive;
    int commands;
    int sleeps;
  } cases[] = {
      {"ready at once", {}, 0, 0, 1, 0},
      {"busy three times", {{kBusy}, {kBusy}, {kBusy}}, 0, 0, 4, 3},
      {"busy on every attempt", std::deque<Answer>(10, Answer{kBusy}), -1, 0, 10, 10},
      {"unit attention retried without a sleep", {check(6, 0x29), check(6, 0x29)}, 0, 0, 3, 0},
      {"unit attention with the filemark bit", {check(0x86, 0x29)}, 0, 0, 2, 0},
      {"unit attention on every attempt", std::deque<Answer>(10, check(6, 0x29)), -1, 0, 10, 0},
      {"not ready, cause not reportable", {check(2, 4)}, 0, 1, 1, 0},
      {"not ready with the ILI bit", {check(0x22, 4)}, 0, 1, 1, 0},
      {"illegal request, not ready", {check(5, 4)}, 0, 1, 1, 0},
      {"LUN not supported", {check(5, 0x25)}, -1, 0, 1, 0},
      {"all-zero sense", {check(0, 0)}, -1, 0, 1, 0},
      {"medium absent", {check(2, 0x3A)}, 0, 0, 1, 0},
      {"another check condition", {check(3, 0x11)}, -1, 0, 1, 0},
      {"reservation conflict", {{kConflict}}, 0, 0, 1, 0},
      {"another driver status", {{SDMGT_DEV_NOT_FOUND}}, -1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    san_.commands.clear();
    san_.targets[1].luns[3].tur = c.tur;
    const std::uint64_t before = slept_ms();
    // Starts at a value that is not a valid result, so a path that forgets to write it is caught,
    // including those that return -1.
    int passive = 7;
    fcmodeltest::Capture log;
    EXPECT_EQ(CheckLunReady(&device_, &target(1), 3, &passive), c.result);
    const std::string text = log.take();
    EXPECT_EQ(passive, c.passive);
    EXPECT_EQ(count_of(san_.commands, "TUR 1:3"), c.commands);
    EXPECT_EQ(slept_ms() - before, c.sleeps * 1000u);
    EXPECT_THAT(text, HasSubstr(c.result == 0 ? "CheckLunReady: LUN 3 passed CheckLunReady test..."
                                              : "CheckLunReady: will NOT add LUN 3 to target"));
  }
}

// Readiness of a target is judged more loosely than that of a LUN. An illegal request or all-zero
// sense counts as ready, since something has answered. Ten denials on LUN 0 move the check on to
// LUN 1, while nine leave it on LUN 0, whose tenth command succeeds. Unlike in the LUN check, unit
// attention sleeps a second before the retry.
TEST_F(Discovery, TargetReadinessWalksPastLunsThatDenyAccess) {
  struct Case {
    const char* what;
    std::deque<Answer> lun0;
    int result;
    int lun0Commands;
    bool movedOn;
    int sleeps;
  } cases[] = {
      {"access denied ten times", std::deque<Answer>(10, check(2, 0x20)), 0, 10, true, 0},
      {"not configured ten times", std::deque<Answer>(10, check(2, 0x68)), 0, 10, true, 0},
      {"access denied nine times", std::deque<Answer>(9, check(2, 0x20)), 0, 10, false, 0},
      {"busy throughout", std::deque<Answer>(12, Answer{kBusy}), -1, 10, false, 10},
      {"unit attention then ready", {check(6, 0x29)}, 0, 2, false, 1},
      {"not ready", {check(2, 4)}, 0, 1, false, 0},
      {"LUN not supported", {check(5, 0x25)}, 0, 1, false, 0},
      {"illegal request", {check(5, 0x20)}, 0, 1, false, 0},
      {"all-zero sense", {check(0, 0)}, 0, 1, false, 0},
      {"medium absent", {check(2, 0x3A)}, 0, 1, false, 0},
      {"reservation conflict", {{kConflict}}, 0, 1, false, 0},
      {"a hardware error", {check(4, 0x44)}, -1, 1, false, 0},
      {"no such device", {{SDMGT_DEV_NOT_FOUND}}, -1, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    san_.commands.clear();
    san_.targets[1].luns.clear();
    san_.targets[1].luns[0].tur = c.lun0;
    const std::uint64_t before = slept_ms();
    fcmodeltest::Capture log;
    EXPECT_EQ(CheckTargetReady(&device_, &target(1)), c.result);
    const std::string text = log.take();
    // The busy case has twelve answers in its script and ten are taken, so the bound comes from
    // the code under test and not from the script running dry.
    EXPECT_EQ(count_of(san_.commands, "TUR 1:0"), c.lun0Commands);
    EXPECT_EQ(count_of(san_.commands, "TUR 1:1"), c.movedOn ? 1 : 0);
    EXPECT_EQ(slept_ms() - before, c.sleeps * 1000u);
    if (c.movedOn) {
      EXPECT_THAT(text, HasSubstr("Retrying TUR on different LUN"));
    }
  }
}

// One report holds seven LUNs, four of which may be added. LUN 3 fails its readiness test, LUN 4
// answers that no device is there and LUN 0x1001 fails its inquiry. None of them may stop the walk
// or leave a record behind.
TEST_F(Discovery, LunsOfATargetWithTheirCapacitiesNamesAndSerial) {
  Target& t = san_.targets[1];
  t.report = {0x0000, 0x4005, 0x0001, 0x0002, 0x0003, 0x0004, 0x1001};
  Lun& l0 = t.luns[0];
  // All ones is how the 10-byte command says that the address does not fit its four bytes; the
  // real one then comes from the 16-byte command.
  l0.last10 = 0xFFFFFFFF;  // 2 TB and more
  l0.last16 = 0x1FFFFFFFFull;
  l0.wwuln = {0x60, 0x0a, 0x0b, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  l0.serial = std::string(70, 'S');
  l0.osName = "vmhba1:C0:T0:L0";
  Lun& l5 = t.luns[5];  // reported with bit 14 set
  l5.last16 = 0x3FF;
  l5.block = 4096;
  l5.osName = "vmhba1";  // seven characters: not a name
  t.luns[1].rc = {{kConflict}};
  t.luns[2].type = 1;  // a tape drive
  t.luns[3].tur = {check(5, 0x25)};
  t.luns[4].type = 0x7F;  // not present behind this LUN number
  t.luns[0x1001].inquiry = kCheck;

  fcmodeltest::Capture log;
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), 0);
  const std::string text = log.take();
  // The order is that of the report, not of the numbers, and bit 14 has been stripped from LUN 5.
  EXPECT_THAT(lun_ids(target_), ElementsAre(0, 5, 1, 2));
  EXPECT_EQ(target_.TargetType, 1u) << "the type of the last LUN asked";
  const SDMLun* l = target_.LunList.firstLun;
  EXPECT_EQ(l->LunMaxLogicalBlockAddress, 0x1FFFFFFFFull);
  EXPECT_EQ(l->LunBytesPerBlock, 512u);
  EXPECT_EQ(std::memcmp(l->WWULN, l0.wwuln.data(), 16), 0);
  EXPECT_STREQ(l->LunOSSDeviceName, "vmhba1:C0:T0:L0");
  // The pattern 0xFEFEFEFE marks a value that was not obtained. The same pattern stands in the
  // capacity fields of the LUNs whose size could not be read.
  EXPECT_EQ(l->LunOSSDeviceNumber, 0xFEFEFEFEu);
  // Compares the first five characters only, so the test does not rely on how the rest of the
  // field is filled.
  EXPECT_EQ(std::string(l->LunVendorID, 5), "ORVEX");
  l = l->next;
  EXPECT_EQ(l->LunMaxLogicalBlockAddress, 0x3FFu);
  EXPECT_EQ(l->LunBytesPerBlock, 4096u);
  EXPECT_STREQ(l->LunOSSDeviceName, "");
  l = l->next;
  EXPECT_EQ(l->LunMaxLogicalBlockAddress, 0xFEFEFEFEu) << "reservation conflict";
  EXPECT_EQ(l->LunBytesPerBlock, 0xFEFEFEFEu);
  l = l->next;
  EXPECT_EQ(l->LunMaxLogicalBlockAddress, 0xFEFEFEFEu) << "not a disk";
  EXPECT_THAT(text, HasSubstr("Adding Lun (2) [Sequential Access]"));
  EXPECT_THAT(text, HasSubstr("Need to issue the Read Capacity(16) command >= 2TB"));
  // The last address 0x1FFFFFFFF means 0x200000000 blocks. Times 512 bytes that is 4194304 MB;
  // leaving out the extra block would print one less.
  EXPECT_THAT(text, HasSubstr("Adding Lun (0) [Direct Access -- (60-0a-0b-80-01-02-03-04-05-06-07-08-09-0a-0b-0c) "
                              "(4194304 MB)]")) << "the last block address counts too";
  EXPECT_THAT(text, HasSubstr("Lun (4097) - Unable to issue Inquiry Command (0x20000040)"));

  // The 16-byte form sticks for the rest of the target's LUNs.
  EXPECT_EQ(count_of(san_.commands, "RC10 1:0"), 1);
  EXPECT_EQ(count_of(san_.commands, "RC16 1:0"), 1);
  EXPECT_EQ(count_of(san_.commands, "RC10 1:5"), 0);
  EXPECT_EQ(count_of(san_.commands, "RC16 1:5"), 1);
  // One serial number per call, from the first LUN created, cut to what fits.
  EXPECT_EQ(count_of(san_.commands, "VPD80 1:0"), 1);
  EXPECT_EQ(count_of(san_.commands, "VPD80 1:5") + count_of(san_.commands, "VPD80 1:1"), 0);
  // The answer has 64 bytes and the serial starts at offset 4, so 60 of the 70 announced
  // characters remain.
  EXPECT_EQ(target_.SerialSize, 60u);
  EXPECT_EQ(target_.TargetSerialOffset, 4u);
  // Holds the last LUN of the report even though its inquiry failed and it was not added.
  EXPECT_EQ(target_.lunNumberForInquiry, 0x1001);
}

// Lengths 12 and 60 are kept as they are, while 64 and 70 are both cut to 60. Only lengths above
// 60 log that the serial may be incomplete.
TEST_F(Discovery, SerialNumbersKeepTheSixtyBytesTheAnswerHolds) {
  for (int length : {12, 60, 64, 70}) {
    SCOPED_TRACE(length);
    Lun& lun = san_.targets[1].luns[0];
    lun.serial = std::string(60, 'Z');
    lun.serial[0] = 'A';
    lun.serialLength = length;
    SDMLun record{};
    target(1).SerialSize = 0;
    fcmodeltest::Capture log;
    EXPECT_EQ(RetrieveSerialNumberForTarget(&device_, &target_, &record), 0);
    const std::string text = log.take();
    EXPECT_EQ(target_.SerialSize, static_cast<std::uint32_t>(std::min(length, 60)));
    EXPECT_EQ(target_.SerialNumber[0], 'A');
    // Checked for a length of 12 as well: all sixty bytes are copied whatever the length says, and
    // SerialSize alone tells how many belong to the serial.
    EXPECT_EQ(target_.SerialNumber[59], 'Z');
    EXPECT_EQ(text.find("Target SerialNumber may not be complete") != std::string::npos, length > 60);
  }
}

TEST_F(Discovery, AnInvalidFieldOnTheIdentificationPageStopsNamesForLaterLuns) {
  Target& t = san_.targets[1];
  t.report = {0, 1, 2};
  // Key 5 with ASC 0x24 is an invalid field in the command, which is how a target refuses the
  // page. That answer clears the ability bit for the whole target, but the LUN itself is still
  // added.
  t.luns[0].page83 = check(5, 0x24);
  RetrieveLunsForTarget(&device_, &target(1));
  EXPECT_THAT(lun_ids(target_), ElementsAre(0, 1, 2));
  EXPECT_EQ(count_of(san_.commands, "VPD83 1:0"), 1);
  EXPECT_EQ(count_of(san_.commands, "VPD83 1:1") + count_of(san_.commands, "VPD83 1:2"), 0);
  EXPECT_EQ(target_.TargetAbilityFlags & 0x40000000, 0u);

  // Another failure leaves the later LUNs asked.
  san_.commands.clear();
  t.luns[0].page83 = check(3, 0x11);
  // target() has set the ability bit again, so this run starts with names allowed. A medium error
  // must then leave it set.
  RetrieveLunsForTarget(&device_, &target(1));
  EXPECT_EQ(count_of(san_.commands, "VPD83 1:2"), 1);

  // A name longer than the record holds is cut at 32 bytes.
  t.luns[0].page83 = {};
  // Forty bytes still fit in the 56 that the page has room for, so the cut is made by the record
  // and not by the answer.
  t.luns[0].wwuln = std::vector<std::uint8_t>(40, 0x77);
  SDMLun record{};
  record.LunID = 0;
  fcmodeltest::Capture log;
  RetrieveWWULunNumberForLun(&device_, &target(1), &record);
  EXPECT_THAT(log.take(), HasSubstr("Lun (0) WWULN may not be complete, Buffer too small need 40"));
  EXPECT_EQ(record.WWULN[31], 0x77);
  EXPECT_EQ(record.LunWWULNSize, 32);
}

TEST_F(Discovery, TheLunReportIsRetriedBoundedAndMayFail) {
  Target& t = san_.targets[1];
  t.report = {0, 1, 2};
  // Busy and unit attention each cost one pause of a second, so the third command succeeds after
  // 2000 ms.
  t.reportAnswers = {{kBusy}, check(6, 0x29)};
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), 0);
  EXPECT_EQ(count_of(san_.commands, "RL 1:0"), 3);
  EXPECT_EQ(slept_ms(), 2000u);
  EXPECT_THAT(lun_ids(target_), ElementsAre(0, 1, 2));

  // A list the library built by probing is taken as well.
  t.reportStatus = SDMGT_API_BUILT_DATA;
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), 0);
  EXPECT_THAT(lun_ids(target_), ElementsAre(0, 1, 2));

  // No more LUNs than the driver's count.
  t.reportStatus = SDMGT_NONE;
  // LUNs 0 and 1 fill the limit of two. The third is logged and left out, and the call still
  // succeeds.
  device_.DeviceDriverProperty.LunsPerTarget = 2;
  fcmodeltest::Capture log;
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), 0);
  EXPECT_THAT(log.take(), HasSubstr("Leaving early *Not* adding Lun (2) no Memory"));
  EXPECT_THAT(lun_ids(target_), ElementsAre(0, 1));

  t.reportAnswers = {check(5, 0x20)};
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), -1);
  // The call before left two LUNs in the list. A failed report must not leave them standing as if
  // they were current.
  EXPECT_TRUE(lun_ids(target_).empty());
  // Three busy answers exhaust the tries. A fourth command would have found the queue empty and
  // read the list.
  t.reportAnswers = {{kBusy}, {kBusy}, {kBusy}};
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), -1);

  t.report = {3};
  t.luns[3].tur = {check(5, 0x25)};
  EXPECT_EQ(RetrieveLunsForTarget(&device_, &target(1)), -1) << "no LUN added";
}

// Four targets are discovered and three listed. The one with a null node name is skipped, and the
// one whose readiness test fails stays in the list without inquiry data or LUNs.
TEST_F(Discovery, TargetSummaryQueriesReadyTargets) {
  DISCTARGETPROPERTY nul{}, ready{}, storage{}, silent{};
  names(nul, 9);
  // Zeroing bytes 0 and 4 is enough to make the name null, although the other bytes still hold
  // values, as the logged 00-00-02-5a-00-10-00-09 shows.
  nul.NodeWWN[0] = 0;
  nul.NodeWWN[4] = 0;
  names(ready, 1);
  names(storage, 2);
  names(silent, 3);
  san_.discovered = {nul, ready, storage, silent};
  device_.DevicePortProperty.DiscTargetCount = 5;  // one more than the driver answers
  san_.targets[1].report = {0, 1};
  san_.targets[2].report = {0};
  san_.targets[2].vendor = "VURA";
  san_.targets[2].product = "PV660-X";
  san_.targets[3].luns[0].tur = {check(4, 0x44)};
  fcmodeltest::Capture log;
  EXPECT_EQ(RetrieveTargetSummaryForDevice(&device_), 0);
  const std::string text = log.take();
  ASSERT_EQ(device_.TargetList.count, 3u);
  const SDMTarget* t = device_.TargetList.firstTarget;
  EXPECT_EQ(t->DiscTargetProperty.PortWWN[7], 1);
  EXPECT_EQ(t->TargetFlags & 1, 1u);
  EXPECT_EQ(t->TargetAgentFlags, 2);
  EXPECT_EQ(std::string(t->TargetVendorID, 5), "ORVEX");
  // Both ability bits, 0x80000000 and 0x40000000. The target below has a model that is not asked
  // for names and lacks the second one.
  EXPECT_EQ(t->TargetAbilityFlags, 0xC0000000u);
  EXPECT_THAT(lun_ids(*t), ElementsAre(0, 1));
  t = t->next;
  EXPECT_EQ(t->TargetAbilityFlags, 0x80000000u) << "this storage model is not asked for LUN names";
  EXPECT_EQ(count_of(san_.commands, "VPD83 2:0"), 0);
  t = t->next;
  EXPECT_EQ(t->TargetFlags & 1, 0u);
  EXPECT_STREQ(t->TargetVendorID, "N/A");
  EXPECT_EQ(t->LunList.count, 0u);
  EXPECT_THAT(text, HasSubstr("Skipping null Target (0) [Node=(00-00-02-5a-00-10-00-09)]"));
  EXPECT_THAT(text, HasSubstr("Unable to query target (21-00-02-5a-1e-10-00-03) for inquiry/lun data"));
  EXPECT_THAT(text, HasSubstr("Unable to query target (4) - (0x2000006d)"));
}

// Builds the names by the same scheme as names(), so an entry for t matches a target already
// listed under that port name.
DEVICEINFOENTRY entry(std::uint8_t t, std::uint16_t loop) {
  DEVICEINFOENTRY e{};
  const std::uint8_t node[8] = {0x20, 0, 0x02, 0x5a, 0x1e, 0x10, 0, t};
  const std::uint8_t port[8] = {0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, t};
  std::memcpy(e.NodeWWN, node, 8);
  std::memcpy(e.PortWWN, port, 8);
  e.PortID[0] = 1;
  e.PortID[2] = t;
  e.ControlFlags = 0x10;
  e.TargetAddress.BusNumber = 0;
  e.TargetAddress.TargetID = t;
  e.DeviceFlags = 0x0B;
  e.LoopID = loop;
  e.BaseLunNumber = 4;
  return e;
}

// Mode 7 lists configured targets, whose LUNs are queried. Modes 8 and 16 add unconfigured ones,
// which get a record but no SCSI command. A target already listed is not added twice.
TEST_F(Discovery, PortSummaryModesAddConfiguredAndUnconfiguredTargets) {
  // Target 1 is known from the target summary; 2 is found in mode 7, 3 only
  // on the fabric and 4 only in the loop.
  SDMTarget* known = CreateNewTarget();
  names(known->DiscTargetProperty, 1);
  known->TargetLoopID = 0x11;
  AddTargetToTargetList(&device_, known);
  DEVICEINFOENTRY nul = entry(9, 0x90);
  nul.NodeWWN[0] = 0;
  nul.NodeWWN[4] = 0;
  // Target 1 changes its loop ID from 0x11 to 0x81 here. The 0x55 for it in mode 8 and the 0x66
  // for target 2 in mode 16 must both be ignored.
  san_.modes[7] = {entry(1, 0x81), entry(2, 0x82), nul};
  san_.modes[8] = {entry(1, 0x55), entry(3, 0x83)};
  san_.modes[16] = {entry(4, 0x84), entry(2, 0x66)};
  san_.targets[2].report = {0, 1};
  fcmodeltest::Capture log;
  EXPECT_EQ(RetrievePortSummaryForDevice(&device_), 0);
  const std::string text = log.take();
  ASSERT_EQ(device_.TargetList.count, 4u) << text;
  const SDMTarget* t = device_.TargetList.firstTarget;
  EXPECT_EQ(t->TargetLoopID, 0x81) << "refreshed in mode 7 only";
  EXPECT_EQ(t->TargetBaseLunNumber, 4);
  EXPECT_EQ(t->TargetMultipathControl, 0x10);
  EXPECT_EQ(t->DiscTargetProperty.TargetID, 1);
  t = t->next;
  EXPECT_EQ(t->DiscTargetProperty.PortWWN[7], 2);
  EXPECT_EQ(t->TargetAgentFlags, 2);
  EXPECT_EQ(t->TargetFlags, 0x0Bu) << "device flags, ready";
  EXPECT_EQ(t->TargetLoopID, 0x82);
  EXPECT_THAT(lun_ids(*t), ElementsAre(0, 1));
  t = t->next;
  EXPECT_EQ(t->DiscTargetProperty.PortWWN[7], 3);
  EXPECT_EQ(t->TargetAgentFlags, 1);
  EXPECT_EQ(t->TargetFlags, 1u);
  EXPECT_EQ(t->TargetMultipathControl, 0x40);
  EXPECT_EQ(t->TargetNewMultipathControl, 0x40);
  // The entry gave 0x83, but a target found on the fabric does not keep it; the one found in the
  // loop below does.
  EXPECT_EQ(t->TargetLoopID, 0xFFFF) << "fabric";
  EXPECT_EQ(t->DiscTargetProperty.BusNumber, 0xFFFF);
  EXPECT_EQ(t->DiscTargetProperty.TargetID, 0xFFFF);
  EXPECT_EQ(t->LunList.count, 0u);
  t = t->next;
  EXPECT_EQ(t->DiscTargetProperty.PortWWN[7], 4);
  EXPECT_EQ(t->TargetLoopID, 0x84) << "loop";
  EXPECT_EQ(count_of(san_.commands, "TUR 3:0") + count_of(san_.commands, "TUR 4:0"), 0);
  EXPECT_THAT(text, HasSubstr("Skipping null port-summary recognized target"));
  EXPECT_THAT(text, HasSubstr("Port-summary target (21-00-02-5a-1e-10-00-03) - UNCONFIGURED"));
}

// With binding by port ID an entry whose three ID bytes are zero cannot be addressed, so it is
// left out. The second half shows that this depends on the binding and not on the entry.
TEST_F(Discovery, PortSummaryUnderPortIdBindingSkipsEntriesWithoutAnAddress) {
  g_byPortName = 0;
  DEVICEINFOENTRY unaddressed = entry(5, 0x85);
  std::memset(unaddressed.PortID, 0, 3);
  san_.modes[7] = {unaddressed, entry(6, 0x86)};
  RetrievePortSummaryForDevice(&device_);
  ASSERT_EQ(device_.TargetList.count, 1u);
  EXPECT_EQ(device_.TargetList.firstTarget->DiscTargetProperty.PortWWN[7], 6);

  // Bound by port name, the same entry is a target.
  g_byPortName = 1;
  RemoveAllTargetsFromTargetList(&device_);
  // The list is emptied and set up afresh, so the second summary starts without target 6 from the
  // first.
  InitTargetList(&device_);
  RetrievePortSummaryForDevice(&device_);
  EXPECT_EQ(device_.TargetList.count, 2u);
}

TEST_F(Discovery, PortSummaryRefusesCountsNoBufferHolds) {
  // A count that does not fit the first answer is asked again with room.
  for (std::uint8_t t = 1; t <= 3; ++t) san_.modes[8].push_back(entry(t, t));
  // port_database copies only what fits, so three listed targets mean that the caller ended up
  // with a buffer for all three.
  EXPECT_EQ(RetrievePortSummaryForDevice(&device_), 0);
  EXPECT_EQ(device_.TargetList.count, 3u);
}

TEST_F(Discovery, BeaconingTargetsGetThreeInquiriesPerPoll) {
  // Beacon states are set and read through the configuration, so the file name and an empty file
  // have to be in place before the first state is set.
  std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s", "/etc/agent.properties");
  zvtest::make_dirs(zv::sys_path("/etc"));
  zvtest::write_file(zv::sys_path("/etc/agent.properties"), "");
  InitDeviceList();
  SDMDevice* d = CreateNewDevice();
  d->DeviceHandle = 1;
  d->DeviceNumber = 2;
  d->DevicePortProperty.WWN[0] = 0x21;
  ASSERT_EQ(AddDeviceToDeviceList(d), 0);
  SDMTarget* on = CreateNewTarget();
  names(on->DiscTargetProperty, 1);
  // The poll sends its inquiries to this LUN, hence "INQ 1:3" below.
  on->lunNumberForInquiry = 3;
  SDMTarget* off = CreateNewTarget();
  names(off->DiscTargetProperty, 2);
  AddTargetToTargetList(d, on);
  AddTargetToTargetList(d, off);
  char key[256];
  // The key is made from the device number and the port name, so the number 2 here must match the
  // one given to the device above.
  CoreBuildTargetBeaconKey(key, 2, on->DiscTargetProperty.PortWWN);
  ASSERT_EQ(CoreSetTargetBeaconState(key, 1), 0);
  CoreBuildTargetBeaconKey(key, 2, off->DiscTargetProperty.PortWWN);
  ASSERT_EQ(CoreSetTargetBeaconState(key, 0), 0);

  EXPECT_EQ(CoreHandleTargetBeacon(), 0);
  // The complete command list is compared, which also proves that the target with its beacon off
  // got nothing.
  EXPECT_EQ(san_.commands, std::vector<std::string>(3, "INQ 1:3"));
  EXPECT_EQ(on->BeaconControlFlags, 1u);

  san_.commands.clear();
  san_.targets[1].luns[3].inquiry = kBusy;
  fcmodeltest::Capture log;
  // The first failed inquiry ends the series: its status becomes the result, and the other two are
  // not sent.
  EXPECT_EQ(CoreHandleTargetBeacon(), static_cast<int>(kBusy));
  EXPECT_THAT(log.take(), HasSubstr("CoreHandleTargetBeacon: Error retrieving SCSI inquiry data"));
  EXPECT_EQ(san_.commands, std::vector<std::string>(1, "INQ 1:3"));
  // This device is in the global list and is not the fixture's own, so TearDown would not release
  // it.
  RemoveAllDevicesFromDeviceList();
  g_configurationFileName[0] = '\0';
}

// 0x108 is reduced to 8 before the lookup. The numbers 10 and 16 are gaps between known types and
// must give the fallback text.
TEST(DiscoveryTexts, PeripheralTypes) {
  EXPECT_STREQ(GetSCSIPeripheralType(0), "Direct Access");
  EXPECT_STREQ(GetSCSIPeripheralType(0x108), "Medium Changer") << "the low 8 bits";
  EXPECT_STREQ(GetSCSIPeripheralType(17), "Object Based");
  EXPECT_STREQ(GetSCSIPeripheralType(10), "**Unknown**");
  EXPECT_STREQ(GetSCSIPeripheralType(16), "**Unknown**");
}

}  // namespace
