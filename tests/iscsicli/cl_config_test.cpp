// The configuration, reset and flash-update commands as whole command lines
// on the real tables over the simulated host: what each line answers, what
// it prints, and what reached the simulated adapter (its settings block,
// flash writes, resets and boot code).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "scripted_console.h"
#include "pause_clock.h"
#include "port_maint.h"
#include "sdadapter.h"
#include "sdsettings.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"
#include "zvsim/state.h"

namespace config_commands {

namespace fx = zvsim::fixtures;

std::vector<SDMGT_HANDLE> g_updated;

using porttabletest::first_chip_adapter;

using cltest::Result;

class ConfigCommands : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    zv::set_clock(&clock_);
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
    FW_clearParamTbl(HBAParam);
    tcix_maint_calls_reset();
    HBA_setCurrentInstance(-1);
    zv::set_clock(nullptr);
    Fixture::TearDown();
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
    cltest::skip_isns_address_check();
  }

  // A 0x4010 port first, then a 0x4032 board and a second-generation one.
  void load_three_generations() {
    fx::HostDescription h;
    h.add(first_chip_adapter("ZVO0000009", "0000:0c:00"))
        .add(porttabletest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 1, 2))
        .add(porttabletest::gen2("ZVG0000003", 4, 5));
    use(h);
    ASSERT_EQ(load(), 0);
  }

  zvtest::PauseClock clock_;
  std::string image_;
};

// ---- -n ---------------------------------------------------------------------

TEST_F(ConfigCommands, SetParametersRefusesOddCountsWrongTablesAndUnknownNames) {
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
      // A row of the port table that is read-only says so.
      {{"-n", "0", "Port", "3260"}, 107, "Cannot change a read-only parameter"},
  };
  const INITFWISCSI before = adapter_block(0);
  for (const Case& c : cases) {
    const std::string name = joined(c.words);
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, c.rc) << name << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << name << r.out;
  }
  const INITFWISCSI after = adapter_block(0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(ConfigCommands, SetParametersSavesByNameOrAliasIntoTheAdaptersBlock) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  enable_ipv4(0);
  const Result r = run_line({"-n", "0", "IPAD", "10.1.2.3", "IPSM", "255.255.0.0"});
  EXPECT_EQ(r.rc, 0) << r.out;
  const INITFWISCSI b = adapter_block(0);
  EXPECT_EQ(std::vector<int>(b.IPAddr.IPAddress, b.IPAddr.IPAddress + 4), (std::vector<int>{10, 1, 2, 3}));
  // The other ports keep their settings.
  const INITFWISCSI other = adapter_block(1);
  EXPECT_NE(other.IPAddr.IPAddress[0], 10);
}

// A line whose last pair is refused writes nothing, and the pairs before it
// do not linger for a later save of the same process.
TEST_F(ConfigCommands, ARefusedPairLeavesNothingStaged) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const INITFWISCSI before = adapter_block(0);
  EXPECT_EQ(run_line({"-n", "0", "IPAD", "10.9.9.9", "tgt_x", "1"}).rc, 100);
  const INITFWISCSI refused = adapter_block(0);
  EXPECT_EQ(std::memcmp(&before, &refused, sizeof before), 0);
  for (int i = 0; HBAParam[i].id != -1; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << HBAParam[i].name;
  // IPv4 by DHCP, so the next line's save is done, not refused.
  enable_ipv4(0);
  HBA_getHBA(0)->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x200;
  ASSERT_EQ(run_line({"-n", "0", "IPSM", "255.255.255.0"}).rc, 0);
  const INITFWISCSI after = adapter_block(0);
  // The refused line's address did not ride along with the later save.
  EXPECT_NE(std::vector<int>(after.IPAddr.IPAddress, after.IPAddr.IPAddress + 4), (std::vector<int>{10, 9, 9, 9}));
}

// The link rows go to the port's link word, as the link settings menu
// writes it; a port without link settings refuses them and keeps its word.
TEST_F(ConfigCommands, LinkRowsReachTheLinkWordOrAreRefused) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  auto link_word = [](int slot) {
    std::uint16_t word = 0;
    EXPECT_EQ(SDGetAutoNegFlowCntlLinkSpd(HBA_getHBA(slot)->device, &word), 0u);
    return word;
  };
  struct Case {
    std::vector<std::string> words;
    std::uint16_t set, clear;  // bits the adapter's word then has and lacks
  } cases[] = {
      {{"-n", "0", "AUTONEG", "off"}, 0x2000, 0x8000},
      {{"-n", "0", "Auto-neg_Link_Speed", "on"}, 0xB000, 0},
      {{"-n", "0", "DUPLEXFULL", "on", "LNKSPD", "1"}, 0x4200, 0x0D00},
      {{"-n", "0", "Duplex_Full", "off"}, 0, 0x4000},
  };
  for (const Case& c : cases) {
    enable_ipv4(0);
    HBA_getHBA(0)->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x200;
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, 0) << joined(c.words) << r.out;
    const std::uint16_t word = link_word(0);
    EXPECT_EQ(word & c.set, c.set) << joined(c.words) << std::hex << " 0x" << word;
    EXPECT_EQ(word & c.clear, 0) << joined(c.words) << std::hex << " 0x" << word;
    // The port as reloaded after the save holds the same word.
    EXPECT_EQ(HBA_getHBA(0)->portConfigParams.linkWord, word) << joined(c.words);
  }
  // A number that is no speed code would leave the port with no speed.
  for (const char* code : {"0", "6", "100"}) {
    const std::uint16_t before = link_word(0);
    const Result refused = run_line({"-n", "0", "LNKSPD", code});
    EXPECT_EQ(refused.rc, 100) << code << refused.out;
    EXPECT_EQ(link_word(0), before) << code;
  }
  // A second-generation port has no link settings (nor a link word to read).
  const Result r = run_line({"-n", "4", "AUTONEG", "off"});
  EXPECT_EQ(r.rc, 100) << r.out;
  EXPECT_NE(r.out.find("Link settings (AUTONEG, LNKSPD, DUPLEXFULL) are not available on port 4.\n"),
            std::string::npos)
      << r.out;
  for (int i = 0; HBAParam[i].id != -1; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << HBAParam[i].name;
}

// A link change made in the menu is a pending change: leaving the link menu
// asks whether to save it, and the answer yes brings it to the adapter.
TEST_F(ConfigCommands, ALinkChangeInTheMenuAsksToBeSaved) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  enable_ipv4(0);
  HBA_getHBA(0)->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x200;
  std::uint16_t word = 0;
  ASSERT_EQ(SDGetAutoNegFlowCntlLinkSpd(HBA_getHBA(0)->device, &word), 0u);
  ASSERT_EQ(word & 0x4000, 0) << std::hex << word;  // flow control off
  ui_menuInit(paramTable);
  HBA_setCurrentInstance(0);
  std::string out;
  {
    // Port level, link menu, configure: auto-negotiation kept, flow control
    // on; out of the link menu (saving), the port menu and the main menu.
    zvtest::ScriptedConsole console("4\n1\n3\n\non\n7\n\n10\n9\n");
    MM_MainMenu();
    out = console.output();
  }
  EXPECT_NE(out.find("You have pending changes to this port with\n"), std::string::npos) << out;
  ASSERT_EQ(SDGetAutoNegFlowCntlLinkSpd(HBA_getHBA(0)->device, &word), 0u);
  EXPECT_NE(word & 0x4000, 0) << std::hex << word;
}

TEST_F(ConfigCommands, LargeFramesAreRefusedOnTheFirstChipOnly) {
  fx::HostDescription h;
  h.add(first_chip_adapter());
  use(h);
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(HBA_getHBA(0)->hbaModel, 0x4010u);
  const std::uint16_t mtu = adapter_block(0).EthernetMTU;
  for (const char* name : {"LRGFRM", "Large_Frames"}) {
    const Result r = run_line({"-n", "0", name, "on"});
    EXPECT_EQ(r.rc, 100) << name;
    EXPECT_NE(r.out.find(std::string("Unable to set ") + name + " for 4010 HBAs\n"), std::string::npos) << r.out;
    EXPECT_EQ(adapter_block(0).EthernetMTU, mtu);
  }
  HBA_cleanHBATable();
  use_standard_host();
  ASSERT_EQ(load(), 0);
  // The adapter saves nothing without an address.
  enable_ipv4(0);
  const Result r = run_line({"-n", "0", "IPAD", "10.1.2.3", "LRGFRM", "on"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(adapter_block(0).EthernetMTU, 9000);
}

// The port the load adapts the settings table to first is a 0x4010, which
// has no VLAN or ZIO rows; a 0x4032 and a second-generation port named on a
// line have them all the same.
TEST_F(ConfigCommands, VlanAndZioRowsFollowThePortTheLineNames) {
  ASSERT_NO_FATAL_FAILURE(load_three_generations());
  ASSERT_EQ(HBA_getHBA(0)->hbaModel, 0x4010u);
  int older = -1;
  int second = -1;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    const hbaEntry_t* p = HBA_getHBA(slot);
    if (p == nullptr) continue;
    if (older < 0 && p->hbaModel == 0x4032) older = slot;
    if (second < 0 && CORE_IsiSCSIGen2ChipSupported(p->hbaModel) != 0) second = slot;
  }
  ASSERT_GE(older, 0);
  ASSERT_GE(second, 0);
  const std::string o = std::to_string(older);
  const std::string g = std::to_string(second);
  struct Case {
    std::vector<std::string> words;
    int slot;
    std::uint16_t tci;  // the VLAN tag control word saved, where the line sets it
    int zio;            // the ZIO count saved, where the line sets it
  } cases[] = {
      {{"-n", o, "VLAN_Enable", "on", "VLAN_ID", "100", "VLAN_User_Priority", "3"}, older, 0x6064, -1},
      {{"-n", o, "ZIO", "4"}, older, 0, 4},
      // The second generation keeps these settings in its address block.
      {{"-n", g, "VLAN_ID", "200"}, second, 0, -1},
  };
  for (const Case& c : cases) {
    cltest::savable(c.slot);
    cltest::skip_isns_address_check();
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, 0) << joined(c.words) << r.out;
    const INITFWISCSI saved = adapter_block(c.slot);
    if (c.tci != 0) EXPECT_EQ(saved.TCI & 0xEFFF, c.tci) << joined(c.words);
    if (c.zio >= 0) EXPECT_EQ(saved.ZIO, c.zio) << joined(c.words);
  }
  for (const std::string& slot : {o, g}) {
    const Result shown = run_line({"-c", slot});
    EXPECT_EQ(shown.rc, 0) << shown.out;
    for (const char* row : {"VLAN_Enable", "VLAN_User_Priority", "VLAN_ID"})
      EXPECT_NE(shown.out.find(row), std::string::npos) << slot << " " << row << "\n" << shown.out;
  }
  // The second generation has no ZIO: the line says so, not that posting
  // the block failed, and nothing is written.
  for (const char* row : {"ZIO", "FW_ZIO_Enable_Mode"}) {
    const INITFWISCSI before = adapter_block(second);
    const Result refused = run_line({"-n", g, row, std::strcmp(row, "ZIO") == 0 ? "4" : "on"});
    EXPECT_EQ(refused.rc, 100) << row << refused.out;
    EXPECT_NE(refused.out.find("second-generation ports have no ZIO"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("Error posting information"), std::string::npos) << refused.out;
    const INITFWISCSI after = adapter_block(second);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << row;
  }
}

// The window size row belongs to the second generation alone: on the other
// ports its read answers a refusal, which the display must not show as the
// port's value.
TEST_F(ConfigCommands, TheWindowSizeRowShowsOnlyOnSecondGenerationPorts) {
  ASSERT_NO_FATAL_FAILURE(load_three_generations());
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    const hbaEntry_t* p = HBA_getHBA(slot);
    if (p == nullptr) continue;
    const bool second = CORE_IsiSCSIGen2ChipSupported(p->hbaModel) != 0;
    const Result shown = run_line({"-c", std::to_string(slot)});
    EXPECT_EQ(shown.rc, 0) << shown.out;
    EXPECT_EQ(shown.out.find("K7X_TCP_Max_Window_Size") != std::string::npos, second)
        << std::hex << p->hbaModel << "\n" << shown.out;
  }
}

// ---- -f, -fa, -r --------------------------------------------------------------

TEST_F(ConfigCommands, FirmwareUpdateArgumentsAndTheResetChoice) {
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
    const std::string name = joined(c.words);
    g_updated.clear();
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, c.rc) << name << r.out;
    EXPECT_EQ(g_updated.size(), c.updates) << name;
    EXPECT_EQ(count(r.out, "Call SDResetHBA"), c.resets) << name << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << name << r.out;
    if (c.updates == 1) EXPECT_NE(r.out.find("DBG:downloading " + image_ + " to card with instance"), std::string::npos);
  }
}

// A multi-image file whose table length leaves out its own entries, or runs
// past the file, on a second-generation board of each family, through the
// device library's own update: refused, and the board's flash is as it was.
TEST_F(ConfigCommands, AFlashFileWhoseTableLengthDoesNotHoldItsTableWritesNothing) {
  tcix_maint_calls_reset();
  // The third chip taken, updates allowed on all three whatever firmware runs.
  const std::uint32_t features = g_ISDApiFeatures.FeatureMask2;
  g_ISDApiFeatures.FeatureMask2 |= 0x40F;
  struct Board {
    std::uint16_t device;
    const char* board_id;
    const char* chip_revision;  // the revision the update takes: bit 14 marks it given
    fx::ChipFamily family;
  } const boards[] = {{0x8022, "0x25", "0x4058", fx::ChipFamily::K7X},
                      {0x8032, "0x30", "0x4001", fx::ChipFamily::Birch},
                      {0x8042, "0x42", "0x4001", fx::ChipFamily::Cedar}};
  for (const Board& b : boards) {
    SCOPED_TRACE(b.device);
    fx::Adapter board = porttabletest::gen2("ZVG0000042", 0, 1, 0x0801, [&b](int, fx::Function& f) {
      f.set("board_id", b.board_id).set("chip_revision", b.chip_revision);
    });
    board.device(b.device);
    fx::HostDescription h;
    h.add(board);
    use(h);
    std::string lines;
    ASSERT_EQ(load(&lines), 0) << lines;
    const zvsim::Adapter& simulated = zvsim::current_host()->adapters.front();
    for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0xFFFE}, std::uint16_t{64}}) {
      SCOPED_TRACE("tableLength " + std::to_string(length));
      fx::IltFile file = fx::family_file(b.family);
      for (auto& l : file.lists) l.entries.push_back(fx::IltCardEntry::of(zv::kMakerPciVendorId, b.device));
      file.table_length = length;
      const fx::Bytes bytes = file.bytes();
      ASSERT_LT(bytes.size(), 0xFFFEu);
      const std::string path = dir_.file("table" + std::to_string(length) + ".bin");
      zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
      const std::vector<std::uint8_t> before = zvsim::flash_image(simulated);
      const Result r = run_line({"-f", "0", path, "NORESET"});
      EXPECT_NE(r.rc, 0) << r.out;
      EXPECT_EQ(r.out.find("Download complete"), std::string::npos) << r.out;
      EXPECT_TRUE(zvsim::flash_image(simulated) == before) << "the board's flash written";
    }
    HBA_cleanHBATable();
  }
  g_ISDApiFeatures.FeatureMask2 = features;
}

TEST_F(ConfigCommands, FlashUpdateSuppressedForK7XAdaptersWritesNothing) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(hba_isK7Xdapter(4), 1);
  tcix_cfg_text_t& code = cfg().config_text[18 - 5];
  std::snprintf(code.value, sizeof code.value, "l");
  code.is_set = 1;
  const Result r = run_line({"-f", "4", image_});
  EXPECT_EQ(r.rc, 100) << r.out;
  EXPECT_NE(r.out.find("Flash Update not supported for this adapter.\n\n"), std::string::npos) << r.out;
  EXPECT_TRUE(g_updated.empty());
  // Other adapters are still updated.
  EXPECT_EQ(run_line({"-f", "0", image_, "noreset"}).rc, 0);
  EXPECT_EQ(g_updated.size(), 1u);
}

TEST_F(ConfigCommands, UpdateOfAllAdaptersResetsUnlessToldNot) {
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
    const Result r = run_line(c.words);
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
  const Result protected_run = run_line({"-fa", image_});
  EXPECT_EQ(g_updated.size(), 2u) << protected_run.out;
  EXPECT_EQ(count(protected_run.out, "Call SDResetHBA"), 1) << protected_run.out;
  EXPECT_EQ(run_line({"-fa"}).rc, 103);
  EXPECT_EQ(run_line({"-fa", image_, "noreset", "x"}).rc, 108);
  EXPECT_EQ(run_line({"-fa", "/no/such/image.bin"}).rc, 110);
}

TEST_F(ConfigCommands, UpdateOfAllAdaptersReadsTheImageWhicheverPortWasTracedLast) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const std::string image = dir_.file("fw4032.bin");
  const auto bytes = fx::FirstGenImage::of(4032, "03.01.00.04").bytes();
  zvtest::write_file(image, std::string(bytes.begin(), bytes.end()));
  // An older port, then a second-generation one, traced last.
  for (int traced : {0, 4}) {
    SDSetTraceDevice(static_cast<std::int32_t>(HBA_getHBA(traced)->device));
    g_updated.clear();
    const Result r = run_line({"-fa", image, "noreset"});
    EXPECT_EQ(r.rc, 0) << traced << r.out;
    EXPECT_EQ(g_updated, (std::vector<SDMGT_HANDLE>{HBA_getHBA(0)->device, HBA_getHBA(1)->device}))
        << traced << r.out;
  }
}

// An image no adapter can take is a failure a script sees, whether the
// device library cannot read it or no adapter suits what it reads.
TEST_F(ConfigCommands, UpdateOfAllAdaptersFailsForAnImageNoneTakes) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  const std::string junk = dir_.file("junk.bin");
  zvtest::write_file(junk, "not a firmware image\n");
  const Result r = run_line({"-fa", junk});
  // The demo host's library reads no adapter's model in it: no image, and
  // nothing it suits.
  EXPECT_EQ(r.rc, 167) << r.out;
  EXPECT_EQ(r.out,
            "Error: " + junk + " is not a firmware image.\n"
            "Error: There are no appropriate HBAs for this firmware image.\n");
  EXPECT_TRUE(g_updated.empty());
}

TEST_F(ConfigCommands, OptionRomUpdateResetsAfterAGoodWrite) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  EXPECT_EQ(run_line({"-r"}).rc, 103);
  EXPECT_EQ(run_line({"-r", "0"}).rc, 108);
  EXPECT_EQ(run_line({"-r", "0", "/no/such/rom.bin"}).rc, 110);
  Result r = run_line({"-r", "0", image_});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(g_updated.size(), 1u);
  EXPECT_EQ(count(r.out, "Call SDResetHBA"), 1) << r.out;
  // A failed write resets nothing and is the answer.
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char*, std::uint32_t, ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS {
    return 0x20000001;
  };
  r = run_line({"-r", "0", image_});
  EXPECT_NE(r.rc, 0);
  EXPECT_EQ(count(r.out, "Call SDResetHBA"), 0) << r.out;
}

// ---- -bootcode, -rmbootcode --------------------------------------------------------

TEST_F(ConfigCommands, BootCodeThatFailsItsChecksumIsErased) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  trace_to_console();
  tcix_maint_calls.update = [](SDMGT_HANDLE, const char*, std::uint32_t option,
                               ZVFU_UPDATE_STATUS_HANDLER) -> SDMGT_STATUS { return option == 6 ? 0x2000008F : 0; };
  const std::string loaded = tcixtest::capture([] { hbaBootcode_DisplayBootcodeByInstance(0); }).out;
  ASSERT_EQ(loaded.find("BIOS/UEFI is not loaded on this Port.\n"), std::string::npos) << loaded;
  EXPECT_EQ(run_line({"-bootcode"}).rc, 103);
  EXPECT_EQ(run_line({"-bios", "0"}).rc, 108);
  EXPECT_EQ(run_line({"-bootcode", "0", "/no/such/boot.bin"}).rc, 110);
  const Result r = run_line({"-bios", "0", image_});
  EXPECT_EQ(r.rc, 150) << r.out;
  EXPECT_NE(r.out.find("inst 0 About to call SDEraseBootCode (rc=0x96)\n"), std::string::npos) << r.out;
  // The erase worked: its line is a trace line only.
  EXPECT_EQ(count(r.out, "inst 0 Call SDEraseBootCode sdret=0x0 (rc=0x96)\n"), 1) << r.out;
  HBA_RefreshByInst(0);
  const std::string shown = tcixtest::capture([] { hbaBootcode_DisplayBootcodeByInstance(0); }).out;
  EXPECT_NE(shown.find("BIOS/UEFI is not loaded on this Port.\n"), std::string::npos) << shown;
}

TEST_F(ConfigCommands, BootCodeRemovalReportsAFailedErase) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  cfg().trace_level.value = 50;
  cfg().trace_console.value = 1;
  EXPECT_EQ(run_line({"-rmbootcode"}).rc, 103);
  EXPECT_EQ(run_line({"-rmbootcode", "9"}).rc, 100);
  Result r = run_line({"-rmbootcode", "0"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out.find("Call SDEraseBootCode"), std::string::npos) << r.out;
  // The second-generation chip refuses the erase: its boot code stays, and
  // the command says so.
  r = run_line({"-rmbootcode", "4"});
  EXPECT_EQ(r.rc, 102) << r.out;
  EXPECT_NE(r.out.find("inst 4 Call SDEraseBootCode sdret=0x"), std::string::npos) << r.out;
}

// ---- -b, -acb, -rdf, -c, -i -----------------------------------------------------------

TEST_F(ConfigCommands, ResetAcbAndDisplaysNameThePort) {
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
    const std::string name = joined(c.words);
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, c.rc) << name << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << name << r.out;
  }
  // -acb prints exactly one of its lines.
  const Result r = run_line({"-acb", "0"});
  EXPECT_EQ(count(r.out, "ACB is "), 1) << r.out;
}

TEST_F(ConfigCommands, RestoreDefaultsIsForTheFirstChipOnly) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  HBA_getHBA(1)->hbaModel = 0x4022;
  Result r = run_line({"-rdf", "1"});
  EXPECT_EQ(r.rc, 168) << r.out;
  EXPECT_NE(r.out.find("This option is supported for 4010 HBAs only, Use -rdh instead.\n"), std::string::npos);
  EXPECT_EQ(run_line({"-rdf", "0"}).rc, 168);
  EXPECT_EQ(run_line({"-rdf"}).rc, 103);
  // A driver library without flash management: nothing else happens.
  trace_to_console();
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = ~0x2u;
  r = run_line({"-rdf", "1"});
  tcix::g_DriverMaskActive = 0;
  tcix::g_DRVAPIFeatures = {};
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("Feature not supported for this operating system version.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DRVAPI RELATED:Restore Factory Defaults feature suppressed at DRVAPI level.\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Use -rdh instead"), std::string::npos);
}

// -rdh of every group on the demo host, on a port without address control
// blocks and on one with them: the adapter puts the port's settings back to
// those it came with, so a changed keep-alive time is undone in its flash.
TEST_F(ConfigCommands, RestoreOfEveryGroupPutsTheChangedSettingsBack) {
  unsetenv("ZV_SIM_HOST");
  ASSERT_EQ(load(), 0);
  for (int slot : {0, 2}) {
    SCOPED_TRACE(slot);
    const std::string port = std::to_string(slot);
    const std::uint16_t shipped = adapter_block(slot).DeviceInfo.keepAliveTimeout;
    ASSERT_EQ(run_line({"-n", port, "KeepAliveTO", std::to_string(shipped + 1)}).rc, 0);
    ASSERT_EQ(adapter_block(slot).DeviceInfo.keepAliveTimeout, shipped + 1);
    const Result r = run_line({"-rdh", port, "A"});
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(adapter_block(slot).DeviceInfo.keepAliveTimeout, shipped);
  }
}

// The first chip's port goes to the defaults restore; the defaults this
// driver answers (all zeros) turn IPv4 off, which the save refuses with its
// reason, and nothing reaches the adapter.
TEST_F(ConfigCommands, RestoreDefaultsOnTheFirstChipAsksTheAdapter) {
  fx::HostDescription h;
  h.add(first_chip_adapter());
  use(h);
  ASSERT_EQ(load(), 0);
  const INITFWISCSI before = adapter_block(0);
  const Result r = run_line({"-rdf", "0"});
  EXPECT_EQ(r.rc, 138) << r.out;
  EXPECT_NE(r.out.find("A value in the InitFW is invalid (IP Address)."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Use -rdh instead"), std::string::npos) << r.out;
  const INITFWISCSI after = adapter_block(0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// -rdf on a first chip whose firmware defaults take IPv4 from DHCP with a
// keep-alive time of their own: the defaults reach the adapter with the
// port's address and name in one save, and a save that fails or is given up
// leaves the port's block as it was (before, the defaults block was written
// whole first, the port's address and name with it).
TEST_F(ConfigCommands, RestoreDefaultsOnTheFirstChipIsOneSave) {
  fx::HostDescription h;
  // A serial of its own: its flash is composed with the address.
  h.add(first_chip_adapter("ZVO0000042", "0000:0d:00",
                           [](int, fx::Function& f) { f.set("ip_address", "192.168.42.10"); }));
  use(h);
  zvsim::IscsiSessions::set_fw_defaults(
      zvsim::current_host()->adapters.front().functions.front().id,
      fx::FwDefaults().version(2).ip_options(0x8000).tcp_options(0x200).keepalive(60).port(3260).bytes());
  ASSERT_EQ(load(), 0);
  const INITFWISCSI before = adapter_block(0);
  ASSERT_NE(before.DeviceInfo.keepAliveTimeout, 60);
  // The failures first, each from the port as it came; then the restore.
  struct Case {
    const char* what;
    std::uint32_t request, sub_code;
    zvsim::IscsiFault fault;
    int rc;
  } cases[] = {
      {"the iSNS settings unread", 0x03, 7, {.ioctl_errno = 5}, 99},
      {"the block's write refused", 0x11, 1, {.status = 9, .address = 0x04000000u}, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::IscsiDriver::set_fault(c.request, c.sub_code, c.fault);
    const Result r = run_line({"-rdf", "0"});
    zvsim::IscsiDriver::reset_faults();
    EXPECT_EQ(r.rc, c.rc) << r.out;
    const INITFWISCSI after = adapter_block(0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << r.out;
  }
  const Result r = run_line({"-rdf", "0"});
  EXPECT_EQ(r.rc, 0) << r.out;
  const INITFWISCSI after = adapter_block(0);
  EXPECT_EQ(after.DeviceInfo.keepAliveTimeout, 60);
  EXPECT_NE(after.DeviceInfo.TCPOptions & 0x200, 0);
  EXPECT_EQ(std::memcmp(after.IPAddr.IPAddress, before.IPAddr.IPAddress, 4), 0);
  auto name = [](const INITFWISCSI& b) {
    const char* t = reinterpret_cast<const char*>(b.iSCSIName);
    return std::string(t, strnlen(t, sizeof b.iSCSIName));
  };
  EXPECT_EQ(name(after), name(before));
  EXPECT_NE(name(before), "");
}

}  // namespace config_commands
