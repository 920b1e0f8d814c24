// DCBX of the converged adapters' iSCSI ports: the classic and IEEE displays
// by family over the simulated DCBX region, the dialogues over a scripted
// console, the saves that keep what they do not own, the start-up copy, and
// the TLV displays both over the simulator's DCBX answers and on blocks
// built by hand (counts and lengths larger than the blocks).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scripted_console.h"
#include "sim_port.h"

namespace {

using simport::count;
using simport::output_of;
using Bytes = std::vector<std::uint8_t>;

// Region bytes of the stored settings (the device library's layouts).
constexpr std::size_t kEnableByte = 32;     // bit 4 enabled, bits 5-6 pause type
constexpr std::size_t kOldSanShare = 86;    // 0x8242
constexpr std::size_t kFlagsByte = 338;     // willing, borrowing, TX mode
constexpr std::size_t kGroupPercent = 344;  // eight entries, reversed in fours
constexpr std::size_t kIeeeFlags = 412;     // ETS willing, PFC willing, recommend, enabled
constexpr std::size_t kIeeeBandwidth = 392;

// Keeps the group's block of four and turns round the place within it. Group 0 lies at 344 + 0 + 3
// = 347, group 2 at 345 and group 7 at 344 + 4 + 0 = 348. Indexing the region by the plain group
// number would hit a neighbour in the same block.
std::size_t group_byte(unsigned g) { return kGroupPercent + (g & ~3u) + (3 - (g & 3u)); }

// One converged adapter as the simulator needs it. The PCI device ID and the model are separate
// values that differ, 0x8022 against 0x8242 for K7X, so a new family has to give both.
struct Family {
  const char* name;
  std::uint16_t pci;
  std::uint32_t model;
};
constexpr Family kK7X{"K7X", 0x8022, 0x8242};
constexpr Family kBirch{"Birch", 0x8032, 0x8342};
constexpr Family kCedar{"Cedar", 0x8042, 0x8442};

class DcbxOps : public simport::SimPort {
 protected:
  // Puts one simulated port of the family in place and returns its table entry. The stored
  // settings are not part of it: a test that needs them calls put_dcbx_region() afterwards. The
  // optional description shapes the simulator's DCBX answers.
  hbaEntry_t& use_family(const Family& f, const simport::Json& dcbx = simport::Json::object()) {
    return use(f.pci, f.model, [&](simport::fx::Function& fn) {
      // An empty description is not set at all, so the function stays as the simulator made it.
      if (!dcbx.empty()) fn.set("dcbx", dcbx);
    });
  }
  // A region with pause type 2, 30 percent SAN share on the K7X layout, and
  // groups of 10, 20, ... 80 percent with IEEE enabled on the later ones.
  Bytes stored(bool ieee) {
    // Bytes not named below stay 0, and tests rest on that: PFC willing, for one, is expected to
    // read false. The K7X share and the later groups go into the same image, so one region serves
    // every family and the display has to pick the fields that belong to it.
    Bytes r(1024, 0);
    // 0x10 | 0x40 = 0x50: the enable bit, and pause type 2 in bits 5-6.
    r[kEnableByte] = 0x10 | 2 << 5;
    r[kOldSanShare] = 30;
    r[kFlagsByte] = 0x01;
    // Eight different values, so a display or save that mixed up the byte order would show a wrong
    // percentage: group 0's 10 goes to byte 347, group 7's 80 to byte 348.
    for (unsigned g = 0; g < 8; ++g) r[group_byte(g)] = static_cast<std::uint8_t>(10 * (g + 1));
    // 0x09: enabled (bit 3) and ETS willing (bit 0), with PFC willing and the recommendation left
    // off.
    if (ieee) r[kIeeeFlags] = 0x08 | 0x01;
    // The first byte of a table reversed in fours like the groups, so it comes back as traffic
    // class 3, which the start-up test checks.
    r[kIeeeBandwidth] = 0x42;
    return r;
  }
  // A hand-made Birch or K7X port (no device calls) for the dialogues.
  hbaEntry_t& dialog_port(std::uint16_t pci) {
    // Starts from an empty entry, so settings a test does not set read as 0 and show as such in
    // the prompts. The table points at the fixture's own entry; a second call reuses it and wipes
    // what the first port held.
    entry_ = hbaEntry_t{};
    entry_.ChipInfo.DeviceID = pci;
    // Ports other than 0x8022 get model 0x8342, also 0x8042 and 0x4032. The dialogues still tell
    // 0x8032 from 0x4032, so it is the device ID that decides which questions are asked.
    entry_.hbaModel = pci == 0x8022 ? 0x8242 : 0x8342;
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
};

TEST_F(DcbxOps, DisplayFollowsTheFamily) {
  struct Case {
    Family f;
    bool san_share;
  } cases[] = {{kK7X, true}, {kBirch, false}, {kCedar, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f.name);
    use_family(c.f);
    put_dcbx_region(stored(false));
    // Starts at -1 so that the 0 expected below has to come from the call.
    int rc = -1;
    const std::string out = output_of([&] { rc = hbaDisplayDCBXPortSettings(); });
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("DCBxEnabled: true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Port Pause Type: Per Priority\n"), std::string::npos);
    // Compares presence with the expectation, so the line must be there on K7X and must be missing
    // on the other two, although their region holds the 30 as well.
    EXPECT_EQ(out.find("SAN Bandwidth Percentage: 30\n") != std::string::npos, c.san_share) << out;
    EXPECT_EQ(count(out, "Priority Group "), c.san_share ? 0 : 8);
    if (!c.san_share) EXPECT_NE(out.find("Priority Group 7 Bandwidth Percentage: 80\n"), std::string::npos);
  }
  // Another family: nothing shown, nothing read, 0.
  use(0x4032, 0x4032);
  int rc = -1;
  EXPECT_EQ(output_of([&] { rc = hbaDisplayDCBXPortSettings(); }), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(output_of([&] { rc = hbaDisplayIEEEDCBXPortSettings(); }), "");
  EXPECT_EQ(rc, 0);
}

TEST_F(DcbxOps, NamesOfValuesPastTheirTablesAreUnknown) {
  struct Case {
    std::uint32_t pause, mode;
    const char* pause_text;
    const char* mode_text;
  } cases[] = {
      {0, 0, "Disabled", "Bandwidth"}, {1, 1, "Standard", "Strict"},
      {3, 2, "Unknown", "Unknown"},    {0xFFFFFFFF, 0x80000000, "Unknown", "Unknown"},
  };
  // Goes straight to the display with a filled structure, because the region could not carry these
  // values: its pause type has two bits and ends at 3. 0xFFFFFFFF and 0x80000000 would also turn
  // negative in a signed comparison and slip under an upper limit, so they check that the limit
  // holds for the whole unsigned range.
  for (const Case& c : cases) {
    ISCSI_DCBX_PORT_CONFIG config{};
    config.Port_Pause_Type = c.pause;
    config.PriorityTXMode = c.mode;
    const std::string out = output_of([&] { tcix::show_dcbx_config(config, false); });
    EXPECT_NE(out.find(std::string("Port Pause Type: ") + c.pause_text + "\n"), std::string::npos) << c.pause;
    EXPECT_NE(out.find(std::string("Priority Tx Mode: ") + c.mode_text + "\n"), std::string::npos) << c.mode;
  }
}

TEST_F(DcbxOps, IeeeDisplayOnCedarOnly) {
  use_family(kCedar);
  put_dcbx_region(stored(true));
  int rc = -1;
  const std::string out = output_of([&] { rc = hbaDisplayIEEEDCBXPortSettings(); });
  EXPECT_EQ(rc, 0);
  // The three lines decode flag byte 0x09: bit 3 enabled, bit 0 ETS willing, bit 1 clear for PFC.
  EXPECT_NE(out.find("IEEE DCBxEnabled   : true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ETS Config Willing : true\n"), std::string::npos);
  EXPECT_NE(out.find("PFC Config Willing : false\n"), std::string::npos);
  // A family without the IEEE settings is turned away with 0 and no text, not with an error.
  use_family(kBirch);
  EXPECT_EQ(output_of([&] { rc = hbaDisplayIEEEDCBXPortSettings(); }), "");
  EXPECT_EQ(rc, 0);
}

TEST_F(DcbxOps, StartUpCopiesTheStoredSettings) {
  hbaEntry_t& e = use_family(kCedar);
  put_dcbx_region(stored(true));
  EXPECT_EQ(hba_update_port_dcbx_properties(), 0);
  const hbaDcbxSettings_t& d = e.dcbxSettings;
  EXPECT_EQ(d.IsDCBXEnabled, 1);
  EXPECT_EQ(d.Port_Pause_Type, 2u);
  EXPECT_EQ(d.IsIEEEDCBXEnabled, 1);
  EXPECT_EQ(d.ETSConfigWilling, 1);
  EXPECT_EQ(d.GroupPercentages[0], 10);
  EXPECT_EQ(d.GroupPercentages[7], 80);
  EXPECT_EQ(d.IEEETrafficClassBandwidth[3], 0x42u) << "widened from the byte table";

  // A failed read leaves the copy as it was.
  hbaEntry_t& k = use_family(kK7X);
  // A marker value that would be lost if a failed read cleared the copy or filled it from a
  // partial answer.
  k.dcbxSettings.SAN_Bandwidth_Percentage = 55;
  // The fault on 0x10 hits the read of the settings; errno 5 is EIO. The save test below puts the
  // same fault on 0x11 for the write.
  zvsim::IscsiDriver::set_fault(0x10, 1, {.ioctl_errno = 5});
  EXPECT_NE(hba_update_port_dcbx_properties(), 0);
  EXPECT_EQ(k.dcbxSettings.SAN_Bandwidth_Percentage, 55u);
}

// A copy the start-up could not read holds zeros: a dialogue that showed
// and kept them would save them over the adapter's settings. It reads the
// settings again first, and asks nothing when they still cannot be read.
TEST_F(DcbxOps, DialogueOverACopyTheStartUpCouldNotReadReadsItAgain) {
  // Each dialogue is run twice, once with the adapter readable again and once with it still
  // failing. shown is a prompt that proves the stored values were fetched; nullptr means that no
  // question may appear.
  struct Case {
    const char* what;
    bool ieee;
    std::optional<std::uint32_t> failing_reads;  // none: every read fails
    int rc;
    const char* shown;
  } cases[] = {
      {"classic, read again", false, 1, 0, "Port Pause Type[Per Priority Pause]:"},
      {"classic, still unread", false, std::nullopt, 99, nullptr},
      {"IEEE, read again", true, 1, 0, "IEEE DCBX Enable(true,false)[true]:"},
      {"IEEE, still unread", true, std::nullopt, 99, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tcix::forget_reads();
    hbaEntry_t& e = use_family(kCedar);
    const Bytes held = stored(true);
    put_dcbx_region(held);
    // With times at 1 the start-up read below uses the fault up and the dialogue's own read
    // succeeds. With no number given the fault stays, so the dialogue's read fails too and it ends
    // with 99.
    zvsim::IscsiDriver::set_fault(0x10, 1, {.ioctl_errno = 5, .times = c.failing_reads});
    ASSERT_NE(hba_update_port_dcbx_properties(), 0);
    // The region holds pause type 2 while the copy holds 0, so a prompt that offers per-priority
    // pause can only come from a fresh read.
    ASSERT_EQ(e.dcbxSettings.Port_Pause_Type, 0u);
    // Classic: every answer but the first two kept as shown; IEEE: four flags.
    zvtest::ScriptedConsole console(c.ieee ? "false\ntrue\nfalse\ntrue\n" : "false\ntrue\n" + std::string(24, '\n'));
    int rc = -1;
    const tcixtest::Output said = tcixtest::capture(
        [&] { rc = c.ieee ? hbaConfigureIEEEDCBXPortSettings() : hbaConfigureDCBXPortSettings(); });
    EXPECT_EQ(rc, c.rc);
    // Prompts go to the console and the refusal to the captured streams, so all three are joined
    // before searching.
    const std::string out = console.output() + said.out + said.err;
    if (c.shown == nullptr) {
      EXPECT_NE(out.find("inst 0 The DCBX settings could not be read"), std::string::npos) << out;
      EXPECT_EQ(out.find("Enable(true,false)"), std::string::npos) << "nothing is asked: " << out;
      // A dialogue that gave up must not have written anything: the region is compared byte for
      // byte.
      EXPECT_EQ(dcbx_region(), held);
      continue;
    }
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    ASSERT_EQ(c.ieee ? hbaSaveIEEEDCBXPortSettings() : hbaSaveDCBXPortSettings(), 0);
    const Bytes r = dcbx_region();
    if (c.ieee) {
      // From 0x09 the four answers false, true, false, true clear bit 3, keep bit 0, leave bit 1
      // clear and set bit 2: 0x01 | 0x04 = 0x05.
      EXPECT_EQ(r[kIeeeFlags], 0x05) << "IEEE off, ETS willing, a recommendation made";
      EXPECT_EQ(r[kIeeeBandwidth], 0x42) << "the tables as the adapter had them";
    } else {
      // 0x50 without the enable bit is 0x40. Had the empty answers kept the zeroed copy, the pause
      // bits would be lost here and the group percentages below would be 0.
      EXPECT_EQ(r[kEnableByte], 2 << 5) << "DCBX off, the pause type the adapter had";
      EXPECT_EQ(r[kFlagsByte] & 1, 1);
      for (unsigned g = 0; g < 8; ++g) EXPECT_EQ(r[group_byte(g)], 10 * (g + 1)) << g;
    }
  }
}

// Both saves write the same region from one copy in memory, so each has to carry over the other's
// fields from the adapter. The test changes fields on both sides of the copy and looks at the
// region after each save.
TEST_F(DcbxOps, ClassicSaveKeepsTheIeeeSettingsAndIeeeSaveKeepsTheClassic) {
  hbaEntry_t& e = use_family(kCedar);
  put_dcbx_region(stored(true));
  ASSERT_EQ(hba_update_port_dcbx_properties(), 0);
  e.dcbxSettings.IsWilling = 0;
  e.dcbxSettings.GroupPercentages[2] = 5;
  ASSERT_EQ(hbaSaveDCBXPortSettings(), 0);
  Bytes r = dcbx_region();
  EXPECT_EQ(r[kFlagsByte] & 1, 0) << "the classic field was written";
  EXPECT_EQ(r[group_byte(2)], 5);
  EXPECT_EQ(r[kIeeeFlags], 0x09) << "the IEEE flags stay as the adapter had them";
  EXPECT_EQ(r[kIeeeBandwidth], 0x42) << "and so do the IEEE tables";

  // Clearing enabled and adding the recommendation turns 0x09 into 0x01 | 0x04 = 0x05. ETS willing
  // comes along from the copy the start-up made.
  e.dcbxSettings.IsIEEEDCBXEnabled = 0;
  e.dcbxSettings.MakeRecommendation = 1;
  e.dcbxSettings.GroupPercentages[2] = 77;  // not the IEEE save's to write
  ASSERT_EQ(hbaSaveIEEEDCBXPortSettings(), 0);
  r = dcbx_region();
  EXPECT_EQ(r[kIeeeFlags], 0x05);
  // Still the 5 of the classic save: the 77 waiting in the copy was not written.
  EXPECT_EQ(r[group_byte(2)], 5);
  EXPECT_EQ(r[kEnableByte], 0x10 | 2 << 5);

  // A write the flash refuses is reported, for both saves.
  e.dcbxSettings.GroupPercentages[2] = 6;
  // No times are given, so the fault outlasts the first save and the second one meets it as well.
  zvsim::IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5});
  EXPECT_NE(hbaSaveDCBXPortSettings(), 0);
  // The region holds the IEEE flag off by now, so this gives the second save a difference to
  // write.
  e.dcbxSettings.IsIEEEDCBXEnabled = 1;
  EXPECT_NE(hbaSaveIEEEDCBXPortSettings(), 0);
  // Without a port there is nothing to save.
  std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  // With an empty port table both saves answer 0, not an error.
  EXPECT_EQ(hbaSaveDCBXPortSettings(), 0);
  EXPECT_EQ(hbaSaveIEEEDCBXPortSettings(), 0);
}

TEST_F(DcbxOps, AllPortsDisplayWithoutPorts) {
  // No port was set up in this test, so the four commands must agree on the message and on 172.
  for (auto display : {hbaDisplayDCBXSettingsForAllPorts, hbaDisplayIEEEDCBXSettingsForAllPorts,
                       hbaDisplayDetailedTLVSettingsForAllPorts, hbaDisplayRAWTLVSettingsForAllPorts}) {
    int rc = -1;
    EXPECT_EQ(output_of([&] { rc = display(); }), "No HBAs Detected in system\n\n");
    EXPECT_EQ(rc, 172);
  }
}

// ---- Dialogues --------------------------------------------------------------

TEST_F(DcbxOps, ClassicDialogueAnswers) {
  // The answers after the two opening flags on a port with groups: pause type 0, both CoS values
  // kept by empty lines, TX mode 0, two more zeros, then the eight percentages 10, 20, 30, 40, 0,
  // 0, 0, 0. Cases that answer the pause type themselves use substr(2), which drops the leading
  // "0" and its line end.
  const std::string rest_birch = "0\n\n\n0\n0\n0\n10\n20\n30\n40\n0\n0\n0\n0\n";
  struct Case {
    const char* what;
    std::string typed;
    int rc;
    // How often the question must appear, which shows what counts as an answer. In the first case
    // two empty lines are refused and "TRUE" is taken in capitals, so the question comes three
    // times.
    int enable_prompts;
    int pause_prompts;
    // The last three fields are the copy after the dialogue. Where input ends early they equal the
    // starting values 2, 1 and 44, even in the last case, where pause type 0 and group share 12
    // had already been typed.
    std::uint32_t pause;
    std::uint32_t tx_mode;
    std::uint8_t group0;
  } cases[] = {
      {"empty lines until true", "\n\nTRUE\nfalse\n" + rest_birch, 0, 3, 1, 0, 0, 10},
      // Enter keeps what the brackets show, as at the numeric prompts.
      {"empty pause type and TX mode keep their values", "true\ntrue\n\n3\n4\n\n0\n0\n40\n" + std::string(7, '\n'),
       0, 1, 1, 2, 1, 40},
      // Option 1 is labelled per-priority pause: it stores 2, not 1 (standard).
      {"pause type 2 is asked again, option 1 is per-priority pause", "true\ntrue\n2\n1\n" + rest_birch.substr(2), 0, 1,
       2, 2, 0, 10},
      {"text is no option", "true\ntrue\nabc\n0\n" + rest_birch.substr(2), 0, 1, 2, 0, 0, 10},
      {"a share above 100 is asked again", "true\ntrue\n0\n\n\n0\n0\n0\n300\n60\n" + std::string(7, '\n'), 0, 1, 1,
       0, 0, 60},
      {"end of input at the first prompt", "\n", 100, 2, 0, 2, 1, 44},
      // Cut short: the copy is put back as it was.
      {"end of input among the groups", "true\ntrue\n0\n\n\n0\n0\n0\n12\n", 100, 1, 1, 2, 1, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hbaEntry_t& e = dialog_port(0x8032);
    // The starting values are not 0, so a value that was kept or put back can be told from one
    // that was merely cleared.
    e.dcbxSettings.Port_Pause_Type = 2;
    e.dcbxSettings.PriorityTXMode = 1;
    e.dcbxSettings.SAN_Priority_CoS = 3;
    e.dcbxSettings.FCoE_Priority_CoS = 4;
    e.dcbxSettings.GroupPercentages[0] = 44;
    e.dcbxSettings.GroupPercentages[1] = 45;
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(hbaConfigureDCBXPortSettings(), c.rc);
    const std::string out = console.output();
    EXPECT_EQ(count(out, "DCBX Enable(true,false)[false]:"), c.enable_prompts) << out;
    EXPECT_EQ(count(out, "Port Pause Type[Per Priority Pause]:"), c.pause_prompts) << out;
    EXPECT_EQ(e.dcbxSettings.Port_Pause_Type, c.pause);
    EXPECT_EQ(e.dcbxSettings.PriorityTXMode, c.tx_mode);
    EXPECT_EQ(e.dcbxSettings.GroupPercentages[0], c.group0);
    // A dialogue cut short does not reach the later prompts, so they are checked for completed
    // ones only.
    if (c.rc == 0) {
      EXPECT_EQ(e.dcbxSettings.SAN_Priority_CoS, 3u) << "an empty answer keeps the value";
      EXPECT_NE(out.find("Priority TX Mode[Strict]:"), std::string::npos);
      EXPECT_NE(out.find("Priority Group 5 Percentage[0]:"), std::string::npos);
      EXPECT_EQ(out.find("SAN Bandwidth Percentage["), std::string::npos);
    }
  }
}

TEST_F(DcbxOps, K7XDialogueAsksTheTwoSharesAndOtherFamiliesNothing) {
  hbaEntry_t& e = dialog_port(0x8022);
  e.dcbxSettings.LAN_Bandwidth_Percentage = 70;
  // Standard pause, set by another tool, is named so and kept by Enter.
  e.dcbxSettings.Port_Pause_Type = 1;
  // In order: both flags false, pause type kept, CoS 5 and 6, TX mode 1, two further options at 1,
  // then the SAN share, where 300 is refused and 40 taken, and an empty line that keeps the LAN
  // share of 70.
  zvtest::ScriptedConsole console("false\nfalse\n\n5\n6\n1\n1\n1\n300\n40\n\n");
  EXPECT_EQ(hbaConfigureDCBXPortSettings(), 0);
  const std::string out = console.output();
  EXPECT_EQ(count(out, "SAN Bandwidth Percentage[0]:"), 2) << out;
  EXPECT_NE(out.find("LAN Bandwidth Percentage[70]:"), std::string::npos);
  EXPECT_NE(out.find("Port Pause Type[Standard]:"), std::string::npos) << out;
  EXPECT_EQ(out.find("Priority Group 0 Percentage"), std::string::npos);
  const hbaDcbxSettings_t& d = e.dcbxSettings;
  EXPECT_EQ(d.SAN_Bandwidth_Percentage, 40u);
  EXPECT_EQ(d.LAN_Bandwidth_Percentage, 70u);
  EXPECT_EQ(d.Port_Pause_Type, 1u);
  EXPECT_EQ(d.SAN_Priority_CoS, 5u);
  EXPECT_EQ(d.FCoE_Priority_CoS, 6u);
  EXPECT_EQ(d.PriorityTXMode, 1u);
  EXPECT_EQ(d.LAN_BW_to_SAN, 1);

  // The IEEE dialogue belongs to Cedar; a K7X port is refused with 0.
  console.feed("true\ntrue\ntrue\ntrue\n");
  EXPECT_EQ(hbaConfigureIEEEDCBXPortSettings(), 0);
  EXPECT_EQ(e.dcbxSettings.IsIEEEDCBXEnabled, 0);
  dialog_port(0x4032);
  EXPECT_EQ(hbaConfigureDCBXPortSettings(), 0);
}

TEST_F(DcbxOps, IeeeDialogueSetsTheFourFlags) {
  hbaEntry_t& e = dialog_port(0x8042);
  {
    // "yes" is no answer, so the first question comes twice, and "True" is taken in any case. An
    // empty line does not settle a flag either: the third question is repeated and takes the
    // second "false", which leaves "true" for the recommendation.
    zvtest::ScriptedConsole console("yes\nTrue\nfalse\n\nfalse\ntrue\n");
    EXPECT_EQ(hbaConfigureIEEEDCBXPortSettings(), 0);
    EXPECT_EQ(count(console.output(), "IEEE DCBX Enable(true,false)[false]:"), 2);
  }
  EXPECT_EQ(e.dcbxSettings.IsIEEEDCBXEnabled, 1);
  EXPECT_EQ(e.dcbxSettings.ETSConfigWilling, 0);
  EXPECT_EQ(e.dcbxSettings.PFCConfigWilling, 0);
  EXPECT_EQ(e.dcbxSettings.MakeRecommendation, 1);
  // The input ends after the first flag, so the typed "false" must not reach the entry.
  zvtest::ScriptedConsole console("false\n");
  EXPECT_EQ(hbaConfigureIEEEDCBXPortSettings(), 100);
  EXPECT_EQ(e.dcbxSettings.IsIEEEDCBXEnabled, 1) << "a dialogue cut short leaves the flags as they were";
}

// ---- TLV displays -----------------------------------------------------------

std::unique_ptr<ISCSI_DCBX_TLV_SET> block() {
  auto b = std::make_unique<ISCSI_DCBX_TLV_SET>();
  // Counts, IDs and bandwidths that a test leaves alone must read as 0; the priority group test
  // expects "Percentage:0" for a group it did not fill.
  std::memset(b.get(), 0, sizeof *b);
  return b;
}

TEST_F(DcbxOps, ApplicationBlockHoldsToItsEightEntries) {
  struct Case {
    std::uint8_t count;
    int entries;
  } cases[] = {{0, 0}, {3, 3}, {8, 8}, {20, 8}, {255, 8}};
  // The count is the adapter's word and may exceed the table. 3 lists three entries, while 20 and
  // 255 stop at the eight the block has.
  for (const Case& c : cases) {
    auto b = block();
    b->AppProtoCount = c.count;
    for (int i = 0; i < 8; ++i) {
      b->App[i].AppProtocolID = static_cast<std::uint16_t>(0x8900 + i);
      // Entry i has just bit i set, so entry 0 carries 0x01 and entry 2 carries 0x04.
      b->App[i].UserPriority8021Q = static_cast<std::uint8_t>(1u << i);
    }
    const std::string out = output_of([&] { displayDCBXDetailApplicationTLVParams("Current", b.get()); });
    EXPECT_EQ(count(out, "Application Protocol ID : 0x"), c.entries) << int(c.count);
    EXPECT_NE(out.find("   Parameter Type: Current\n"), std::string::npos);
    // Only entry 2 has this bit, and it is listed only when the count is above 2.
    if (c.entries > 2) EXPECT_NE(out.find("   Bit 2 Protocol traffic enabled on Priority 2: Yes\n"), std::string::npos);
  }
  EXPECT_EQ(output_of([&] { displayDCBXDetailApplicationTLVParams(nullptr, block().get()); }), "");
}

TEST_F(DcbxOps, PriorityGroupBlockPairsOddBeforeEven) {
  auto b = block();
  // IDs from 10 to 17 cannot be mistaken for the priority numbers 0 to 7, so a swapped pair would
  // show in the text.
  for (int p = 0; p < 8; ++p) b->Priorities[p].GroupID = static_cast<std::uint8_t>(10 + p);
  b->Groups[3].Bandwidth = 25;
  b->NumPG_TCs = 4;
  const std::string out = output_of([&] { displayDCBXDetailTLV_PriorityGroupsParams("Local", b.get()); });
  EXPECT_NE(out.find("   Priority Group ID of Priority 1:11\n   Priority Group ID of Priority 0:10\n\n"
                     "   Priority Group ID of Priority 3:13\n   Priority Group ID of Priority 2:12\n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   Priority Group ID of Priority 6:16\n\n   Priority Group 0 Percentage:0\n"), std::string::npos);
  EXPECT_NE(out.find("   Priority Group 3 Percentage:25\n"), std::string::npos);
  EXPECT_NE(out.find("Number of Traffic Classes Supported: 4\n"), std::string::npos);
}

TEST_F(DcbxOps, RawRowsFollowTheTotalAndStayInTheArea) {
  struct Case {
    std::uint32_t current, local, remote;
    // Rows hold eight bytes and come to total / 8 + 1, where the total is the sum of the three
    // lengths: 0 gives 1, 16 gives 3, 7 + 1 = 8 gives 2. They end at 97, the count for 3 * 256 =
    // 768, so 5000 three times gives 97 as well. The last case also overflows a 32-bit sum and
    // must still end there.
    int rows;
  } cases[] = {
      {0, 0, 0, 1}, {16, 0, 0, 3}, {7, 1, 0, 2}, {256, 256, 256, 97}, {5000, 5000, 5000, 97},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 97},
  };
  for (const Case& c : cases) {
    auto t = std::make_unique<ISCSI_DCBX_TLV_DATA>();
    std::memset(t.get(), 0, sizeof *t);
    t->CurrentTLVs.RawTLVs.AllTLVLength = c.current;
    t->LocalTLVs.RawTLVs.AllTLVLength = c.local;
    t->RemoteTLVs.RawTLVs.AllTLVLength = c.remote;
    t->AllRawTLVs[0] = 0xAB;
    const std::string out = output_of([&] { tcix::show_raw_tlvs(*t); });
    // Cuts the text before the per-feature sections, so that the rows of the whole data are
    // counted alone by their three leading blanks.
    const std::string head = out.substr(0, out.find("\nCurrent - App Raw TLVs:"));
    EXPECT_EQ(count(head, "   "), c.rows) << c.current << " " << c.local;
    EXPECT_NE(head.find("   ab 00 00 00 00 00 00 00 \n"), std::string::npos);
    // The headings come in full whatever the lengths say.
    EXPECT_EQ(count(out, "Raw TLVs:\n"), 9);
  }
}

TEST_F(DcbxOps, TlvDisplaysOverTheAdapterAnswer) {
  // The operational copy's whole data is 16 bytes.
  const simport::Json copies = simport::Json::array(
      {simport::Json::object(), {{"all", "0102030405060708090a0b0c0d0e0f10"}}, simport::Json::object()});
  use_family(kBirch, {{"copies", copies}, {"control1", 0}});
  int rc = -1;
  const std::string raw = output_of([&] { rc = hbaDisplayRAWTLVPortSettings(); });
  EXPECT_EQ(rc, 0) << raw;
  EXPECT_NE(raw.find("DCBX Parameters Raw for CNA instance 0 - ZVTEST8342\n"), std::string::npos) << raw;
  const std::string detail = output_of([&] { rc = hbaDisplayDetailedTLVPortSettings(); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(detail.find("DCBX OperModeOfPGFeature: "), std::string::npos) << detail;
  EXPECT_EQ(count(detail, "   Parameter Type: "), 9);

  // Twenty application entries in a reply longer than its block: eight are
  // shown and nothing is read past the answer.
  std::string app = "";
  // Four bytes of header inside the TLV and six for each application entry: 4 + 120 = 124.
  const std::size_t len = 4 + 6 * 20;
  char head[16];
  // The first two bytes pack a 7-bit type and a 9-bit length: type 4 and length 124 give 08 7c.
  // The four header bytes follow.
  std::snprintf(head, sizeof head, "%02x%02x00008000", 4 << 1 | static_cast<int>(len >> 8), static_cast<int>(len & 0xFF));
  app = head;
  for (int i = 0; i < 20; ++i) {
    char e[16];
    // Twelve hex digits, six bytes, as the length above counts on. The last byte is the priority
    // bit map and wraps after eight entries.
    std::snprintf(e, sizeof e, "89%02x01001b%02x", 6 + i, 1 << (i % 8));
    app += e;
  }
  const simport::Json many = simport::Json::array({{{"app", app}}, {{"app", app}}, {{"app", app}}});
  use_family(kCedar, {{"copies", many}, {"reply_length", 600}});
  const std::string apps = output_of([&] { rc = hbaDisplayDetailedTLVPortSettings(); });
  EXPECT_EQ(rc, 0);
  // An upper bound of eight entries in each of the three copies. The next check keeps an empty
  // display from passing.
  EXPECT_LE(count(apps, "Application Protocol ID : 0x"), 3 * 8) << apps;
  EXPECT_GT(count(apps, "Application Protocol ID : 0x"), 0) << apps;
  output_of([&] { rc = hbaDisplayRAWTLVPortSettings(); });
  EXPECT_EQ(rc, 0);

  // K7X: both refused with 0 and nothing shown.
  use_family(kK7X);
  EXPECT_EQ(output_of([&] { rc = hbaDisplayRAWTLVPortSettings(); }), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(output_of([&] { rc = hbaDisplayDetailedTLVPortSettings(); }), "");
  EXPECT_EQ(rc, 0);
  // A refused request is the device status, nothing shown.
  use_family(kCedar, {{"mailbox_status", 0x4005}});
  std::string out = output_of([&] { rc = hbaDisplayDetailedTLVPortSettings(); });
  EXPECT_NE(rc, 0);
  EXPECT_EQ(out, "");
}

}  // namespace
