// Every exported call of the iSCSI command-line libraries that takes a port
// instance, a target or table-row index, or a length beside a buffer, on a
// loaded port table of the simulated host: -1, one past the end, 256 and the
// largest value of the argument's type are each refused and change nothing
// the host keeps, nor the current port. None answers for another port or row.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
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
extern "C" int stats_display_statistics_implementation(int instance, int level);
extern "C" void dump_raw_data(int instance, int level, const void* bytes, int length, const char* label,
                              const char* word);
extern "C" void dump_raw_data_cmp(int instance, int level, const void* bytes, int length, const char* label,
                                  const void* previous, const char* word);
extern "C" int mksprintf(char* buffer, std::size_t size, const char* format, ...);
extern "C" int getAliasCmdLine(int* index, char** argv);
extern "C" int OS_get_usr_name(char* out, int* size);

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
      {"stats_display_statistics_implementation", kInstances,
       [&](long long v) { return failed(stats_display_statistics_implementation(i(v), 0)); }},
  });
}

// The gates that join a setting with the port's chip: with every setting on,
// a port that is not there is no chip of the family, so nothing is
// suppressed for it.
TEST_F(ExportedNumbers, CombinedGatesSuppressNothingForAPortThatIsNotThere) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  tcix_trace_cfg_t& cfg = *cfg_get_trace_cfg_values();
  const tcix_trace_cfg_t saved = cfg;
  // A setting suppresses on the systems whose letter it names.
  const auto on = [&](int code) {
    tcix_cfg_text_t& t = cfg.config_text[code - 5];
    std::snprintf(t.value, sizeof t.value, "%c", getOSChar());
    t.is_set = 1;
  };
  for (int code : {7, 8, 25, 26}) on(code);
  ASSERT_EQ(hba_suppress_DisplayARPTable(), 1);
  ASSERT_EQ(hba_suppress_ResetWhileFlashing(), 1);
  ASSERT_EQ(hba_suppress_iSCSIBeaconingTestForK7X(), 1);
  ASSERT_EQ(hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirch(), 1);
  const auto i = [](long long v) { return static_cast<int>(v); };
  run({
      {"hba_suppress_DisplayARPTable_forInstance", kGateInstances,
       [&](long long v) { return hba_suppress_DisplayARPTable_forInstance(i(v)) == 0; }},
      {"hba_suppress_ResetWhileFlashingForBirch", kGateInstances,
       [&](long long v) { return hba_suppress_ResetWhileFlashingForBirch(i(v)) == 0; }},
      {"hba_suppress_iSCSIBeaconingTestForK7X_forInstance", kGateInstances,
       [&](long long v) { return hba_suppress_iSCSIBeaconingTestForK7X_forInstance(i(v)) == 0; }},
      {"hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirchforInstance", kGateInstances,
       [&](long long v) { return hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirchforInstance(i(v)) == 0; }},
  });
  cfg = saved;
}

// A device handle that names no port of the host is no board of any kind.
TEST_F(ExportedNumbers, DeviceHandlesOfNoPortAreNoIPv6Board) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  SDMGT_HANDLE last = 0;
  for (int k = 0; k < kHbaTableSlots; ++k)
    if (HBA_getHBA(k) != nullptr) last = std::max(last, HBA_GetDevice(k));
  ASSERT_EQ(isBoardIPv6SupportedForDevice(HBA_GetDevice(4), 4), 1) << "a second-generation port is one";
  const std::vector<long long> handles = {UINT32_MAX, last + 1, 256, UINT32_MAX - 1};
  run({
      {"isBoardIPv6SupportedForDevice", handles,
       [&](long long v) { return isBoardIPv6SupportedForDevice(static_cast<SDMGT_HANDLE>(v), 4) == 0; }},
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

// The lengths and counts beside a caller's field in the support calls: a
// field too short for what they would write holds its start and its
// terminator inside the length, a length of no room writes nothing, and no
// byte at or past the length is touched. A count below zero reads nothing.
TEST_F(ExportedNumbers, LengthsBesideACallersFieldKeepInsideIt) {
  char buffer[32];
  const auto fill = [&] { std::memset(buffer, 'b', sizeof buffer); };
  // Nothing at or past `length` written; a positive length ends with a
  // terminator inside it.
  const auto kept_inside = [&](long long length) {
    const std::size_t from = length < 0 ? 0 : static_cast<std::size_t>(length);
    for (std::size_t k = from; k < sizeof buffer; ++k)
      if (buffer[k] != 'b') return false;
    return length <= 0 || std::memchr(buffer, '\0', static_cast<std::size_t>(length)) != nullptr;
  };
  const std::vector<long long> short_lengths = {0, 1, 4};
  const std::vector<long long> negative_counts = {-1, -256, INT_MIN};
  const std::uint8_t bytes[3] = {1, 2, 3};
  run({
      {"mksprintf", short_lengths,
       [&](long long v) {
         fill();
         mksprintf(buffer, static_cast<std::size_t>(v), "%s", "a message longer than the field");
         return kept_inside(v);
       }},
      // 0 is refused; a shorter field holds the start of the version.
      {"iutils_trim_str_to_n_fields", short_lengths,
       [&](long long v) {
         fill();
         const int rc = iutils_trim_str_to_n_fields("  3.00.01.24 extra", buffer, static_cast<std::uint32_t>(v), 3);
         return (v == 0 ? rc != 0 : rc == 0) && kept_inside(v);
       }},
      // A secret of four bytes does not fit three bytes and its terminator.
      {"iutils__hex_to_bin_secret", short_lengths,
       [&](long long v) {
         fill();
         const int rc =
             iutils__hex_to_bin_secret("0A0B0C0D", reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::uint32_t>(v));
         return rc != 0 && kept_inside(v);
       }},
      {"OS_get_usr_name", {-1, INT_MIN, 0, 1, 4},
       [&](long long v) {
         fill();
         int size = static_cast<int>(v);
         OS_get_usr_name(buffer, &size);
         return kept_inside(v);
       }},
      // Past its own 127 bytes the copy answers the source itself.
      {"iutils_copy_short_bytes", {UINT32_MAX, 128, 256, UINT32_MAX - 1},
       [&](long long v) { return iutils_copy_short_bytes(bytes, static_cast<std::uint32_t>(v)) == bytes; }},
      {"CoreBytesToAscii", negative_counts,
       [&](long long v) {
         fill();
         return CoreBytesToAscii(bytes, static_cast<int>(v), buffer) == buffer && buffer[0] == '\0' &&
                buffer[1] == 'b';
       }},
      {"CoreBytesToAsciiNoEndian", negative_counts,
       [&](long long v) {
         fill();
         return CoreBytesToAsciiNoEndian(bytes, static_cast<int>(v), buffer) == buffer && buffer[0] == '\0' &&
                buffer[1] == 'b';
       }},
      {"CoreWriteArrayXML", negative_counts,
       [&](long long v) {
         char text[64] = {};
         std::FILE* f = fmemopen(text, sizeof text - 1, "w");
         if (f == nullptr) return false;
         const int rc = CoreWriteArrayXML(f, bytes, static_cast<int>(v), "mac");
         std::fclose(f);
         return rc == 0 && std::strstr(text, "<amac></amac>") != nullptr;
       }},
      {"dump_raw_data", negative_counts,
       [&](long long v) {
         dump_raw_data(0, TCIX_LVL_TRACE, bytes, static_cast<int>(v), "label", "word");
         return true;
       }},
      {"dump_raw_data_cmp", negative_counts,
       [&](long long v) {
         dump_raw_data_cmp(0, TCIX_LVL_TRACE, bytes, static_cast<int>(v), "label", bytes, "word");
         return true;
       }},
  });
}

// The places in an argument vector the parser hands on: a place outside the
// words, or the last word (no value after it), is refused with the place
// left where it was and no row set.
TEST_F(ExportedNumbers, ArgumentPlacesOutsideTheWordsAreRefused) {
  paramEntry_t table[2] = {};
  static int sets = 0;
  table[0] = paramEntry_t{.id = 0, .name = "-n", .prompt = "Name", .type = 1};
  table[0].set = [](char*) {
    ++sets;
    return 0;
  };
  table[1].id = -1;
  char w0[] = "zvitcli", w1[] = "-n", w2[] = "value";
  char* argv[] = {w0, w1, w2, nullptr};
  const int argc = 3;
  const std::vector<long long> places = {-1, argc - 1, argc, 256, INT_MAX, INT_MIN};
  run({
      {"searchParamTable", places,
       [&](long long v) {
         sets = 0;
         int at = static_cast<int>(v);
         return searchParamTable(table, "-n", argc, argv, &at) != 0 && at == static_cast<int>(v) && sets == 0;
       }},
      // The alias is read from a vector that ends with its null word and
      // carries no count: only a place below the first word can be refused.
      {"getAliasCmdLine", {-1, -256, INT_MIN},
       [&](long long v) {
         int at = static_cast<int>(v);
         return getAliasCmdLine(&at, argv) != 0 && at == static_cast<int>(v);
       }},
  });
  // The option's own place still takes the word after it.
  sets = 0;
  int at = 1;
  EXPECT_EQ(searchParamTable(table, "-n", argc, argv, &at), 0);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(sets, 1);
}

// A value type past the engine's types has no storage: refused with 201 and
// the slot left empty, never a block of another type's size.
TEST_F(ExportedNumbers, ValueTypesPastTheEnginesTypesHaveNoStorage) {
  const std::vector<long long> types = {-1, 15, 256, INT_MAX, INT_MIN};
  run({
      {"FW_GetMem", types,
       [&](long long v) {
         void* slot = nullptr;
         FW_GetMem(&slot, 1);
         const int rc = FW_GetMem(&slot, static_cast<int>(v));
         return rc == 201 && slot == nullptr;
       }},
      {"FW_SetParam", types,
       [&](long long v) {
         void* slot = nullptr;
         const int rc = FW_SetParam("12", static_cast<int>(v), &slot);
         return rc == 201 && slot == nullptr;
       }},
  });
}

}  // namespace exportednumbers
