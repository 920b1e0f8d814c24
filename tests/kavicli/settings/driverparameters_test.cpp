// The driver feature settings: the user table's rules, the driver list read
// through the feature query (sizes the driver claims, the re-ask), the
// change list built from both, and a commit that rewrites the module's
// options line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../fcmodel/fc_hosts.h"
#include "../fcmodel/stores_support.h"
#include "cli/request.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/failover.h"
#include "fcmodel/stores/features.h"
#include "settings/driverparameters.h"

namespace {

using fcmodeltest::Capture;

// Looks a value up in the user table by alias. A full name such as BindPortID gives -1, so a
// mistyped alias in a test reads as -1 too and raises no error of its own.
int value(const char* alias) { return RetrieveSpecificUserFeatureConfigData(alias); }

// ---- the user table

class FeatureTable : public testing::Test {
 protected:
  // The user table and bNewDrvBindOpt are globals that outlive a test, so both are reset on the
  // way in and again in TearDown. Without that, a value one test adds would change the group
  // rules' outcome in the next.
  void SetUp() override {
    InitializeFeatureTable();
    bNewDrvBindOpt = 0;
  }
  void TearDown() override {
    InitializeFeatureTable();
    bNewDrvBindOpt = 0;
  }
};

TEST_F(FeatureTable, NamesValuesAndTheGroupRules) {
  // The result is the index into User_Feature_Entry, whose order is PO, PN, BW, BP, NO. Case is
  // ignored and an alias works like the full name, so "newonly" gives 4 and "bw" gives 2.
  EXPECT_EQ(ValidateFeatureName("newonly"), 4);
  EXPECT_EQ(ValidateFeatureName("bw"), 2);
  EXPECT_EQ(ValidateFeatureName("PX"), -1);
  EXPECT_EQ(ValidateFeatureName("Bind"), -1) << "names match whole";

  // Index 4, NewOnly, takes 0 or 2 but not 1, while 2 is refused for index 1. Index 5 is one past
  // the table and must be refused, not read.
  struct Case {
    int index, value, valid;
  } cases[] = {{0, 1, 0}, {1, 2, -1}, {2, 1, 0}, {3, -1, -1}, {4, 1, -1}, {4, 2, 0}, {4, 0, 0}, {5, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(ValidateFeatureValue(c.index, c.value), c.valid) << c.index << "=" << c.value;
  // The loop has already accepted {2, 1}, a binding feature, so the flag is cleared again before
  // checking which call sets it.
  bNewDrvBindOpt = 0;
  EXPECT_EQ(ValidateFeatureValue(0, 1), 0);
  EXPECT_EQ(bNewDrvBindOpt, 0);
  EXPECT_EQ(ValidateFeatureValue(3, 1), 0);
  EXPECT_EQ(bNewDrvBindOpt, 1) << "a binding feature marks the request";

  // BW and BP are a pair: giving one sets the other to the opposite, so BW 0 turns BP to 1.
  AddUserFeatureConfig("bindwwpn", 0);
  EXPECT_EQ(value("BW"), 0);
  EXPECT_EQ(value("BP"), 1);
  AddUserFeatureConfig("PO", 1);
  AddUserFeatureConfig("PN", 0);
  EXPECT_EQ(value("PO"), 1) << "PN 0 leaves the others";
  EXPECT_EQ(value("NO"), 0);
  // Setting one of PO, PN and NO to a nonzero value clears the other two; a 0, as with PN above,
  // clears nothing. The value 1 is stored here although ValidateFeatureValue refuses it for
  // NewOnly, so adding does not validate.
  AddUserFeatureConfig("NewOnly", 1);
  EXPECT_EQ(value("PO"), 0);
  EXPECT_EQ(value("PN"), 0);
  EXPECT_EQ(value("BindPortID"), -1) << "only aliases are looked up";
  // An unknown name leaves the table as it was: NO still holds the 1 from the NewOnly call.
  AddUserFeatureConfig("Nothing", 1);
  EXPECT_EQ(value("NO"), 1);
}

TEST_F(FeatureTable, TheCheckRefusesContradictions) {
  // Here -1 stands for a value not given. The check gives 100 when two of PO, PN and NO are set,
  // when all three are given as 0, or when BW and BP are both 1. A lone PO 0 passes, since the
  // other two are still open.
  struct Case {
    int po, pn, bw, bp, no;
    int expected;
  } cases[] = {
      {-1, -1, -1, -1, -1, 0}, {1, 0, -1, -1, 0, 0},  {-1, 1, -1, -1, -1, 0}, {-1, -1, -1, -1, 2, 0},
      {1, 1, -1, -1, -1, 100}, {1, -1, -1, -1, 2, 100}, {0, 0, -1, -1, 0, 100}, {0, -1, -1, -1, -1, 0},
      {-1, -1, 1, 0, -1, 0},   {-1, -1, 1, 1, -1, 100}, {-1, -1, -1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    const int v[5] = {c.po, c.pn, c.bw, c.bp, c.no};
    // The values go straight into the table because AddUserFeatureConfig would apply its group
    // rules and clear the very contradictions this test needs.
    for (int i = 0; i < 5; ++i) User_Feature_Entry[i].Value = v[i];
    EXPECT_EQ(CheckUserFeatureConfigData(), c.expected) << c.po << c.pn << c.bw << c.bp << c.no;
  }
}

// ---- the driver's list, through the query

std::vector<std::uint32_t> g_asked;   // NoOfEntries of each call
// A call with room for fewer entries than this is refused with the claim written back. The fake
// still has five entries, so a larger claim tests how the caller treats the number.
std::uint32_t g_claim = 5;            // what the driver says it needs
std::uint32_t g_status = 0;           // the answer to a call with room enough

FEATURE_GET_ENTRY entry(std::uint32_t feature, std::uint32_t current, std::uint32_t def, std::uint32_t op) {
  FEATURE_GET_ENTRY e{};
  e.Feature = feature;
  e.Current = current;
  e.Default = def;
  e.Operation = op;
  return e;
}

// The driver's five features, not in table order.
std::uint32_t fake_query(std::uint32_t, FEATURE_GET_LIST* list) {
  // Recorded before any answer, so refused calls are counted as well.
  g_asked.push_back(list->NoOfEntries);
  if (list->NoOfEntries < g_claim) {
    list->NoOfEntries = g_claim;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  if (g_status != 0) return g_status;
  // Each entry is feature, current, default, operation. Current and default differ for features 2
  // and 1, which lets a test tell which of the two was loaded.
  const FEATURE_GET_ENTRY all[5] = {entry(16, 0, 0, 7), entry(2, 1, 0, 6), entry(1, 0, 1, 5), entry(8, 0, 0, 4),
                                    entry(4, 1, 1, 3)};
  auto* out = reinterpret_cast<FEATURE_GET_ENTRY*>(reinterpret_cast<unsigned char*>(list) + offsetof(FEATURE_GET_LIST, Entry));
  // Bounded by the caller's room as well as by the five entries, so a claim below five cannot
  // write past the caller's buffer.
  for (std::uint32_t i = 0; i < 5 && i < list->NoOfEntries; ++i) out[i] = all[i];
  return 0;
}

class DriverList : public FeatureTable {
 protected:
  void SetUp() override {
    FeatureTable::SetUp();
    g_asked.clear();
    g_claim = 5;
    g_status = 0;
    // The global list is copied by value and put back in TearDown, because it will point at port_,
    // a member that dies with the fixture.
    saved_ = *GetMyDeviceList();
    port_.DeviceNumber = 3;
    port_.DeviceHandle = 0x7F03;
    SDMDeviceList* list = GetMyDeviceList();
    list->firstDevice = list->lastDevice = &port_;
    list->count = 1;
    previous_ = zvfcmodel::set_feature_list_query(fake_query);
  }
  void TearDown() override {
    zvfcmodel::set_feature_list_query(previous_);
    FreeGetFeatureResultList();
    FreeSetFeatureResultList();
    *GetMyDeviceList() = saved_;
    FeatureTable::TearDown();
  }
  SDMDevice port_{};
  SDMDeviceList saved_{};
  zvfcmodel::FeatureListQuery previous_ = nullptr;
};

TEST_F(DriverList, TheReAskUsesExactlyTheClaimedCountAndKeepsTheDriversOrder) {
  const std::uint32_t instance = 3;
  GetFeatureResult* list = GetFeatures(&instance);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->iStatus, 0);
  // The first call has room for one entry, is told five, and the second asks for exactly five.
  EXPECT_EQ(g_asked, (std::vector<std::uint32_t>{1, 5}));
  std::vector<std::uint32_t> order;
  // The order is collected before the GetFeatureConfig calls below, which leave the global result
  // list freed.
  for (GetFeatureResult* n = list; n != nullptr; n = n->next) order.push_back(n->Feature);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{16, 2, 1, 8, 4}));
  EXPECT_EQ(GetFeatureConfig(&port_, 4), 1);
  EXPECT_EQ(GetFeatureConfig(&port_, 32), 0) << "a feature the driver does not list";
  EXPECT_EQ(g_ptrGetFeatureList, nullptr) << "freed by the lookup";
}

TEST_F(DriverList, ClaimsAndFailuresOfTheDriverEndAsStatuses) {
  // 257 entries are already refused, as is a count whose size in bytes would overflow 32 bits. The
  // last two rows fail at different calls: a claim of 5 passes the sizing call and fails on the
  // re-ask, while a claim of 1 fails on the first call, with its own text.
  struct Case {
    std::uint32_t claim, status;
    int expected;
    const char* text;
  } cases[] = {
      {257, 0, 115, "Error: Unable to allocate memory for SDGetHbaSupportedFeatureList call."},
      {0xFFFFFFFFu, 0, 115, "Error: Unable to allocate memory"},
      {5, SDMGT_INVALID_PARAMETER, 101, "Error: SDGetHbaSupportedFeatureList failed with error"},
      {1, SDMGT_INVALID_PARAMETER, 101, "GetFeatures: SDGetHbaSupportedFeatureList failed with error:  "},
  };
  for (const Case& c : cases) {
    g_claim = c.claim;
    g_status = c.status;
    const std::uint32_t instance = 3;
    GetFeatureResult* list = GetFeatures(&instance);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->iStatus, c.expected) << c.claim;
    EXPECT_NE(std::string(list->acStatus).find(c.text), std::string::npos) << list->acStatus;
    FreeGetFeatureResultList();
  }
  const std::uint32_t missing = 9;
  // An unknown instance still yields a node carrying status 8, not null; TearDown frees it.
  EXPECT_EQ(GetFeatures(&missing)->iStatus, 8);
}

TEST_F(DriverList, NothingGivenCopiesTheDriversValuesInTableOrder) {
  SetFeatureRequest request{};
  ASSERT_EQ(UpdateFeatureFromUser(&port_, &request), 0);
  EXPECT_EQ(request.Instance, 3u);
  struct Node {
    int feature, current, operation;
    std::string name;
  };
  std::vector<Node> nodes;
  for (SetFeatureResult* n = request.List; n != nullptr; n = n->next)
    nodes.push_back({n->iFeature, n->iCurrent, n->iOperation, n->acFeature});
  ASSERT_EQ(nodes.size(), 5u);
  // Ascending feature number is the table's order, whatever order the driver used. Each row takes
  // the driver's current value and operation: entry(1, 0, 1, 5) becomes {1, 0, 5}.
  const Node expected[5] = {{1, 0, 5, "PersistentOnly"}, {2, 1, 6, "PersistentPlusNew"}, {4, 1, 3, "BindWWPN"},
                            {8, 0, 4, "BindPortID"},      {16, 0, 7, "NewOnly"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(nodes[i].feature, expected[i].feature);
    EXPECT_EQ(nodes[i].current, expected[i].current);
    EXPECT_EQ(nodes[i].operation, expected[i].operation);
    EXPECT_EQ(nodes[i].name, expected[i].name);
  }

  AddUserFeatureConfig("BP", 1);
  // This state is global too, so it is set back to 0 below, before the last expectations.
  SetDriverSettingState(1);
  AddUserFeatureConfig("NO", 2);
  EXPECT_EQ(UpdateFeatureFromUser(&port_, &request), 103) << "NewOnly needs the failover driver";
  SetDriverSettingState(0);
  // The fourth node is BindPortID. The user's BP 1 replaces the driver's 0, and its operation goes
  // from 4 to 0. The list is built and readable even though the call returned 103.
  EXPECT_EQ(request.List->next->next->next->iCurrent, 1);
  EXPECT_EQ(request.List->next->next->next->iOperation, 0);
}

// The view of settings the driver would not give fails with 101 and says
// why; a view of read settings ends with 0.
TEST_F(DriverList, TheViewOfUnreadSettingsFails) {
  Capture out;
  EXPECT_EQ(GetHBAFeatureList(&port_), 0);
  g_status = SDMGT_INVALID_PARAMETER;
  EXPECT_EQ(GetHBAFeatureList(&port_), 101);
  EXPECT_NE(out.take().find("Unable to retrieve current driver feature settings of this HBA (Instance 3)!"),
            std::string::npos);
}

TEST_F(DriverList, LoadingTheTableAppliesTheRulesInTheDriversOrder) {
  Capture out;
  // The second argument picks current values (1) or defaults (0). The driver's order is NO 0, PN
  // 1, PO 0, BP 0, BW 1, which ends with PN 1 and BW 1. The values are loaded although the result
  // is 100.
  EXPECT_EQ(PopulateUserFeaturesTable(&port_, 1), 100) << "NewOnly listed by a driver without failover";
  EXPECT_EQ(value("PN"), 1);
  EXPECT_EQ(value("NO"), 0) << "not from the driver's NewOnly: PN's rule cleared it";
  EXPECT_EQ(value("BW"), 1);
  EXPECT_EQ(value("BP"), 0);
  EXPECT_EQ(PopulateUserFeaturesTable(&port_, 0), 100);
  EXPECT_EQ(value("PO"), 1) << "defaults this time";
  EXPECT_EQ(value("PN"), 0);
  EXPECT_EQ(PopulateUserFeaturesTable(nullptr, 1), 8);
  g_status = SDMGT_INVALID_PARAMETER;
  EXPECT_EQ(PopulateUserFeaturesTable(&port_, 1), 101);
  EXPECT_NE(out.take().find("Unable to retrieve current driver feature settings of this HBA (Instance 3)!"),
            std::string::npos);
}

// ---- a commit through the module's options line

class FeatureCommit : public storestest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    InitializeFeatureTable();
    // Saved for the same reason as in DriverList: the global list must not keep pointing at this
    // fixture's port_.
    saved_ = *GetMyDeviceList();
    port_.DeviceNumber = 2;
    port_.DeviceHandle = 2;
    SDMDeviceList* list = GetMyDeviceList();
    list->firstDevice = list->lastDevice = &port_;
    list->count = 1;
    // The functions are matched to FailoverDriver's members by position, so their order here must
    // follow that struct; build fills two neighbouring slots. The driver is installed by address,
    // hence a member that lives until TearDown restores the previous one.
    driver_ = {check, build, build, no_ioctl, lookup, specifics, open_instance, close_handle, api_priv_data};
    previous_driver_ = zvfcmodel::set_failover_driver(&driver_);
    instance(2, "zva2300", 2);
  }
  void TearDown() override {
    zvfcmodel::set_failover_driver(previous_driver_);
    *GetMyDeviceList() = saved_;
    InitializeFeatureTable();
    // Output mode is a global, so it is put back to text for the tests that follow.
    bXmlOutPut = 0;
    StoreTest::TearDown();
  }
  static zvapi_priv_db_t* check(std::uint32_t) { return nullptr; }
  static std::uint32_t build(std::uint16_t, std::uint16_t, void*, std::uint32_t, void*, std::uint32_t, void*, void*) {
    return 1;
  }
  static std::int32_t no_ioctl(int, int, void*, void*) { return -1; }
  // Index equals handle, so port_'s handle 2 leads to index 2.
  static std::int32_t lookup(std::int32_t handle, std::uint16_t* index) {
    *index = static_cast<std::uint16_t>(handle);
    return 0;
  }
  static std::int32_t specifics(std::int32_t, void*, std::uint8_t*, std::uint32_t* status) {
    *status = 1;
    return 0;
  }
  static SDMGT_STATUS open_instance(std::uint32_t, std::int32_t*) { return SDMGT_INVALID_PARAMETER; }
  static SDMGT_STATUS close_handle(std::int32_t) { return SDMGT_NONE; }
  // Replaces the whole file. The leading alias line is unrelated to the driver and shows that a
  // commit keeps other lines.
  void line(const std::string& text) { zvtest::write_file(etc("modprobe.conf.local"), "alias a b\n" + text); }
  std::string file() { return zvtest::read_file(etc("modprobe.conf.local")); }

  SDMDevice port_{};
  SDMDeviceList saved_{};
  zvfcmodel::FailoverDriver driver_{};
  const zvfcmodel::FailoverDriver* previous_driver_ = nullptr;
};

TEST_F(FeatureCommit, ACommitRewritesTheDriversOptionLine) {
  line("options zva2300 x=1 Bind=0\n");
  AddUserFeatureConfig("BP", 1);
  AddUserFeatureConfig("PN", 1);
  Capture out;
  EXPECT_EQ(SetHBAFeatureList(&port_), 0);
  EXPECT_NE(out.take().find("Driver Settings - The commit operation completed."), std::string::npos);
  // Bind changes in place from 0 to 1, the unrelated x=1 stays where it was, and ConfigRequired,
  // absent before, is added at the end of the line.
  EXPECT_EQ(file(), "alias a b\noptions zva2300 x=1 Bind=1 ConfigRequired=0\n");
  EXPECT_EQ(g_ptrSetFeatureList, nullptr) << "the change list is freed";

  storestest::g_runResult = 1;  // the module list is not rebuilt: the write fails
  Capture failed;
  EXPECT_EQ(SetHBAFeatureList(&port_), 101) << "a failed write is no success";
  EXPECT_NE(failed.take().find("Unable to modify driver feature settings of this HBA (Instance 2)!"), std::string::npos);
  EXPECT_EQ(SetHBAFeatureList(nullptr), 8);
}

}  // namespace
