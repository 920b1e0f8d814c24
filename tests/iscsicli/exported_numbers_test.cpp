// Every exported call of the iSCSI command-line libraries that takes a port
// instance, a target or table-row index, or a length beside a buffer, on a
// loaded port table of the simulated host: -1, one past the end, 256 and the
// largest value of the argument's type are each refused and change nothing
// the host keeps, nor the current port. None answers for another port or row.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../exports/state_signature.h"
#include "port_table_fixture.h"
#include "tcix/tcix_frame.h"
#include "zv/paths.h"

extern "C" int hbaBootcode_SetBootcode(int instance, HBABOOTCODE* boot, int withDhcp);
extern "C" int HBAFW_ShowVPDByInst_OLD_before_K7X(int instance);
extern "C" int displayConnectionErrors_Implementation(int inst, int targetId, const char* path, int overwrite);
extern "C" int hbaChap_LoadTbl(int instance);
extern "C" int stats_reset_statistics_implementation(int instance, int level);
extern "C" int stats_UNreset_statistics_implementation(int instance, int level);
extern "C" int stats_displayStatsByInst(int instance, int baselineFlag, int level);
extern "C" int stats_4010_get_current(int instance, STATISTICSISCSI* record);
extern "C" int stats_4022_get_current(int instance, STATISTICSISCSIEXT* record);
extern "C" int stats_4032_get_current(int instance, STATISTICSISCSI4032* record);
extern "C" int stats_8242_get_current(int instance, STATISTICSISCSI8242* record);

namespace exportednumbers {

using porttabletest::PortTable;

// A call of one row: true when it refused the number it was given.
using Refused = std::function<bool(long long)>;

struct Row {
  const char* name;
  std::vector<long long> values;
  Refused refused;
};

class ExportedNumbers : public PortTable {
 protected:
  static std::string state_dir() {
    const char* set = std::getenv("ZV_SIM_STATE");
    return set != nullptr && *set != '\0' ? set : zv::sys_path("/var/tmp/zvsim");
  }
  void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      for (long long v : r.values) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        const int current = HBA_getCurrentInstance();
        const zvtest::StateSignature before = zvtest::state_signature(state_dir());
        bool refused = false;
        auto o = tcixtest::capture([&] { refused = r.refused(v); });
        EXPECT_TRUE(refused) << o.out;
        const zvtest::StateSignature after = zvtest::state_signature(state_dir());
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
        EXPECT_EQ(HBA_getCurrentInstance(), current);
      }
    }
  }
};

// The standard host holds instances 0 to 5: 6 is one past its last port, and
// the table's own end is kHbaTableSlots.
const std::vector<long long> kInstances = {-1, 6, kHbaTableSlots, 256, INT_MAX};
// The gates read -1 as "the current port" on purpose; the lowest value stands
// in for a negative number there.
const std::vector<long long> kGateInstances = {INT_MIN, 6, kHbaTableSlots, 256, INT_MAX};

TEST_F(ExportedNumbers, PortInstancesAreRefusedWithoutAnsweringForAnotherPort) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  HBA_setCurrentInstance(4);
  const auto i = [](long long v) { return static_cast<int>(v); };
  const auto failed = [](int rc) { return rc != 0; };
  const auto no = [](int answer) { return answer == 0; };
  HBABOOTCODE boot{};
  STATISTICSISCSI s4010{};
  STATISTICSISCSIEXT s4022{};
  STATISTICSISCSI4032 s4032{};
  STATISTICSISCSI8242 s8242{};
  const std::string log = dir_.file("connerr.txt");

  run({
      {"HBA_getHBA", kInstances, [&](long long v) { return HBA_getHBA(i(v)) == nullptr; }},
      {"HBA_GetDevice", kInstances,
       [&](long long v) { return HBA_GetDevice(i(v)) == static_cast<SDMGT_HANDLE>(-1); }},
      // An empty slot may be made current (the commands then find no port
      // there and refuse); what is current then is no other port.
      {"HBA_setCurrentInstance", kInstances,
       [&](long long v) {
         HBA_setCurrentInstance(i(v));
         const bool refused = HBA_getCurrentInstance() == 4 || HBA_getCurrentHBA() == nullptr;
         HBA_setCurrentInstance(4);
         return refused;
       }},
      {"HBA_LoadDDBs", kInstances, [&](long long v) { return failed(HBA_LoadDDBs(i(v), 0)); }},
      {"HBATGT_LoadTgtLunInfo (instance)", kInstances,
       [&](long long v) { return failed(HBATGT_LoadTgtLunInfo(i(v), 0, 1)); }},
      {"HBA_SavePort (instance)", kInstances,
       [&](long long v) { return failed(HBA_SavePort(HBA_getHBA(i(v)), nullptr, i(v))); }},
      {"HBA_canReset", kInstances, [&](long long v) { return no(HBA_canReset(i(v))); }},
      {"HBA_getHbaIFW", kInstances, [&](long long v) { return failed(HBA_getHbaIFW(i(v))); }},
      {"hbaChap_LoadTbl", kInstances, [&](long long v) { return failed(hbaChap_LoadTbl(i(v))); }},
      {"is4010Model", kInstances, [&](long long v) { return no(is4010Model(i(v))); }},
      {"hbaBootcode_SetBootcode", kInstances,
       [&](long long v) { return failed(hbaBootcode_SetBootcode(i(v), &boot, 1)); }},
      {"HBAFW_ShowVPDByInst_OLD_before_K7X", kInstances,
       [&](long long v) { return failed(HBAFW_ShowVPDByInst_OLD_before_K7X(i(v))); }},
      {"displayConnectionErrors_Implementation (instance)", kInstances,
       [&](long long v) { return failed(displayConnectionErrors_Implementation(i(v), 0, log.c_str(), 1)); }},
      {"stats_4010_get_current", kInstances, [&](long long v) { return failed(stats_4010_get_current(i(v), &s4010)); }},
      {"stats_4022_get_current", kInstances, [&](long long v) { return failed(stats_4022_get_current(i(v), &s4022)); }},
      {"stats_4032_get_current", kInstances, [&](long long v) { return failed(stats_4032_get_current(i(v), &s4032)); }},
      {"stats_8242_get_current", kInstances, [&](long long v) { return failed(stats_8242_get_current(i(v), &s8242)); }},
      {"stats_reset_statistics_implementation", kInstances,
       [&](long long v) { return failed(stats_reset_statistics_implementation(i(v), 0)); }},
      {"stats_UNreset_statistics_implementation", kInstances,
       [&](long long v) { return failed(stats_UNreset_statistics_implementation(i(v), 0)); }},
      {"stats_displayStatsByInst", kInstances,
       [&](long long v) { return failed(stats_displayStatsByInst(i(v), 1, 0)); }},
      {"HBA_isIPv4Enabled", kGateInstances, [&](long long v) { return no(HBA_isIPv4Enabled(i(v))); }},
      {"HBA_isIPv6Enabled", kGateInstances, [&](long long v) { return no(HBA_isIPv6Enabled(i(v))); }},
      {"HBA_isIPv6Supported", kGateInstances, [&](long long v) { return no(HBA_isIPv6Supported(i(v))); }},
      {"hba_isK7X", kGateInstances, [&](long long v) { return no(hba_isK7X(i(v))); }},
      {"hba_isK7Xdapter", kGateInstances, [&](long long v) { return no(hba_isK7Xdapter(i(v))); }},
      {"hba_isBirchAdapter", kGateInstances, [&](long long v) { return no(hba_isBirchAdapter(i(v))); }},
      {"hba_isCedarAdapter", kGateInstances, [&](long long v) { return no(hba_isCedarAdapter(i(v))); }},
      {"hba_isVuraTovrinAdapter", kGateInstances, [&](long long v) { return no(hba_isVuraTovrinAdapter(i(v))); }},
  });
}

TEST_F(ExportedNumbers, TargetIndexesPastThePortsTableAreRefused) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(HBA_LoadDDBs(4, 0), 0);
  const auto i = [](long long v) { return static_cast<int>(v); };
  // 512 target slots per port.
  const std::vector<long long> targets = {-1, 512, INT_MAX};
  run({
      {"HBATGT_LoadTgtLunInfo (target)", targets,
       [&](long long v) { return HBATGT_LoadTgtLunInfo(4, i(v), 1) != 0; }},
  });
}

// The framework's rows are addressed by their place in a table ended by the
// row whose id is -1; a place at or past that row, or below the first, is
// no row.
TEST_F(ExportedNumbers, ParameterRowsPastTheTablesEndAreRefused) {
  paramEntry_t table[3] = {};
  table[0] = paramEntry_t{.id = 0, .name = "Name", .prompt = "Name", .type = 1};
  table[1] = paramEntry_t{.id = 1, .name = "Count", .prompt = "Count", .type = 0};
  table[2].id = -1;
  int checked = 0;
  static int* seen = nullptr;
  seen = &checked;
  table[1].check = [] {
    ++*seen;
    return 0;
  };
  const auto i = [](long long v) { return static_cast<int>(v); };
  const std::vector<long long> rows = {-1, 2, 3, 256, INT_MAX};
  // In a list of rows -1 is its end: the lowest value stands in for it.
  const std::vector<long long> listed = {INT_MIN, -2, 2, 3, 256, INT_MAX};
  run({
      {"FW_readParamValue", rows, [&](long long v) { return FW_readParamValue(table, i(v)) != 0; }},
      {"FW_clearParam", rows,
       [&](long long v) {
         FW_clearParam(table, i(v));
         return true;
       }},
      {"checkParams", listed,
       [&](long long v) {
         checked = 0;
         const int list[] = {1, i(v), -1};
         return checkParams(table, list) != 0 && checked == 0;
       }},
      {"FW_CheckParams", listed,
       [&](long long v) {
         checked = 0;
         const int list[] = {1, i(v), -1};
         return FW_CheckParams(list, table) != 0 && checked == 0;
       }},
  });
  // The rows that are there still work.
  const int both[] = {0, 1, -1};
  checked = 0;
  EXPECT_EQ(checkParams(table, both), 0);
  EXPECT_EQ(checked, 1);
}

// The support libraries' list places and the lengths beside a caller's
// buffer: a place at or past the list's count is no node, and a length of
// no room is refused without a byte written.
TEST_F(ExportedNumbers, ListPlacesAndBufferLengthsAreRefused) {
  listm_t list{};
  ASSERT_NE(listm_init(&list, 4, 4, sizeof(std::uint32_t)), nullptr);
  for (std::uint32_t v : {10u, 20u, 30u}) ASSERT_NE(listm_append(&list, &v), nullptr);
  const auto u32 = [](long long v) { return static_cast<std::uint32_t>(v); };
  const std::vector<long long> places = {UINT32_MAX, 3, 256, UINT32_MAX - 1};
  const std::vector<long long> lengths = {-1, 0, INT_MIN};
  char buffer[16];
  const auto untouched = [&] { return std::string(buffer, sizeof buffer) == std::string(sizeof buffer, 'b'); };
  run({
      {"listm_get_node", places, [&](long long v) { return listm_get_node(&list, u32(v)) == nullptr; }},
      {"listm_get_node_at_idx", places,
       [&](long long v) {
         std::uint32_t out = 7;
         return listm_get_node_at_idx(&list, &out, u32(v)) == 0 && out == 0;
       }},
      {"ui_readUserInput", lengths,
       [&](long long v) {
         std::memset(buffer, 'b', sizeof buffer);
         return ui_readUserInput(buffer, static_cast<int>(v)) != 0 && untouched();
       }},
      {"CORE_getCurrentTime", lengths,
       [&](long long v) {
         std::memset(buffer, 'b', sizeof buffer);
         return CORE_getCurrentTime(buffer, static_cast<int>(v)) == 0 && untouched();
       }},
      {"utils__getPath", lengths,
       [&](long long v) {
         std::memset(buffer, 'b', sizeof buffer);
         return utils__getPath(buffer, static_cast<int>(v), "/opt/x") != 0 && untouched();
       }},
  });
  // The nodes that are there still read.
  std::uint32_t out = 0;
  EXPECT_EQ(listm_get_node_at_idx(&list, &out, 2), 1);
  EXPECT_EQ(out, 30u);
  listm_free(&list);
}

}  // namespace exportednumbers
