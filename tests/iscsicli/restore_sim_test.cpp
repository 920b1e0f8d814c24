// The factory-defaults restore and the boot-settings write on the simulated
// host: the 32-byte request each letter set sends, the ports that send
// nothing, and the boot settings read back after their write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "port_table_fixture.h"
#include "tcix/hbaparam.h"

namespace {

class RestoreSim : public porttabletest::PortTable {
 protected:
  static std::string function(int slot) {
    const hbaEntry_t* h = HBA_getHBA(slot);
    return std::string(h->PortalInfo.SerialNumber) + "/" + std::to_string(h->hbaPort);
  }
};

std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// Slot 0 takes an ACB, slot 1 does not; each restore sends one request with
// the masks of its letters (the second detail mask only with an ACB), then
// resets the port.
TEST_F(RestoreSim, EachLetterSetSendsItsMasks) {
  zvsim::IscsiSessions::set_acb("ZVA0000001/0", std::vector<std::uint8_t>(768, 0));
  use_standard_host();
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(HBA_getHBA(0)->IFW->acbSupported, 1);
  ASSERT_EQ(HBA_getHBA(1)->IFW->acbSupported, 0);
  struct Case {
    const char* letters;
    int slot;
  } cases[] = {{"a", 0}, {"a", 1}, {"F", 0}, {"F", 1}, {"FN", 0}, {"FN", 1}, {"FNI", 0},
               {"FNI", 1}, {"N", 0}, {"N", 1}, {"TC", 1}, {"B", 0}, {"B", 1}};
  for (const Case& c : cases) {
    const int acb = c.slot == 0 ? 1 : 0;
    SCOPED_TRACE(std::string(c.letters) + (acb != 0 ? " with ACB" : " without ACB"));
    const std::string fn = function(c.slot);
    const std::size_t before = zvsim::IscsiSessions::restores(fn).size();
    int rc = -1;
    tcixtest::capture([&] { rc = restoreDefaults_Implemention(HBA_getHBA(c.slot), c.letters); });
    EXPECT_EQ(rc, 0);
    const auto sent = zvsim::IscsiSessions::restores(fn);
    ASSERT_EQ(sent.size(), before + 1);
    const std::vector<std::uint8_t>& r = sent.back();
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(word(r, 0), getRestoreDefaultRegionMask(c.letters, acb));
    EXPECT_EQ(word(r, 4), getRestoreDefaultDetailMask(c.letters, acb));
    EXPECT_EQ(word(r, 8), acb != 0 ? getRestoreDefaultDetailMask2(c.letters, acb) : 0u);
    for (std::size_t i = 12; i < 32; ++i) EXPECT_EQ(r[i], 0) << i;
  }
  // "B" alone asks for no region at all: the boot settings are the engine's.
  EXPECT_EQ(getRestoreDefaultRegionMask("B", 1), 0u);
}

TEST_F(RestoreSim, RefusedPortsSendNothing) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  hbaEntry_t* h = HBA_getHBA(1);
  const std::string fn = function(1);
  h->hbaModel = 0x4022;
  std::snprintf(h->PortalInfo.FWVersion, sizeof h->PortalInfo.FWVersion, "%s", "2.0.0.5");
  int rc = -1;
  tcixtest::capture([&] { rc = restoreDefaults_Implemention(h, "a"); });
  EXPECT_EQ(rc, 131);
  // Without a loaded settings holder nothing tells the request's form.
  h->hbaModel = 0x4032;
  hbaIFW_t* ifw = h->IFW;
  h->IFW = nullptr;
  tcixtest::capture([&] { rc = restoreDefaults_Implemention(h, "F"); });
  h->IFW = ifw;
  EXPECT_EQ(rc, 113);
  EXPECT_TRUE(zvsim::IscsiSessions::restores(fn).empty());
  // The factory restore of boot settings leaves a first-generation port alone.
  h->BootcodeInfo.modified = 0;
  EXPECT_EQ(bootcode_restore_factory_defaults(1), 0);
  EXPECT_EQ(h->BootcodeInfo.modified, 0);
}

// "A" writes the boot settings' defaults itself, then asks the driver for
// the rest and resets the port: a failure says which of them reached the
// adapter and ends with the failed step's code; boot settings the load could
// not read are read again before anything is written.
TEST_F(RestoreSim, ARestoreSaysWhichOfItsStepsReachedTheAdapter) {
  struct Case {
    const char* what;
    bool unread_at_load;
    std::uint32_t request, sub_code;  // the request refused, 0 for none
    int rc;
    const char* said;
    bool restore_sent;
  } cases[] = {
      {"the driver's restore refused", false, 0x19, 0, 102,
       "The BIOS/UEFI boot settings were restored to their defaults; the port's other defaults were not, and the "
       "port was not reset.",
       false},
      {"the boot settings' write refused", false, 0x11, 1, 139,
       "The port's other defaults were restored.", true},
      {"boot settings unread at load, read again", true, 0, 0, 0, nullptr, true},
      {"boot settings unread at load and again", true, 0x10, 1, 99,
       "inst 4 The port's BIOS/UEFI boot settings could not be read again", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_standard_host();
    ASSERT_EQ(load(), 0);
    hbaEntry_t* h = HBA_getHBA(4);
    ASSERT_NE(h, nullptr);
    HBA_setCurrentInstance(4);
    // A load that could not read the boot settings leaves them zero.
    const BOOTCODEINFOISCSI loaded = h->BootcodeInfo.BootcodeData;
    if (c.unread_at_load) {
      h->BootcodeInfo = HBABOOTCODE{};
      tcix::note_read(h, tcix::Piece::boot, SDMGT_UNKNOWN);
    }
    const std::string fn = function(4);
    const std::size_t before = zvsim::IscsiSessions::restores(fn).size();
    if (c.request != 0) zvsim::IscsiDriver::set_fault(c.request, c.sub_code, {.status = 9});
    int rc = -1;
    const tcixtest::Output o = tcixtest::capture([&] { rc = restoreDefaults_Implemention(h, "A"); });
    zvsim::IscsiDriver::reset_faults();
    const std::string out = o.out + o.err;
    EXPECT_EQ(rc, c.rc) << out;
    if (c.said != nullptr) EXPECT_NE(out.find(c.said), std::string::npos) << out;
    if (c.rc == 99) EXPECT_EQ(out.find("Bootcode"), std::string::npos) << "no boot write was tried: " << out;
    EXPECT_EQ(zvsim::IscsiSessions::restores(fn).size() > before, c.restore_sent);
    if (c.unread_at_load && c.rc == 0) {
      // The boot code's kind and version were read again with the settings:
      // they decide whether the DHCP boot settings are restored too.
      EXPECT_EQ(h->BootcodeInfo.BootcodeData.BootcodeValid, loaded.BootcodeValid);
      EXPECT_EQ(h->BootcodeInfo.BootcodeData.MajorVer, loaded.MajorVer);
      EXPECT_EQ(h->BootcodeInfo.BootcodeData.MinorVer, loaded.MinorVer);
    }
    tcixtest::capture([] { HBA_cleanHBATable(); });
  }
}

// What the save writes is what the adapter reports after a refresh.
TEST_F(RestoreSim, BootSettingsWriteReadsBack) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  hbaEntry_t* h = HBA_getHBA(4);
  ASSERT_NE(h, nullptr);
  const int dhcp = hbaVersionCheck_BootcodeDhcp(h) == 0 ? 1 : 0;
  h->BootcodeInfo.BootcodeData.BootcodeValid = 1;
  ASSERT_EQ(setBootcodeFlags(h, 2), 0);
  h->BootcodeInfo.BootcodeData.PriID = 0x80 | 9;
  h->BootcodeInfo.BootcodeData.PriLUN[0] = 4;
  ASSERT_EQ(hbaBootcode_SetVendorID_cl(h, "VEND01"), 0);
  const std::uint16_t flags = h->BootcodeInfo.BootcodeData.Flags;
  int rc = -1;
  tcixtest::capture([&] { rc = hbaBootcode_SetBootcode(4, &h->BootcodeInfo, dhcp); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(h->BootcodeInfo.modified, 0);
  h->BootcodeInfo = HBABOOTCODE{};
  tcixtest::capture([&] { HBA_RefreshByInst(4); });
  h = HBA_getHBA(4);
  EXPECT_EQ(h->BootcodeInfo.BootcodeData.Flags & 0xFF00, flags & 0xFF00);
  EXPECT_EQ(h->BootcodeInfo.BootcodeData.PriID, 0x80 | 9);
  EXPECT_EQ(h->BootcodeInfo.BootcodeData.PriLUN[0], 4u);
  if (dhcp != 0) {
    EXPECT_EQ(h->BootcodeInfo.BootcodeDhcpData.VendorIDLength, 6);
    EXPECT_EQ(std::memcmp(h->BootcodeInfo.BootcodeDhcpData.VendorID, "VEND01", 6), 0);
  }
}

}  // namespace
