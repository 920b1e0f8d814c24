// Two writers of one port: this process loads the demo host, another
// command line (the outside program, a process of its own) then changes the
// adapter, and only after that does this process run its line. What the
// other one wrote must still be there beside this line's change: a save
// works from the adapter as it is, not from the copy loaded at start, and
// free target IDs and CHAP slots are picked from the adapter's tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "built.h"
#include "chap/chap_ops.h"
#include "cl_cmd_fixture.h"
#include "program.h"
#include "sdadapter.h"
#include "sddiscovery.h"
#include "sdsettings.h"
#include "targets/tgt_ops.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace two_writers {

std::string joined_words(const std::vector<std::string>& words) { return cltest::joined(words); }

int other_process(const std::vector<std::string>& words, std::string* out) {
  return zvtest::run_program(ZVITCLI, words, out);
}

class TwoWriters : public clcmd::CmdLine {
 protected:
  void SetUp() override {
    CmdLine::SetUp();
    ASSERT_EQ(load(), 0);
  }
  static SDMGT_HANDLE device(int slot) { return HBA_getHBA(slot)->device; }
  static INITFWISCSI block(int slot) {
    INITFWISCSI b{};
    EXPECT_EQ(SDGetInitFWFlash(device(slot), &b), 0u);
    return b;
  }
  static HBALEVELPARAMSISCSI adapter_settings(int slot) {
    HBALEVELPARAMSISCSI p{};
    EXPECT_EQ(SDGetHBALevelParams(device(slot), &p), 0u);
    return p;
  }
  // The addresses of the port's targets on the adapter, read anew.
  static std::vector<std::string> target_addresses(int slot) {
    std::vector<std::string> out;
    EXPECT_EQ(HBA_LoadDDBs(slot, 'r'), 0);
    for (int id = 0; id < kTgtSlots; ++id) {
      const HBATgtEntry_t* e = tcix::tgt_entry(HBA_getHBA(slot), id);
      if (e == nullptr || e->dev == nullptr) continue;
      const std::uint8_t* a = e->dev->EntryInfo.IPAddr.IPAddress;
      out.push_back(std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                    std::to_string(a[3]));
    }
    return out;
  }
  static std::vector<std::string> chap_names(int slot) {
    std::vector<std::string> out;
    EXPECT_EQ(hbaChap_LoadTbl(slot), 0);
    for (const HBACHAPENTRY* e : HBA_getHBA(slot)->ChapTbl.ct)
      if (e != nullptr && e->ce.ChapName[0] != 0) out.emplace_back(reinterpret_cast<const char*>(e->ce.ChapName));
    return out;
  }
};

TEST_F(TwoWriters, EachKeepsTheOthersChange) {
  struct Case {
    const char* what;
    std::vector<std::string> other;  // the other process's line, run after this one loaded
    std::vector<std::string> mine;   // this process's line
    std::function<void()> check;
  } cases[] = {
      {"two port settings", {"-n", "0", "MBL", "333"}, {"-n", "0", "KATO", "77"},
       [] {
         EXPECT_EQ(block(0).DeviceInfo.maxBurstSize, 333);
         EXPECT_EQ(block(0).DeviceInfo.keepAliveTimeout, 77);
       }},
      {"two adapter settings", {"-nh", "0", "HBADFRT", "44"}, {"-nh", "0", "HBATCPMWS", "8192"},
       [] {
         EXPECT_EQ(adapter_settings(0).FragReassTimeout, 44);
         EXPECT_EQ(adapter_settings(0).TCPMaxWindowSize, 8192);
       }},
      {"a port setting after an iSNS server", {"-isns", "0", "192.168.40.5"}, {"-n", "0", "KATO", "78"},
       [] {
         SDM_ISNS_CONFIG isns{};
         isns.RequestFlags = 3;
         ASSERT_EQ(SDGet_iSNSDiscoveryConfig(device(0), &isns), 0u);
         EXPECT_EQ(isns.performiSNSDiscovery, 1);
         EXPECT_EQ(isns.ipAddr.IPAddress[3], 5);
         EXPECT_EQ(block(0).DeviceInfo.keepAliveTimeout, 78);
       }},
      {"two targets", {"-pa", "0", "192.168.40.71"}, {"-pa", "0", "192.168.40.72"},
       [] {
         const std::vector<std::string> found = target_addresses(0);
         for (const char* a : {"192.168.40.71", "192.168.40.72"})
           EXPECT_NE(std::find(found.begin(), found.end(), a), found.end()) << a;
       }},
      {"two CHAP entries", {"-addchap", "0", "other-entry", "other-secret-1"},
       {"-addchap", "0", "this-entry", "this-secret-12"},
       [] {
         const std::vector<std::string> names = chap_names(0);
         for (const char* n : {"other-entry", "this-entry"})
           EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
       }},
      {"two boot targets", {"-pbootcode", "0", "7", "1"}, {"-sbootcode", "0", "8", "2"},
       [] {
         BOOTCODEINFOISCSI b{};
         ASSERT_EQ(SDGetBootcodeInfo(device(0), &b), 0u);
         EXPECT_EQ(b.PriID, 0x80 | 7);
         EXPECT_EQ(b.PriLUN[0], 1u);
         EXPECT_EQ(b.SecID, 0x80 | 8);
         EXPECT_EQ(b.SecLUN[0], 2u);
       }},
  };
  // Targets the port may boot from.
  for (std::uint32_t id : {7u, 8u})
    zvsim::IscsiSessions::set_entry("ZV40E50005/0", id,
                                    zvsim::fixtures::DdbEntry()
                                        .address("192.168.40." + std::to_string(id))
                                        .name("iqn.2026-01.com.example:boot" + std::to_string(id))
                                        .port(3260)
                                        .bytes(),
                                    4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    std::string out;
    ASSERT_EQ(other_process(c.other, &out), 0) << joined_words(c.other) << "\n" << out;
    ASSERT_EQ(line(c.mine, &out), 0) << joined_words(c.mine) << "\n" << out;
    c.check();
  }
}

// A save goes over the adapter's settings read again under its lock: when
// that read fails, the copy in memory (the load's, older than the other
// writer's change) is no base for a write. Nothing is written, the other
// writer's change stands, and the line ends with a failure that says why.
// The read fails at the command's own read again, or, once that one passed,
// at the save's.
TEST_F(TwoWriters, AFailedReadAgainWritesNothing) {
  constexpr std::uint32_t kMailbox = 0x83000000, kNvramRead = 0x78, kInitFwRam = 0x14000000;
  struct Fault {
    std::uint32_t request, sub;
    std::optional<std::uint32_t> address, mailbox;
  };
  const Fault nvram{0x11, 1, kMailbox, kNvramRead};
  const Fault firmware{0x10, 1, kInitFwRam, std::nullopt};
  const Fault isns{0x03, 7, std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    std::vector<std::string> other;
    std::vector<std::string> mine;
    tcix::Piece piece;  // the piece whose read fails
    Fault fault;
    const char* said;
    std::function<void()> check;  // the other's change stands, this line's is not there
  } cases[] = {
      {"adapter settings", {"-nh", "0", "HBADFRT", "45"}, {"-nh", "0", "HBATCPMWS", "8192"}, tcix::Piece::adapter,
       nvram, "adapter-level parameters",
       [] {
         EXPECT_EQ(adapter_settings(0).FragReassTimeout, 45);
         EXPECT_NE(adapter_settings(0).TCPMaxWindowSize, 8192);
       }},
      {"port settings", {"-n", "0", "MBL", "335"}, {"-n", "0", "KATO", "81"}, tcix::Piece::firmware, firmware,
       "firmware settings",
       [] {
         EXPECT_EQ(block(0).DeviceInfo.maxBurstSize, 335);
         EXPECT_NE(block(0).DeviceInfo.keepAliveTimeout, 81);
       }},
      {"link settings", {"-n", "0", "MBL", "336"}, {"-lc", "0", "-AUTONEG", "off", "-LNKSPD", "100"},
       tcix::Piece::link, nvram, "link settings",
       [] {
         EXPECT_EQ(block(0).DeviceInfo.maxBurstSize, 336);
         std::uint16_t word = 0;
         ASSERT_EQ(SDGetAutoNegFlowCntlLinkSpd(device(0), &word), 0u);
         EXPECT_NE(word & 0x0F00, 0x0200) << std::hex << word;
       }},
      {"iSNS server", {"-n", "0", "KATO", "82"}, {"-isns", "0", "192.168.40.6"}, tcix::Piece::isns, isns,
       "iSNS settings",
       [] {
         EXPECT_EQ(block(0).DeviceInfo.keepAliveTimeout, 82);
         SDM_ISNS_CONFIG now{};
         now.RequestFlags = 3;
         ASSERT_EQ(SDGet_iSNSDiscoveryConfig(device(0), &now), 0u);
         EXPECT_NE(now.ipAddr.IPAddress[3], 6);
       }},
  };
  const auto set = [](const Fault& f, std::uint32_t after) {
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiFault x;
    x.after = after;
    x.status = 1;  // the driver's "unknown error"
    x.address = f.address;
    x.mailbox = f.mailbox;
    zvsim::IscsiDriver::set_fault(f.request, f.sub, x);
  };
  for (const Case& c : cases) {
    for (const bool at_save : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (at_save ? ", the save's read" : ", the command's read"));
      HBA_cleanHBATable();
      ASSERT_EQ(load(), 0);
      std::string out;
      ASSERT_EQ(other_process(c.other, &out), 0) << joined_words(c.other) << "\n" << out;
      // The requests of one read again of the piece: the command's passes
      // them before the fault.
      std::uint32_t one_read = 0;
      if (at_save) {
        zvsim::IscsiDriver::clear_requests();
        ASSERT_TRUE(tcix::read_again(HBA_getHBA(0), c.piece));
        for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests())
          if (r.request == c.fault.request && r.sub_code == c.fault.sub &&
              (!c.fault.address || r.address == *c.fault.address) &&
              (!c.fault.mailbox || r.mailbox == *c.fault.mailbox))
            ++one_read;
        ASSERT_NE(one_read, 0u);
      }
      set(c.fault, one_read);
      const int rc = line(c.mine, &out);
      zvsim::IscsiDriver::reset_faults();
      EXPECT_EQ(rc, TCIX_ERR_EXTENDED) << joined_words(c.mine) << "\n" << out;
      EXPECT_THAT(out, ::testing::HasSubstr(std::string("inst 0 The port's ") + c.said +
                                            " could not be read again (Driver returns an unknown error), so nothing "
                                            "was saved."));
      c.check();
    }
  }
}

// The iSNS line's check that the port has an address or DHCP is made on the
// port's block read again, with this process's own edits over it: an edit
// that left the port with neither (made before the line, not saved) gets
// the line refused, and no iSNS record is written.
TEST_F(TwoWriters, IsnsNeedsAnAddressOrDhcp) {
  SDM_ISNS_CONFIG before{};
  before.RequestFlags = 3;
  ASSERT_EQ(SDGet_iSNSDiscoveryConfig(device(0), &before), 0u);
  INITFWISCSI& mine = HBA_getHBA(0)->IFW->IFW_image;
  std::memset(mine.IPAddr.IPAddress, 0, 4);
  mine.DeviceInfo.TCPOptions = static_cast<std::uint16_t>(mine.DeviceInfo.TCPOptions & ~0x0200);
  std::string out;
  EXPECT_EQ(line({"-isns", "0", "192.168.40.7"}, &out), 100) << out;
  EXPECT_THAT(out, ::testing::HasSubstr("DHCP must be on or IP address must be set\n"));
  SDM_ISNS_CONFIG now{};
  now.RequestFlags = 3;
  ASSERT_EQ(SDGet_iSNSDiscoveryConfig(device(0), &now), 0u);
  EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
}

}  // namespace two_writers
