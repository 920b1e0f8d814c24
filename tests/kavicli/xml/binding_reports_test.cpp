// The persistent binding and selective LUN reports over port, target and LUN
// records, with a fake binding list, binding mode and stored selective-LUN
// answer in place of the driver's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "cli_fixture.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/failover.h"
#include "fcmodel/stores/features.h"
#include "xml/bindingreports.h"
#include "text_words.h"
#include "xml/xml.h"
#include "xml_check.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using zvtest::count;

// The fake binding store: what the port's list would be built from, the
// calls the report made, and the stored selective-LUN answer.
std::vector<zvxml::BindingEntry> g_stored;
// The list the report searches. It is filled from g_stored by build_list alone, so a report that
// searched before building would find nothing.
std::vector<zvxml::BindingEntry> g_list;
// One string per fake call in the order made, so a test can check both the order and the
// arguments.
std::vector<std::string> g_calls;
// Returned as the current value of feature 4: nonzero binds by port name, zero by port ID.
int g_by_wwpn = 1;
bool g_mode_fails = false;
std::uint32_t g_lun_rc = 0;
// The count the store claims. It is kept apart from the entries really supplied, so a test can
// make the two disagree.
std::uint16_t g_lun_count = 0;
std::vector<FOEXTERNALLUNDATAENTRY> g_lun_entries;

// Stands in for the driver's feature query and fills the first entry only, so the caller's list
// must have room for at least one. A failure returns before the list is touched.
std::uint32_t fake_mode(std::uint32_t, FEATURE_GET_LIST* list) {
  if (g_mode_fails) return SDMGT_COMMAND_NOT_SUPPORTED;
  list->Entry[0].Feature = 4;
  list->Entry[0].Current = static_cast<std::uint32_t>(g_by_wwpn);
  return SDMGT_NONE;
}

// The calls the report makes in place of the driver's. The target data call is the library's own;
// the others work on the variables above.
const zvxml::BindingReportCalls kFake = {
    .free_list =
        [] {
          g_calls.push_back("free");
          g_list.clear();
        },
    .build_list =
        [](SDMDevice*, int by_name) {
          g_calls.push_back("build(" + std::to_string(by_name) + ")");
          // Replaces the list rather than adding to it, so building twice gives no duplicates.
          g_list = g_stored;
          return 0;
        },
    .list_count = [] { return static_cast<int>(g_list.size()); },
    .search_list =
        [](const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* id, int by_name,
           zvxml::BindingEntry* out) {
          for (const zvxml::BindingEntry& e : g_list) {
            // Binding by name needs both the node and the port name to agree; binding by port ID
            // compares the three ID bytes and ignores the names. The first hit wins.
            const bool hit = by_name != 0 ? std::memcmp(e.node, node, 8) == 0 && std::memcmp(e.port, port, 8) == 0
                                          : std::memcmp(e.port_id, id, 3) == 0;
            if (hit) {
              *out = e;
              return true;
            }
          }
          // On a miss the caller's entry is left as it was.
          return false;
        },
    .get_lun_data =
        [](std::uint32_t, std::uint16_t, FOHBADATA* hba, FOLUNDATALIST* list, std::uint16_t persistent) {
          // Logs the persistent flag and the last byte of the port's name. The fixture's port ends
          // in 0x77, so a read of the persistent store shows as luns(1,119).
          g_calls.push_back("luns(" + std::to_string(persistent) + "," + std::to_string(hba->PortName[7]) + ")");
          list->EntryCount = g_lun_count;
          // Copies at most 256 entries, the size of the area, whatever count was claimed above.
          for (std::size_t i = 0; i < g_lun_entries.size() && i < 256; ++i) list->DataEntry[i] = g_lun_entries[i];
          return g_lun_rc;
        },
    .get_target_data = ISDFoGetTargetData,
};

class XmlBindingTest : public clitest::CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
    bXmlOutPut = 1;
    // The tests hang port_ into the global device list. The list is saved here and put back in
    // TearDown, because port_ dies with the fixture and the list would keep pointing at it.
    list_ = *GetMyDeviceList();
    g_stored.clear();
    g_list.clear();
    g_calls.clear();
    g_by_wwpn = 1;
    g_mode_fails = false;
    g_lun_rc = 0;
    g_lun_count = 0;
    g_lun_entries.clear();
    // Setting the calls returns the former table by value, so the member can later be handed back
    // by address to restore it.
    previous_ = zvxml::set_binding_report_calls(&kFake);
    previous_query_ = zvfcmodel::set_feature_list_query(fake_mode);
    port_.DeviceNumber = 3;
    port_.DeviceHandle = 0xFFFFFFF0;
    port_.DeviceChipProperty.DeviceID = 0x2532;
    std::memset(port_.DevicePortProperty.WWN, 0x21, 8);
    port_.DevicePortProperty.WWN[7] = 0x77;
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV2562  ", 8);
    // The two targets differ in every identifying field: node names of 0x50 and 0x51 bytes, port
    // names of 0x60 and 0x61, port IDs 01-02-03 and 01-02-04. A line written for the wrong target
    // therefore shows.
    for (int i = 0; i < 2; ++i) {
      SDMTarget& t = targets_[i];
      t = SDMTarget{};
      std::memset(t.DiscTargetProperty.NodeWWN, 0x50 + i, 8);
      std::memset(t.DiscTargetProperty.PortWWN, 0x60 + i, 8);
      const std::uint8_t id[3] = {1, 2, static_cast<std::uint8_t>(3 + i)};
      std::memcpy(t.DiscTargetProperty.PortID, id, 3);
      // The leading blank must vanish from the report while the trailing one stays, which gives
      // the two blanks before ARRAY in the expected text. The product name carries characters that
      // XML must escape.
      std::memcpy(t.TargetVendorID, " ZELVOR ", 8);
      // Full width, no terminator.
      std::memcpy(t.TargetProductID, "ARRAY&<>PRODUCT ", 16);
    }
    targets_[0].next = &targets_[1];
    // First, last and count are set together, since the list code may use any of them.
    port_.TargetList.firstTarget = &targets_[0];
    port_.TargetList.lastTarget = &targets_[1];
    port_.TargetList.count = 2;
  }
  void TearDown() override {
    // The fake calls and the query are taken out before the base class tears down, so no later
    // test reaches them.
    zvxml::set_binding_report_calls(&previous_);
    zvfcmodel::set_feature_list_query(previous_query_);
    *GetMyDeviceList() = list_;
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    CommandLineTest::TearDown();
  }
  // Returns what was printed since the last call and moves the mark to the end. Calling it and
  // ignoring the result discards earlier output.
  std::string take() {
    const std::string all = out_->text();
    const std::string part = all.substr(seen_);
    seen_ = all.size();
    return part;
  }
  // The bytes other than the two names and the port ID are zero.
  static zvxml::BindingEntry entry(const SDMTarget& t) {
    zvxml::BindingEntry e{};
    std::memcpy(e.node, t.DiscTargetProperty.NodeWWN, 8);
    std::memcpy(e.port, t.DiscTargetProperty.PortWWN, 8);
    std::memcpy(e.port_id, t.DiscTargetProperty.PortID, 3);
    return e;
  }
  // Gives target t the LUN numbers given, linked in order.
  void luns(int t, std::vector<std::uint16_t> ids) {
    // The vector gets its final size before any address is taken: growing it while linking would
    // move the records and leave the next pointers dangling. A second call for the same target
    // replaces its former LUNs.
    luns_[t].assign(ids.size(), SDMLun{});
    SDMTarget& target = targets_[t];
    target.LunList = SDMLunList{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      luns_[t][i].LunID = ids[i];
      if (i > 0) luns_[t][i - 1].next = &luns_[t][i];
    }
    // front and back are undefined on an empty vector, so a target without LUNs keeps null
    // pointers and a count of zero.
    if (!ids.empty()) {
      target.LunList.firstLun = &luns_[t].front();
      target.LunList.lastLun = &luns_[t].back();
    }
    target.LunList.count = static_cast<std::uint32_t>(ids.size());
  }
  // A stored entry for target t enabling the LUN numbers given.
  FOEXTERNALLUNDATAENTRY lun_entry(int t, std::vector<int> enabled) {
    FOEXTERNALLUNDATAENTRY e{};
    std::memcpy(e.NodeName, targets_[t].DiscTargetProperty.NodeWWN, 8);
    std::memcpy(e.PortName, targets_[t].DiscTargetProperty.PortWWN, 8);
    // Data is indexed by LUN number and 0x80 marks a LUN as enabled, so {0, 5} sets bytes 0 and 5.
    for (int n : enabled) e.Data[n] = 0x80;
    return e;
  }

  SDMDevice port_{};
  SDMTarget targets_[2];
  std::vector<SDMLun> luns_[2];
  SDMDeviceList list_{};
  zvxml::BindingReportCalls previous_{};
  zvfcmodel::FeatureListQuery previous_query_ = nullptr;
  std::size_t seen_ = 0;
};

TEST_F(XmlBindingTest, BindingLinesOfOnePort) {
  const std::string bound0 =
      "<TargetBinding TargetWWNN=\"50-50-50-50-50-50-50-50\" TargetWWPN=\"60-60-60-60-60-60-60-60\" "
      "TargetPortID=\"01-02-03\" TargetID=\" \" />\n";
  const std::string own1 =
      "<TargetBinding TargetWWNN=\"51-51-51-51-51-51-51-51\" TargetWWPN=\"61-61-61-61-61-61-61-61\" "
      "TargetPortID=\"01-02-04\" TargetID=\" \" />\n";
  // No binding entry: no lines, the list freed before and after its build.
  take();
  // With 0 as the last argument only the lines are written, without a document around them, so the
  // output can be compared whole.
  XML_EmitJustOneHBATargetPersistBinding(&port_, 0);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"free", "build(1)", "free"}));
  // One entry: every discovered target gets a line; unbound ones their own
  // names.
  g_stored = {entry(targets_[0])};
  XML_EmitJustOneHBATargetPersistBinding(&port_, 0);
  EXPECT_EQ(take(), bound0 + own1);
  // Bound by port ID to an entry with other names: the entry's are shown.
  g_by_wwpn = 0;
  // The entry has the port ID of the second target but another node name. A search by name would
  // miss it; a search by port ID finds it, and the entry's node name is the one printed.
  zvxml::BindingEntry moved = entry(targets_[1]);
  std::memset(moved.node, 0xAA, 8);
  g_stored = {moved};
  g_calls.clear();
  XML_EmitJustOneHBATargetPersistBinding(&port_, 0);
  EXPECT_THAT(take(), HasSubstr("TargetWWNN=\"AA-AA-AA-AA-AA-AA-AA-AA\""));
  // Index 0 is the free before the build, so the build stands at index 1.
  EXPECT_EQ(g_calls[1], "build(0)");
  // A mode query that fails counts as binding by port name.
  g_mode_fails = true;
  // g_by_wwpn is still 0 here, so build(1) can come only from the failed query.
  g_calls.clear();
  XML_EmitJustOneHBATargetPersistBinding(&port_, 0);
  EXPECT_EQ(g_calls[1], "build(1)");
  EXPECT_TRUE(g_list.empty());
}

TEST_F(XmlBindingTest, BindingDocumentsBothFormats) {
  g_stored = {entry(targets_[0])};
  // With a null port the report walks the global list, so the fixture's port has to be its head.
  GetMyDeviceList()->firstDevice = &port_;
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    take();
    EXPECT_EQ(XML_EmitTargetPersistBinding(nullptr, 1, 1), 0);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>"));
    // The first format writes plain lines, one for each target; the checks after this block
    // concern the second format only.
    if (format == 1) {
      EXPECT_EQ(count(doc, "<TargetBinding "), 2);
      continue;
    }
    EXPECT_THAT(doc, HasSubstr("<PersistentBinding>\n<BindingInfo Bind=\"Yes\" Type=\"Disk \" "
                               "TargetInfo=\"ZELVOR  ARRAY&amp;&lt;&gt;PRODUCT\" "
                               "TargetWWPN=\"60-60-60-60-60-60-60-60\" TargetPortID=\"01-02-03\" TargetID=\" \" />\n"
                               "<BindingInfo Bind=\"No\""));
    EXPECT_THAT(doc, HasSubstr("</PersistentBinding>\n"));
  }
  // The second format names a missing port in a status document.
  take();
  XML_2_EmitJustOneHBATargetPersistBinding(nullptr, 1);
  const std::string missing = take();
  EXPECT_EQ(zvtest::xml_error(missing), "") << missing;
  EXPECT_THAT(missing, HasSubstr("Unable to locate the specified HBA!"));
  // Without entries the element stays, empty.
  g_stored.clear();
  // The first format prints nothing at all for a port without entries; the second keeps its
  // element so that each port remains visible.
  XML_2_EmitJustOneHBATargetPersistBinding(&port_, 0);
  EXPECT_EQ(take(), "<PersistentBinding>\n</PersistentBinding>\n");
}

TEST_F(XmlBindingTest, EnabledLunsOfOneTarget) {
  luns(0, {0, 5, 7});
  // LUN 9 is enabled but not discovered; LUN 7 is discovered but not enabled.
  g_lun_entries = {lun_entry(1, {0}), lun_entry(0, {0, 5, 9})};
  g_lun_count = 2;
  take();
  XML_EmitSelectiveLunsThisOneTarget(&port_, &targets_[0]);
  EXPECT_EQ(take(),
            "                <EnabledLUN ID=\"0\"  LUNWWNN=\"50-50-50-50-50-50-50-50\"                 "
            "LUNWWPN=\"60-60-60-60-60-60-60-60\" />\n\n"
            "                <EnabledLUN ID=\"5\"  LUNWWNN=\"50-50-50-50-50-50-50-50\"                 "
            "LUNWWPN=\"60-60-60-60-60-60-60-60\" />\n\n");
  // One read serves all the LUNs of the target; 119 is 0x77, the last byte of the port's name.
  EXPECT_EQ(g_calls, std::vector<std::string>{"luns(1,119)"});
  // The second format: every discovered LUN, each in its own Target element.
  XML_2_EmitSelectiveLunsThisOneTarget(&port_, &targets_[0], 1);
  const std::string two = take();
  // LUNs 0 and 5 are enabled and 7 is not, which makes three elements. LUN 9 is absent, since the
  // report follows the discovered LUNs and not the stored entry.
  EXPECT_EQ(count(two, "<SelectiveLunInfo Enable=\"Yes\""), 2);
  EXPECT_EQ(count(two, "<SelectiveLunInfo Enable=\"No\""), 1);
  EXPECT_EQ(count(two, "\t</Target>"), 3);
  EXPECT_THAT(two, HasSubstr("\t\t<SelectiveLunInfo Enable=\"No\" Type=\"Disk \" "
                             "LUNInfo=\"ZELVOR  ARRAY&amp;&lt;&gt;PRODUCT\" LUNWWPN=\"60-60-60-60-60-60-60-60\" "
                             "LUNID=\"7\" />\n"));
  // Null records write nothing.
  XML_EmitSelectiveLunsThisOneTarget(nullptr, &targets_[0]);
  XML_EmitSelectiveLunsThisOneTarget(&port_, nullptr);
  XML_2_EmitSelectiveLunsThisOneTarget(&port_, nullptr, 1);
  EXPECT_EQ(take(), "");
}

TEST_F(XmlBindingTest, StoredAnswerCodesAndCounts) {
  luns(0, {1});
  // Each row gives the store's return code, the count it claims and how many entries it supplies,
  // with the target's entry last. Two codes besides 0 still yield lines. A count of 0 hides an
  // entry that is present.
  struct Case {
    std::uint32_t rc;
    std::uint16_t count;
    int entries;  // where the target's entry stands
    int lines;
  } cases[] = {
      {0, 1, 1, 1},
      {0x20000076u, 1, 1, 1},
      {0x20000078u, 1, 1, 1},
      // Any other code: no lines.
      {0x20000077u, 1, 1, 0},
      {0, 0, 1, 0},
      // The last entry of a full area is read; a count beyond it stops there.
      {0, 256, 256, 1},
      {0, 300, 256, 1},
  };
  for (const Case& c : cases) {
    g_lun_rc = c.rc;
    g_lun_count = c.count;
    // The blank entries before the last match no target, so a line appears only if the reader gets
    // that far: with 256 entries that is index 255.
    g_lun_entries.assign(static_cast<std::size_t>(c.entries), FOEXTERNALLUNDATAENTRY{});
    g_lun_entries.back() = lun_entry(0, {1});
    take();
    XML_EmitSelectiveLunsThisOneTarget(&port_, &targets_[0]);
    EXPECT_EQ(count(take(), "<EnabledLUN ID=\"1\""), c.lines) << std::hex << c.rc << " " << std::dec << c.count;
  }
}

TEST_F(XmlBindingTest, SelectiveLunReportCases) {
  luns(0, {2});
  luns(1, {3});
  g_lun_entries = {lun_entry(0, {2}), lun_entry(1, {3})};
  g_lun_count = 2;
  GetMyDeviceList()->firstDevice = &port_;
  // A null device takes the ports from the global list and a null target takes both targets, so
  // two LUNs are expected unless one target is named. The SelectiveLUN element appears in the
  // second format only, when a port is given without a target.
  struct Case {
    SDMDevice* device;
    SDMTarget* target;
    int format;
    int lines;    // LUN elements
    int targets;  // Target elements
    int selective;
  } cases[] = {
      {nullptr, nullptr, 1, 2, 2, 0}, {&port_, nullptr, 1, 2, 2, 0}, {&port_, &targets_[1], 1, 1, 1, 0},
      {nullptr, nullptr, 2, 2, 2, 0}, {&port_, nullptr, 2, 2, 2, 1}, {&port_, &targets_[1], 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    bXmlOutPut2 = c.format == 2;
    take();
    XML_EmitSelectiveLuns(c.device, c.target, 1, 1, 1);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    const char* element = c.format == 1 ? "<EnabledLUN " : "<SelectiveLunInfo ";
    EXPECT_EQ(count(doc, element), c.lines) << doc;
    EXPECT_EQ(count(doc, "</Target>"), c.targets) << doc;
    EXPECT_EQ(count(doc, "<SelectiveLUN>"), c.selective) << doc;
    EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>"));
    // A store that cannot be read fails the report, as the text form exits
    // with its failure; the document is whole all the same.
    g_lun_rc = 0x20000077u;
    take();
    XML_EmitSelectiveLuns(c.device, c.target, 1, 1, 1);
    const std::string failed = take();
    // Set back before the checks, so the next case starts from a readable store.
    g_lun_rc = 0;
    EXPECT_EQ(zvtest::xml_error(failed), "") << failed;
    EXPECT_EQ(count(failed, element), 0) << failed;
    EXPECT_THAT(failed, HasSubstr("<Status> 1 </Status>"));
    EXPECT_THAT(failed, HasSubstr("Unable to read persistent data from persistent storage!"));
  }
  // A target without its port is refused, in a whole document.
  for (int format : {1, 2}) {
    bXmlOutPut2 = format == 2;
    take();
    XML_EmitSelectiveLuns(nullptr, &targets_[0], 1, 1, 1);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr("Invalid Target/Device Combination"));
    EXPECT_THAT(doc, Not(HasSubstr("LUN")));
    // With 0 as the third argument the same refusal writes nothing.
    XML_EmitSelectiveLuns(nullptr, &targets_[0], 0, 1, 1);
    EXPECT_EQ(take(), "");
  }
}

TEST_F(XmlBindingTest, SingleLunDocuments) {
  // The entry enables LUN 4 and serves every case. The disabled rows still expect No, so the
  // answer there does not come from the entry's byte.
  FOEXTERNALLUNDATAENTRY e = lun_entry(0, {4});
  // has must appear in the document and lacks must not, which keeps the elements of one format out
  // of the other. Without a target the type falls back to Device and the information to N/A.
  // Disabling in the first format reports the status alone.
  struct Case {
    bool enabled;
    int format;
    SDMTarget* target;
    const char* has;
    const char* lacks;
  } cases[] = {
      {true, 1, &targets_[0],
       "<EnabledLUN ID=\"4\"  LUNWWNN=\"50-50-50-50-50-50-50-50\" LUNWWPN=\"60-60-60-60-60-60-60-60\" />\n", "Selective"},
      {true, 2, nullptr, "<SelectiveLunInfo Enable=\"Yes\" Type=\"Device\" LUNInfo=\"N/A\"", "EnabledLUN"},
      {false, 1, &targets_[0], "<Status> 0 </Status>", "LUN "},
      {false, 2, &targets_[0], "<SelectiveLunInfo Enable=\"No\" Type=\"Disk \"", "<Target"},
  };
  for (const Case& c : cases) {
    bXmlOutPut2 = c.format == 2;
    take();
    if (c.enabled)
      XML_EmitSelectiveSingleLunInfo(&port_, c.target, &e, 4, 1, 1, 1, 1);
    else
      XML_EmitUnSelectiveSingleLunInfo(&port_, c.target, &e, 4, 1, 0, 1, 1);
    const std::string doc = take();
    EXPECT_EQ(zvtest::xml_error(doc), "") << doc;
    EXPECT_THAT(doc, HasSubstr(c.has));
    EXPECT_THAT(doc, Not(HasSubstr(c.lacks)));
    EXPECT_THAT(doc, HasSubstr("<Status> 0 </Status>"));
  }
}

}  // namespace
