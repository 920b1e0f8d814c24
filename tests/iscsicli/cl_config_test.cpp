// The configuration, reset and flash-update commands as whole command lines
// on the real tables over the simulated host: what each line answers, what
// it prints, and what reached the simulated adapter (its settings block,
// flash writes, resets and boot code).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "pause_clock.h"
#include "port_maint.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "sdadapter.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace cl122a_config {

namespace fx = zvsim::fixtures;

std::vector<SDMGT_HANDLE> g_updated;

// One first-chip (0x4010) adapter of one port.
fx::Adapter first_chip() {
  fx::Adapter a("ZVO0000009", "ZV4010");
  a.device(0x4010).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  a.add(fx::Function::iscsi("02:5a:1e:40:10:00")
            .set("iscsi_driver", "zva4xxx")
            .set("instance", 0)
            .set("board_id", 21)
            .set("serial_number", "ZVO0000009")
            .set("port_number", 0)
            .set("fw_numbers", fx::Json::array({3, 0, 1, 49})));
  return a;
}

struct Result {
  int rc = -1;
  std::string out;  // standard output and error together
};

class Cl122aConfig : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    zv::set_clock(&clock_);
    ASSERT_EQ(initAllCmdTbl(), 0);
    g_updated.clear();
    tcix_maint_calls.update = [](SDMGT_HANDLE d, const char*, std::uint32_t, ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
      g_updated.push_back(d);
      return 0;
    };
    image_ = dir_.file("fw.bin");
    FILE* f = std::fopen(image_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  void TearDown() override {
    clear_options();
    FW_clearParamTbl(HBAParam);
    g_userSetFlag = 0;
    tcix_maint_calls_reset();
    HBA_setCurrentInstance(-1);
    zv::set_clock(nullptr);
    PortTable::TearDown();
  }
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  // Trace lines (levels up to 1000) reach the console with the output.
  static void trace_to_console() {
    cfg().trace_level.value = 1000;
    cfg().trace_console.value = 1;
  }

  // Each line starts from empty option rows, as a new process would.
  static void clear_options() {
    for (int i = 0; paramTable[i].id != -1; ++i) {
      paramEntry_t& r = paramTable[i];
      if (i == kOptHbaParams || i == kOptInteractive || r.value == nullptr) continue;
      tcix_CoreFree(r.value);
      r.value = nullptr;
    }
  }
  Result line(const std::vector<std::string>& words) {
    clear_options();
    std::vector<std::string> copy{"zvitcli"};
    copy.insert(copy.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    Result r;
    const auto o = tcixtest::capture([&] { r.rc = parseCmdLine(static_cast<int>(copy.size()), argv.data(), paramTable); });
    r.out = o.out + o.err;
    return r;
  }
  // The settings block as the adapter's flash holds it.
  static INITFWISCSI adapter_block(int slot) {
    INITFWISCSI b{};
    EXPECT_EQ(SDGetInitFWFlash(HBA_getHBA(slot)->device, &b), 0u);
    return b;
  }
  // The port saves only with IPv4 in use; the simulated port runs without
  // an address, so the iSNS server is not checked against it.
  static void enable_ipv4(int slot) {
    HBA_getHBA(slot)->IFW->IFW_image.DeviceInfo.IPOptions |= 0x8000;
    g_ISDApiFeatures.FeatureMask2 |= 0x200;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  zvtest::PauseClock clock_;
  std::string image_;
};

// ---- -n ---------------------------------------------------------------------

TEST_F(Cl122aConfig, SetParametersRefusesOddCountsWrongTablesAndUnknownNames) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* says;  // a line of the output, or ""
  } cases[] = {
      {{"-n", "0", "IP_Address"}, 116, ""},
      {{"-n", "0"}, 116, ""},
      {{"-n", "0", "IPAD", "10.1.2.3", "IPNM"}, 116, ""},
      {{"-n", "0", "tgt_x", "1"}, 100, "Suspected parameter name (unexpected TGT prefix): tgt_x\n"},
      {{"-n", "0", "HBA_Alias", "a"}, 100, "Suspected parameter name (unexpected HBA prefix): HBA_Alias\n"},
      // Three letters are no prefix: an ordinary unknown name.
      {{"-n", "0", "tgt", "1"}, 100, ""},
      {{"-n", "0", "NoSuchParameter", "1"}, 100, ""},
      {{"-n", "9", "IPAD", "10.1.2.3"}, 100, ""},
  };
  const INITFWISCSI before = adapter_block(0);
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    const Result r = line(c.words);
    EXPECT_EQ(r.rc, c.rc) << name << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << name << r.out;
  }
  const INITFWISCSI after = adapter_block(0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(Cl122aConfig, SetParametersSavesByNameOrAliasIntoTheAdaptersBlock) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  enable_ipv4(0);
  const Result r = line({"-n", "0", "IPAD", "10.1.2.3", "IPSM", "255.255.0.0"});
  // 131 while the save's target and send-target writers are still to come.
  EXPECT_TRUE(r.rc == 0 || r.rc == 131) << r.rc << r.out;
  const INITFWISCSI b = adapter_block(0);
  EXPECT_EQ(std::vector<int>(b.IPAddr.IPAddress, b.IPAddr.IPAddress + 4), (std::vector<int>{10, 1, 2, 3}));
  // The other ports keep their settings.
  const INITFWISCSI other = adapter_block(1);
  EXPECT_NE(other.IPAddr.IPAddress[0], 10);
}

// A line whose last pair is refused writes nothing, and the pairs before it
// do not linger for a later save of the same process.
TEST_F(Cl122aConfig, ARefusedPairLeavesNothingStaged) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const INITFWISCSI before = adapter_block(0);
  EXPECT_EQ(line({"-n", "0", "IPAD", "10.9.9.9", "tgt_x", "1"}).rc, 100);
  const INITFWISCSI refused = adapter_block(0);
  EXPECT_EQ(std::memcmp(&before, &refused, sizeof before), 0);
  for (int i = 0; HBAParam[i].id != -1; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << HBAParam[i].name;
  // IPv4 by DHCP, so the next line's save is done, not refused.
  enable_ipv4(0);
  HBA_getHBA(0)->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x200;
  ASSERT_EQ(line({"-n", "0", "IPSM", "255.255.255.0"}).rc, 0);
  const INITFWISCSI after = adapter_block(0);
  // The refused line's address did not ride along with the later save.
  EXPECT_NE(std::vector<int>(after.IPAddr.IPAddress, after.IPAddr.IPAddress + 4), (std::vector<int>{10, 9, 9, 9}));
}

TEST_F(Cl122aConfig, LargeFramesAreRefusedOnTheFirstChipOnly) {
  fx::HostDescription h;
  h.add(first_chip());
  use(h);
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(HBA_getHBA(0)->hbaModel, 0x4010u);
  const std::uint16_t mtu = adapter_block(0).EthernetMTU;
  for (const char* name : {"LRGFRM", "Large_Frames"}) {
    const Result r = line({"-n", "0", name, "on"});
    EXPECT_EQ(r.rc, 100) << name;
    EXPECT_NE(r.out.find(std::string("Unable to set ") + name + " for 4010 HBAs\n"), std::string::npos) << r.out;
    EXPECT_EQ(adapter_block(0).EthernetMTU, mtu);
  }
  HBA_cleanHBATable();
  use_standard_host();
  ASSERT_EQ(load(), 0);
  // The adapter saves nothing without an address.
  enable_ipv4(0);
  const Result r = line({"-n", "0", "IPAD", "10.1.2.3", "LRGFRM", "on"});
  EXPECT_TRUE(r.rc == 0 || r.rc == 131) << r.rc << r.out;
  EXPECT_EQ(adapter_block(0).EthernetMTU, 9000);
}

// ---- -f, -fa, -r --------------------------------------------------------------

TEST_F(Cl122aConfig, FirmwareUpdateArgumentsAndTheResetChoice) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  struct Case {
    std::vector<std::string> words;
    int rc;
    std::size_t updates;
    int resets;
    const char* says;
  } cases[] = {
      {{"-f"}, 103, 0, 0, ""},
      {{"-f", "0"}, 108, 0, 0, ""},
      {{"-f", "0", "/no/such/image.bin"}, 110, 0, 0, ""},
      {{"-f", "0", image_, "later"}, 100, 0, 0, ""},
      {{"-f", "0", image_, "x", "y"}, 108, 0, 0, ""},
      {{"-f", "0", image_, "NORESET"}, 0, 1, 0, "Download complete. Reset or reboot required.\n"},
      {{"-f", "0", image_}, 0, 1, 1, "Download complete. Resetting HBA.\n"},
      {{"-f", "1", image_, "Reset"}, 0, 1, 1, "Download complete. Resetting HBA.\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    g_updated.clear();
    const Result r = line(c.words);
    EXPECT_EQ(r.rc, c.rc) << name << r.out;
    EXPECT_EQ(g_updated.size(), c.updates) << name;
    EXPECT_EQ(count(r.out, "Call SDResetHBA"), c.resets) << name << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << name << r.out;
    if (c.updates == 1) EXPECT_NE(r.out.find("DBG:downloading " + image_ + " to card with instance"), std::string::npos);
  }
}

TEST_F(Cl122aConfig, FlashUpdateSuppressedForK7XAdaptersWritesNothing) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(hba_isK7Xdapter(4), 1);
  tcix_cfg_text_t& code = cfg().config_text[18 - 5];
  std::snprintf(code.value, sizeof code.value, "l");
  code.is_set = 1;
  const Result r = line({"-f", "4", image_});
  EXPECT_EQ(r.rc, 100) << r.out;
  EXPECT_NE(r.out.find("Flash Update not supported for this adapter.\n\n"), std::string::npos) << r.out;
  EXPECT_TRUE(g_updated.empty());
  // Other adapters are still updated.
  EXPECT_EQ(line({"-f", "0", image_, "noreset"}).rc, 0);
  EXPECT_EQ(g_updated.size(), 1u);
}

TEST_F(Cl122aConfig, UpdateOfAllAdaptersResetsUnlessToldNot) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  tcix_maint_calls.image_model = [](SDMGT_HANDLE, const char*, ISDM_IMAGE_MODEL* out) -> SDMGT_STATUS {
    out->model = 0x4032;
    std::snprintf(out->version, sizeof out->version, "%s", "03.01.00");
    return 0;
  };
  struct Case {
    std::vector<std::string> words;
    int resets;
  } cases[] = {{{"-fa", image_}, 2}, {{"-fa", image_, "noreset"}, 0}};
  for (const Case& c : cases) {
    g_updated.clear();
    const Result r = line(c.words);
    // The two older adapters, through their first ports; not the
    // second-generation one.
    EXPECT_EQ(g_updated, (std::vector<SDMGT_HANDLE>{HBA_getHBA(0)->device, HBA_getHBA(1)->device})) << r.out;
    EXPECT_EQ(count(r.out, "Call SDResetHBA"), c.resets) << c.words.size() << r.out;
    EXPECT_NE(r.out.find("DBG:downloading " + image_ + " to all cards that are appropriate.\n"), std::string::npos);
  }
  // The second adapter boots the host: it is updated but not reset, whatever
  // the current port (the first adapter's) allows.
  g_updated.clear();
  BOOTCODEINFOISCSI& boot = HBA_getHBA(1)->BootcodeInfo.BootcodeData;
  boot.BootcodeValid = 1;
  boot.Flags = static_cast<std::uint16_t>((boot.Flags & ~0x02) | 0x0108);
  HBA_setCurrentInstance(0);
  const Result protected_run = line({"-fa", image_});
  EXPECT_EQ(g_updated.size(), 2u) << protected_run.out;
  EXPECT_EQ(count(protected_run.out, "Call SDResetHBA"), 1) << protected_run.out;
  EXPECT_EQ(line({"-fa"}).rc, 103);
  EXPECT_EQ(line({"-fa", image_, "noreset", "x"}).rc, 108);
  EXPECT_EQ(line({"-fa", "/no/such/image.bin"}).rc, 110);
}

TEST_F(Cl122aConfig, OptionRomUpdateResetsAfterAGoodWrite) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  EXPECT_EQ(line({"-r"}).rc, 103);
  EXPECT_EQ(line({"-r", "0"}).rc, 108);
  EXPECT_EQ(line({"-r", "0", "/no/such/rom.bin"}).rc, 110);
  Result r = line({"-r", "0", image_});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(g_updated.size(), 1u);
  EXPECT_EQ(count(r.out, "Call SDResetHBA"), 1) << r.out;
  // A failed write resets nothing and is the answer.
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char*, std::uint32_t, ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
    return 0x20000001;
  };
  r = line({"-r", "0", image_});
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(count(r.out, "Call SDResetHBA"), 0) << r.out;
}

// ---- -bootcode, -rmbootcode --------------------------------------------------------

TEST_F(Cl122aConfig, BootCodeThatFailsItsChecksumIsErased) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char*, std::uint32_t option,
                               ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS { return option == 6 ? 0x2000008F : 0; };
  const std::string loaded = tcixtest::capture([] { hbaBootcode_DisplayBootcodeByInstance(0); }).out;
  ASSERT_EQ(loaded.find("BIOS/UEFI is not loaded on this Port.\n"), std::string::npos) << loaded;
  EXPECT_EQ(line({"-bootcode"}).rc, 103);
  EXPECT_EQ(line({"-bios", "0"}).rc, 108);
  EXPECT_EQ(line({"-bootcode", "0", "/no/such/boot.bin"}).rc, 110);
  const Result r = line({"-bios", "0", image_});
  EXPECT_EQ(r.rc, 150) << r.out;
  EXPECT_NE(r.out.find("inst 0 About to call SDEraseBootCode (rc=0x96)\n"), std::string::npos) << r.out;
  // The erase worked: its line is a trace line only.
  EXPECT_EQ(count(r.out, "inst 0 Call SDEraseBootCode sdret=0x0 (rc=0x96)\n"), 1) << r.out;
  HBA_RefreshByInst(0);
  const std::string shown = tcixtest::capture([] { hbaBootcode_DisplayBootcodeByInstance(0); }).out;
  EXPECT_NE(shown.find("BIOS/UEFI is not loaded on this Port.\n"), std::string::npos) << shown;
}

TEST_F(Cl122aConfig, BootCodeRemovalReportsAFailedErase) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  cfg().trace_level.value = 50;
  cfg().trace_console.value = 1;
  EXPECT_EQ(line({"-rmbootcode"}).rc, 103);
  EXPECT_EQ(line({"-rmbootcode", "9"}).rc, 100);
  Result r = line({"-rmbootcode", "0"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out.find("Call SDEraseBootCode"), std::string::npos) << r.out;
  // The second-generation chip refuses the erase: its boot code stays, and
  // the command says so.
  r = line({"-rmbootcode", "4"});
  EXPECT_EQ(r.rc, 102) << r.out;
  EXPECT_NE(r.out.find("inst 4 Call SDEraseBootCode sdret=0x"), std::string::npos) << r.out;
}

// ---- -b, -acb, -rdf, -c, -i -----------------------------------------------------------

TEST_F(Cl122aConfig, ResetAcbAndDisplaysNameThePort) {
  zvsim::IscsiSessions::set_acb("ZVA0000001/0", std::vector<std::uint8_t>(768, 0));
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* says;
  } cases[] = {
      {{"-acb", "0"}, 0, "ACB is supported for port instance 0\n"},
      {{"-acb", "1"}, 0, "ACB is NOT supported for port instance 1\n"},
      {{"-acb"}, 103, ""},
      {{"-b", "1"}, 0, "Call SDResetHBA"},
      {{"-b"}, 103, ""},
      {{"-c", "2"}, 0, "*** Displaying Port inst=2 ***\n"},
      {{"-c"}, 0, "*** Displaying Port inst=0 ***\n"},
      {{"-i", "1"}, 0, "ZVA4032"},
      {{"-i"}, 0, " 5. HBA: 2 Port: 1"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    const Result r = line(c.words);
    EXPECT_EQ(r.rc, c.rc) << name << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << name << r.out;
  }
  // -acb prints exactly one of its lines.
  const Result r = line({"-acb", "0"});
  EXPECT_EQ(count(r.out, "ACB is "), 1) << r.out;
}

TEST_F(Cl122aConfig, RestoreDefaultsIsForTheFirstChipOnly) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  HBA_getHBA(1)->hbaModel = 0x4022;
  Result r = line({"-rdf", "1"});
  EXPECT_EQ(r.rc, 168) << r.out;
  EXPECT_NE(r.out.find("This option is supported for 4010 HBAs only, Use -rdh instead.\n"), std::string::npos);
  EXPECT_EQ(line({"-rdf", "0"}).rc, 168);
  EXPECT_EQ(line({"-rdf"}).rc, 103);
  // A driver library without flash management: nothing else happens.
  trace_to_console();
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = ~0x2u;
  r = line({"-rdf", "1"});
  tcix::g_DriverMaskActive = 0;
  tcix::g_DRVAPIFeatures = {};
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Feature not supported for this operating system version.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DRVAPI RELATED:Restore Factory Defaults feature suppressed at DRVAPI level.\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Use -rdh instead"), std::string::npos);
}

// The first chip's port goes to the defaults restore; the driver library
// this host is reached through has no defaults call, which the restore
// reports instead of saving an empty block.
TEST_F(Cl122aConfig, RestoreDefaultsOnTheFirstChipAsksTheAdapter) {
  fx::HostDescription h;
  h.add(first_chip());
  use(h);
  ASSERT_EQ(load(), 0);
  const INITFWISCSI before = adapter_block(0);
  const Result r = line({"-rdf", "0"});
  EXPECT_EQ(r.rc, 126) << r.out;
  EXPECT_NE(r.out.find("SDSetFWDefaults return code = 0x"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Use -rdh instead"), std::string::npos) << r.out;
  const INITFWISCSI after = adapter_block(0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

}  // namespace cl122a_config
