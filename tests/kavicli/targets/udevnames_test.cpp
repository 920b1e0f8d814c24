// Persistent LUN names: the request and names lists, and the display, add
// and delete operations over port records of the test through a scripted
// table of the driver's name calls.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../fcmodel/fc_hosts.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "targets/udevnames.h"

namespace {

using fcmodeltest::Capture;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The driver's store of names per (target, LUN), and the calls it saw.
std::map<std::pair<int, int>, std::string> g_names;
// Only sets and deletes are logged here; a read leaves no entry. An empty list therefore shows
// that a request was refused before it reached the driver's write calls.
std::vector<std::string> g_calls;
// The status fake_set returns. A nonzero value also keeps the name out of g_names, so a failed set
// changes nothing in the store.
SDMGT_STATUS g_setStatus = 0;

// LUNs whose names the driver cannot read.
std::set<std::pair<int, int>> g_unreadable;

// Three outcomes: an unreadable LUN returns its error without touching the buffer, a LUN with
// names returns 0 and the text cut to the buffer's size, and a LUN without an entry returns an
// empty text with 0x20000078. The names table test relies on the two nonzero codes being told
// apart.
SDMGT_STATUS fake_get(std::int32_t, std::uint16_t tid, std::uint16_t lid, char* buffer, std::size_t size) {
  if (g_unreadable.count({tid, lid}) != 0) return 0x20000066;
  auto it = g_names.find({tid, lid});
  std::snprintf(buffer, size, "%s", it != g_names.end() ? it->second.c_str() : "");
  return it != g_names.end() ? 0 : 0x20000078;
}
SDMGT_STATUS fake_set(std::int32_t, std::uint16_t tid, std::uint16_t lid, const char* name) {
  // Logged before the status is looked at, so a set that fails still counts as a call.
  g_calls.push_back("set " + std::to_string(tid) + "/" + std::to_string(lid) + " " + name);
  // Names of one LUN are joined by semicolons, the form BuildUDevNameList splits: "alpha" followed
  // by a set of "gamma" gives "alpha;gamma".
  if (g_setStatus == 0) g_names[{tid, lid}] += std::string(g_names[{tid, lid}].empty() ? "" : ";") + name;
  return g_setStatus;
}
// Only logs the call: g_names keeps the name, so deletions are checked through g_calls and not by
// reading back.
SDMGT_STATUS fake_remove(std::int32_t, std::uint16_t tid, std::uint16_t lid, const char* name) {
  g_calls.push_back("delete " + std::to_string(tid) + "/" + std::to_string(lid) + " " + name);
  return 0;
}
// The order matters: fake_set and fake_remove have the same signature, so swapping them would
// still compile.
constexpr zvtargets::UdevNameCalls kFake = {fake_get, fake_set, fake_remove};

// Copies the names out in list order, so a test can compare them in one step and the result
// outlives FreeUdevNameList.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (UdevNameItem* e = GetUdevNameList(); e != nullptr; e = e->next) out.push_back(e->UdevName);
  return out;
}

// A test queues requests with CreateUDevTargetLunList, then runs an operation on port_, whose
// targets and LUNs it built with target() and lun(); the operation reaches kFake through the
// installed table. The request list, names list and call table are global, so each test has to
// start and end with them reset.
class UdevNames : public testing::Test {
 protected:
  void SetUp() override {
    g_names.clear();
    g_unreadable.clear();
    g_calls.clear();
    g_setStatus = 0;
    // The former table is kept by value, so TearDown can put it back even after a test has
    // installed another one or none.
    previous_ = zvtargets::set_udev_name_calls(&kFake);
    port_.DeviceNumber = 1;
    port_.DeviceHandle = 0x7F01;
  }
  void TearDown() override {
    zvtargets::set_udev_name_calls(&previous_);
    // Some tests leave entries behind, such as the refused VMware run; without these two calls
    // they would show up in the next test's lists.
    FreeUdevNameList();
    FreeUdevTargetLunItemList();
  }
  // Appends a zeroed target to port_ and returns it for lun() to fill. Only the forward links are
  // set.
  SDMTarget* target(std::uint16_t id) {
    SDMTarget& t = targets_.emplace_back();
    t.DiscTargetProperty.TargetID = id;
    t.DiscTargetProperty.PortWWN[7] = static_cast<std::uint8_t>(id);
    // Both ID fields are filled to their full width with trailing blanks, and no terminator is
    // copied.
    std::memcpy(t.TargetVendorID, "ZELVOR  ", 8);
    std::memcpy(t.TargetProductID, "ARRAY 9000      ", 16);
    // An empty list takes the target as its head; otherwise the old last one must be linked to it
    // before lastTarget moves on.
    if (port_.TargetList.lastTarget == nullptr)
      port_.TargetList.firstTarget = &t;
    else
      port_.TargetList.lastTarget->next = &t;
    port_.TargetList.lastTarget = &t;
    ++port_.TargetList.count;
    return &t;
  }
  // Appends a LUN to the target in the same way. The type goes into the first inquiry byte, where
  // SCSI keeps the device type: 0 is a disk, 12 an array controller.
  SDMLun* lun(SDMTarget* t, std::uint16_t id, std::uint8_t type = 0) {
    SDMLun& l = luns_.emplace_back();
    l.LunID = id;
    l.LunInquiryHeader[0] = type;
    if (t->LunList.lastLun == nullptr)
      t->LunList.firstLun = &l;
    else
      t->LunList.lastLun->next = &l;
    t->LunList.lastLun = &l;
    ++t->LunList.count;
    return &l;
  }

  zvtargets::UdevNameCalls previous_{};
  SDMDevice port_{};
  // A deque does not move its elements when it grows at the end, so the list links and the
  // pointers handed to tests stay valid. A vector would break them.
  std::deque<SDMTarget> targets_;
  std::deque<SDMLun> luns_;
};

TEST_F(UdevNames, TheRequestListKeepsOneEntryPerLun) {
  ASSERT_EQ(CreateUDevTargetLunList(1, 2, "first"), 0);
  ASSERT_EQ(CreateUDevTargetLunList(1, 3, "other"), 0);
  ASSERT_EQ(CreateUDevTargetLunList(1, 2, "second"), 0);
  ASSERT_NE(g_udevtargetlunlist, nullptr);
  // The third call names LUN 1/2 again: its entry keeps first place and takes the new name, and
  // 1/3 stays second.
  EXPECT_STREQ(g_udevtargetlunlist->UdevName, "second");
  ASSERT_NE(g_udevtargetlunlist->next, nullptr);
  EXPECT_EQ(g_udevtargetlunlist->next->next, nullptr);
}

TEST_F(UdevNames, TheNamesTextSplitsAtSemicolonsAndBlanks) {
  // A writable array, since the function takes a plain char pointer and not a literal.
  char text[] = "a;b c";
  ASSERT_EQ(BuildUDevNameList(1, 2, text), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  Capture out;
  PrintUdevNameList();
  const std::string printed = out.take();
  EXPECT_TRUE(has(printed, "Persistent LUN Name   0        : a")) << printed;
  EXPECT_TRUE(has(printed, "Persistent LUN Name   2        : c")) << printed;
  EXPECT_EQ(CheckDuplicateExistingUdevNames("B"), 348) << "letter case does not matter";
  EXPECT_EQ(CheckDuplicateExistingUdevNames("d"), 0);
  EXPECT_EQ(CheckDuplicateExistingUdevNames(nullptr), 344);
  // Emptied first, so that the null list at the end proves the three refused texts added nothing.
  FreeUdevNameList();
  char empty[] = "";
  char separators[] = " ;; ";
  EXPECT_EQ(BuildUDevNameList(1, 2, empty), 347);
  EXPECT_EQ(BuildUDevNameList(1, 2, separators), 347);
  EXPECT_EQ(BuildUDevNameList(1, 2, nullptr), 347);
  EXPECT_EQ(GetUdevNameList(), nullptr);
}

TEST_F(UdevNames, LongTextsAndNamesStayInsideTheirBuffers) {
  std::string text(252, 'n');
  text[80] = ';';
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ASSERT_EQ(BuildUDevNameList(1, 2, buffer.data()), 0);
  EXPECT_EQ(names().at(0).size(), 80u);
  // The semicolon at index 80 leaves 80 characters before it and 171 after it (81 to 251); the
  // second name is cut to 80.
  EXPECT_EQ(names().at(1).size(), 80u) << "a longer name is cut";
  const std::string long_name(120, 'x');
  ASSERT_EQ(CreateUDevTargetLunList(1, 2, long_name.c_str()), 0);
  EXPECT_EQ(std::strlen(g_udevtargetlunlist->UdevName), 80u);
  // A driver answer longer than the names buffer.
  SDMTarget* t = target(1);
  lun(t, 2);
  g_names[{1, 2}] = std::string(400, 'z');
  // Room for 252 characters and the terminator, so the 400-character answer comes back as 252.
  char names_text[253];
  EXPECT_EQ(GetUdevLunName(&port_, 1, 2, names_text), 0);
  EXPECT_EQ(std::strlen(names_text), 252u);
}

// The console text of one call, and its result.
template <typename Call>
std::pair<int, std::string> said(Call call) {
  Capture out;
  const int rc = call();
  return {rc, out.take()};
}

TEST_F(UdevNames, AddingChecksTheLunsNamesAndRefusesDuplicates) {
  SDMTarget* t = target(4);
  lun(t, 0);
  lun(t, 1);
  g_names[{4, 0}] = "alpha;beta";
  auto add = [&] { return SetUDevPersistentLunName(&port_); };
  // LUN 4/0 already holds "alpha;beta", and the check ignores letter case, so "BETA" counts as a
  // duplicate.
  ASSERT_EQ(CreateUDevTargetLunList(4, 0, "BETA"), 0);
  auto [rc, text] = said(add);
  EXPECT_EQ(rc, 348);
  EXPECT_TRUE(has(text, "The LUN name BETA already exist")) << text;
  EXPECT_EQ(g_udevtargetlunlist, nullptr) << "freed";
  EXPECT_TRUE(g_calls.empty());

  ASSERT_EQ(CreateUDevTargetLunList(4, 1, "gamma"), 0);
  std::tie(rc, text) = said(add);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(has(text, "Persistent LUN name gamma has been added to target 4 LUN 1.")) << text;
  EXPECT_EQ(g_calls, (std::vector<std::string>{"set 4/1 gamma"}));

  ASSERT_EQ(CreateUDevTargetLunList(9, 1, "delta"), 0);
  std::tie(rc, text) = said(add);
  EXPECT_EQ(rc, 135);
  EXPECT_TRUE(has(text, "Unable to find specified target/lun ids!")) << text;
  // The run before used up its request, so this one finds nothing to do and gives the same result
  // as unmatched ids.
  EXPECT_EQ(said(add).first, 135) << "an empty request list";

  // Now the ids and the name pass the checks and the driver itself refuses, which has its own
  // result, 342.
  g_setStatus = 0x20000066;
  ASSERT_EQ(CreateUDevTargetLunList(4, 1, "epsilon"), 0);
  std::tie(rc, text) = said(add);
  EXPECT_EQ(rc, 342);
  EXPECT_TRUE(has(text, "Error applying persistent device name to LUN 1 (TID=4).")) << text;
}

// Several requests in one run: each outcome is told, and one that failed
// stays the run's result though a later one succeeds.
TEST_F(UdevNames, AFailedRequestIsNotHiddenByALaterOne) {
  SDMTarget* t = target(4);
  lun(t, 0);
  lun(t, 1);
  struct Request {
    std::uint16_t tid, lid;
    const char* name;
  };
  struct Case {
    const char* what;
    std::vector<Request> requests;
    int result;
    std::vector<const char*> said;
  } const cases[] = {
      {"ids that match no LUN, then a good one",
       {{9, 1, "delta"}, {4, 1, "gamma"}},
       135,
       {"Unable to find specified target/lun ids!", "Persistent LUN name gamma has been added to target 4 LUN 1."}},
      {"a duplicate, then a good one",
       {{4, 0, "ALPHA"}, {4, 1, "kappa"}},
       348,
       {"The LUN name ALPHA already exist", "Persistent LUN name kappa has been added to target 4 LUN 1."}},
      {"a good one, then ids that match no LUN",
       {{4, 1, "lambda"}, {4, 7, "mu"}},
       135,
       {"Persistent LUN name lambda has been added", "Unable to find specified target/lun ids!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored for each case, so a name added by an earlier case cannot make a later one a
    // duplicate.
    g_names = {{{4, 0}, "alpha"}};
    g_calls.clear();
    for (const Request& r : c.requests) ASSERT_EQ(CreateUDevTargetLunList(r.tid, r.lid, r.name), 0);
    auto [rc, text] = said([&] { return SetUDevPersistentLunName(&port_); });
    EXPECT_EQ(rc, c.result) << text;
    for (const char* part : c.said) EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    // One call for two requests: the failing one is stopped before the driver's set.
    EXPECT_EQ(g_calls.size(), 1u) << "the good request is still applied";
    EXPECT_EQ(g_udevtargetlunlist, nullptr);
  }
}

// The names table of a port: a LUN without names is no failure, a LUN whose
// names could not be read is, though LUNs after it are read.
TEST_F(UdevNames, TheNamesTableFailsOnAnUnreadableLunOnly) {
  SDMTarget* t = target(4);
  lun(t, 0);
  lun(t, 1);
  lun(t, 2);
  g_names[{4, 0}] = "alpha";
  auto table = [&] { return DisplayLinuxUDevLunNamePerHBA(&port_); };
  auto [rc, text] = said(table);
  EXPECT_EQ(rc, 0) << "LUNs 1 and 2 have no names\n" << text;
  EXPECT_TRUE(has(text, "  4   0 alpha")) << text;
  // The unreadable LUN sits between two others, so the run must carry the error past LUN 2, which
  // merely has no names.
  g_unreadable = {{4, 1}};
  std::tie(rc, text) = said(table);
  EXPECT_EQ(rc, 341) << text;
  EXPECT_TRUE(has(text, "Unable to query persistent device name of LUN 1 (TID=4).")) << text;
  EXPECT_TRUE(has(text, "  4   0 alpha")) << text;
}

TEST_F(UdevNames, DeleteActsOnTheFirstRequestEntryOnly) {
  SDMTarget* t = target(4);
  lun(t, 0);
  lun(t, 1);
  ASSERT_EQ(CreateUDevTargetLunList(4, 1, "one"), 0);
  ASSERT_EQ(CreateUDevTargetLunList(4, 0, "zero"), 0);
  Capture out;
  // The list holds 4/1 "one" first and 4/0 "zero" second, so "zero" is refused though it is
  // queued.
  EXPECT_EQ(DeleteUDevPersistentLunName(&port_, "zero"), 135) << "the given name must be the first entry's";
  // Since an entry is replaced per LUN, queuing both again gives the same order whether or not the
  // refused delete emptied the list.
  ASSERT_EQ(CreateUDevTargetLunList(4, 1, "one"), 0);
  ASSERT_EQ(CreateUDevTargetLunList(4, 0, "zero"), 0);
  EXPECT_EQ(DeleteUDevPersistentLunName(&port_, "one"), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"delete 4/1 one"}));
  EXPECT_TRUE(has(out.take(), "Persistent LUN name one of target 4 LUN 1 has been successfully deleted."));
  // The second request is dropped with the first, without a delete of its own.
  EXPECT_EQ(g_udevtargetlunlist, nullptr);
}

TEST_F(UdevNames, ControllerLunsAreRefusedByEveryOperation) {
  SDMTarget* t = target(2);
  SDMLun* controller = lun(t, 0, 12);
  Capture out;
  ASSERT_EQ(CreateUDevTargetLunList(2, 0, "ctl"), 0);
  EXPECT_EQ(SetUDevPersistentLunName(&port_), 346);
  ASSERT_EQ(CreateUDevTargetLunList(2, 0, "ctl"), 0);
  EXPECT_EQ(DeleteUDevPersistentLunName(&port_, "ctl"), 346);
  EXPECT_EQ(DisplayPersistentNamesForSpecificLun(&port_, t, controller), 346);
  // This call takes the ids and the name directly, without the request list, and must refuse the
  // type as well.
  EXPECT_EQ(SetLinuxLunUDevNamePerHBA(&port_, 2, 0, "ctl"), 346);
  EXPECT_TRUE(has(out.take(), "Unable to set udev device name for LUN ID 0 (TID=2). Unsupported LUN type!"));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(IsSupportedUDevLunType(nullptr), 0);
}

TEST_F(UdevNames, WithoutTheTableThePlatformAnswersNotSupported) {
  // With no table, reading, adding and deleting each fail with their own code: 341, 340 and 343.
  zvtargets::set_udev_name_calls(nullptr);
  SDMTarget* t = target(3);
  SDMLun* l = lun(t, 0);
  Capture out;
  EXPECT_EQ(DisplayPersistentNamesForSpecificLun(&port_, t, l), 341);
  ASSERT_EQ(CreateUDevTargetLunList(3, 0, "name"), 0);
  EXPECT_EQ(SetUDevPersistentLunName(&port_), 340);
  ASSERT_EQ(CreateUDevTargetLunList(3, 0, "name"), 0);
  EXPECT_EQ(DeleteUDevPersistentLunName(&port_, "name"), 343);
  EXPECT_TRUE(has(out.take(), "Unable to query persistent device name of LUN 0 (TID=3)."));
  EXPECT_EQ(DisplayUDevPersistentLunName(nullptr), 8) << "a host without the refused drivers reaches the port check";
}

TEST_F(UdevNames, AVmwareDriverIsRefusedBeforeThePortIsLookedAt) {
  SDMDevice* listed = CreateNewDevice();
  std::snprintf(listed->DeviceNodeProperty.DriverVersion, sizeof listed->DeviceNodeProperty.DriverVersion, "%s",
                "8.01.00-vmw");
  ASSERT_EQ(AddDeviceToDeviceList(listed), 0);
  ASSERT_EQ(CreateUDevTargetLunList(1, 0, "kept"), 0);
  Capture out;
  // The null port would give 8 if it were checked first; 120 shows that the driver check comes
  // before it.
  EXPECT_EQ(DisplayUDevPersistentLunName(nullptr), 120);
  EXPECT_EQ(SetUDevPersistentLunName(nullptr), 120);
  EXPECT_EQ(DeleteUDevPersistentLunName(nullptr, "kept"), 120);
  EXPECT_EQ(DisplayLinuxUDevLunNamePerHBA(nullptr), 120);
  EXPECT_EQ(SetLinuxLunUDevNamePerHBA(nullptr, 1, 0, "x"), 120);
  // The device list is global too, and a listed VMware driver would make later tests' operations
  // answer 120.
  RemoveAllDevicesFromDeviceList();
  EXPECT_TRUE(has(out.take(), "This feature is not supported with current driver!"));
  EXPECT_NE(g_udevtargetlunlist, nullptr) << "left for the command line's clean-up";
}

}  // namespace
