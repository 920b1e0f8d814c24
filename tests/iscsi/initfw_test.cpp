// The initiator firmware block and the address control block written and
// read through the API on the driver's roads and the low-level library:
// which copy each call reads, the boot DHCP bits merged from flash, the
// address check, what is written and when nothing is, the ACB flags, the
// restore-defaults request and a second process reading what was written.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "roads.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::ControlBlock;

class InitFw : public Roads {};

TEST_F(InitFw, SetInitFWChecksReadsAndWrites) {
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    std::uint32_t block;  // where the port's flash copy lies
    const char* address;
    std::uint16_t tcp, ipv6_options;
    bool read_fails;
    SDMGT_STATUS rc;
    bool written;
    std::uint32_t read_options;
    std::array<std::uint8_t, 4> stored;
  } cases[] = {
      {"4022: DHCP address", kOlder, kOlderInitBlock, "0.0.0.0", 0x0200, 0, false, 0, true, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"4022: empty address without DHCP", kOlder, kOlderInitBlock, "0.0.0.0", 0, 0, false, SDMGT_INV_INITFW_DATA,
       false, 0, {}},
      {"4022: IPv6 bit does not skip the check", kOlder, kOlderInitBlock, "0.0.0.0", 0, 0x8000, false,
       SDMGT_INV_INITFW_DATA, false, 0, {}},
      {"Gen2: IPv6 on skips the check", kGen2, kGen2InitBlock, "0.0.0.0", 0, 0x8000, false, 0, true, 3, {0, 0, 0, 0}},
      {"Gen2: an address", kGen2, kGen2InitBlock, "10.1.2.3", 0, 0, false, 0, true, 3, {10, 1, 2, 3}},
      {"Gen2: flash copy unreadable", kGen2, kGen2InitBlock, "10.1.2.3", 0, 0, true, 1, false, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_flash(c.device == kOlder ? "ZV4022" : "ZVGEN2", c.block, std::vector<std::uint8_t>(768, 0));
    IscsiDriver::reset_faults();
    if (c.read_fails) IscsiDriver::set_fault(0x10, 1, {.status = 9});
    clear_logs();
    INITFWISCSI fw{};
    unsigned a[4];
    std::sscanf(c.address, "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]);
    for (int i = 0; i < 4; ++i) fw.IPAddr.IPAddress[i] = static_cast<std::uint8_t>(a[i]);
    fw.DeviceInfo.TCPOptions = c.tcp;
    fw.DeviceInfo.IPv6Options = c.ipv6_options;
    fw.Version = 7;
    EXPECT_EQ(SDSetInitFW(c.device, &fw), c.rc);
    const auto reads = requests(0x10, 1);
    const auto writes = writes_of(0x04);
    if (c.rc == SDMGT_INV_INITFW_DATA) {
      EXPECT_TRUE(reads.empty());
    } else {
      ASSERT_EQ(reads.size(), 1u);
      EXPECT_EQ(reads[0].address, 0x04000000u);
      EXPECT_EQ(reads[0].options, c.read_options);
    }
    ASSERT_EQ(writes.size(), c.written ? 1u : 0u);
    IscsiDriver::reset_faults();
    const auto flash_now = flash(c.device == kOlder ? "ZV4022" : "ZVGEN2", c.block, 768);
    if (!c.written) {
      EXPECT_EQ(flash_now, std::vector<std::uint8_t>(768, 0));
      continue;
    }
    EXPECT_EQ(writes[0].options, 2u);
    EXPECT_EQ(writes[0].data_length, 768u);
    EXPECT_EQ(std::vector<std::uint8_t>(flash_now.begin() + 80, flash_now.begin() + 84),
              std::vector<std::uint8_t>(c.stored.begin(), c.stored.end()));
    EXPECT_EQ(flash_now[0], 7);
    // The same record again converts to what flash holds: nothing is written.
    clear_logs();
    EXPECT_EQ(SDSetInitFW(c.device, &fw), 0u);
    EXPECT_EQ(requests(0x10, 1).size(), 1u);
    EXPECT_TRUE(writes_of(0x04).empty());
  }
  EXPECT_EQ(SDSetInitFW(kGen2, nullptr), SDMGT_INVALID_REQUEST);
}

TEST_F(InitFw, GetInitFWTakesTheBootDhcpBitsFromFlash) {
  const std::uint16_t ram_options = 0xA5A5, flash_options = 0x5A5A;
  for (SDMGT_HANDLE d : {kGen2, kOlder}) {
    const std::string fn = d == kGen2 ? kGen2Fn : kOlderFn;
    IscsiSessions::set_ram_initfw(fn, ControlBlock().address("10.0.0.9").ip_options(ram_options).bytes());
    put_flash(d == kGen2 ? "ZVGEN2" : "ZV4022", d == kGen2 ? kGen2InitBlock : kOlderInitBlock,
              ControlBlock().address("10.0.0.1").ip_options(flash_options).bytes());
    // The RAM copy by the port's road: type 0x14 of the pass-through,
    // the driver's request 0x21, or the library's call.
    globalDevice[d].physicalPortNum = d == kGen2 ? 0 : 1;
    for (Road r : {Road::mailbox, Road::hybrid, Road::library}) {
      SCOPED_TRACE(testing::Message() << std::hex << d << " " << name_of(r));
      road(d, r);
      INITFWISCSI fw{};
      ASSERT_EQ(SDGetInitFW(d, &fw), 0u);
      EXPECT_EQ(fw.IPAddr.IPAddress[3], 9);
      EXPECT_EQ(fw.DeviceInfo.IPOptions, (ram_options & 0xF03F) | (flash_options & 0x0FC0));
      EXPECT_EQ(requests(0x21).size(), r == Road::hybrid ? 1u : 0u);
      EXPECT_EQ(ild_calls("ILDGetRamInitFW").size(), r == Road::library ? 1u : 0u);
      if (r == Road::mailbox) {
        const auto reads = requests(0x10, 1);
        ASSERT_GE(reads.size(), 2u);
        EXPECT_EQ(reads[0].address, 0x14000000u);
      }
    }
  }
  // Without the flash copy a Gen2 port's record would lose its boot DHCP
  // bits: the read's failure is the answer.
  road(kGen2, Road::mailbox);
  IscsiDriver::set_fault(0x10, 1, {.after = 1, .status = 9});
  INITFWISCSI fw{};
  EXPECT_EQ(SDGetInitFW(kGen2, &fw), SDMGT_DEV_NOT_FOUND);
  IscsiDriver::reset_faults();
  EXPECT_EQ(SDGetInitFW(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetInitFWFlash(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
}

// An ACB record and the block it converts to, kept as the operational copy.
ACBISCSI stored_acb(SDMGT_HANDLE d, const std::string& fn) {
  ACBISCSI acb{};
  acb.IPAddr.IPAddress[0] = 10, acb.IPAddr.IPAddress[3] = 20;
  acb.portNumber = 3260;
  std::vector<std::uint8_t> block(768, 0);
  translatePassthruACB(d, 0, &acb, block.data());
  IscsiSessions::set_acb(fn, block);
  return acb;
}

TEST_F(InitFw, SetACBFlags) {
  struct Case {
    std::uint32_t flags;
    bool changed;
    std::size_t set_data, flash_writes;
  } cases[] = {
      {0, true, 0, 0},  {1, true, 1, 0},  {1, false, 0, 0}, {2, true, 0, 1},
      {2, false, 0, 1}, {3, true, 1, 1},  // the flash copy differs from the record either way
      {3, false, 0, 1},                   // an unchanged operational ACB does not drop the flash save
  };
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name_of(r) << " flags " << c.flags << (c.changed ? " changed" : " unchanged"));
      put_flash("ZVGEN2", kGen2InitBlock, std::vector<std::uint8_t>(768, 0));
      ACBISCSI acb = stored_acb(kGen2, kGen2Fn);
      road(kGen2, r);
      if (c.changed) acb.IPAddr.IPAddress[3] = 21;
      EXPECT_EQ(SDSetACB(kGen2, &acb, c.flags), 0u);
      const std::size_t sets = r == Road::library ? ild_calls("ILDSetACB").size() : requests(0x04, 6).size();
      EXPECT_EQ(sets, c.set_data);
      const auto flash_writes = writes_of(0x04);
      EXPECT_EQ(flash_writes.size(), r == Road::library ? 0u : c.flash_writes);
      if (r == Road::mailbox && !flash_writes.empty()) EXPECT_EQ(flash_writes[0].options, 2u);
      // What the operational copy and the flash copy hold now.
      EXPECT_EQ(IscsiSessions::acb(kGen2Fn)[83], c.set_data != 0 ? 21 : 20);
      EXPECT_EQ(flash("ZVGEN2", kGen2InitBlock + 83, 1)[0], c.flash_writes != 0 ? acb.IPAddr.IPAddress[3] : 0);
    }
  }
  road(kOlder, Road::mailbox);
  ACBISCSI acb{};
  globalDevice[kOlder].hbaModel = isdm::kModel4010;
  EXPECT_EQ(SDSetACB(kOlder, &acb, 3), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_EQ(SDDisableACB(kOlder), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_TRUE(IscsiDriver::requests().empty());
  EXPECT_EQ(SDSetACB(kGen2, nullptr, 3), SDMGT_INVALID_REQUEST);
  // An empty address without DHCP is refused before anything is read.
  road(kGen2, Road::mailbox);
  acb = ACBISCSI{};
  EXPECT_EQ(SDSetACB(kGen2, &acb, 3), SDMGT_INV_INITFW_DATA);
  EXPECT_TRUE(IscsiDriver::requests().empty());
}

TEST_F(InitFw, DisableACBOnBothRoads) {
  EXPECT_EQ(SDDisableACB(kGen2), 0u);
  const auto seen = requests(0x07);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_len, 0u);
  EXPECT_TRUE(IscsiSessions::acb_disabled(kGen2Fn));
  road(kGen2b, Road::library);
  EXPECT_EQ(SDDisableACB(kGen2b), 0u);
  EXPECT_EQ(ild_calls("ILDDisableACB").size(), 1u);
  EXPECT_TRUE(IscsiSessions::acb_disabled(kGen2bFn));
}

TEST_F(InitFw, RestoreDefaultsRequests) {
  auto expect_request = [](const std::vector<std::uint8_t>& got, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    ASSERT_EQ(got.size(), 32u);
    std::vector<std::uint8_t> want(32, 0);
    for (int i = 0; i < 4; ++i) {
      want[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
      want[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b >> (8 * i));
      want[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    EXPECT_EQ(got, want);
  };
  // The first form, for ports without ACB calls.
  globalDevice[kGen2].acbNotSupported = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  ASSERT_EQ(SDRestoreDefaults(kGen2, 0x11223344, 0x55667788), 0u);
  auto logged = IscsiSessions::restores(kGen2Fn);
  ASSERT_EQ(logged.size(), 1u);
  expect_request(logged[0], 0x11223344, 0x55667788, 0);
  const auto seen = requests(0x19);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request_len, 32u);
  EXPECT_EQ(seen[0].response_len, 0u);
  // The second form belongs to the other generation.
  clear_logs();
  EXPECT_EQ(SDRestoreDefaultsV2(kGen2, 1, 2, 3), SDMGT_NOT_SUPPORTED_FOR_FW_VERSION);
  EXPECT_TRUE(requests(0x19).empty());

  globalDevice[kGen2].acbNotSupported = 0;
  EXPECT_EQ(SDRestoreDefaults(kGen2, 1, 2), SDMGT_NOT_SUPPORTED_FOR_FW_VERSION);
  EXPECT_TRUE(requests(0x19).empty());
  ASSERT_EQ(SDRestoreDefaultsV2(kGen2, 0xA, 0xB, 0xC), 0u);
  logged = IscsiSessions::restores(kGen2Fn);
  ASSERT_EQ(logged.size(), 2u);
  expect_request(logged[1], 0xA, 0xB, 0xC);
  // The library takes the same 32 bytes.
  road(kGen2b, Road::library);
  ASSERT_EQ(SDRestoreDefaultsV2(kGen2b, 0xD, 0xE, 0xF), 0u);
  EXPECT_EQ(ild_calls("ILDRestoreFactorDefaults").size(), 1u);
  EXPECT_TRUE(requests(0x19).empty());
  logged = IscsiSessions::restores(kGen2bFn);
  ASSERT_EQ(logged.size(), 1u);
  expect_request(logged[0], 0xD, 0xE, 0xF);
}

// What the adapter does with a restore: the init-firmware region puts back
// the fields its mask names from the block the port came with (all of it for
// a mask of all ones), the inverse region keeps the named fields and puts
// back the rest, and the target and CHAP regions clear their tables.
TEST_F(InitFw, RestoreDefaultsPutsBackWhatTheMasksName) {
  globalDevice[kGen2].acbNotSupported = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  const std::vector<std::uint8_t> changed(768, 0xA5);
  put_flash("ZVGEN2", kGen2InitBlock, changed);
  ASSERT_EQ(SDRestoreDefaults(kGen2, 0x1, 0xFFFFFFFF), 0u);
  const std::vector<std::uint8_t> shipped = flash("ZVGEN2", kGen2InitBlock, 768);
  ASSERT_NE(shipped, changed);
  // Bits 0 and 1 of the first mask: the two words at 2 and 8.
  auto mixed = [](std::vector<std::uint8_t> block, const std::vector<std::uint8_t>& from) {
    std::copy_n(from.begin() + 2, 2, block.begin() + 2);
    std::copy_n(from.begin() + 8, 2, block.begin() + 8);
    return block;
  };
  const std::vector<std::uint8_t> entry(512, 0x3C), chap(364, 0x5A);
  struct Case {
    const char* what;
    std::uint32_t region, mask;
    std::vector<std::uint8_t> block;
    bool entries_cleared, chap_cleared;
  } cases[] = {
      {"all of the block", 0x1, 0xFFFFFFFF, shipped, false, false},
      {"the named fields", 0x1, 0x3, mixed(changed, shipped), false, false},
      {"all but the named fields", 0x2000000, 0x3, mixed(shipped, changed), false, false},
      {"the target table", 0x2, 0xFFFFFFFF, changed, true, false},
      {"the CHAP table", 0x4, 0xFFFFFFFF, changed, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_flash("ZVGEN2", kGen2InitBlock, changed);
    put_flash("ZVGEN2", kGen2Ddb, entry);
    put_flash("ZVGEN2", kGen2Chap, chap);
    ASSERT_EQ(SDRestoreDefaults(kGen2, c.region, c.mask), 0u);
    EXPECT_EQ(flash("ZVGEN2", kGen2InitBlock, 768), c.block);
    EXPECT_EQ(flash("ZVGEN2", kGen2Ddb, 512), c.entries_cleared ? std::vector<std::uint8_t>(512, 0) : entry);
    EXPECT_EQ(flash("ZVGEN2", kGen2Chap, 364), c.chap_cleared ? std::vector<std::uint8_t>(364, 0) : chap);
    // The other port keeps its tables.
    EXPECT_EQ(flash("ZVGEN2", kGen2bDdb, 512), std::vector<std::uint8_t>(512, 0));
  }
}

TEST_F(InitFw, FirmwareDefaultsSavedToFlash) {
  IscsiSessions::set_fw_defaults(kGen2Fn,
                                 zvsim::fixtures::FwDefaults().version(3).address("10.0.0.5").name("iqn.d").bytes());
  put_flash("ZVGEN2", kGen2InitBlock, std::vector<std::uint8_t>(768, 0));
  INITFWISCSI fw{};
  ASSERT_EQ(SDSetFWDefaults(kGen2, &fw), 0u);
  EXPECT_EQ(fw.Version, 3);
  const auto now = flash("ZVGEN2", kGen2InitBlock, 768);
  EXPECT_EQ(now[0], 3);
  EXPECT_EQ(now[83], 5);
  // Defaults that cannot be read write nothing.
  IscsiDriver::set_fault(0x03, 5, {.status = 9});
  clear_logs();
  EXPECT_EQ(SDSetFWDefaults(kGen2, &fw), SDMGT_DEV_NOT_FOUND);
  EXPECT_TRUE(writes_of(0x04).empty());
}

// Each record written by one process is what a second process reads.
TEST_F(InitFw, ASecondProcessSeesTheWrites) {
  put_flash("ZVGEN2", kGen2InitBlock, std::vector<std::uint8_t>(768, 0));
  stored_acb(kGen2, kGen2Fn);
  INITFWISCSI fw{};
  fw.IPAddr.IPAddress[0] = 192, fw.IPAddr.IPAddress[3] = 77;
  std::memcpy(fw.Alias, "first", 5);
  ASSERT_EQ(SDSetInitFW(kGen2, &fw), 0u);
  ACBISCSI acb{};
  acb.IPAddr.IPAddress[0] = 10, acb.IPAddr.IPAddress[3] = 88;
  ASSERT_EQ(SDSetACB(kGen2, &acb, 1), 0u);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    INITFWISCSI back{};
    ACBISCSI acb_back{};
    int bad = 0;
    if (SDGetInitFWFlash(kGen2, &back) != 0 || back.IPAddr.IPAddress[3] != 77 || std::memcmp(back.Alias, "first", 5) != 0)
      bad |= 1;
    if (SDGetACB(kGen2, &acb_back) != 0 || acb_back.IPAddr.IPAddress[3] != 88) bad |= 2;
    _exit(bad);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
