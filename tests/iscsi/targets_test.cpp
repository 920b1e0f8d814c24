// The calls that reach the firmware's blocks, its device database, target
// sessions and the LUNs behind a port, on both roads (the driver's node and
// the low-level library) against the simulated host.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "built.h"
#include "ddb.h"
#include "iscsi_host.h"
#include "targets.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/ild.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::RecordingClock;
using zvsim::IldLibrary;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

constexpr SDMGT_HANDLE kGen2 = 1;   // ZVGEN2/0
constexpr SDMGT_HANDLE kGen2b = 2;  // ZVGEN2/1, physical port 1
constexpr SDMGT_HANDLE kOlder = 4;  // ZV4022/1
const std::string kGen2Fn = "ZVGEN2/0";
const std::string kOlderFn = "ZV4022/1";

// SetUp opens three ports on a simulated host: both halves of the Gen2 board and one older chip,
// then takes the access set, clears the simulated sessions and installs the recording clock. Ports
// begin on the driver road; a test moves one to the library road with library(). TearDown undoes
// all of this, because the clock pointer, the library state and the feature masks are globals that
// would otherwise reach the next test.
class Targets : public IscsiHost {
 protected:
  void SetUp() override {
    ild_ = {{"mask_active", 0}, {"supported1", 0xFFFFFFFF}};
    IscsiHost::SetUp();
    open(kGen2, "zva4xxx", 0, isdm::kModel8242);
    open(kGen2b, "zva4xxx", 1, isdm::kModel8242, 1);
    open(kOlder, "zva4022", 1, isdm::kModel4022, 1);
    take_access_set();
    IscsiSessions::reset();
    zv::set_clock(&clock_);
  }
  // The clock goes first, since clock_ is a member of the fixture and the global pointer would
  // dangle once the fixture is destroyed. Zeroing g_DRVAPILibInitStatus makes the next test's
  // library() call load the library again instead of taking it as loaded.
  void TearDown() override {
    zv::set_clock(nullptr);
    closeDRVAPILibrary();
    g_DRVAPILibInitStatus = 0;
    g_ISDApiFeatures = {0, 0};
    // A test may have given the set back itself, as LogoutWithoutTheMutexSendsNothing does, so it
    // is dropped here just when the handle is still held.
    if (g_AccessMutexHandle >= 0) drop_access_set();
    IscsiHost::TearDown();
  }
  // Puts a port on the library road, with the simulating library loaded.
  void library(SDMGT_HANDLE d, std::int32_t handle) {
    // Loading happens once per test; later calls, as in a loop over cases, just switch the port
    // and clear the call log. The ASSERTs leave this helper and not the calling test, so after a
    // failed load the test goes on with the port still on the driver road.
    if (g_DRVAPILibInitStatus != 1) {
      g_ISDApiFeatures = {0x4, 0};
      SDRARADAD_INIT init{};
      std::snprintf(init.InstallDirPath, sizeof init.InstallDirPath, "%s", ILDSIM_DIR);
      ASSERT_EQ(SDRARADADInit(&init), 0u);
      ILD_INIT_PARAMS p{};
      ASSERT_EQ(IFILDInit(&p), 0u);
    }
    // This flag selects the road for the port. Tests go back to the driver by setting it to 0,
    // which leaves the library loaded. Clearing the calls afterwards keeps those made while
    // loading out of a test's counts.
    globalDevice[d].isDRVAPIMode = 1;
    globalDevice[d].ILDHandle = handle;
    IldLibrary::clear_calls();
  }
  // Picks one request code out of the driver's log in the order sent. The log grows until it is
  // cleared, so a test that counts requests has to clear it between cases or expect the sum.
  static std::vector<zvsim::IscsiRequestSeen> requests(std::uint32_t request) {
    std::vector<zvsim::IscsiRequestSeen> out;
    for (const auto& r : IscsiDriver::requests())
      if (r.request == request) out.push_back(r);
    return out;
  }
  static std::vector<zvsim::IldCall> ild_calls(const char* name) {
    std::vector<zvsim::IldCall> out;
    for (const auto& c : IldLibrary::calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  // The logout tests compare its sleeps list with the exact waits in milliseconds, so a changed
  // delay or an additional retry in the library fails them.
  RecordingClock clock_;
};

// A firmware DDB entry with the fields the tests look at.
std::vector<std::uint8_t> entry(std::uint8_t last_octet, const char* name, std::uint16_t link) {
  // The octet ends up in IPAddress[3], which lets a test tell entries apart: 9 gives 10.0.0.9. The
  // link is the flash slot the entry names.
  return zvsim::fixtures::DdbEntry()
      .address("10.0.0." + std::to_string(last_octet))
      .name(name)
      .link(link)
      .port(3260)
      .bytes();
}

// ---- Firmware blocks --------------------------------------------------------

TEST_F(Targets, FirmwareDefaultsByTheDriver) {
  IscsiSessions::set_fw_defaults(
      kGen2Fn, zvsim::fixtures::FwDefaults().version(3).address("10.0.0.5").name("iqn.defaults").bytes());
  INITFWISCSI fw{};
  ASSERT_EQ(SDGetFWDefaults(kGen2, &fw), 0u);
  EXPECT_EQ(fw.Version, 3);
  EXPECT_EQ(fw.IPAddr.IPAddress[3], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(fw.iSCSIName), "iqn.defaults");
  EXPECT_EQ(fw.EthernetMTU, 1500);
  // One request carries the whole block: 576 bytes each way, with sub code 5 selecting it under
  // request 0x03.
  auto seen = requests(0x03);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].sub_code, 5u);
  EXPECT_EQ(seen[0].request_len, 576u);
  EXPECT_EQ(seen[0].response_len, 576u);

  // The library has no such call: said so, the record untouched.
  library(kGen2, 0);
  // Filled with 0xEE so that a call that cleared or wrote the record before refusing would show in
  // Version.
  INITFWISCSI untouched;
  std::memset(&untouched, 0xEE, sizeof untouched);
  EXPECT_EQ(SDGetFWDefaults(kGen2, &untouched), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_EQ(untouched.Version, 0xEE);
}

TEST_F(Targets, AddressControlBlockAndWhyItIsRefused) {
  // The query itself succeeds in each case here; the answer lies in reason, which holds a status
  // code or 0 when the block can be read. Starting at -1 shows that the first call wrote it.
  std::int32_t reason = -1;
  // A driver without ACB requests.
  ASSERT_EQ(SDGetACBNotSupported(kGen2, &reason), 0u);
  EXPECT_EQ(reason, static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION));

  // None of the boot DHCP bits in the ACB's IP options.
  IscsiSessions::set_acb(kGen2Fn, zvsim::fixtures::ControlBlock().address("10.0.0.5").ip_options(0xF03F).bytes());
  // The boot DHCP bits come from the flash init-firmware block.
  put_flash("ZVGEN2", 0x110000 + 52, {0xC0, 0x0A});
  ACBISCSI got{};
  ASSERT_EQ(SDGetACB(kGen2, &got), 0u);
  EXPECT_EQ(got.IPAddr.IPAddress[3], 5);
  // The flash bytes C0 0A are read low byte first as 0x0AC0. They share no bit with the ACB's
  // 0xF03F, so the merged word is 0xFAFF and a lost half on either side would be seen.
  EXPECT_EQ(got.IPOptions, 0xF03F | 0x0AC0);
  ASSERT_EQ(SDGetACBNotSupported(kGen2, &reason), 0u);
  EXPECT_EQ(reason, 0);

  // The model is changed on the open port. The two calls name the same obstacle with different
  // codes: the read answers an unsupported version, the query an unsupported HBA model.
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  EXPECT_EQ(SDGetACB(kOlder, &got), SDMGT_UNSUPPORTED_VERSION);
  ASSERT_EQ(SDGetACBNotSupported(kOlder, &reason), 0u);
  EXPECT_EQ(reason, static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL));

  // The library road reads the same block.
  library(kGen2, 0);
  ACBISCSI lib{};
  ASSERT_EQ(SDGetACB(kGen2, &lib), 0u);
  EXPECT_EQ(lib.IPAddr.IPAddress[3], 5);
  EXPECT_EQ(ild_calls("ILDGetACB").size(), 1u);
}

TEST_F(Targets, LibraryReadOfTheFlashInitBlock) {
  // Port 1 of the Gen2 board keeps its block 0x8000 into region 2.
  const auto block = pattern(768, 0x21);
  put_flash("ZVGEN2", 0x118000, block);
  library(kGen2b, 1);
  std::vector<std::uint8_t> got(768, 0xEE);
  ASSERT_EQ(zvutil_GetInitFWFlashForDRVAPI(kGen2b, got.data()), 0u);
  EXPECT_EQ(got, block);
  // Off the library road the buffer comes back cleared; the driver's
  // init-firmware read finds the same block.
  globalDevice[kGen2b].isDRVAPIMode = 0;
  // The buffer still holds the block from the library read, so the zeros expected next prove that
  // this call cleared it and did not just leave it alone.
  ASSERT_EQ(zvutil_GetInitFWFlashForDRVAPI(kGen2b, got.data()), 0u);
  EXPECT_EQ(got, std::vector<std::uint8_t>(768, 0));
  ASSERT_EQ(SDGetDataPassthru(kGen2b, 0x04000000, 768, 0, 0, got.data()), 0u);
  EXPECT_EQ(got, block);
}

// A flash layout that cannot be read leaves the block's place unknown: the
// read fails, never taking the start of the flash for the block.
TEST_F(Targets, LibraryReadOfTheFlashInitBlockNeedsTheFlashLayout) {
  // The simulated flash outlives the test, so both ranges are saved before they are overwritten.
  // The checks below are EXPECTs for the same reason: an ASSERT would return before the flash is
  // put back.
  const std::vector<std::uint8_t> start = flash("ZVGEN2", 0, 768), header = flash("ZVGEN2", 0x3F1000, 8);
  // A recognisable pattern at address 0: if the unknown place were taken as 0, the read would
  // return these bytes instead of the zeros expected below.
  put_flash("ZVGEN2", 0, pattern(768, 0x33));
  put_flash("ZVGEN2", 0x3F1000, std::vector<std::uint8_t>(8, 0));  // a layout header of version 0
  // The layout table is kept in a global. Left filled by an earlier read it could still give the
  // block's place, and the bad header would go unnoticed.
  std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
  library(kGen2b, 1);
  std::vector<std::uint8_t> got(768, 0xEE);
  EXPECT_NE(zvutil_GetInitFWFlashForDRVAPI(kGen2b, got.data()), 0u);
  EXPECT_EQ(got, std::vector<std::uint8_t>(768, 0));
  // The board's flash as it was, for the tests after this one.
  put_flash("ZVGEN2", 0, start);
  put_flash("ZVGEN2", 0x3F1000, header);
  // Cleared once more, so that later tests work from the restored header and not from what this
  // test left in the table.
  std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
}

// ---- Device database -------------------------------------------------------

TEST_F(Targets, RamEntriesOnBothRoads) {
  // The entries are set out of order on purpose of the walk: reading 5 must report 9 as the next
  // valid one and 3 as the number of valid entries, whichever was stored first.
  IscsiSessions::set_entry(kGen2Fn, 5, entry(9, "iqn.t5", 7), 4);
  IscsiSessions::set_entry(kGen2Fn, 9, entry(10, "iqn.t9", 0xFFFF), 3);
  IscsiSessions::set_entry(kGen2Fn, 1, entry(11, "iqn.t1", 5), 4);
  for (bool lib : {false, true}) {
    SCOPED_TRACE(lib ? "library" : "mailbox");
    if (lib) library(kGen2, 0);
    DEVICEENTRYISCSI d{};
    std::uint32_t valid = 0;
    ASSERT_EQ(zvutil_GetDDBEntryPassthru(kGen2, &d, 5, &valid, 0), 0u);
    EXPECT_EQ(valid, 3u);
    EXPECT_EQ(d.NextValid, 9u);
    EXPECT_EQ(d.DeviceState, 4u);
    EXPECT_EQ(d.TargetID, 5u);
    EXPECT_EQ(d.EntryInfo.IPAddr.IPAddress[3], 9);
    EXPECT_EQ(d.DeviceInfo.portNumber, 3260);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.EntryInfo.iSCSIName), "iqn.t5");
    // Entries 0 and 1 never report a link of their own.
    ASSERT_EQ(SDGetDDBEntry(kGen2, &d, 1), 0u);
    // Entry 1 was stored with link 5, yet the read answers 0xFFEE; entry 5 keeps its stored 7.
    // Code that follows DDBLink to a flash slot must expect that value for the first two entries.
    EXPECT_EQ(d.DDBLink, 0xFFEE);
    ASSERT_EQ(SDGetDDBEntry(kGen2, &d, 5), 0u);
    EXPECT_EQ(d.DDBLink, 7);
  }
  // Each road made three reads, of entries 5, 1 and 5. That the mailbox log also stops at three
  // shows that the library reads did not go through the driver's mailbox.
  EXPECT_EQ(ild_calls("ILDGetRamDDB").size(), 3u);
  const auto log = IscsiSessions::mailbox_log(kGen2Fn);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], (std::array<std::uint32_t, 4>{0x64, 5, 1, 0}));
}

TEST_F(Targets, ARejectedMailboxReadFailsUnlessTheEntryIsDisabled) {
  use_host(iscsitest::port("02:5a:1e:00:82:00", 0).set("mailbox_status", 0x4005).set("mailbox_return", 0x77),
           iscsitest::port("02:5a:1e:00:82:01", 1));
  IscsiSessions::set_entry(kGen2Fn, 3, entry(3, "iqn.t3", 0), 4);
  DEVICEENTRYISCSI d{};
  EXPECT_EQ(SDGetDDBEntry(kGen2, &d, 3), SDMGT_UNKNOWN);
  EXPECT_EQ(d.EntryInfo.iSCSIName[0], 0);
  // Options is an input here: bit 0x08, set in the caller's record before the call, turns the same
  // rejected mailbox into a success with the entry filled in. A record reused from an earlier read
  // therefore changes the outcome through its old Options.
  d.Options = 0x08;
  EXPECT_EQ(SDGetDDBEntry(kGen2, &d, 3), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(d.EntryInfo.iSCSIName), "iqn.t3");
}

TEST_F(Targets, FlashTablesInChunks) {
  // The table's size depends on the chip: 16 chunks of 16384 bytes are 512 slots of 512 bytes on
  // the Gen2 port, 2 chunks are 64 slots on the older one.
  struct Case {
    SDMGT_HANDLE device;
    const char* serial;
    std::size_t chunks;
    std::uint32_t base;  // the Gen2 port's part of the device-database region
  } cases[] = {{kGen2, "ZVGEN2", 16, 0x200000}, {kOlder, "ZV4022", 2, 0x1C0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    const auto table = pattern(c.chunks * 16384, 0x31);
    put_flash(c.serial, c.base, table);
    IscsiDriver::clear_requests();
    // Room for 512 slots in both cases; on the older chip just the first 32768 bytes are compared.
    std::vector<std::uint8_t> got(512 * 512, 0);
    ASSERT_EQ(zvutil_GetFLASHDDB(c.device, got.data()), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + static_cast<long>(table.size())), table);
    const auto seen = flash_requests(0x10);
    ASSERT_EQ(seen.size(), c.chunks);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // Request addresses count from the start of the port's own table, not of the flash: chunk 1
      // is asked for at 0x8A004000 and comes from 0x204000 on the Gen2 board.
      EXPECT_EQ(seen[i].address, 0x8A000000u + 0x4000u * i);
      EXPECT_EQ(seen[i].data_length, 16384u);
    }
  }
  // A failed chunk ends the read.
  IscsiDriver::clear_requests();
  // Two chunks pass and the third fails. The failed request is logged too, hence three requests,
  // and none of the remaining thirteen chunks is asked for.
  IscsiDriver::set_fault(0x10, 1, {.after = 2, .status = 9});
  std::vector<std::uint8_t> got(512 * 512, 0);
  EXPECT_EQ(zvutil_GetFLASHDDB(kGen2, got.data()), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(flash_requests(0x10).size(), 3u);
  IscsiDriver::reset_faults();

  std::vector<std::uint8_t> two(1024, 0);
  // Slots 7 and 8, two times 512 bytes from offset 3584 of the port's table.
  put_flash("ZVGEN2", 0x200000 + 7 * 512, pattern(1024, 0x41));
  ASSERT_EQ(zvutil_GetSpecifiedFLASHDDBs(kGen2, two.data(), 7, 2), 0u);
  EXPECT_EQ(two, pattern(1024, 0x41));
}

TEST_F(Targets, FlashEntryWritesByChip) {
  // The options mark the first piece with 1 and the last with 2. The older chip gets a single
  // entry as two writes of the same 512 bytes at one address, the Gen2 chip as one write with both
  // bits, 3.
  struct Case {
    SDMGT_HANDLE device;
    std::int32_t model;
    std::vector<std::uint32_t> options;
  } cases[] = {{kOlder, isdm::kModel4010, {1, 2}}, {kGen2, isdm::kModel8242, {3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    globalDevice[c.device].hbaModel = c.model;
    IscsiDriver::clear_requests();
    // The header gives the table's base and the entry length; the index is added by the call, so
    // entry 6 lands at 0x8A000000 + 3072.
    const FLASHDDBHEADERISCSI header{0x8A000000, 512};
    const auto e = pattern(512, 0x51);
    ASSERT_EQ(zvutil_SetOneFLASHDDB(c.device, &header, e.data(), 6), 0u);
    const auto seen = flash_requests(0x11);
    ASSERT_EQ(seen.size(), c.options.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].address, 0x8A000000u + 6 * 512);
      EXPECT_EQ(seen[i].options, c.options[i]);
      EXPECT_EQ(seen[i].data_length, 512u);
    }
  }
  IscsiDriver::clear_requests();
  const auto table = pattern(32768, 0x61);
  // A whole table is cut into 16384-byte chunks: 32768 bytes make two, the first with option 1 and
  // the last with option 2, 0x4000 further on.
  const FLASHDDBHEADERISCSI header{0x8A000000, 32768};
  ASSERT_EQ(zvutil_SetFLASHDDB(kOlder, &header, table.data()), 0u);
  const auto seen = flash_requests(0x11);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].options, 1u);
  EXPECT_EQ(seen[1].options, 2u);
  EXPECT_EQ(seen[1].address, 0x8A004000u);
  EXPECT_EQ(flash("ZV4022", 0x1C0000, 32768), table);
}

// ---- Logout ----------------------------------------------------------------

ISCSI_LOGOUT_REQUEST logout_of(std::uint16_t tid, std::uint16_t options, std::int8_t retry) {
  // A retry count of -1 means do not wait for the session, 0 takes the default number of passes
  // and a positive count sets it. The connection id has two different bytes so that its byte order
  // shows in the sent request.
  ISCSI_LOGOUT_REQUEST r{};
  r.targetId = tid;
  r.connectionId = 0x1234;
  r.options = options;
  r.logoutParam = 0xFFFF;
  r.retryCount = retry;
  return r;
}

TEST_F(Targets, LogoutOptionWordsOnBothRoads) {
  // The caller's option is translated separately for each road: 1 goes out as 1 by the driver but
  // as 4 by the library, while 0x8000 becomes 2 and 8 becomes 4 on both.
  struct Case {
    std::uint16_t options, driver, library;
  } cases[] = {{1, 1, 4}, {0x8000, 2, 2}, {8, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The previous case left the port on the library road; without this the first logout would
    // bypass the driver and the sent list would stay empty.
    globalDevice[kGen2].isDRVAPIMode = 0;
    IscsiSessions::reset();
    ISCSI_LOGOUT_REQUEST r = logout_of(6, c.options, -1);
    ASSERT_EQ(SDSendiSCSILogout(kGen2, &r), 0u);
    const auto sent = IscsiSessions::logouts(kGen2Fn);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{6, 0, 0x34, 0x12, static_cast<std::uint8_t>(c.driver), 0, 0, 0,
                                                  0xFF, 0xFF, 0, 0}));
    // Told not to wait: no entry is read.
    EXPECT_TRUE(IscsiSessions::mailbox_log(kGen2Fn).empty());

    library(kGen2, 0);
    ASSERT_EQ(SDSendiSCSILogout(kGen2, &r), 0u);
    const auto calls = ild_calls("ILDLogOutDDB");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{6, 0x1234, c.library, 0xFFFF}));
    EXPECT_TRUE(ild_calls("ILDGetRamDDB").empty());
  }
}

// A logout the driver takes is left to the firmware; one it refuses is
// forced with mailbox commands until the entry is seen free.
TEST_F(Targets, DriverLogoutIsForcedOnlyWhenTheDriverRefusedIt) {
  // In refused_yet_done the fault still lets the request reach the simulated firmware, so the
  // driver reports a failure while the session is on its way out. Plain refused stops the request,
  // and the session stays whatever the lag says.
  enum class Send { taken, refused, refused_yet_done };
  struct Case {
    const char* what;
    Send send;
    std::uint32_t lag;  // entry reads before a logout the firmware got ends the session
    std::int8_t retry;
    bool session;  // the entry holds a session before the logout
    SDMGT_STATUS rc;
    std::size_t reads, passes;
    std::uint32_t state_after;
  } cases[] = {
      {"taken, ends at once", Send::taken, 0, 0, true, 0, 0, 0, 0},
      {"taken, the session lingers: not forced", Send::taken, IscsiSessions::kForever, 0, true, 0, 0, 0, 4},
      {"refused, the session stays: three passes", Send::refused, 0, 0, true, SDMGT_DDB_LOGOUT_FAIL, 4, 3, 4},
      {"refused, stays: as many passes as asked", Send::refused, 0, 2, true, SDMGT_DDB_LOGOUT_FAIL, 3, 2, 4},
      {"refused, the entry was free: the refusal stands", Send::refused, 0, 0, false, SDMGT_DDB_LOGOUT_FAIL, 1, 0,
       0},
      {"refused yet done, ends during the second pass", Send::refused_yet_done, 2, 0, true, 0, 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::reset();
    IscsiDriver::reset_faults();
    if (c.session) IscsiSessions::set_entry(kGen2Fn, 6, entry(6, "iqn.t6", 0), 4);
    IscsiSessions::set_logout_lag(kGen2Fn, c.lag);
    if (c.send != Send::taken)
      IscsiDriver::set_fault(0x16, 0, {.status = 9, .with_answer = c.send == Send::refused_yet_done});
    clock_.sleeps.clear();
    ISCSI_LOGOUT_REQUEST r = logout_of(6, 0, c.retry);
    EXPECT_EQ(SDSendiSCSILogout(kGen2, &r), c.rc);
    const auto log = IscsiSessions::mailbox_log(kGen2Fn);
    // Each pass adds two commands to its entry read, and a last read follows the final pass. A
    // session that stays with the default retry gives 4 reads and 3 passes, 10 commands; the one
    // ending in the second pass gives 3 and 2, 7 commands.
    ASSERT_EQ(log.size(), c.reads + 2 * c.passes);
    // A pass is three log entries in a fixed order: the entry read 0x64, which decides whether
    // forcing is needed, then 0x56 and 0x31 for the target.
    for (std::size_t p = 0; p < c.passes; ++p) {
      EXPECT_EQ(log[3 * p][0], 0x64u);
      EXPECT_EQ(log[3 * p + 1], (std::array<std::uint32_t, 4>{0x56, 6, 0x34, 4}));
      EXPECT_EQ(log[3 * p + 2], (std::array<std::uint32_t, 4>{0x31, 6, 0, 0}));
    }
    // The closing read is what tells success from failure. The guard matters because a logout the
    // driver took leaves the log empty, and back() on an empty log is undefined.
    if (c.reads != 0) EXPECT_EQ(log.back()[0], 0x64u);
    EXPECT_EQ(clock_.sleeps, std::vector<std::uint64_t>(c.passes, 3000));
    EXPECT_EQ(IscsiSessions::state(kGen2Fn, 6), c.state_after);
  }
  IscsiDriver::reset_faults();
}

// The library road waits 200 ms before its first look at the entry and 2000 ms before each further
// one, giving up after five of those, about 10.2 seconds. With a lag of 2 the second look finds
// the session gone, hence 200 and 2000.
TEST_F(Targets, LibraryLogoutWaitsForTheSession) {
  struct Case {
    const char* what;
    std::uint32_t lag;
    SDMGT_STATUS rc;
    std::vector<std::uint64_t> sleeps;
  } cases[] = {
      {"ends at once", 0, 0, {200}},
      {"ends after two reads", 2, 0, {200, 2000}},
      {"stays", IscsiSessions::kForever, SDMGT_DDB_LOGOUT_FAIL, {200, 2000, 2000, 2000, 2000, 2000}},
  };
  library(kGen2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::reset();
    IscsiSessions::set_entry(kGen2Fn, 6, entry(6, "iqn.t6", 0), 4);
    IscsiSessions::set_logout_lag(kGen2Fn, c.lag);
    clock_.sleeps.clear();
    ISCSI_LOGOUT_REQUEST r = logout_of(6, 0, 0);
    EXPECT_EQ(SDSendiSCSILogout(kGen2, &r), c.rc);
    EXPECT_EQ(clock_.sleeps, c.sleeps);
  }
  // A refused request is a failed logout, whatever the session does.
  IscsiSessions::reset();
  zvsim::Faults::set(zvsim::Request{"ild", "ILDLogOutDDB"}, {.status = 0x20000066});
  ISCSI_LOGOUT_REQUEST r = logout_of(6, 0, -1);
  EXPECT_EQ(SDSendiSCSILogout(kGen2, &r), SDMGT_DDB_LOGOUT_FAIL);
  zvsim::Faults::reset();
}

TEST_F(Targets, LogoutWithoutTheMutexSendsNothing) {
  // SetUp took the set, so it is given back to make the reservation fail. Both logs are checked,
  // the firmware's logouts and the driver's requests, to show that the refusal comes before
  // anything is sent.
  drop_access_set();
  ISCSI_LOGOUT_REQUEST r = logout_of(6, 0, -1);
  EXPECT_EQ(SDSendiSCSILogout(kGen2, &r), SDMGT_CANNOT_RESERVE_MUTEX);
  EXPECT_TRUE(IscsiSessions::logouts(kGen2Fn).empty());
  EXPECT_TRUE(requests(0x16).empty());
}

// ---- SCSI pass-through -----------------------------------------------------

TEST_F(Targets, ReadCapacityOnBothRoads) {
  IscsiSessions::set_capacity(kGen2Fn, 0x123456789AULL, 4096);
  const SCSIADDRISCSI lun{0, 3, 2};
  for (bool lib : {false, true}) {
    SCOPED_TRACE(lib ? "library" : "driver");
    if (lib) library(kGen2, 0);
    IscsiSessions::reset();
    // The reset wipes the capacity along with the request log, so it is set again for each road.
    // The reset also keeps the earlier road's request out of the count of one below.
    IscsiSessions::set_capacity(kGen2Fn, 0x123456789AULL, 4096);
    std::array<std::uint8_t, 32> data;
    data.fill(0xEE);
    std::array<std::uint8_t, 64> sense;
    sense.fill(0xEE);
    ASSERT_EQ(zvutil_SendScsiReadCapacity16(kGen2, &lun, data.data(), 32, sense.data(), 64), 0u);
    // The answer is big-endian: eight bytes for the last block address, 0x123456789A, then four
    // for the block length, 0x1000 or 4096.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 12),
              (std::vector<std::uint8_t>{0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0x10, 0}));
    EXPECT_EQ(sense, decltype(sense){});  // cleared, nothing to report
    const auto seen = IscsiSessions::scsi_requests(kGen2Fn);
    ASSERT_EQ(seen.size(), 1u);
    // The pass-through record is a 306-byte head followed by the data area, so 32 bytes of data
    // make 338. The CDB starts at offset 18 of the head.
    EXPECT_EQ(seen[0].length, 306u + 32u);
    const std::vector<std::uint8_t> cdb(seen[0].head.begin() + 18, seen[0].head.begin() + 34);
    // READ CAPACITY(16) is opcode 0x9E with service action 0x10; the 0x20 in byte 13 is the
    // allocation length and has to follow the caller's data size of 32.
    EXPECT_EQ(cdb, (std::vector<std::uint8_t>{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}));
    EXPECT_EQ(seen[0].head[2], 3);   // target
    EXPECT_EQ(seen[0].head[4], 2);   // LUN
    EXPECT_EQ(seen[0].head[16], 1);  // data in
    EXPECT_EQ(seen[0].head[17], 16);
  }
}

TEST_F(Targets, CheckConditionCopiesHalfTheSenseArea) {
  // 300 bytes of sense are more than half of the 512-byte area below, so the copy must stop at 256
  // even though the source has 44 more.
  std::vector<std::uint8_t> sense_data(300);
  for (std::size_t i = 0; i < sense_data.size(); ++i) sense_data[i] = static_cast<std::uint8_t>(i + 1);
  const SCSIADDRISCSI lun{0, 1, 0};
  enum class Road { library, driver_scsi_error, driver_good_status };
  struct Case {
    const char* what;
    Road road;
  } cases[] = {
      {"driver: the SCSI error status", Road::driver_scsi_error},
      // The driver's status is good; only the detail status tells.
      {"driver: a good status whose detail marks the condition", Road::driver_good_status},
      {"library", Road::library},  // last: the port stays on the library road
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IscsiSessions::reset();
    IscsiDriver::reset_faults();
    IscsiSessions::set_sense(kGen2Fn, sense_data);
    if (c.road == Road::library) library(kGen2, 0);
    if (c.road == Road::driver_scsi_error)
      IscsiDriver::set_fault(0x05, 0, {.status = 15, .detail = 2, .with_answer = true});
    if (c.road == Road::driver_good_status)
      IscsiDriver::set_fault(0x05, 0, {.status = 0, .detail = 2, .with_answer = true});
    std::vector<std::uint8_t> sense(512, 0xEE), data(32, 0xEE);
    EXPECT_EQ(zvutil_SendScsiReadCapacity16(kGen2, &lun, data.data(), 32, sense.data(), 512),
              SDMGT_SCSISTAT_CHECK_CONDITION);
    EXPECT_EQ(std::vector<std::uint8_t>(sense.begin(), sense.begin() + 256),
              std::vector<std::uint8_t>(sense_data.begin(), sense_data.begin() + 256));
    // The area was filled with 0xEE, so zeros in the upper half show that the whole area is
    // cleared before the sense bytes are copied.
    EXPECT_EQ(std::vector<std::uint8_t>(sense.begin() + 256, sense.end()), std::vector<std::uint8_t>(256, 0));
    EXPECT_EQ(data, std::vector<std::uint8_t>(32, 0xEE));  // written only on success
  }
  IscsiDriver::reset_faults();
}

TEST_F(Targets, PassThroughShapes) {
  const SCSIADDRISCSI lun{0, 1, 0};
  // One byte longer than the 16 the call accepts, so that the refused length of 17 still describes
  // real memory.
  std::uint8_t cdb[17] = {0x2A};
  std::vector<std::uint8_t> out(100, 0x77), in(40, 0xEE), sense(32, 0xEE);
  EXPECT_EQ(SDSendScsiPassThruiSCSI(kGen2, &lun, cdb, 17, out.data(), 100, in.data(), 40, sense.data(), 32),
            SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(requests(0x05).empty());
  EXPECT_EQ(SDSendScsiPassThruiSCSI(kGen2, &lun, cdb, 10, nullptr, 0, nullptr, 0, sense.data(), 32), 6u);
  EXPECT_TRUE(requests(0x05).empty());

  // Both buffers: sent as data out, the record as long as the larger.
  ASSERT_EQ(SDSendScsiPassThruiSCSI(kGen2, &lun, cdb, 10, out.data(), 100, in.data(), 40, sense.data(), 32), 0u);
  auto seen = IscsiSessions::scsi_requests(kGen2Fn);
  ASSERT_EQ(seen.size(), 1u);
  // The larger buffer decides: 306 + 100 = 406, and the 40 bytes of data in add nothing. Direction
  // byte 2 stands for data out, against 1 in the capacity read.
  EXPECT_EQ(seen[0].length, 406u);
  EXPECT_EQ(seen[0].head[16], 2);
  EXPECT_EQ(seen[0].head[0x11], 10);
  const auto req = requests(0x05);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].request_len, 406u);
  EXPECT_EQ(req[0].response_len, 406u);

  // Library road, data out and nothing to read back.
  library(kGen2, 0);
  ASSERT_EQ(SDSendScsiPassThruiSCSI(kGen2, &lun, cdb, 10, out.data(), 10, nullptr, 0, sense.data(), 32), 0u);
  const auto calls = ild_calls("ILDSendSCSIPassThru");
  ASSERT_EQ(calls.size(), 1u);
  // The same 306-byte head plus 10 bytes of data out gives 316; the second argument is 0 because
  // there is no buffer to read into.
  EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{316, 0}));
}

}  // namespace
