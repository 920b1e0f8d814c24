// The contract with the main library: the walker over the rows it drives,
// and the layout of the port entry it reads in place.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "abi_walker.h"

namespace {

// Gives every slot its own index as id, then lays name, type and acb from the contract over the
// rows it lists. Rows outside the contract keep their value-initialised fields, which the walker
// does not look at. The table is returned by value, so a test can spoil one without touching the
// next.
std::vector<paramEntry_t> table_from_contract() {
  std::vector<paramEntry_t> t(kHbaParamSlots);
  for (int i = 0; i < kHbaParamSlots; ++i) t[i].id = i;
  for (const HbaParamContractRow& c : kHbaParamContract) {
    t[c.index].name = c.name;
    t[c.index].type = c.type;
    t[c.index].acb = c.acb;
  }
  return t;
}

TEST(EngineAbi, WalkerPassesTheContractAndNamesTheFirstMovedRow) {
  std::vector<paramEntry_t> t = table_from_contract();
  EXPECT_EQ(tcixtest::contract_mismatch(t.data(), kHbaParamSlots), "");

  // Two rows swapped with their ids kept: the first one walked is named.
  std::swap(t[HBAP_VLAN_ID].name, t[HBAP_IPv4_TOS_ENABLE].name);
  // The walker compares id, name, type and acb in that order and stops at the first difference, so
  // the name is reported although the type may differ too.
  std::swap(t[HBAP_VLAN_ID].type, t[HBAP_IPv4_TOS_ENABLE].type);
  EXPECT_EQ(tcixtest::contract_mismatch(t.data(), kHbaParamSlots), "VLAN_ID (row 23): name IPv4_TOS_ENABLE");

  struct Case {
    HBAParamRow row;
    void (*spoil)(paramEntry_t&);
    const char* expect;
  } cases[] = {
      {HBAP_iSCSI_Error_Recovery_Level, [](paramEntry_t& r) { r.type = kParamNumber; },
       "iSCSI_Error_Recovery_Level (row 40): type 0"},
      {HBAP_IP_Address, [](paramEntry_t& r) { r.acb = 0; }, "IP_Address (row 62): acb 0"},
      {HBAP_K7X_TCP_Max_Window_Size, [](paramEntry_t& r) { r.id = -1; }, "K7X_TCP_Max_Window_Size (row 115): id -1"},
  };
  for (const Case& c : cases) {
    // A fresh table per case; damage left in an earlier row would be reported in place of this
    // one.
    std::vector<paramEntry_t> s = table_from_contract();
    c.spoil(s[c.row]);
    EXPECT_EQ(tcixtest::contract_mismatch(s.data(), kHbaParamSlots), c.expect);
  }
  // The bound is tested before the row is read. With 100 slots, rows up to 96 still match and 115
  // is the first index outside.
  EXPECT_EQ(tcixtest::contract_mismatch(table_from_contract().data(), 100),
            "K7X_TCP_Max_Window_Size (row 115): past the table");
}

TEST(EngineAbi, ContractRowsAreTheFortyNineTheMainLibraryDrives) {
  const int expected[] = {9,  10, 11, 12, 13, 14, 16, 17, 19, 20, 21, 23, 26, 27, 29, 30, 31,
                          32, 37, 38, 39, 40, 41, 44, 45, 52, 55, 57, 58, 59, 62, 63, 64, 69,
                          70, 71, 72, 73, 74, 76, 77, 78, 81, 82, 83, 94, 95, 96, 115};
  // An ASSERT, because the loop below indexes the contract by the length of the expected list. The
  // pairwise comparison pins the ascending order as well as the set.
  ASSERT_EQ(std::size(kHbaParamContract), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(kHbaParamContract[i].index, expected[i]);
}

// Offsets the main library reads, in either lane: the ints and the handle
// first, then the two holders, then the portal record.
TEST(EngineAbi, PortEntryFieldsSitWhereTheMainLibraryReadsThem) {
  EXPECT_EQ(offsetof(hbaEntry_t, tableInst), 4u);
  EXPECT_EQ(offsetof(hbaEntry_t, device), 16u);
  // The handle ends at 20. Four-byte pointers follow at once, while eight-byte pointers must be
  // aligned and so start at 24.
  EXPECT_EQ(offsetof(hbaEntry_t, IFW), sizeof(void*) == 4 ? 20u : 24u);
  EXPECT_EQ(offsetof(hbaEntry_t, PortalInfo), offsetof(hbaEntry_t, IFW) + 2 * sizeof(void*));
  EXPECT_EQ(offsetof(HBATgtEntry_t, NumberOfLuns), 2 * sizeof(void*));
  EXPECT_EQ(offsetof(HBATgtEntry_t, LunTbl), 3 * sizeof(void*));
  if (sizeof(void*) == 4) {
    EXPECT_EQ(sizeof(paramEntry_t), 64u);
    EXPECT_EQ(sizeof(HBATgtEntry_t), 32u);
    EXPECT_EQ(offsetof(hbaEntry_t, NodeInfo), 968u);
    EXPECT_EQ(offsetof(hbaEntry_t, BootcodeInfo), 3560u);
    EXPECT_EQ(offsetof(hbaEntry_t, TgtTbl), 3772u);
    EXPECT_EQ(offsetof(hbaEntry_t, hbaModel), 3856u);
    EXPECT_EQ(offsetof(hbaEntry_t, ChipInfo), 3868u);
  }
  EXPECT_EQ(offsetof(HBATgtLunEntry_t, LunSize), 36u);
  EXPECT_EQ(offsetof(HBATgtLunEntry_t, WWULNSize), 72u);
}

}  // namespace
