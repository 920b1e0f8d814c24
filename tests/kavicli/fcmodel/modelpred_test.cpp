// The model predicates: every ID set of the chip families and OEM boards,
// checked over the union of all listed IDs so that a member missing from a
// set and an ID leaking into a neighbouring set both show; the two-level
// families by board; the revision, type and model texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "zv/maker.h"

namespace {

// Goes in the subsystem vendor (SSVID) position of the tables below, so the maker's own boards
// follow the constant in zv/maker.h and not a copied literal.
constexpr std::uint16_t M = zv::kMakerPciVendorId;

// Builds the record that the predicates read. Everything not set here is zero, because d is
// value-initialised. The default port type 1 is neither virtual (3) nor FCoE (4), and the fixed
// model text lets a test tell whether a call rewrote the model.
SDMDevice board(std::uint16_t deviceId, std::uint16_t ssvid = 0, std::uint16_t ssdid = 0, std::uint16_t portType = 1) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = deviceId;
  d.DeviceChipProperty.SubVendorID = ssvid;
  d.DeviceChipProperty.SubSystemID = ssdid;
  d.DeviceNodeProperty.InterfaceType = portType;
  std::strcpy(d.DeviceNodeProperty.Model, "ZV-TEST");
  return d;
}

using Pred = int (*)(const SDMDevice*);

// ---- chip families by device ID

struct ChipFamily {
  const char* name;
  Pred pred;
  // Complete list of the device IDs for which pred answers 1. For any other ID in all_device_ids()
  // the test expects 0, so leaving a member out here fails just as a wrong predicate does.
  std::vector<std::uint16_t> ids;
};

// Families overlap on purpose: 0x8001 is in the isFCoECNA, isEbbardHBA and isPCIExpressHBA rows,
// and isBirchCNA is isBirchHBA without 0x2031 and 0x2831. An ID added to one row enters the union
// and is then tried on every other row's predicate, so it must be added to each row where it
// belongs.
const std::vector<ChipFamily>& chip_families() {
  static const std::vector<ChipFamily> families = {
      {"isFCoECNA", isFCoECNA, {0x8000, 0x8001, 0x8021, 0x8031, 0x8041, 0x8044}},
      {"isEbbardHBA", isEbbardHBA, {0x8000, 0x8001}},
      {"isK7XHBA", isK7XHBA, {0x8020, 0x8021, 0x8022, 0x8023}},
      {"isBirchHBA", isBirchHBA, {0x8030, 0x8031, 0x8831, 0x8032, 0x8033, 0x2031, 0x2831}},
      {"isBirchCNA", isBirchCNA, {0x8030, 0x8031, 0x8831, 0x8032, 0x8033}},
      {"isCedarHBA", isCedarHBA, {0x8041, 0x8044}},
      {"isKXC2431", isKXC2431, {0x2431}},
      {"isOpenPowerPCMorrow", isOpenPowerPCMorrow, {0x2061}},
      {"isPCIExpressHBA",
       isPCIExpressHBA,
       {0x5432, 0x2432, 0x2532, 0x2533, 0x8432, 0x8001, 0x8021, 0x8031, 0x2031, 0x8041, 0x8044, 0x2071, 0x2171, 0x2271,
        0x2371, 0x2061, 0x2261, 0x2431}},
  };
  return families;
}

// Every ID any table names, and some no table names.
std::set<std::uint16_t> all_device_ids() {
  // Seeds the union with IDs that should be refused, such as 0x5422 beside the listed 0x5432, and
  // with both ends of the 16-bit range. Repeating an ID that a row also lists, as 0x8432 does, is
  // harmless because the set merges it.
  std::set<std::uint16_t> ids = {0x2100, 0x2200, 0x2300, 0x2312, 0x2322, 0x2422, 0x6312, 0x6322,
                                 0x5422, 0x0842, 0x8432, 0x8020, 0x0000, 0xFFFF};
  for (const ChipFamily& f : chip_families()) ids.insert(f.ids.begin(), f.ids.end());
  return ids;
}

// Runs each predicate over the whole union, so both answers are checked. For isEbbardHBA, 0x8001
// is a member and must give 1, while 0x8021, brought in by other rows, must give 0. The comparison
// is with exactly 1, not just any non-zero value.
TEST(ChipFamilies, EachAnswersOneExactlyForItsDeviceIds) {
  for (const ChipFamily& f : chip_families()) {
    const std::set<std::uint16_t> members(f.ids.begin(), f.ids.end());
    for (std::uint16_t id : all_device_ids()) {
      // Board IDs play no part: a member under an OEM's board IDs is still one.
      for (auto [ssvid, ssdid] : {std::pair<std::uint16_t, std::uint16_t>{M, 0x0170}, {0x103C, 0x1939}}) {
        const SDMDevice d = board(id, ssvid, ssdid);
        EXPECT_EQ(f.pred(&d), members.count(id) ? 1 : 0) << f.name << " device 0x" << std::hex << id;
      }
    }
    EXPECT_EQ(f.pred(nullptr), 0) << f.name;
  }
}

// This predicate returns a generation and not a yes or no, which is why it has no row in
// chip_families(): 1 for the 0x63xx chips, 2 for the 0x54xx chips and 0 for the others tried.
TEST(ChipFamilies, LumbrelAnswersByGenerationAndEightForNoRecord) {
  const struct {
    std::uint16_t id;
    int expected;
  } cases[] = {{0x6312, 1}, {0x6322, 1}, {0x5422, 2}, {0x5432, 2}, {0x2432, 0}, {0x2312, 0}};
  for (const auto& c : cases) {
    const SDMDevice d = board(c.id);
    EXPECT_EQ(isLumbrelAdapter(&d), c.expected) << std::hex << c.id;
  }
  // 8 is non-zero, so a caller that writes if (isLumbrelAdapter(p)) takes a null record for a
  // member. The other predicates tested here give 0 for null.
  EXPECT_EQ(isLumbrelAdapter(nullptr), 8) << "a truth-value caller must pass a record";
}

TEST(ChipFamilies, ExtendedCreditOptionFollowsTheChipIndex) {
  // Chip indexes 12 (0x2532, 0x2533), 15 (0x8001), 21 (0x8031, 0x8831),
  // 24 (0x2031, 0x2831) and 25 (the 0x2061..0x2371 family).
  const std::set<std::uint16_t> with = {0x2532, 0x2533, 0x8001, 0x8031, 0x8831, 0x2031, 0x2831,
                                        0x2061, 0x2071, 0x2171, 0x2261, 0x2271, 0x2371};
  // Walking the union also checks the refusals: 0x8021 and 0x8041 are converged chips like 0x8001,
  // yet must give 0.
  for (std::uint16_t id : all_device_ids()) {
    const SDMDevice d = board(id);
    EXPECT_EQ(isCNAWithLROptionEnable(&d), with.count(id) ? 1 : 0) << std::hex << id;
  }
  EXPECT_EQ(isCNAWithLROptionEnable(nullptr), 0);
}

TEST(PortKind, VirtualAndFcoeByPortType) {
  // Device and board IDs stay fixed while only the port type moves. Types 0, 1, 2 and 5 must give
  // 0 from both predicates, and no type may give 1 from both.
  for (std::uint16_t type : {0, 1, 2, 3, 4, 5}) {
    const SDMDevice d = board(0x2532, M, 0x0001, type);
    EXPECT_EQ(isVirtualPortHBA(&d), type == 3 ? 1 : 0) << type;
    EXPECT_EQ(isFCOeHBA(&d), type == 4 ? 1 : 0) << type;
  }
  EXPECT_EQ(isVirtualPortHBA(nullptr), 0);
  EXPECT_EQ(isFCOeHBA(nullptr), 0);
}

// ---- OEM boards by SSVID and SSDID

struct Board {
  std::uint16_t ssvid;
  std::uint16_t ssdid;
  // Needed because Board is a key in std::set and std::map. It orders by vendor, then by SSDID, so
  // the same SSDID under two vendors makes two different keys.
  bool operator<(const Board& o) const { return std::pair(ssvid, ssdid) < std::pair(o.ssvid, o.ssdid); }
};

struct OemFamily {
  // Must start with the predicate's name. Text after the first space is only a label, and the test
  // cuts it off to join rows that share a predicate.
  const char* name;
  Pred pred;
  // Pairs of a vendor and its SSDIDs. A vendor may appear in several pairs of one row, as in
  // isMezzHBA, since members() merges them.
  std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> boards;
  // What pred returns for the boards of this row. It matters only where a predicate grades its
  // members, as isSUNHBA does with 1 for 2G/4G and 2 for 8G.
  int value = 1;
};

// The same SSDID can mean different boards under different vendors: 0x0170 is an isSUNHBA 8G board
// under M but an isVuraPelhamHBA board under 0x1028. Check the vendor as well as the SSDID when
// adding an entry.
const std::vector<OemFamily>& oem_families() {
  static const std::vector<OemFamily> families = {
      {"isSUNHBA 2G/4G",
       isSUNHBA,
       {{M, {0x0106, 0x0107, 0x0108, 0x010A, 0x010B, 0x011C, 0x0132, 0x0140, 0x0141, 0x0143, 0x0149, 0x014B, 0x014E}}},
       1},
      {"isSUNHBA 8G",
       isSUNHBA,
       {{M, {0x0170, 0x0171, 0x0181, 0x0182, 0x0183, 0x0184, 0x0189, 0x018A, 0x018B, 0x018C}}},
       2},
      {"isVantryAdapter", isVantryAdapter, {{0x0E11, {0x0103, 0x0104, 0x0105}}}},
      {"isEServerBladeCenterHBA",
       isEServerBladeCenterHBA,
       {{M, {0x027D, 0x02FB, 0x0135, 0x0136, 0x014C, 0x014D, 0x0176, 0x017F}}}},
      {"isVuraBladeServerHBA",
       isVuraBladeServerHBA,
       {{0x1028, {0x0170, 0x018A}}, {M, {0x0139, 0x011A, 0x011B, 0x011C, 0x015B}}}},
      {"isVuraPelhamHBA", isVuraPelhamHBA, {{0x1028, {0x0170}}}},
      {"isZEM4GAdapter", isZEM4GAdapter, {{M, {0x0139}}}},
      {"isKestineHBA", isKestineHBA, {{M, {0x0175}}}},
      {"isFalwynHBA", isFalwynHBA, {{0x103C, {0x1939}}}},
      {"isGarnockHBA", isGarnockHBA, {{0x103C, {0x8002}}}},
      {"isOrrinMezzHBA", isOrrinMezzHBA, {{M, {0x0255}}, {0x103C, {0x1939}}}},
      {"is16GN4FCOnlyHBA", is16GN4FCOnlyHBA, {{M, {0x0255}}, {0x103C, {0x1939}}}},
      {"isBrocadeFeatureUnSupportedAdapters",
       isBrocadeFeatureUnSupportedAdapters,
       {{M, {0x0240, 0x0255, 0x0261, 0x0297}}, {0x103C, {0x1939}}}},
      {"isMezz16GHBA", isMezz16GHBA, {{M, {0x02B8}}}},
      {"isMezz32GHBA", isMezz32GHBA, {{M, {0x02B9}}}},
      {"isVitesseEDCUpdateSupported", isVitesseEDCUpdateSupported, {{M, {0x0176}}}},
      {"isMezzHBA",
       isMezzHBA,
       {{M, {0x0234, 0x0240, 0x0255, 0x0261, 0x028B, 0x0297, 0x02B4, 0x02B7, 0x02B8, 0x02B9, 0x02BE}},
        {0x103C, {0x1939}},
        {0x1590, {0x022D, 0x02BC}},
        {M, {0x0165, 0x0166, 0x0167, 0x0168, 0x0175, 0x0176, 0x017F, 0x0191, 0x0211, 0x0216, 0x0259, 0x025D}},
        {0x103C, {0x3261, 0x336F, 0x3377, 0x337D, 0x337E, 0x338E}},
        {0x1137, {0x0069, 0x0075}},
        {0x1028, {0x1F64}},
        {0x1028, {0x0170, 0x018A, 0x045F}},
        {M, {0x0135, 0x0136, 0x0139, 0x0144, 0x014C, 0x014D, 0x0152, 0x0153, 0x015B}},
        {0x0E11, {0x0102, 0x0105, 0x0109}},
        {0x103C, {0x1329, 0x1705}},
        {M, {0x011A, 0x011B, 0x011C}}}},
  };
  return families;
}

std::set<Board> members(const OemFamily& f) {
  std::set<Board> out;
  for (const auto& [vendor, ssdids] : f.boards)
    for (std::uint16_t s : ssdids) out.insert({vendor, s});
  return out;
}

// Every board any table names, each SSDID also under every other vendor, so
// a set that forgets its vendor test shows.
std::set<Board> all_boards() {
  // Includes vendors that no row names, such as 0x1014 and 0x8086. Under those, every predicate
  // must answer 0 for every SSDID.
  const std::uint16_t vendors[] = {M, 0x0E11, 0x1014, 0x1028, 0x103C, 0x1137, 0x1590, 0x1734, 0x19E5, 0x8086};
  // SSDIDs that no row of oem_families() lists, so each predicate is also tried on boards that
  // belong to none of them.
  std::set<std::uint16_t> ssdids = {0x0001, 0x010E, 0x1051, 0x34BA};
  for (const OemFamily& f : oem_families())
    for (const Board& b : members(f)) ssdids.insert(b.ssdid);
  std::set<Board> out;
  // Full cross product of vendors and SSDIDs. For example 0x0175 is listed for isKestineHBA under
  // M only, but is also tried under 0x103C, where the answer must be 0.
  for (std::uint16_t v : vendors)
    for (std::uint16_t s : ssdids) out.insert({v, s});
  return out;
}

TEST(OemBoards, EachAnswersExactlyForItsBoards) {
  // isSUNHBA has two rows; a board is expected at the value of the row that
  // lists it.
  std::map<std::string, std::map<Board, int>> expected;
  // Keyed by the shortened name, so the two isSUNHBA rows give one entry and the predicate is
  // judged once against both. Judged row by row, the 2G/4G row would expect 0 for an 8G board and
  // fail on the correct 2.
  std::map<std::string, Pred> preds;
  for (const OemFamily& f : oem_families()) {
    std::string name = f.name;
    // Without a space find() gives npos and substr() keeps the whole name, so "isSUNHBA 8G"
    // becomes "isSUNHBA" and "isMezzHBA" stays as it is.
    name = name.substr(0, name.find(' '));
    preds[name] = f.pred;
    for (const Board& b : members(f)) expected[name][b] = f.value;
  }
  for (const auto& [name, pred] : preds) {
    for (const Board& b : all_boards()) {
      // The device ID plays no part.
      for (std::uint16_t id : {0x2532, 0x2312}) {
        const SDMDevice d = board(id, b.ssvid, b.ssdid);
        // A board missing from the map is expected to give 0; a listed one must give its row's
        // value.
        const auto it = expected[name].find(b);
        EXPECT_EQ(pred(&d), it == expected[name].end() ? 0 : it->second)
            << name << " board " << std::hex << b.ssvid << "/" << b.ssdid;
      }
    }
    EXPECT_EQ(pred(nullptr), 0) << name;
  }
}

// ---- families told by device ID and board

struct TwoLevelCase {
  std::uint16_t id;
  std::uint16_t ssvid;
  std::uint16_t ssdid;
  // 0 means outside the family, 1 a 16G board and 2 any other board of the family, taken as 32G.
  // The morrow column uses the same scale.
  int dorrit;  // isDorritHBA
  int morrow;  // isMorrowHBA
  // Expected answer of isOstrelHBA, a plain 0 or 1: both the device ID and the board must match.
  int ostrel;
};

// The device ID picks the family first, and only then do the board IDs pick the speed. So M/0x02B8
// is 32G on 0x2371 but 16G on 0x2261, and neither on 0x2031.
TEST(TwoLevelFamilies, SixteenGigBoardsByBoardIdsTheRestThirtyTwo) {
  const TwoLevelCase cases[] = {
      // Every 16G board of the 0x2071 family, on each of its chips.
      {0x2071, M, 0x0292, 1, 0, 0}, {0x2171, M, 0x0294, 1, 0, 0}, {0x2271, M, 0x0295, 1, 0, 0},
      {0x2371, M, 0x0296, 1, 0, 0}, {0x2071, M, 0x0297, 1, 0, 0}, {0x2071, M, 0x029E, 1, 0, 0},
      {0x2071, M, 0x02A2, 1, 0, 0}, {0x2071, M, 0x02A3, 1, 0, 0}, {0x2071, M, 0x02A4, 1, 0, 0},
      {0x2071, M, 0x02A5, 1, 0, 0}, {0x2071, M, 0x02A7, 1, 0, 0}, {0x2071, M, 0x02A8, 1, 0, 0},
      {0x2071, M, 0x02C3, 1, 0, 0}, {0x2071, M, 0x02C8, 1, 0, 0}, {0x2071, M, 0x0993, 1, 0, 0},
      {0x2371, M, 0x0995, 1, 0, 0},
      // Other boards of the family, or a 16G SSDID under another vendor: 32G.
      {0x2071, M, 0x0001, 2, 0, 0}, {0x2271, 0x103C, 0x0292, 2, 0, 0}, {0x2371, M, 0x02B8, 2, 0, 0},
      // The Morrow 16G boards.
      {0x2261, M, 0x029B, 0, 1, 0}, {0x2261, M, 0x029C, 0, 1, 0}, {0x2261, M, 0x02A7, 0, 1, 0},
      {0x2261, M, 0x02A8, 0, 1, 0}, {0x2261, M, 0x02AE, 0, 1, 0}, {0x2261, M, 0x02AF, 0, 1, 0},
      {0x2261, M, 0x02B0, 0, 1, 0}, {0x2261, M, 0x02B1, 0, 1, 0}, {0x2261, M, 0x02B4, 0, 1, 0},
      {0x2261, M, 0x02B5, 0, 1, 0}, {0x2261, M, 0x02B7, 0, 1, 0}, {0x2261, M, 0x02B8, 0, 1, 0},
      {0x2261, M, 0x02BE, 0, 1, 0}, {0x2261, M, 0x02BF, 0, 1, 0}, {0x2261, M, 0x02C5, 0, 1, 0},
      {0x2261, M, 0x02C6, 0, 1, 0}, {0x2261, M, 0x02C7, 0, 1, 0}, {0x2261, M, 0x02CA, 0, 1, 0},
      {0x2261, M, 0x02CB, 0, 1, 0}, {0x2261, M, 0x02F9, 0, 1, 0}, {0x2261, M, 0x02FA, 0, 1, 0},
      {0x2261, 0x1590, 0x00F9, 0, 1, 0}, {0x2261, 0x1590, 0x00FA, 0, 1, 0}, {0x2261, 0x1590, 0x02BC, 0, 1, 0},
      {0x2261, 0x19E5, 0xDF23, 0, 1, 0},
      // 0x2061 is 16G only on 0x02BF; 0x02BE is a 16G board of 0x2261 alone.
      {0x2061, M, 0x02BF, 0, 1, 0}, {0x2061, M, 0x02BE, 0, 2, 0}, {0x2261, M, 0x0001, 0, 2, 0},
      {0x2261, 0x1590, 0x029B, 0, 2, 0}, {0x2261, 0x19E5, 0x00F9, 0, 2, 0}, {0x2061, 0x1590, 0x00F9, 0, 2, 0},
      // Outside both families, whatever the board.
      {0x2532, M, 0x0292, 0, 0, 0}, {0x2031, M, 0x02B8, 0, 0, 0},
      // The FCoE engine adapter.
      {0x8432, M, 0x010E, 0, 0, 1}, {0x8432, M, 0x010F, 0, 0, 0}, {0x8432, 0x103C, 0x010E, 0, 0, 0},
      {0x8001, M, 0x010E, 0, 0, 0},
  };
  for (const TwoLevelCase& c : cases) {
    const SDMDevice d = board(c.id, c.ssvid, c.ssdid);
    // std::to_string writes decimal, so a failure on device 0x2071 is reported as device 8305.
    const std::string where = "device " + std::to_string(c.id) + " board " + std::to_string(c.ssvid) + "/" +
                              std::to_string(c.ssdid);
    EXPECT_EQ(isDorritHBA(&d), c.dorrit) << where;
    // The 16G and 32G predicates are checked against the same column as the graded one, so the
    // three cannot drift apart: a 2 demands 0 from the 16G form and 1 from the 32G form.
    EXPECT_EQ(isDorrit16GHBA(&d), c.dorrit == 1 ? 1 : 0) << where;
    EXPECT_EQ(isDorrit32GHBA(&d), c.dorrit == 2 ? 1 : 0) << where;
    EXPECT_EQ(isMorrowHBA(&d), c.morrow) << where;
    EXPECT_EQ(isMorrow16GHBA(&d), c.morrow == 1 ? 1 : 0) << where;
    EXPECT_EQ(isMorrow32GHBA(&d), c.morrow == 2 ? 1 : 0) << where;
    EXPECT_EQ(isOstrelHBA(&d), c.ostrel) << where;
  }
  for (Pred p : {isDorritHBA, isDorrit16GHBA, isDorrit32GHBA, isMorrowHBA, isMorrow16GHBA, isMorrow32GHBA, isOstrelHBA})
    EXPECT_EQ(p(nullptr), 0);
}

// ---- the edge rows, every predicate answering

TEST(EdgeRows, SunVuraAndMezzanineOverlaps) {
  // The two M boards differ in chip as well, but the OemBoards test shows that the board IDs alone
  // decide between 1 and 2. The third record shares SSDID 0x0170 with sun8g, so only the vendor
  // separates them.
  const SDMDevice sun4g = board(0x2422, M, 0x0108);
  const SDMDevice sun8g = board(0x2532, M, 0x0170);
  const SDMDevice vura = board(0x2532, 0x1028, 0x0170);
  EXPECT_EQ(isSUNHBA(&sun4g), 1);
  EXPECT_EQ(isSUNHBA(&sun8g), 2);
  EXPECT_EQ(isSUNHBA(&vura), 0);
  EXPECT_EQ(isVuraPelhamHBA(&vura), 1);
  EXPECT_EQ(isVuraBladeServerHBA(&vura), 1);
  EXPECT_EQ(isMezzHBA(&vura), 1);
  EXPECT_EQ(isMezzHBA(&sun8g), 0);
  EXPECT_EQ(isVuraPelhamHBA(&sun8g), 0);
}

TEST(EdgeRows, The2431IsAPciExpressChipOutsideTheChipTable) {
  const SDMDevice d = board(0x2431);
  EXPECT_EQ(isKXC2431(&d), 1);
  EXPECT_EQ(isPCIExpressHBA(&d), 1);
  EXPECT_EQ(isCNAWithLROptionEnable(&d), 0) << "chip index 100";
  EXPECT_EQ(isMorrowHBA(&d), 0);
  EXPECT_EQ(isDorritHBA(&d), 0);
}

// ---- support through the adapter-port list

class Supported : public ::testing::Test {
 protected:
  // The adapter list is shared state outside the fixture. It is set up before entries are added
  // and emptied after each test, so that entries from one test cannot match in the next.
  void SetUp() override { InitAdapterList(); }
  void TearDown() override { RemoveAllAdaptersFromAdapterList(); }
  // Lists one port whose names are fixed except for the last byte, so last alone identifies it.
  // The check is EXPECT because gtest's ASSERT macros need a function returning void.
  AdapterEntry* add(std::uint8_t last, std::uint32_t enable, std::uint16_t chipType) {
    AdapterEntry* e = CreateNewAdapter();
    const std::uint8_t node[8] = {0x20, 0, 0, 0x1e, 0x5a, 0, 0, last};
    const std::uint8_t port[8] = {0x21, 0, 0, 0x1e, 0x5a, 0, 0, last};
    std::memcpy(e->WWNN, node, 8);
    std::memcpy(e->WWPN, port, 8);
    e->EnableStatus = enable;
    e->ChipType = chipType;
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  // Builds the record for the port that add() lists under the same last byte. The name bytes here
  // and in add() must stay equal, or no lookup finds its entry.
  static SDMDevice device_of(std::uint8_t last) {
    SDMDevice d = board(0x2532, M, 0x0001);
    const std::uint8_t node[8] = {0x20, 0, 0, 0x1e, 0x5a, 0, 0, last};
    const std::uint8_t port[8] = {0x21, 0, 0, 0x1e, 0x5a, 0, 0, last};
    std::memcpy(d.DeviceNodeProperty.WWN, node, 8);
    std::memcpy(d.DevicePortProperty.WWN, port, 8);
    return d;
  }
};

TEST_F(Supported, AnswersTheEntrysEnableAndAlwaysReportsItsChipRevision) {
  add(1, 1, 0x0003);
  add(2, 0, 0x0054);
  const SDMDevice enabled = device_of(1);
  const SDMDevice disabled = device_of(2);
  SDMDevice unknown = device_of(3);
  // A marker that neither entry uses as its chip type, so an unwanted write to the output shows.
  // It is set again before the unknown port because the call before it left 0x0054 there.
  std::uint16_t revision = 0xEEEE;
  EXPECT_EQ(isAdapterSupported(&enabled, &revision), 1);
  EXPECT_EQ(revision, 0x0003);
  EXPECT_EQ(isAdapterSupported(&disabled, &revision), 0);
  EXPECT_EQ(revision, 0x0054) << "written whatever EnableStatus says";
  revision = 0xEEEE;
  EXPECT_EQ(isAdapterSupported(&unknown, &revision), 0);
  EXPECT_EQ(revision, 0xEEEE) << "no entry: the output is left alone";
  // The node name counts as much as the port name.
  unknown.DevicePortProperty.WWN[7] = 1;
  // The port name now equals that of entry 1 while the node name still ends in 3, so a match on
  // half of the pair must count as no entry.
  EXPECT_EQ(isAdapterSupported(&unknown, &revision), 0);
  EXPECT_EQ(revision, 0xEEEE);
  EXPECT_EQ(isAdapterSupported(nullptr, &revision), 0);
  EXPECT_EQ(isAdapterSupported(&enabled, nullptr), 1) << "the revision output is optional";
}

// ---- texts

TEST(Texts, HardwareAndAdapterTypes) {
  // The hardware type keeps four hex digits, so 0x0842 gives "0842", while the adapter type drops
  // the leading zero. Board 0x1028/0x0170 gives "2322S" whatever the chip, even on 0x2532; the
  // same SSDID under M does not.
  const struct {
    std::uint16_t id, ssvid, ssdid;
    const char* hardware;
    const char* type;
  } cases[] = {
      {0x2532, M, 0x0001, "2532", "2532"},
      {0x0842, M, 0x0001, "0842", "842"},
      {0x2322, 0x1028, 0x0170, "2322", "2322S"},
      {0x2532, 0x1028, 0x0170, "2532", "2322S"},
      {0x2322, M, 0x0170, "2322", "2322"},
  };
  for (const auto& c : cases) {
    const SDMDevice d = board(c.id, c.ssvid, c.ssdid);
    char hw[16];
    // Filling the buffer first means the text compares equal only if the call wrote its own
    // terminator.
    std::memset(hw, 'x', sizeof hw);
    EXPECT_EQ(GetHardwareType(&d, hw, sizeof hw), 0);
    EXPECT_STREQ(hw, c.hardware);
    char type[16];
    std::memset(type, 'x', sizeof type);
    // Returns the length of the text, 3 for "842" and 5 for "2322S", unlike GetHardwareType, which
    // returns 0 on success.
    EXPECT_EQ(GetAdapterType(&d, type), static_cast<int>(std::strlen(c.type)));
    EXPECT_STREQ(type, c.type);
  }
  const SDMDevice d = board(0x2532);
  // Room for two characters and the terminator. The result is still 0, so a caller cannot learn
  // from it that the text was cut.
  char small[3] = "zz";
  EXPECT_EQ(GetHardwareType(&d, small, sizeof small), 0);
  EXPECT_STREQ(small, "25") << "bounded by the size";
  char hw[16] = "untouched";
  // A null record gives 9 here but 0, an empty length, from GetAdapterType. Neither call touches
  // the buffer, so its old content remains.
  EXPECT_EQ(GetHardwareType(nullptr, hw, sizeof hw), 9);
  EXPECT_STREQ(hw, "untouched");
  EXPECT_EQ(GetAdapterType(nullptr, hw), 0);
  EXPECT_STREQ(hw, "untouched");
}

TEST(Texts, ChipRevisionAndSingleBiosModel) {
  SDMDevice d = board(0x2532, M, 0x027D);
  d.DeviceChipProperty.ChipType = 0x55;
  EXPECT_EQ(GetAdapterChipRevision(&d), 0x55);
  EXPECT_EQ(GetAdapterChipRevision(nullptr), 0);

  // Fills the whole field and leaves no terminator, so the one looked for next must come from the
  // call.
  std::memset(d.DeviceNodeProperty.Model, 'Q', sizeof d.DeviceNodeProperty.Model);
  EXPECT_EQ(updateModelStrForSingleBIOSHBA(&d), 1);
  // The explicit length keeps the search inside the field. The next check reads up to the first
  // terminator and so relies on this one.
  EXPECT_NE(std::string(d.DeviceNodeProperty.Model, 32).find('\0'), std::string::npos) << "the model ends in its field";
  EXPECT_EQ(std::string(d.DeviceNodeProperty.Model).find('Q'), std::string::npos) << "and is replaced whole";
  // These boards are recognised under 0x103C too and return 1 with the model unchanged. A result
  // of 1 therefore means a recognised board, not a changed model.
  for (std::uint16_t ssdid : {0x02FB, 0x1051, 0x34BA}) {
    SDMDevice other = board(0x2532, 0x103C, ssdid);
    EXPECT_EQ(updateModelStrForSingleBIOSHBA(&other), 1) << std::hex << ssdid;
    EXPECT_STREQ(other.DeviceNodeProperty.Model, "ZV-TEST") << "only 0x027D changes its model";
  }
  SDMDevice plain = board(0x2532, M, 0x0001);
  EXPECT_EQ(updateModelStrForSingleBIOSHBA(&plain), 0);
  EXPECT_EQ(updateModelStrForSingleBIOSHBA(nullptr), 0);
}

// The suffix "-2312" needs five bytes plus the terminator. "IBM" takes 3 + 5 + 1 = 9 and fits a
// size of 9, "IBM4" would take 10, and the 27-character model would take 33 of 32. In each case
// the result is 0, so it does not tell whether the model changed.
TEST(Texts, BladeServerModelGainsItsSuffixOnlyWithinTheBuffer) {
  const struct {
    const char* model;
    int size;
    const char* expected;
  } cases[] = {
      {"IBM 2312 blade", 32, "IBM 2312 blade-2312"},
      {"IBM-2312", 32, "IBM-2312"},            // already there
      {"ZV2532", 32, "ZV2532"},                // not a blade adapter
      {"IBM", 9, "IBM-2312"},                  // exactly fits with its terminator
      {"IBM4", 9, "IBM4"},                     // one byte short: left alone
      {"IBM 8Gb blade adapter, dual", 32, "IBM 8Gb blade adapter, dual"},
  };
  for (const auto& c : cases) {
    // Larger than any size passed, so a suffix written beyond the stated size still lands in the
    // array and shows in the comparison.
    char model[64];
    std::memset(model, 0, sizeof model);
    std::strcpy(model, c.model);
    EXPECT_EQ(UpdateModelStringForBladeServer(model, c.size), 0);
    EXPECT_STREQ(model, c.expected) << c.model << " in " << c.size;
  }
  // A full, unterminated 32-character field is left as it is.
  char field[33];
  std::memset(field, 'I', sizeof field);
  std::memcpy(field, "IBM", 3);
  // Guard byte just past the 32 passed as the size. It must survive the call, although the field
  // holds no terminator to stop at.
  field[32] = '!';
  EXPECT_EQ(UpdateModelStringForBladeServer(field, 32), 0);
  EXPECT_EQ(field[32], '!');
  EXPECT_EQ(UpdateModelStringForBladeServer(nullptr, 32), 0);
}

}  // namespace
