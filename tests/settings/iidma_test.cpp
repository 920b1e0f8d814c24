// Target link speeds on a simulated host: the family rules, the codes the
// beacon target list asks for, the records in both preference files, and
// the walk's messages and results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "core/print.h"
#include "settings/iidma.h"
#include "targets/beacon.h"
#include "zv/paths.h"

namespace {

using namespace enginetest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened reads as an empty string, so a missing preference file shows up as
// a failed has() check in the test.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const kPort16 = "21:00:02:5a:1e:81:00:00";
const char* const kPort8 = "21:00:02:5a:1e:82:00:00";
const char* const kTargetA = "50:00:02:5a:1e:90:00:01";
const char* const kTargetB = "50:00:02:5a:1e:90:00:02";

// A 16 Gb port (family 24) and an 8 Gb port (family 12), each with the same
// two targets, whose speeds start at the port's own.
class Iidma : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    const char* const node16 = "20:00:02:5a:1e:81:00:00";
    const char* const node8 = "20:00:02:5a:1e:82:00:00";
    Adapter a("SN-IDMA-A", "ZV2662");
    a.device(0x2532).subsystem(0x0151).pci("0000:51:00").add(Function::fc("a0", node16, kPort16).set(
        "nvram_image", nvram_file("a.bin", wwn(kPort16), wwn(node16), 0x0151)));
    Adapter b("SN-IDMA-B", "ZV2562");
    b.device(0x2532).subsystem(0x0152).pci("0000:52:00").add(Function::fc("b0", node8, kPort8).set(
        "nvram_image", nvram_file("b.bin", wwn(kPort8), wwn(node8), 0x0152)));
    HostDescription host;
    // The names must match the Function ids above. The loop below then gives both ports the same
    // two targets, so a test can tell a port's effect from a target's.
    host.add(a).add(b).fc_port("a0", 20).fc_port("b0", 21);
    for (int p = 0; p < 2; ++p) {
      host.remote_port(p, RemotePort("20:00:02:5a:1e:90:00:01", kTargetA).port_id(0x010900).add(Lun(0)));
      host.remote_port(p, RemotePort("20:00:02:5a:1e:90:00:02", kTargetB).port_id(0x010a00).add(Lun(0)));
    }
    use(host);
    // One row for each board's subsystem id, the first starting "0x0151,". A row is 29 characters,
    // well inside the buffer.
    std::string rows;
    for (std::uint16_t sub : {0x0151, 0x0152}) {
      char row[64];
      std::snprintf(row, sizeof row, "0x%04X,0x%04X,KXC,Board,TRUE\n", sub, kMaker);
      rows += row;
    }
    properties(rows);
    rebuild();
    // Looked up only after rebuild(), because the tests work on the entries of the list it leaves
    // behind.
    p16_ = listed(kPort16);
    p8_ = listed(kPort8);
    ASSERT_NE(p16_, nullptr);
    ASSERT_NE(p8_, nullptr);
    // The simulated library opens 8 Gb chips; the record makes the first a
    // 16 Gb one for the family rules, which read the chip from it.
    p16_->DeviceChipProperty.DeviceID = 0x2031;
    zvtest::make_dirs(zv_sysroot_etc());
    SetAppPath(dir_.file("install").c_str());  // names both preference files
  }
  // The target list and the two output flags are globals that outlive the fixture. Resetting them
  // here keeps a test that stopped early from leaking its requests into the next one.
  void TearDown() override {
    FreeBeaconTargetList();
    bXmlOutPut = 0;
    bAllHBA = 0;
    EngineHosts::TearDown();
  }
  static std::string zv_sysroot_etc() { return zv::sys_path("/etc"); }
  // A miss records a failure and returns null. speed_of() passes that null on, which
  // GetFCTargetLinkSpeed answers with 234, so the test fails without a crash.
  SDMTarget* target(SDMDevice* d, const char* wwpn) {
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
      if (text(t->DiscTargetProperty.PortWWN) == wwpn) return t;
    ADD_FAILURE() << wwpn;
    return nullptr;
  }
  // Queues a request; nothing reaches a port until one of the SetFCTargetLinkSpeed calls walks the
  // list. The speed is text in Gbps. A failed assertion here ends only this helper, not the
  // calling test.
  static void ask(const char* wwpn, const char* speed) {
    const Wwn w = wwn(wwpn);
    ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, w.data(), speed, 0, 0), 0);
  }
  std::uint32_t speed_of(SDMDevice* d, const char* wwpn) {
    // 0xEE is no speed code used here, so a call that leaves the output alone cannot pass for a
    // real answer.
    std::uint32_t code = 0xEE;
    EXPECT_EQ(GetFCTargetLinkSpeed(d, target(d, wwpn), &code), 0);
    return code;
  }
  SDMDevice* p16_ = nullptr;
  SDMDevice* p8_ = nullptr;
};

// A code spells the decimal speed in hexadecimal digits: 0x16 is 16 Gbps and 0x10 is 10 Gbps, not
// 16. The rule is more than an upper limit, since family 24 takes 0x16 yet refuses the lower 0x10,
// and 25 takes 0x32 but also refuses 0x10. A code outside the known set, such as 0x20, converts to
// 0.
TEST(IidmaRules, TheFamilyDecidesTheHighestCodeAndTheRefusedOnes) {
  struct Case {
    int family;
    std::uint32_t code;
    bool allowed;
  } cases[] = {{10, 0x4, true},  {11, 0x8, false}, {12, 0x8, true},   {12, 0x10, false}, {15, 0x10, true},
               {26, 0x16, false}, {24, 0x16, true}, {24, 0x10, false}, {21, 0x32, false}, {25, 0x32, true},
               {25, 0x10, false}, {16, 0x32, true}, {100, 0x16, true}, {9, 0x2, false}};
  for (const Case& c : cases) EXPECT_EQ(zvsettings::iidma_code_allowed(c.family, c.code), c.allowed) << c.family << " " << c.code;
  EXPECT_EQ(zvsettings::iidma_gbps(0x16), 16);
  EXPECT_EQ(zvsettings::iidma_gbps(0x20), 0);
}

TEST_F(Iidma, ASelectedTargetGetsTheHexadecimalCodeAndBothFilesTheRecord) {
  ask(kTargetA, "16");
  Capture out;
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 0);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "New iiDMA setting (16 Gbps) has been applied to target 50-00-02-5A-1E-90-00-01")) << text;
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x16u);
  EXPECT_EQ(g_BeaconTargetList, nullptr) << "the list is consumed";
  // The key joins the port's and the target's WWPN without colons, and the value is the code in
  // decimal: "16" becomes 0x16, which is 1 * 16 + 6 = 22.
  const std::string key = "node.agent.iidma.2100025a1e810000.5000025a1e900001=22";
  EXPECT_TRUE(has(read(zv::sys_path(TCLIGetGlobalAliasFileName())), key)) << TCLIGetGlobalAliasFileName();
  EXPECT_TRUE(has(read(TCLIGetAliasFileName()), key)) << TCLIGetAliasFileName();

  // 10 Gbps is below this port's top speed but is still refused for its family, and the target
  // keeps the speed it had.
  ask(kTargetB, "10");
  Capture refused;
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 233);
  EXPECT_TRUE(has(refused.take(), "Unsupported iiDMA setting (10 Gbps) for all target(s) on this HBA (Instance"));
  EXPECT_NE(speed_of(p16_, kTargetB), 0x10u);

  // No target on the host has this WWPN, so the walk matches nothing and answers 234 rather than
  // the 233 of an unsupported speed.
  ask("50:00:02:5a:1e:90:00:09", "4");
  Capture none;
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 234);
  EXPECT_TRUE(has(none.take(), "Configuration aborted. Unable to find specified target(s)"));
}

TEST_F(Iidma, AllTargetsTakeTheirOwnEntryTheAllTargetsEntryOrFour) {
  Capture out;
  // Nothing has been asked yet, so both targets fall back to 4 Gbps.
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargets(p16_), 0);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x4u);
  EXPECT_EQ(speed_of(p16_, kTargetB), 0x4u);

  // The all-targets entry is queued first, yet the second target still gets its own 2 Gbps: a
  // target's own entry wins whatever the order.
  ask("00:00:00:00:00:00:00:00", "8");
  ask(kTargetB, "2");
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargets(p16_), 0);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x8u);
  EXPECT_EQ(speed_of(p16_, kTargetB), 0x2u);

  // 10 Gbps is beyond the 8 Gb family: the walk stops at the first target.
  ask("00:00:00:00:00:00:00:00", "10");
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargets(p8_), 233);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Unsupported iiDMA setting (10 Gbps) for all target(s) on this HBA (Instance")) << text;
  EXPECT_EQ(speed_of(p8_, kTargetA), 0x8u) << "the port's own speed, untouched";
  EXPECT_EQ(speed_of(p8_, kTargetB), 0x8u);
}

TEST_F(Iidma, AnUnwritableRecordGives237WhileTheDriverKeepsTheSpeed) {
  // A directory where the installation directory's file should be.
  zvtest::make_dirs(TCLIGetAliasFileName());
  ask(kTargetA, "8");
  Capture out;
  // The driver is set even though the record fails, so 237 does not mean the speed is unchanged.
  // Blocking one of the two files is enough to get it.
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 237);
  EXPECT_TRUE(has(out.take(), "was not succesfully written to config file!"));
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x8u);
}

TEST_F(Iidma, ReadsAnswerByPortTargetAndFamily) {
  std::uint32_t code = 0xEE;
  EXPECT_EQ(GetFCTargetLinkSpeed(nullptr, nullptr, &code), 230);
  EXPECT_EQ(code, 0xEEu) << "untouched without a port";
  // Once there is a port, the output is cleared even when the call fails: a null target gives 234
  // and an unknown one 230, both with code 0. Only the missing port leaves it untouched.
  EXPECT_EQ(GetFCTargetLinkSpeed(p16_, nullptr, &code), 234);
  EXPECT_EQ(code, 0u);
  SDMTarget stranger{};
  stranger.DiscTargetProperty.PortWWN[0] = 0x51;
  code = 0xEE;
  EXPECT_EQ(GetFCTargetLinkSpeed(p16_, &stranger, &code), 230);
  EXPECT_EQ(code, 0u);
  // The setter has its own results for the same mistakes: 8 for a missing port and 231 for an
  // unknown target.
  EXPECT_EQ(SetFCTargetIIDMA(nullptr, nullptr, 0x4), 8);
  EXPECT_EQ(SetFCTargetIIDMA(p16_, &stranger, 0x4), 231);
}

TEST_F(Iidma, EveryPortWalkReportsAFailureOfAnEarlierPort) {
  ask("00:00:00:00:00:00:00:00", "16");
  Capture out;
  // The 16 Gb port takes it, the 8 Gb port refuses it.
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargetsAllHBAs(), 233);
  // The refusal on one port neither prevents nor undoes the change on the other, and the list is
  // released although the walk as a whole failed.
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x16u);
  EXPECT_EQ(g_BeaconTargetList, nullptr);
}

}  // namespace
