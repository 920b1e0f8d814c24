// The adapter-level settings: their checks by adapter, the walks that apply
// them to a port's adapter record, and the menu items without a port.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "peers.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

// Row numbers index suphbaTable. kCells gives the paramTable rows of the same settings in the same
// order, so kReass, 2, goes with row 46.
enum Row { kAlias = 0, kWindow = 1, kReass = 2, kReserved = 3, kDelayedAck = 4 };
constexpr int kCells[] = {37, 38, 46, 49, 59};

// The entry only points to its parameter record, so the two are kept together and live equally
// long.
struct Port {
  hbaEntry_t entry{};
  HBA_PARAMS parms{};
};

class HbaLevel : public testing::Test {
 protected:
  // The edit mark of the alias is a global outside the tables, so clearing the cells does not
  // reset it.
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    clear();
    setHBAAliasModified(0);
  }
  void TearDown() override {
    clear();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    setHBAAliasModified(0);
    tcixtest::reset_trace();
  }
  // Clearing through paramTable is enough, since suphbaTable uses the same value cells.
  static void clear() {
    for (int n : kCells) FW_clearParam(paramTable, n);
  }
  // Also makes the slot current, which the row operations depend on. A second call for a slot
  // destroys the port that was there, so references from the first call must not be used after it.
  Port& port(int slot, std::uint32_t model) {
    ports_[slot] = std::make_unique<Port>();
    Port& p = *ports_[slot];
    p.entry.tableInst = slot;
    p.entry.hbaModel = model;
    p.entry.hbaParms = &p.parms;
    HBA_hbaTable[slot] = &p.entry;
    HBA_setCurrentInstance(slot);
    return p;
  }
  // The rows take a writable char pointer, hence the copy.
  static int set(Row r, const std::string& text) {
    std::string buf = text;
    return suphbaTable[r].set(buf.data());
  }
  static int check(Row r) { return suphbaTable[r].check(); }
  std::unique_ptr<Port> ports_[4];
};

TEST_F(HbaLevel, TableSharesTheOptionCells) {
  const char* names[] = {"HBA_Alias", "HBA_TCP_Max_Window_Size", "HBA_Default_Fragment_Reass_Timeout",
                         "HBA_Reserved_TCP_Config", "HBA_Delayed_ACK"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(suphbaTable[i].id, i);
    EXPECT_STREQ(suphbaTable[i].name, names[i]);
    EXPECT_STREQ(paramTable[kCells[i]].name, names[i]);
    EXPECT_EQ(suphbaTable[i].type, paramTable[kCells[i]].type);
  }
  // Row 5 ends the table for a walk, yet another row stands behind it, reachable only by its
  // index.
  EXPECT_EQ(suphbaTable[5].id, -1);
  EXPECT_STREQ(suphbaTable[6].name, "-z");
  port(0, 0x4032);
  ASSERT_EQ(set(kWindow, "8192"), 0);
  ASSERT_NE(paramTable[38].value, nullptr);
  EXPECT_EQ(*static_cast<std::int32_t*>(paramTable[38].value), 8192);
}

// Each value's check on the adapters that take it and the ones that do not.
TEST_F(HbaLevel, ChecksByValueAndAdapter) {
  // Static, because the cases keep plain pointers into these strings.
  static const std::string a64(64, 'a'), a65(65, 'a');
  // Set and check results are separate: a number out of range is stored with 0, and only the check
  // refuses it. When the set itself fails, nothing is stored and the check gives 100. 65576 and
  // 66136 are 65536 plus 40 and plus 600; cut to 16 bits they would pass as the two limits, so the
  // check has to see the full value. The 0x4022 port refuses the reassembly timeout even in range.
  struct Case {
    std::uint32_t model;
    Row row;
    const char* text;
    int setRc, checkRc;
  } cases[] = {
      {0x4032, kWindow, "4095", 0, 100},      {0x4032, kWindow, "4096", 0, 0},
      {0x4032, kWindow, "65535", 0, 0},       {0x4032, kWindow, "65536", 0, 100},
      {0x4032, kReass, "39", 0, 100},         {0x4032, kReass, "40", 0, 0},
      {0x4032, kReass, "600", 0, 0},          {0x4032, kReass, "601", 0, 100},
      {0x4032, kReass, "65576", 0, 100},      {0x4032, kReass, "66136", 0, 100},
      {0x8242, kReass, "300", 0, 0},          {0x4022, kReass, "40", 0, 100},
      {0x4022, kReass, "300", 0, 100},        {0x4032, kReserved, "0x10000", 0, 0},
      {0x4032, kReserved, "10000", 100, 100}, {0x4032, kReserved, "0x123456789", 100, 100},
      {0x4022, kReserved, "0x10000", 168, 100}, {0x4032, kDelayedAck, "on", 0, 0},
      {0x4032, kDelayedAck, "On", 100, 100},  {0x4032, kAlias, a64.c_str(), 0, 0},
      {0x4032, kAlias, a65.c_str(), 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(suphbaTable[c.row].name) + "=" + c.text);
    port(0, c.model);
    EXPECT_EQ(set(c.row, c.text), c.setRc);
    EXPECT_EQ(check(c.row), c.checkRc);
    clear();
  }
  port(0, 0x4032);
  auto o = tcixtest::capture([] { set(kReserved, "10000"); });
  EXPECT_EQ(o.out, "Restricted hex string must start with 0x\n");
  // The current slot number stays 0 but its entry is gone, and both operations answer 103.
  HBA_hbaTable[0] = nullptr;
  EXPECT_EQ(set(kReserved, "0x1"), 103);
  EXPECT_EQ(check(kReass), 103);
}

TEST_F(HbaLevel, AliasEntryMarksTheEditEvenWhenRefused) {
  port(0, 0x4032);
  EXPECT_EQ(getHBAAliasModified(), 0);
  EXPECT_EQ(set(kAlias, std::string(65, 'b')), 100);
  EXPECT_EQ(getHBAAliasModified(), 1);
  // The refused text leaves no value behind, so the mark alone does not mean there is an alias to
  // apply.
  EXPECT_EQ(paramTable[37].value, nullptr);
}

// The walk applies every passing row, marks the record, and leaves nothing
// for the next adapter.
TEST_F(HbaLevel, WalkAppliesPassingRowsAndEmptiesThem) {
  Port& p = port(0, 0x4032);
  // The word starts as 0x12355678. Turning delayed ACK off must clear bit 0x10000 alone and give
  // 0x12345678, with the other bits kept.
  p.parms.params.ReservedTCPConfig = 0x12345678 | 0x10000;
  ASSERT_EQ(set(kAlias, "rack 7"), 0);
  ASSERT_EQ(set(kWindow, "32768"), 0);
  ASSERT_EQ(set(kReass, "100"), 0);
  ASSERT_EQ(set(kDelayedAck, "off"), 0);
  EXPECT_EQ(ParamsToHbaParms(suphbaTable, 0), 0);
  EXPECT_STREQ(p.parms.params.Alias, "rack 7");
  EXPECT_EQ(p.parms.params.TCPMaxWindowSize, 32768);
  EXPECT_EQ(p.parms.params.FragReassTimeout, 100);
  EXPECT_EQ(p.parms.params.ReservedTCPConfig, 0x12345678u & ~0x10000u);
  EXPECT_EQ(p.parms.modified, 1);
  for (int n : kCells) EXPECT_EQ(paramTable[n].value, nullptr) << n;

  // A second adapter gets nothing from the first.
  Port& q = port(1, 0x4032);
  // The cells are shared by all ports, so values left in them would be written to this one as
  // well. An unmarked record shows that the walk had nothing to apply.
  EXPECT_EQ(ParamsToHbaParms(suphbaTable, 1), 0);
  EXPECT_EQ(q.parms.modified, 0);
  EXPECT_EQ(q.parms.params.Alias[0], 0);

  // Reserved word applied whole; then the delayed ACK on top of it.
  port(1, 0x4032);
  // The reserved row comes before the delayed ACK row, so 0x100 is written first and the bit then
  // added, giving 0x10100. In the other order the whole word would wipe the bit.
  ASSERT_EQ(set(kReserved, "0x00000100"), 0);
  ASSERT_EQ(set(kDelayedAck, "on"), 0);
  EXPECT_EQ(SHBAParamsToHbaParams(suphbaTable, 1), 0);
  EXPECT_EQ(ports_[1]->parms.params.ReservedTCPConfig, 0x10100u);
  EXPECT_EQ(ParamsToHbaParms(suphbaTable, 3), 103);
}

TEST_F(HbaLevel, FailingRowStopsTheWalkAfterTheRowsBeforeIt) {
  Port& p = port(0, 0x4022);
  ASSERT_EQ(set(kAlias, "lab"), 0);
  ASSERT_EQ(set(kDelayedAck, "on"), 0);
  // The walk does not roll back: the alias in row 0 is already written and the record marked when
  // row 4 is refused with 168. A caller that gets an error may still hold a changed record.
  EXPECT_EQ(ParamsToHbaParms(suphbaTable, 0), 168);
  EXPECT_STREQ(p.parms.params.Alias, "lab");
  EXPECT_EQ(p.parms.modified, 1);
  EXPECT_EQ(p.parms.params.ReservedTCPConfig, 0u);
}

// SetUp left the table empty. Items that work on the current port answer 103, while the one that
// goes over all adapters has its own code, 172, and prints a message.
TEST_F(HbaLevel, MenuItemsWithoutAPort) {
  EXPECT_EQ(SHBA_DisplayParams(), 103);
  EXPECT_EQ(SHBA_ConfigureParams(), 103);
  EXPECT_EQ(HBALevelParam_readGrp(0x40000), 0);
  int rc = 0;
  auto o = tcixtest::capture([&] { rc = SHBA_DisplayAllHBASet(); });
  EXPECT_EQ(rc, 172);
  EXPECT_EQ(o.out, "No HBAs Detected in system\n\n");
}

}  // namespace
