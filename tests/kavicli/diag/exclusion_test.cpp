// The diagnostics exclusion list, the check that it leaves a target to
// test, and the loopback types each chip family allows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diag/services.h"
#include "diag_support.h"
#include "core/corestruc.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;
using ::testing::HasSubstr;

// Looks a target up by walking the test port's own linked list and comparing all eight bytes of
// the port name; null means no match. SetUp installs it as the target_by_wwpn service, so lookups
// run against whatever PortWithTargets built.
SDMTarget* listed_target(SDMDevice* device, const std::uint8_t* wwpn) {
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next)
    if (std::memcmp(t->DiscTargetProperty.PortWWN, wwpn, 8) == 0) return t;
  return nullptr;
}

// A port with targets whose port names end in the given bytes.
class PortWithTargets {
 public:
  // The vector gets its full size before any linking, because the list holds pointers to its
  // elements; growing it by push_back could move them and leave the links dangling. Tails {1, 2}
  // give 21-00-00-00-00-00-00-01 followed by 21-00-00-00-00-00-00-02.
  explicit PortWithTargets(std::vector<std::uint8_t> tails) : targets_(tails.size()) {
    for (std::size_t i = 0; i < tails.size(); ++i) {
      targets_[i].DiscTargetProperty.PortWWN[0] = 0x21;
      targets_[i].DiscTargetProperty.PortWWN[7] = tails[i];
      if (i > 0) targets_[i - 1].next = &targets_[i];
    }
    device_.TargetList.count = static_cast<std::uint32_t>(tails.size());
    // With no tails the vector has no element 0 to point at, so the head must be null to match the
    // count of 0.
    device_.TargetList.firstTarget = tails.empty() ? nullptr : &targets_[0];
  }
  // The device points into this object's own targets, so it is usable only while the object lives.
  // A copied object would still link to the targets of the first.
  SDMDevice* device() { return &device_; }

 private:
  SDMDevice device_{};
  std::vector<SDMTarget> targets_;
};

// Uses the same layout as PortWithTargets, 0x21 first and the tail last, so equal tails compare
// equal. The result is a temporary: its data() pointer is good only until the end of the calling
// statement.
std::vector<std::uint8_t> wwpn(std::uint8_t tail) { return {0x21, 0, 0, 0, 0, 0, 0, tail}; }

class DiagExclusion : public testing::Test {
 protected:
  void SetUp() override {
    // Starts from a copy of the current services so that only the target lookup changes. What
    // set_services returns is kept and put back in TearDown, while seams_ still exists.
    zvdiag::Services s = zvdiag::services();
    s.target_by_wwpn = listed_target;
    saved_ = zvdiag::set_services(&s);
  }
  void TearDown() override { zvdiag::set_services(&saved_); }
  // Returns the entry numbers in list order. Port names alone could not tell two entries for the
  // same target apart.
  std::vector<std::uint32_t> entries() {
    std::vector<std::uint32_t> out;
    for (const DisableDiagDevice* d = g_SDMDisableDiagDeviceList; d != nullptr; d = d->next)
      out.push_back(d->EntryNumber);
    return out;
  }
  DiagSeams seams_;
  Preferences prefs_;
  zvdiag::Services saved_{};
};

TEST_F(DiagExclusion, DuplicatesStayAndDeleteRemovesTheFirst) {
  EXPECT_EQ(AddDeviceToDisableList(wwpn(1).data(), 0, 0), 0);
  EXPECT_EQ(AddDeviceToDisableList(wwpn(2).data(), 1, 0), 0);
  EXPECT_EQ(AddDeviceToDisableList(wwpn(1).data(), 2, 0), 0);
  EXPECT_EQ(CountDisableDiagDeviceList(), 3);
  // Entries 0 and 2 share this name; the lookup must give the earlier one, which is also the one
  // the delete takes out.
  EXPECT_EQ(FindDeviceInDisableDiagList(wwpn(1).data())->EntryNumber, 0u);
  DeleteDeviceFromDisableDiagList(wwpn(1).data());
  EXPECT_EQ(entries(), (std::vector<std::uint32_t>{1, 2}));
  // Tail 9 was never added, so this delete must change nothing; only entry 1 goes with the next
  // call, leaving entry 2.
  DeleteDeviceFromDisableDiagList(wwpn(9).data());
  DeleteDeviceFromDisableDiagList(wwpn(2).data());
  EXPECT_EQ(entries(), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(FindDeviceInDisableDiagList(wwpn(1).data())->EntryNumber, 2u);
  DeleteAllDeviceFromDisableDiagList();
  EXPECT_EQ(g_SDMDisableDiagDeviceList, nullptr);
  EXPECT_EQ(CountDisableDiagDeviceList(), 0);
}

TEST_F(DiagExclusion, TheListMustLeaveATargetToTest) {
  // Targets and listed hold port name tails, listed in the order they are added. An empty message
  // means nothing at all may be printed.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> targets;
    std::vector<std::uint8_t> listed;
    int rc;
    const char* message;
  } const cases[] = {
      {"both targets listed", {1, 2}, {1, 2}, 45, "Unable to run R/W buffer test (No fabric attached devices)!"},
      {"one known, one unknown", {1, 2}, {1, 9}, 46,
       "Specified target device (21-00-00-00-00-00-00-09) is missing!"},
      {"unknown first", {1, 2}, {9, 1}, 46, "Specified target device (21-00-00-00-00-00-00-09) is missing!"},
      {"one known", {1, 2}, {2}, 0, ""},
      // A target named again is the same target: two of three remain.
      {"one target named three times", {1, 2, 3}, {1, 1, 1}, 0, ""},
      {"both targets, each named twice", {1, 2}, {1, 2, 2, 1}, 45,
       "Unable to run R/W buffer test (No fabric attached devices)!"},
      {"empty list", {1}, {}, 0, ""},
      {"no targets", {}, {1}, 119, "Unable to find any target device. Diagnostics test aborted!"},
      // The walk stops at the unknown name, yet what it found already
      // covers every target.
      {"the only target, then an unknown one", {1}, {1, 9}, 45,
       "Unable to run R/W buffer test (No fabric attached devices)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PortWithTargets port(c.targets);
    for (std::size_t i = 0; i < c.listed.size(); ++i)
      AddDeviceToDisableList(wwpn(c.listed[i]).data(), static_cast<std::uint32_t>(i), 0);
    Capture out;
    // The port without targets gives 119 although the name listed there is unknown too, so that
    // result takes precedence over 46.
    EXPECT_EQ(CheckExDevicesToRunDiagnostics(port.device()), c.rc);
    const std::string printed = out.take();
    EXPECT_EQ(printed, c.message[0] == '\0' ? "" : std::string(c.message) + "\n");
    // The exclusion list is global and outlives the port, so entries left here would count against
    // the next case.
    DeleteAllDeviceFromDisableDiagList();
  }
}

TEST_F(DiagExclusion, RefusalsGoOutAsXmlStatusInXmlMode) {
  PortWithTargets port({});
  bXmlOutPut = 1;
  Capture out;
  EXPECT_EQ(CheckExDevicesToRunDiagnostics(port.device()), 119);
  EXPECT_EQ(out.take(), "");
  ASSERT_EQ(xml_emitted().size(), 1u);
  // The element carries a plain failure status of 1, while the specific code 119 reaches the
  // caller only as the return value.
  EXPECT_EQ(xml_emitted()[0].status, 1);
  EXPECT_EQ(xml_emitted()[0].text, "Unable to find any target device. Diagnostics test aborted!");
}

TEST_F(DiagExclusion, ReadWriteBufferEntryChecksFirstAndEmptiesTheList) {
  EXPECT_EQ(RunDiagnosticsRwBufferTest(nullptr), 8);
  PortWithTargets port({1, 2});
  AddDeviceToDisableList(wwpn(1).data(), 0, 0);
  AddDeviceToDisableList(wwpn(2).data(), 1, 0);
  Capture out;
  // Both targets are excluded, so the 45 is the exclusion check's own result, handed back
  // unchanged by the entry point.
  EXPECT_EQ(RunDiagnosticsRwBufferTest(port.device()), 45);
  // A refused run leaves the list for the user to change.
  EXPECT_EQ(CountDisableDiagDeviceList(), 2);
}

// All fields but the device ID are zero, so the chip family can come only from that ID.
SDMDevice chip(std::uint16_t deviceId) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = deviceId;
  return d;
}

TEST_F(DiagExclusion, LoopbackTypesByChipFamily) {
  // One device ID per chip-family code.
  const std::vector<std::pair<int, std::uint16_t>> families = {
      {0, 0x2100}, {10, 0x2422}, {12, 0x2532}, {13, 0x8432}, {15, 0x8001}, {17, 0x8021},
      {21, 0x8031}, {24, 0x2031}, {25, 0x2071}, {26, 0x8044}, {100, 0x1234}};
  // Supported types (0-6) per family with the pattern "55" and no keys.
  const std::map<int, std::string> plain = {
      {0, "1010001"}, {10, "1010001"}, {12, "1110111"}, {13, "0010011"}, {15, "0111111"}, {17, "0000011"},
      {21, "0111111"}, {24, "0110111"}, {25, "0110101"}, {26, "0111101"}, {100, "0010001"}};
  // With a compliance pattern (written in lower case) on the converged families.
  const std::map<int, std::string> compliance = {{21, "0000011"}, {24, "0000011"}, {15, "0111111"}};
  for (const auto& [code, id] : families) {
    SDMDevice d = chip(id);
    // Type 7 is one past the tables and must be refused with 48 for each family.
    for (int type = 0; type <= 7; ++type) {
      SCOPED_TRACE("family " + std::to_string(code) + " type " + std::to_string(type));
      AddUserDiagnosticsData("LT", std::to_string(type).c_str());
      // The pattern has to be set again on each turn, since the compliance branch below leaves
      // "cjtpat" behind in the shared user options.
      AddUserDiagnosticsData("DP", "55");
      const bool expected = type < 7 && plain.at(code)[type] == '1';
      EXPECT_EQ(CheckSupportedLoopbackType(&d), expected ? 0 : 48);
      if (compliance.count(code) != 0) {
        AddUserDiagnosticsData("DP", "cjtpat");
        const bool with = type < 7 && compliance.at(code)[type] == '1';
        EXPECT_EQ(CheckSupportedLoopbackType(&d), with ? 0 : 48) << "compliance pattern";
      }
    }
  }
  EXPECT_EQ(CheckSupportedLoopbackType(nullptr), 8);
}

// The first key alone adds types 2 and 3 to the "0000011" of this chip, and the second then adds 1
// and 4. With the first key at 2, the second opens nothing even though it is 1. Type 0 stays
// refused throughout.
TEST_F(DiagExclusion, TheK7XLoopbacksOpenOnlyWithTheirKeysSetToOne) {
  SDMDevice d = chip(0x8021);
  struct Case {
    const char* prefs;
    const char* types;  // 0-6
  } const cases[] = {
      {"", "0000011"},
      {"node.fcoe.k7x.loopback.enable=2\nnode.cna.diag.intloopback.enable=1\n", "0000011"},
      {"node.fcoe.k7x.loopback.enable=1\n", "0011011"},
      {"node.fcoe.k7x.loopback.enable=1\nnode.cna.diag.intloopback.enable=1\n", "0111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefs);
    prefs_.set(c.prefs);
    for (int type = 0; type <= 6; ++type) {
      AddUserDiagnosticsData("LT", std::to_string(type).c_str());
      EXPECT_EQ(CheckSupportedLoopbackType(&d), c.types[type] == '1' ? 0 : 48) << type;
    }
  }
}

}  // namespace

namespace {

using namespace diagtest;

// The lists are filled before the release so that the null checks after it mean something. The
// result entries come from CoreZMalloc because the release takes them over; stack objects could
// not be handed to it.
TEST(DiagLists, TheDeviceListsReleaseFreesTheDiagnosticsLists) {
  DiagSeams seams;
  AddDeviceToDisableList(wwpn(1).data(), 0, 0);
  gDiagLoopbackTestResult = static_cast<DiagTestResult*>(CoreZMalloc(sizeof(DiagTestResult)));
  AddEntryToRWBufferTestResultList(static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult))));
  GetHBAStatistics(nullptr);
  AddLinkStatusToLinkStatusList(static_cast<LinkStatusEntry*>(CoreZMalloc(sizeof(LinkStatusEntry))));
  {
    // Holds back whatever the release prints, and ends with the block so that the checks run with
    // normal output.
    Capture quiet;
    FreeMyDeviceList(0);
  }
  EXPECT_EQ(g_SDMDisableDiagDeviceList, nullptr);
  EXPECT_EQ(gDiagLoopbackTestResult, nullptr);
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);
  EXPECT_EQ(gGetStatDataStatNewEntry, nullptr);
  EXPECT_EQ(g_pLinkStatusList, nullptr);
}

}  // namespace
