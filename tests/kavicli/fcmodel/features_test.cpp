// The HBA feature store: "Bind=" and "ConfigRequired=" on the module's
// options line as five features, read and written through the failover
// layer's instance lookup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fcmodel/stores/features.h"
#include "stores_support.h"

namespace {

using storestest::StoreTest;
using ::testing::ElementsAre;

const std::vector<std::string> kDepmod = {"/sbin/depmod", "-a"};

bool g_lookupFails = false;
zvapi_priv_db_t* check(std::uint32_t) { return nullptr; }
std::uint32_t build(std::uint16_t, std::uint16_t, void*, std::uint32_t, void*, std::uint32_t, void*, void*) {
  return 1;
}
std::int32_t no_ioctl(int, int, void*, void*) { return -1; }
// The index is the low 16 bits of the handle, so handle 2 leads to instance 2, which SetUp
// registers. It is stored even when the call fails, so only the result tells a refusal.
std::int32_t lookup(std::int32_t handle, std::uint16_t* index) {
  *index = static_cast<std::uint16_t>(handle);
  return g_lookupFails ? -1 : 0;
}
std::int32_t specifics(std::int32_t, void*, std::uint8_t*, std::uint32_t* status) {
  *status = 1;
  return 0;
}
SDMGT_STATUS open_instance(std::uint32_t, std::int32_t*) { return SDMGT_INVALID_PARAMETER; }
SDMGT_STATUS close_handle(std::int32_t) { return SDMGT_NONE; }

class Features : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    g_lookupFails = false;
    driver_ = {check, build, build, no_ioctl, lookup, specifics, open_instance, close_handle, api_priv_data};
    previous_driver_ = zvfcmodel::set_failover_driver(&driver_);
    instance(2, "zva2300", 2);
  }
  // The installed driver table is a member of this fixture, so the previous one goes back before
  // the fixture is destroyed.
  void TearDown() override {
    zvfcmodel::set_failover_driver(previous_driver_);
    StoreTest::TearDown();
  }
  void line(const std::string& text) { zvtest::write_file(etc("modprobe.conf.local"), "alias a b\n" + text); }
  std::string file() { return zvtest::read_file(etc("modprobe.conf.local")); }

  zvfcmodel::FailoverDriver driver_{};
  const zvfcmodel::FailoverDriver* previous_driver_ = nullptr;
};

struct Reported {
  std::uint32_t feature, current, attribute;
  bool operator==(const Reported&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Reported; without it a mismatch would be shown as raw bytes.
void PrintTo(const Reported& r, std::ostream* os) {
  *os << "{" << r.feature << ", " << r.current << ", 0x" << std::hex << r.attribute << "}";
}

// Feature 1 repeats a valid ConfigRequired value, while 2 and 16 are derived from it:
// ConfigRequired=2 gives 2, 0 and 1. Features 4 and 8 follow Bind, and only Bind=1 makes 8
// current. The attribute goes from 0x62 to 0x72 when the option is on the line; Bind=7 still
// counts as present but reads like no Bind, whereas ConfigRequired=x counts as absent. A
// commented-out line sets nothing.
TEST_F(Features, TheFiveFeaturesForEachOptionSetting) {
  struct Case {
    const char* line;
    std::vector<Reported> expected;
  } cases[] = {
      {"", {{1, 0, 0x62}, {2, 1, 0x62}, {16, 2, 0x62}, {4, 1, 0x62}, {8, 0, 0x62}}},
      {"options zva2300 ConfigRequired=2\n", {{1, 2, 0x72}, {2, 0, 0x72}, {16, 1, 0x72}, {4, 1, 0x62}, {8, 0, 0x62}}},
      {"options zva2300 ConfigRequired=0 Bind=1\n",
       {{1, 0, 0x72}, {2, 1, 0x72}, {16, 0, 0x72}, {4, 0, 0x72}, {8, 1, 0x72}}},
      {"options zva2300\tBind=0 ConfigRequired=1\n",
       {{1, 1, 0x72}, {2, 0, 0x72}, {16, 0, 0x72}, {4, 1, 0x72}, {8, 0, 0x72}}},
      {"options zva2300 Bind=7 ConfigRequired=x\n",
       {{1, 0, 0x62}, {2, 1, 0x62}, {16, 2, 0x62}, {4, 1, 0x72}, {8, 0, 0x72}}},
      {"# options zva2300 Bind=1\n", {{1, 0, 0x62}, {2, 1, 0x62}, {16, 2, 0x62}, {4, 1, 0x62}, {8, 0, 0x62}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    line(c.line);
    // The entries start right after a four-byte count, hence the 4 here and in the read below.
    std::vector<unsigned char> buffer(4 + 5 * sizeof(FEATURE_GET_ENTRY));
    auto* list = reinterpret_cast<FEATURE_GET_LIST*>(buffer.data());
    // The caller states how many entries fit; a smaller number is refused, as the next test shows.
    list->NoOfEntries = 5;
    ASSERT_EQ(SDGetHbaSupportedFeatureList(2, list), 0u);
    ASSERT_EQ(list->NoOfEntries, 5u);
    std::vector<Reported> got;
    const auto* e = reinterpret_cast<const FEATURE_GET_ENTRY*>(buffer.data() + 4);
    for (int i = 0; i < 5; ++i) got.push_back({e[i].Feature, e[i].Current, e[i].Attribute});
    EXPECT_EQ(got, c.expected);
    // Reading one feature at a time has to agree with the list read.
    for (const Reported& r : c.expected) {
      FEATURE_GET_ENTRY one{};
      ASSERT_EQ(SDGetHbaFeature(2, r.feature, &one), 0u);
      EXPECT_EQ((Reported{one.Feature, one.Current, one.Attribute}), r);
    }
  }
  EXPECT_STREQ(sup_features[1].BriefDesc, "Persistent+New");
}

TEST_F(Features, TheListSizeProtocolAndRefusals) {
  line("options zva2300 Bind=1\n");
  FEATURE_GET_LIST small{};
  small.NoOfEntries = 3;
  EXPECT_EQ(SDGetHbaSupportedFeatureList(2, &small), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(small.NoOfEntries, 5u);
  FEATURE_GET_ENTRY e{};
  // The known codes are 1, 2, 4, 8 and 16, so 3 is refused as an unknown code and not taken as 1
  // and 2 together.
  EXPECT_EQ(SDGetHbaFeature(2, 3, &e), SDMGT_INVALID_REQUEST);
  EXPECT_EQ(SDGetHbaFeature(2, 1, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDSetHbaFeature(2, 1, 1, 2), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDSetHbaFeature(2, 32, 1, 0), SDMGT_INVALID_REQUEST);
  // This entry differs from the accepted one in the next test only in its third field, 5 instead
  // of 0.
  FEATURE_SET_LIST bad{1, {{1, 1, 5, 0}}};
  EXPECT_EQ(SDSetHbaFeatureList(2, &bad), SDMGT_INVALID_PARAMETER);
  g_lookupFails = true;
  EXPECT_EQ(SDGetHbaFeature(2, 1, &e), SDMGT_INVALID_PARAMETER) << "the instance lookup fails on this platform";
  // The first call raised small.NoOfEntries to 5, so this refusal comes from the lookup and not
  // from the size check.
  EXPECT_EQ(SDGetHbaSupportedFeatureList(2, &small), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDSetHbaFeature(2, 1, 1, 0), SDMGT_INVALID_PARAMETER);
  // None of the refused calls may have touched the file or started a command.
  EXPECT_EQ(file(), "alias a b\noptions zva2300 Bind=1\n");
  EXPECT_TRUE(storestest::g_runs.empty());
}

TEST_F(Features, SettingFeaturesRewritesTheLine) {
  struct Case {
    const char* what;
    std::string before;
    std::uint32_t feature, current, operation;
    std::string after;
  } cases[] = {
      {"bind by port name drops Bind=", "options zva2300 x=1 Bind=1 ConfigRequired=1\n", 4, 1, 0,
       "options zva2300 x=1 ConfigRequired=1\n"},
      {"bind by port name writes Bind=0 where there is none", "options zva2300 x=1\n", 4, 1, 0,
       "options zva2300 x=1 Bind=0\n"},
      {"bind by port ID", "options zva2300 Bind=0\n", 8, 1, 0, "options zva2300 Bind=1\n"},
      {"new only", "options zva2300 ConfigRequired=1 y\n", 16, 1, 0, "options zva2300 ConfigRequired=2 y\n"},
      {"current 0 changes nothing", "options zva2300 ConfigRequired=2\n", 1, 0, 0,
       "options zva2300 ConfigRequired=2\n"},
      {"operation 1 changes nothing", "options zva2300 ConfigRequired=2\n", 2, 1, 1,
       "options zva2300 ConfigRequired=2\n"},
      {"no options line yet", "", 1, 1, 0, "\noptions zva2300 ConfigRequired=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case expects exactly one run, so those of the case before must go. The run is expected
    // even where the line stays as it was.
    storestest::g_runs.clear();
    line(c.before);
    ASSERT_EQ(SDSetHbaFeature(2, c.feature, c.current, c.operation), 0u);
    EXPECT_EQ(file(), "alias a b\n" + c.after);
    EXPECT_THAT(storestest::g_runs, ElementsAre(kDepmod));
  }
  // A list call changes what it names: an option it does not name keeps
  // its value on the line.
  line("options zva2300 Bind=1\n");
  FEATURE_SET_LIST only1{1, {{1, 1, 0, 0}}};
  ASSERT_EQ(SDSetHbaFeatureList(2, &only1), 0u);
  EXPECT_EQ(file(), "alias a b\noptions zva2300 Bind=1 ConfigRequired=1\n");
  storestest::g_runResult = 1;
  EXPECT_EQ(SDSetHbaFeature(2, 8, 1, 0), SDMGT_PERSISTENT_STORAGE_ERROR) << "a failed depmod is reported";
}

}  // namespace
