// Target lookups and the target and LUN reports over port records of the
// engine's device list: keys past a list's count, the same target on two
// ports, the target and LUN text blocks, the selectors and the menu pauses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../fcmodel/fc_hosts.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "targets/luninfo.h"
#include "targets/targetinfo.h"
#include "text_words.h"

namespace {

using fcmodeltest::Capture;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An eight-byte name whose first byte tells its kind: 0x20 for a target's node, 0x50 for a
// target's port and 0x21 for a port of ours. The last byte is the number, so name(0x50, 2) prints
// as 50-00-00-02-5A-1E-00-02.
std::vector<std::uint8_t> name(std::uint8_t first, std::uint8_t last) { return {first, 0, 0, 0x02, 0x5a, 0x1e, 0, last}; }

int g_enters = 0;
// Stands in for waiting on Enter: it counts the pause and returns 0 at once.
int count_enter() { return ++g_enters, 0; }

// Ports, targets and LUNs in records of the test, put at the head of the
// engine's device list for the test's life.
class Records : public testing::Test {
 protected:
  // Copies only the list's head, tail and count, not the records they point to.
  void SetUp() override { saved_ = *GetMyDeviceList(); }
  void TearDown() override {
    *GetMyDeviceList() = saved_;
    // These switches and the Enter hook are global, so a test that turns on XML or the menu would
    // otherwise change the output of the tests after it.
    bXmlOutPut = 0;
    bMenu = 0;
    zvcli::set_enter_keystroke(nullptr);
  }

  // Adds a port to the engine's list. Fields not set here are zero, so the port starts without
  // targets. The port name ends in the instance number, which lets a test reach the same port by
  // number or by name.
  SDMDevice* port(std::uint32_t instance, std::uint16_t device = 0x2532) {
    SDMDevice& d = ports_.emplace_back();
    d.DeviceNumber = instance;
    d.DeviceHandle = 0x7F00 + instance;  // no handle the library gave out: each refresh fails
    d.DeviceChipProperty.DeviceID = device;
    d.DeviceNodeProperty.InterfaceType = 1;
    std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "%s", "ZV2562");
    const auto w = name(0x21, static_cast<std::uint8_t>(instance));
    std::memcpy(d.DevicePortProperty.WWN, w.data(), 8);
    SDMDeviceList* list = GetMyDeviceList();
    // Tells the first port of a test from later ones by comparing with the saved list. With an
    // empty saved list, the first call finds the head unchanged and starts a list of one; the
    // second finds a new head and a count of 1 against 0, and links itself behind the last port.
    if (list->firstDevice == saved_.firstDevice || list->count == saved_.count) {
      list->firstDevice = list->lastDevice = &d;
      list->count = 1;
    } else {
      list->lastDevice->next = &d;
      d.prev = list->lastDevice;
      list->lastDevice = &d;
      ++list->count;
    }
    return &d;
  }
  // An online disk; count says whether the port's count takes it in.
  SDMTarget* target(SDMDevice* d, std::uint8_t tag, bool counted = true) {
    // The record starts zeroed and is linked behind the port's last target, so targets are listed
    // in the order they were added.
    SDMTarget& t = targets_.emplace_back();
    const auto node = name(0x20, tag), portName = name(0x50, tag);
    std::memcpy(t.DiscTargetProperty.NodeWWN, node.data(), 8);
    std::memcpy(t.DiscTargetProperty.PortWWN, portName.data(), 8);
    t.DiscTargetProperty.PortID[0] = 0x01;
    // Together with the byte above this makes the port ID 01-00-tag, so target 2 is found by
    // {0x01, 0x00, 0x02}.
    t.DiscTargetProperty.PortID[2] = tag;
    t.DiscTargetProperty.BusNumber = 2;
    t.DiscTargetProperty.TargetID = 5;
    t.TargetLoopID = 0x10;
    t.TargetAgentFlags = 0x0002;
    // Both this flag and the agent flag above are needed for Online: the tests clear one or the
    // other and get Offline each time.
    t.TargetFlags = 0x1;
    // The inquiry fields have a fixed width, are padded with spaces and carry no terminator, hence
    // memcpy with the exact size. The padding shows up in the expected lines.
    std::memcpy(t.TargetVendorID, "ZELVOR  ", 8);
    std::memcpy(t.TargetProductID, "ARRAY 9000      ", 16);
    std::memcpy(t.TargetRevision, "0101", 4);
    std::memcpy(t.SerialNumber, "SN42", 4);
    t.SerialSize = 4;
    if (d->TargetList.lastTarget == nullptr)
      d->TargetList.firstTarget = &t;
    else
      d->TargetList.lastTarget->next = &t;
    d->TargetList.lastTarget = &t;
    // Leaving the count alone while the record is linked separates searches that stop at the count
    // from those that follow the links.
    if (counted) ++d->TargetList.count;
    return &t;
  }
  SDMLun* lun(SDMTarget* t, std::uint16_t id, std::uint64_t megabytes = 1, std::uint8_t type = 0) {
    SDMLun& l = luns_.emplace_back();
    l.LunID = id;
    l.LunInquiryHeader[0] = type;
    std::memcpy(l.LunVendorID, "ZELVOR  ", 8);
    std::memcpy(l.LunProductID, "VOLUME          ", 16);
    std::memcpy(l.LunRevision, "0001", 4);
    l.LunBytesPerBlock = 512;
    // With 512-byte blocks, 2048 blocks make one megabyte of 1024 * 1024 bytes, so 999 megabytes
    // become 2045952 blocks.
    l.LunMaxLogicalBlockAddress = megabytes * 2048;
    std::snprintf(l.LunOSSDeviceName, sizeof l.LunOSSDeviceName, "vmhba2:C0:T0:L%u", id);
    if (t->LunList.lastLun == nullptr)
      t->LunList.firstLun = &l;
    else
      t->LunList.lastLun->next = &l;
    t->LunList.lastLun = &l;
    ++t->LunList.count;
    return &l;
  }

  SDMDeviceList saved_{};
  // The records point to each other and the tests keep pointers to them. A deque does not move its
  // elements when it grows at the end; a vector would, and leave those pointers dangling.
  std::deque<SDMDevice> ports_;
  std::deque<SDMTarget> targets_;
  std::deque<SDMLun> luns_;
};

// ---- lookups

// A target found is shown with its state, and that is the display's
// success whatever its state and whatever the driver answers to the refresh
// (each refresh of these records fails): the text shows "Offline", the
// document ends with status 0. A port's listing is no failure for its
// offline target either; a port without targets asked for alone is one, in
// both forms.
TEST_F(Records, AFoundTargetIsShownWithItsStateAndIsNoFailure) {
  SDMDevice* p = port(1);
  target(p, 1);
  target(p, 2)->TargetFlags = 0;
  port(3);
  const auto wwpn = name(0x50, 2);
  const std::uint8_t id[3] = {0x01, 0x00, 0x02};
  // The end of a single-target document: the target is shown as offline, yet the status after it
  // is 0. The text has to match to the character, including its mix of tabs and spaces.
  const std::string closing = "DeviceStatus=\"Offline\" />\n\t</Target>\n\t</HBA>\n    <Status> 0 </Status>";
  for (const int xml : {0, 1}) {
    SCOPED_TRACE(xml != 0 ? "XML" : "text");
    bXmlOutPut = xml;
    Capture out;
    // The four calls cover both ways to name the port and both ways to name the target, all for
    // the offline target 2. That is why the closing text is expected four times.
    EXPECT_EQ(DisplaySingleTargetInformationByDevNumAndTargetWWPN(1, wwpn.data()), 0);
    EXPECT_EQ(DisplaySingleTargetInformationByDevNumAndTargetPortID(1, id), 0);
    EXPECT_EQ(DisplaySingleTargetInformationByDevWWPNAndTargetWWPN(p->DevicePortProperty.WWN, wwpn.data()), 0);
    EXPECT_EQ(DisplaySingleTargetInformationByDevWWPNAndTargetPortID(p->DevicePortProperty.WWN, id), 0);
    const std::string single = out.take();
    Capture lists;
    EXPECT_EQ(DisplayHBATargetInfoByDevNum(1, 1), 0);
    EXPECT_EQ(DisplayHBATargetInfoByDevNum(3, 1), 119);
    const std::string text = lists.take();
    EXPECT_TRUE(has(text, "No fabric attached devices on selected HBA (Instance 3)!")) << text;
    if (xml == 0) {
      EXPECT_TRUE(has(single, "Status                         : Offline")) << single;
      continue;
    }
    // Each single-target document ends with its status.
    EXPECT_EQ(zvtest::count(single, closing), 4) << single;
    EXPECT_TRUE(has(text, "    <Status> 1 </Status>\n    <ErrorMsg> No fabric attached devices on selected HBA (Instance 3)! "))
        << text;
  }
}

// Two targets are linked but the count says one. The search by port name stops at the count and
// misses the second, while those by port ID, by node name and by both names follow the links and
// find it.
TEST_F(Records, ARecordBeyondTheCountIsFoundOnlyByPortIdAndNodeName) {
  SDMDevice* p = port(1);
  target(p, 1);
  SDMTarget* extra = target(p, 2, false);
  const auto wwpn = name(0x50, 2), wwnn = name(0x20, 2);
  const std::uint8_t id[3] = {0x01, 0x00, 0x02};
  EXPECT_EQ(FindTargetInTargetListByWWPN(p, wwpn.data()), nullptr);
  EXPECT_EQ(FindTargetInTargetListByPortID(p, id), extra);
  EXPECT_EQ(FindTargetInTargetListByWWNN(p, wwnn.data()), extra);
  EXPECT_EQ(FindTarget(wwnn.data(), wwpn.data()), extra);
  Capture out;
  EXPECT_EQ(DisplaySingleTargetInformationByDevNumAndTargetWWPN(1, wwpn.data()), 119);
  // The display refuses the record although the lookup by port ID above returned it. Each message
  // repeats the key in the form it was given, as a port name or as a port ID.
  EXPECT_EQ(DisplaySingleTargetInformationByDevNumAndTargetPortID(1, id), 119);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Specified device not found (50-00-00-02-5A-1E-00-02)!")) << text;
  EXPECT_TRUE(has(text, "Specified device not found (01-00-02)!")) << text;
}

// The same target is seen through two ports and so has two records. The search by port name ends
// at its first match, on port 1, while the one by both names runs on and returns the last, on port
// 2. A null node name matches nothing.
TEST_F(Records, ATargetOnTwoPortsIsTheFirstPortsByNameAndTheLastPortsByBothNames) {
  SDMDevice* a = port(1);
  SDMDevice* b = port(2);
  SDMTarget* onA = target(a, 7);
  SDMTarget* onB = target(b, 7);
  const auto wwpn = name(0x50, 7), wwnn = name(0x20, 7);
  EXPECT_EQ(FindTargetInAllDeviceList(wwpn.data()), onA);
  EXPECT_EQ(FindTarget(wwnn.data(), wwpn.data()), onB);
  EXPECT_EQ(FindTarget(nullptr, wwpn.data()), nullptr);
  // Looks for the properties of port 1's record on port 2 and must return port 2's own record of
  // that target.
  EXPECT_EQ(FindTargetInSpecificHBA(b, &onA->DiscTargetProperty), onB);
  // The port connected to the target is the one whose names and ID match.
  EXPECT_EQ(FindWhichHBAConnected(b, &onA->DiscTargetProperty), b);
  // Records are counted, not distinct targets, so one target behind two ports counts as 2.
  EXPECT_EQ(GetTotalTargetCount(), 2);
  EXPECT_EQ(GetDiscTargetCount(nullptr), 0);
}

TEST_F(Records, TheFirstTargetWithLunZeroAndTheStartUpSelection) {
  SDMDevice* p = port(1);
  SDMTarget* a = target(p, 1);
  SDMTarget* b = target(p, 2);
  // This target comes first but has only LUN 3, so the search for LUN 0 has to pass over it.
  lun(a, 3)->LunData = 1;
  SDMLun* zero = lun(b, 0);
  zero->LunData = 1;
  // Starts different from the stored value, so the 1 found after the start-up call shows that the
  // call copied it over.
  zero->LunNewData = 0;
  EXPECT_EQ(FindFirstTargetFromDevice(p), b);
  // The result is a LUN number or a code in the same int: 3 is the LUN here, while 118 means a
  // target without LUNs and 119 no target.
  EXPECT_EQ(RetrieveFirstLUNOfTarget(a), 3);
  EXPECT_EQ(RetrieveFirstLUNOfTarget(target(p, 3)), 118);
  EXPECT_EQ(RetrieveFirstLUNOfTarget(nullptr), 119);
  EXPECT_EQ(CoreInitializeTargets(), 0);
  EXPECT_EQ(zero->LunNewData, 1);
  // A target without LUNs ends the search.
  SDMDevice* q = port(2);
  target(q, 4);
  lun(target(q, 5), 0);
  // Target 5 has LUN 0 but stands behind target 4, which has no LUNs, so it is never reached.
  EXPECT_EQ(FindFirstTargetFromDevice(q), nullptr);
}

// ---- the target block

TEST_F(Records, TheTargetBlockShowsWhatTheRecordHolds) {
  struct Case {
    const char* what;
    // Alters a freshly made online target, so each case names only what differs from that one.
    void (*change)(SDMTarget&);
    int result;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  } const cases[] = {
      {"online", [](SDMTarget&) {}, 0,
       {"Path                           : 2", "Target                         : 5",
        "Device ID                      : 0x10", "Product Vendor                 : ZELVOR  ",
        "Product ID                     : ARRAY 9000      ", "Product Revision               : 0101",
        "Serial Number                  : SN42", "Port Name                      : 50-00-00-02-5A-1E-00-09",
        "Port ID                        : 01-00-09", "Product Type                   : Disk \n",
        "LUN Count(s)                   : 0", "Status                         : Online",
        std::string(60, '-')},
       {}},
      {"no loop ID, target 255, bus 257",
       [](SDMTarget& t) {
         // 0xFF prints as N/A and target 255 as 0. Bus 257 also prints as 0, while the next case
         // shows that 256 is still printed as it is.
         t.TargetLoopID = 0xFF;
         t.DiscTargetProperty.TargetID = 255;
         t.DiscTargetProperty.BusNumber = 257;
       },
       0, {"Device ID                      : N/A", "Target                         : 0\n", "Path                           : 0\n"}, {}},
      {"bus 256", [](SDMTarget& t) { t.DiscTargetProperty.BusNumber = 256; }, 0,
       {"Path                           : 256"}, {}},
      {"unconfigured",
       [](SDMTarget& t) {
         t.TargetFlags = 0;
         // This bit turns a target whose flags are 0 from Offline into Unconfigured. The type then
         // falls back to Device, the loop ID to N/A, and the serial number line goes away.
         t.TargetMultipathControl = 0x40;
       },
       119, {"Status                         : Unconfigured", "Product Type                   : Device ", "Device ID                      : N/A"},
       {"Serial Number"}},
      {"offline", [](SDMTarget& t) { t.TargetAgentFlags = 0; }, 119, {"Status                         : Offline"}, {}},
      {"a serial size beyond the field",
       [](SDMTarget& t) {
         std::memset(t.SerialNumber, 'S', sizeof t.SerialNumber);
         // A length far beyond the field must not make the report read past it. The expected line
         // ends after 64 characters, and its newline shows that nothing follows.
         t.SerialSize = 4000;
       },
       0, {"Serial Number                  : " + std::string(64, 'S') + "\n"}, {}},
      {"raid", [](SDMTarget& t) { t.TargetType = 12; }, 0, {"Product Type                   : Raid \n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDMDevice* p = port(1);
    SDMTarget* t = target(p, 9);
    c.change(*t);
    Capture out;
    // The result follows the state: 0 for an online target and 119 for an offline or unconfigured
    // one, though the block is printed for all of them.
    EXPECT_EQ(PrintSingleTargetInformation(p, t, 1), c.result);
    const std::string text = out.take();
    for (const std::string& l : c.lines) EXPECT_TRUE(has(text, l)) << l << "\n" << text;
    for (const std::string& l : c.absent) EXPECT_FALSE(has(text, l)) << l;
  }
}

TEST_F(Records, DeviceTypeNames) {
  SDMTarget t{};
  char buffer[16];
  // Types without a name of their own, such as 3 and 999, become Device. Each name ends in a
  // space, which the target block prints as well.
  for (const auto& [type, text] : std::vector<std::pair<std::uint32_t, std::string>>{
           {0, "Disk "}, {1, "Tape "}, {4, "Optical "}, {5, "CDROM "}, {8, "Changer "}, {12, "Raid "},
           {13, "SAF-TE "}, {3, "Device "}, {999, "Device "}}) {
    t.TargetType = type;
    GetDeviceTypeStr(&t, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), text);
  }
  // The old content would show if the call left the buffer alone. The type is still 999, so a size
  // of 3 leaves room for two letters of Device and the terminator.
  std::strcpy(buffer, "kept");
  GetDeviceTypeStr(&t, buffer, 3);
  EXPECT_EQ(std::string(buffer), "De");
  // Has no result to compare: the test passes if the call returns with no buffer to write to.
  GetDeviceTypeStr(&t, nullptr, 16);
}

TEST_F(Records, TheLinkSpeedViewIsRefusedOnOlderAndConvergedChips) {
  for (std::uint16_t device : {0x2300, 0x5432, 0x8021, 0x8044}) {
    SCOPED_TRACE(device);
    SDMDevice* p = port(1, device);
    target(p, 1);
    Capture out;
    EXPECT_EQ(PrintTargetInformation(p, 0), 121);
    const std::string text = out.take();
    EXPECT_TRUE(has(text, "This feature is not supported on this HBA (Instance 1 - ZV2562)!")) << text;
    // The refusal comes before any target is printed, so not even a status line appears.
    EXPECT_FALSE(has(text, "Status")) << text;
  }
  // A 4 Gb 2422 has no interleave factor; an 8 Gb port asks for it, and the
  // driver knows no such handle.
  SDMDevice* older = port(2, 0x2422);
  target(older, 1);
  SDMDevice* newer = port(3, 0x2532);
  target(newer, 1);
  Capture out;
  EXPECT_EQ(PrintTargetInformation(older, 0), 0);
  // The result is kept and compared after the text is taken. The failed request gives 230 but does
  // not suppress the view, which shows the factor as N/A.
  const int newer_rc = PrintTargetInformation(newer, 0);
  const std::string text = out.take();
  EXPECT_EQ(newer_rc, 230);
  EXPECT_TRUE(has(text, "Intelligent Interleave Factor  : N/A")) << text;
  // The capture holds both ports' views, so this shows that neither prints the port ID line of the
  // full report.
  EXPECT_FALSE(has(text, "Port ID                        :")) << text;
}

TEST_F(Records, ReportsOfPortsWithoutTargetsAndTheAllPortsResult) {
  SDMDevice* empty = port(1);
  SDMDevice* offline = port(2);
  target(offline, 1)->TargetFlags = 0;
  SDMDevice* fine = port(3);
  target(fine, 2);
  Capture out;
  // A port asked for by itself gives 119 when it has no targets, while the same port within the
  // listing of all ports below does not spoil that listing's 0.
  EXPECT_EQ(PrintTargetInformation(empty, 1), 119);
  EXPECT_EQ(PrintTargetInformation(nullptr, 1), 8);
  // Every port listed, the one without targets and the one whose target is
  // offline as such: the listing of all ports is no failure.
  EXPECT_EQ(DisplayAllHBATargetInfo(1), 0);
  EXPECT_EQ(DisplayHBATargetInfoByDevNum(9, 1), 8);
  EXPECT_EQ(DisplaySpecificTargetInfo(nullptr, name(0x50, 2).data(), 1, 1), 8);
  EXPECT_EQ(DisplaySpecificTargetInfo(fine, name(0x50, 2).data(), 1, 1), 0);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "No fabric attached devices on selected HBA (Instance 1)!")) << text;
  EXPECT_TRUE(has(text, "Unable to locate the specified HBA (Instance 9)!")) << text;
  EXPECT_TRUE(has(text, "Unable to locate the specified HBA!")) << text;
}

// A pause comes only when another item follows. Six items need none; the seventh brings the pause
// after the sixth. The next falls after the eleventh, so 11 items still have one pause and 12 have
// two.
TEST_F(Records, LongReportsPauseAfterTheSixthAndEveryFifthFurtherItem) {
  bMenu = 1;
  // Pauses happen in menu mode only through this hook, so the test can count them and does not
  // wait for input.
  zvcli::set_enter_keystroke(count_enter);
  struct Case {
    int items;
    int pauses;
  } const cases[] = {{6, 0}, {7, 1}, {11, 1}, {12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    SDMDevice* p = port(1);
    SDMTarget* t = target(p, 1);
    for (int i = 0; i < c.items; ++i) lun(t, static_cast<std::uint16_t>(i));
    // A second port carries as many targets as the first port's target has LUNs, so both listings
    // are held to the same rhythm. The counter is reset before each of them.
    SDMDevice* q = port(2);
    for (int i = 0; i < c.items; ++i) target(q, static_cast<std::uint8_t>(i));
    Capture quiet;
    g_enters = 0;
    EXPECT_EQ(DisplayTargetLunList(p, t), 0);
    EXPECT_EQ(g_enters, c.pauses);
    g_enters = 0;
    PrintTargetInformation(q, 1);
    EXPECT_EQ(g_enters, c.pauses);
  }
}

// ---- LUNs

TEST_F(Records, TheLunBlockShowsSizeTypeAndNames) {
  std::string clamped;
  // Thirty-one times "11-" and a last "11" make 32 bytes, the most that is printed even when the
  // record claims 200.
  for (int i = 0; i < 31; ++i) clamped += "11-";
  clamped += "11\n";
  struct Case {
    const char* what;
    // The unit changes at 1000 although the division is by 1024: 999 prints as 999.00 MB, and 1000
    // as 1000 / 1024 = 0.98 GB. Type 12, an out-of-range block size and a size of 0 all print
    // Unknown.
    std::uint64_t megabytes;
    std::uint8_t type;
    void (*change)(SDMLun&);
    std::vector<std::string> lines;
  } const cases[] = {
      {"999 MB", 999, 0, [](SDMLun&) {},
       {"Size                           : 999.00 MB",
        "Type                           : SBC-2 Direct access block device (e.g. magnetic disk)",
        "WWULN                          : N/A", "OS LUN Name                    : vmhba2:C0:T0:L4",
        "LUN                            : 4", "Product ID                     : VOLUME          \n"}},
      {"1000 MB", 1000, 0, [](SDMLun&) {}, {"Size                           : 0.98 GB"}},
      {"storage array", 1000, 12, [](SDMLun&) {},
       {"Size                           : Unknown", "Type                           : SCC-2 Storage array controller device (e.g. RAID)"}},
      {"no block size", 1000, 8, [](SDMLun& l) { l.LunBytesPerBlock = 0x80000000u; },
       {"Size                           : Unknown", "Type                           : SMC-2 Medium changer device  (e.g. jukeboxes)"}},
      {"under a megabyte", 0, 0, [](SDMLun&) {}, {"Size                           : Unknown"}},
      {"16-byte WWULN",
       1, 0,
       [](SDMLun& l) {
         // Sixteen different bytes, A0 to AF, so a byte left out or swapped would show in the
         // expected line.
         for (int i = 0; i < 16; ++i) l.WWULN[i] = static_cast<std::uint8_t>(0xA0 + i);
         l.LunWWULNSize = 16;
       },
       {"WWULN                          : A0-A1-A2-A3-A4-A5-A6-A7-A8-A9-AA-AB-AC-AD-AE-AF\n"}},
      {"a WWULN size beyond the field", 1, 0,
       [](SDMLun& l) {
         std::memset(l.WWULN, 0x11, sizeof l.WWULN);
         l.LunWWULNSize = 200;
       },
       {"WWULN                          : " + clamped}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDMDevice* p = port(1);
    SDMLun* l = lun(target(p, 1), 4, c.megabytes, c.type);
    c.change(*l);
    Capture out;
    // With 0 as the second argument the full block is printed, size included; the next test passes
    // 1 and expects no size.
    DisplayLunInfo(l, 0);
    const std::string text = out.take();
    for (const std::string& line : c.lines) EXPECT_TRUE(has(text, line)) << line << "\n" << text;
  }
}

TEST_F(Records, ALunNameThatFillsItsFieldIsCut) {
  SDMDevice* p = port(1);
  SDMLun* l = lun(target(p, 1), 4);
  std::memset(l->LunOSSDeviceName, 'N', sizeof l->LunOSSDeviceName);  // not terminated
  // The vendor field is filled to its end too, so the line has to stop after eight letters instead
  // of running into the field behind it.
  std::memset(l->LunVendorID, 'V', sizeof l->LunVendorID);
  Capture out;
  DisplayLunInfo(l, 1);
  const std::string text = out.take();
  EXPECT_FALSE(has(text, "Size")) << text;
  EXPECT_TRUE(has(text, "Product Vendor                 : VVVVVVVV\n")) << text;
  const std::size_t at = text.find("OS LUN Name");
  // Fatal, because the position is used as an offset in the next line.
  ASSERT_NE(at, std::string::npos);
  // The length is counted from the label to the newline, so 255 is the limit for the whole line
  // and not for the name alone.
  EXPECT_EQ(text.find('\n', at) - at, 255u);
}

TEST_F(Records, LunSelectorsFindTheirLunOrSayWhatIsMissing) {
  SDMDevice* p = port(1);
  SDMTarget* t = target(p, 1);
  lun(t, 1);
  // Above 32767, so a LUN number handled as a signed 16-bit value would be printed or matched
  // wrongly.
  lun(t, 40000);
  SDMTarget* bare = target(p, 2);
  const std::uint8_t id[3] = {0x01, 0x00, 0x01};
  const auto wwpn = p->DevicePortProperty.WWN;
  Capture out;
  // The result tells which part was not found: 118 for the LUN or a target without any, 119 for
  // the target and 8 for the port.
  EXPECT_EQ(DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(1, id, 40000), 0);
  EXPECT_EQ(DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(1, id, 2), 118);
  EXPECT_EQ(DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetWWPN(wwpn, name(0x50, 9).data(), 1), 119);
  EXPECT_EQ(DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetPortID(2, id), 8);
  EXPECT_EQ(DisplayTargetLunList(p, bare), 118);
  EXPECT_EQ(DisplayTargetLunList(p, nullptr), 119);
  // The port's list shows the target without LUNs as such; the list is no
  // failure for it, also when it comes last.
  EXPECT_EQ(DisplaySingleHBAAllLunsByDevNum(1), 0);
  // A missing port is reported first, with 8, even though the target given with it exists.
  EXPECT_EQ(DisplayTargetLunList(nullptr, t), 8);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "LUN                            : 40000")) << text;
  EXPECT_TRUE(has(text, "Unable to find the specified LUN (ID=2)!")) << text;
  EXPECT_TRUE(has(text, "Current target (50-00-00-02-5A-1E-00-02) has no LUN(s)!")) << text;
  EXPECT_TRUE(has(text, "Unable to locate the specified HBA (Instance 2)!")) << text;

  // A port without targets, worded by how it was named.
  SDMDevice* none = port(3);
  for (const int xml : {0, 1}) {
    bXmlOutPut = xml;
    Capture again;
    // Both selectors give 118 for the same port, but the text follows the way it was named: the
    // first repeats the WWPN, the second the instance.
    EXPECT_EQ(DisplaySingleHBAAllLunsByWWPN(none->DevicePortProperty.WWN), 118);
    EXPECT_EQ(DisplaySingleHBAAllLunsByDevNum(3), 118);
    const std::string words = again.take();
    EXPECT_TRUE(has(words, "LUN(s) not available or offline (HBA WWPN=21-00-00-02-5A-1E-00-03)!")) << words;
    EXPECT_TRUE(has(words, "No fabric attached devices on selected HBA (Instance 3)!")) << words;
    // In XML neither document may claim status 0, as both calls failed.
    if (xml != 0) EXPECT_EQ(words.find("<Status> 0 </Status>"), std::string::npos) << words;
  }
}

TEST(LunTypes, TypeQualifierAndTexts) {
  // The low five bits hold the type and the upper three the qualifier. 0x25 is type 5 with
  // qualifier 1 and still gets the CD/DVD text, so the qualifier is masked off first. In the same
  // way 0x7F splits into 0x1F and 3.
  EXPECT_EQ(std::string(getLUNTypeString(0x25)), "MMC-4 CD/DVD device");
  EXPECT_EQ(std::string(getLUNTypeString(10)), "Obsolete");
  EXPECT_EQ(std::string(getLUNTypeString(20)), "Unknown");
  EXPECT_EQ(getDeviceType(0x7F), 0x1F);
  EXPECT_EQ(getPerQualType(0x7F), 3);
}

}  // namespace
