// A port's firmware settings image: the converter pass and its change
// classes, re-reading over pending edits, and the address check of a save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port_table_fixture.h"
#include "tcix/tcix_frame.h"

namespace {

// Rows of a staging table: each passes its check when given and records
// its conversion; one converter can be made to fail.
std::vector<std::string> g_converted;
// Indexed by row number. These globals outlive a test, so the fixture's SetUp clears them before
// each one.
bool g_given[4];
// -1 matches no row, so every converter succeeds until a test names one.
int g_fail_row = -1;

// The row number is a template argument because the table holds plain function pointers whose
// check takes no arguments; each instantiation reads its own flag. 0 means the row was given.
template <int N>
int check_row() {
  return g_given[N] ? 0 : 100;
}
template <int N>
int convert_row(void* image, int) {
  if (image == nullptr) return 100;
  // Recorded before the result is chosen, so a row made to fail still shows in the trace.
  g_converted.push_back("row" + std::to_string(N));
  return N == g_fail_row ? 118 : 0;
}

paramEntry_t staged(int id, const char* name, int acb, int (*check)(void), int (*convert)(void*, int)) {
  paramEntry_t r{};
  r.id = id;
  r.name = name;
  r.acb = acb;
  r.check = check;
  r.convert = convert;
  return r;
}

// Gives each test a loaded host and a four-row table that mixes both acb values with a link row,
// so that one pass can show which rows are converted and what class they leave.
class IfwImage : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    use_standard_host();
    // The tests dereference the ports' IFW holders, so a failed load has to end the test here.
    ASSERT_EQ(load(), 0);
    g_converted.clear();
    for (bool& g : g_given) g = false;
    g_fail_row = -1;
    table_[0] = staged(0, "ACB_Row", 1, check_row<0>, convert_row<0>);
    table_[1] = staged(1, "InitFW_Only_Row", 0, check_row<1>, convert_row<1>);
    table_[2] = staged(2, "Link_Speed", 0, check_row<2>, convert_row<2>);
    table_[3] = staged(3, "Second_ACB_Row", 1, check_row<3>, convert_row<3>);
    // ParamsToIFW gets no row count; this row with id -1 and no name closes the table.
    table_[4] = staged(-1, nullptr, 0, nullptr, nullptr);
  }
  paramEntry_t table_[5];
};

TEST_F(IfwImage, ChangeClassOnlyRises) {
  hbaEntry_t* hba = HBA_getHBA(0);
  ASSERT_NE(hba->IFW, nullptr);
  EXPECT_EQ(hba->IFW->modified, 0);
  g_given[0] = true;
  EXPECT_EQ(ParamsToIFW(table_, 0), 0);
  EXPECT_EQ(hba->IFW->modified, 1);
  // Row 1 has acb 0 and lifts the class from 1 to 2.
  g_given[1] = true;
  g_given[2] = true;  // a link row: never converted into the image
  EXPECT_EQ(ParamsToIFW(table_, 0), 0);
  EXPECT_EQ(hba->IFW->modified, 2);
  // Row 0 alone would give class 1, but the 2 already reached stays.
  g_given[1] = g_given[2] = false;
  EXPECT_EQ(ParamsToIFW(table_, 0), 0);
  EXPECT_EQ(hba->IFW->modified, 2);
  // One pass per group: row0, then row0 and row1, then row0 again.
  EXPECT_EQ(g_converted, (std::vector<std::string>{"row0", "row0", "row1", "row0"}));
  EXPECT_EQ(ParamsToIFW(table_, 9), 103);
}

TEST_F(IfwImage, AFailingConverterStopsThePass) {
  hbaEntry_t* hba = HBA_getHBA(1);
  // Row 3 is given too, so its absence from the trace proves that the pass stopped at row 1.
  g_given[0] = g_given[1] = g_given[3] = true;
  g_fail_row = 1;
  EXPECT_EQ(ParamsToIFW(table_, 1), 118);
  EXPECT_EQ(g_converted, (std::vector<std::string>{"row0", "row1"}));
  // The class reached before the failing row.
  EXPECT_EQ(hba->IFW->modified, 1);
}

TEST_F(IfwImage, RereadDropsImageEditsButKeepsTheirClass) {
  hbaEntry_t* hba = HBA_getHBA(0);
  // A copy, not a reference: it must outlast the edit and the freeing of the holder below.
  const INITFWISCSI before = hba->IFW->IFW_image;
  // Flipping all bits changes the byte whatever value was loaded.
  hba->IFW->IFW_image.IPAddr.IPAddress[0] ^= 0xFF;
  hba->IFW->modified = 2;
  EXPECT_EQ(HBA_getHbaIFW(0), 0);
  EXPECT_EQ(std::memcmp(&hba->IFW->IFW_image, &before, sizeof before), 0);
  EXPECT_EQ(hba->IFW->modified, 2);
  EXPECT_EQ(HBA_getHbaIFW(9), 103);
  // A port whose holder went missing gets one, read from the adapter.
  tcix_CoreFree(hba->IFW);
  // Without this the reread would find a dangling pointer instead of a missing holder.
  hba->IFW = nullptr;
  EXPECT_EQ(HBA_getHbaIFW(0), 0);
  ASSERT_NE(hba->IFW, nullptr);
  EXPECT_EQ(std::memcmp(&hba->IFW->IFW_image, &before, sizeof before), 0);
}

TEST_F(IfwImage, ASaveNeedsAUsableAddress) {
  struct Case {
    const char* what;
    bool v4, dhcp, v4addr, v6, v6iid, v6addr1;
    int rc;
  };
  const Case cases[] = {
      {"IPv4 without address or DHCP", true, false, false, false, false, false, 105},
      {"IPv4 with DHCP", true, true, false, false, false, false, 0},
      {"IPv4 with an address", true, false, true, false, false, false, 0},
      {"address but IPv4 off", false, false, true, false, false, false, 105},
      {"IPv6 with an interface ID", false, false, false, true, true, false, 0},
      {"IPv6 with address 1", false, false, false, true, false, true, 0},
      {"IPv6 with nothing", false, false, false, true, false, false, 105},
  };
  // The second-generation port carries IPv6.
  hbaEntry_t* hba = HBA_getHBA(4);
  ASSERT_NE(hba, nullptr);
  for (const Case& c : cases) {
    INITFWISCSI& image = hba->IFW->IFW_image;
    // Clears the previous case's bits, so each row stands on its own flags.
    std::memset(&image, 0, sizeof image);
    if (c.v4) image.DeviceInfo.IPOptions |= 0x8000;
    if (c.dhcp) image.DeviceInfo.TCPOptions |= 0x200;
    // One nonzero byte is enough: the address becomes 0.0.0.7.
    if (c.v4addr) image.IPAddr.IPAddress[3] = 7;
    if (c.v6) image.DeviceInfo.IPv6Options |= 0x8000;
    if (c.v6iid) image.IPv6InterfaceID[7] = 1;
    if (c.v6addr1) image.IPv6Address1.IPAddress[15] = 1;
    EXPECT_EQ(HBA_checkIfCanSavePort(hba, 4, 0), c.rc) << c.what;
  }
  EXPECT_EQ(HBA_checkIfCanSavePort(nullptr, 4, 0), 100);
  std::string out = tcixtest::capture([] { HBA_validateIPbeforeSaveMsg(1); }).out;
  EXPECT_EQ(out,
            "There must always be a valid IP address configured before any save operation to the card.\n"
            "Save operation abandoned.\n");
  // Zero prints nothing; the 1 above prints both lines.
  EXPECT_EQ(tcixtest::capture([] { HBA_validateIPbeforeSaveMsg(0); }).out, "");
}

}  // namespace
