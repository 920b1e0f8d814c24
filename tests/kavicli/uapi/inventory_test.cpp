// The inventory records and the Fibre Channel layer's pure parts: release of
// whole trees, the deep copy of a device's targets and LUNs, the chip tables,
// the VPD walk, the version texts and the builder on a device list of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/pending_engine.h"
#include "uapi/fchelper.h"
#include "uapi/zuapi_records.h"

namespace {

// Source targets and LUNs owned by the test, linked as the device database
// links its own.
struct SourceTargets {
  // The lists hold raw pointers into these two vectors, so neither may grow, shrink or be copied
  // elsewhere once the constructor has linked them. The test keeps ownership of the nodes; code
  // under test may read them but must not free them.
  std::vector<SDMTarget> targets;
  std::vector<std::vector<SDMLun>> luns;
  SDMTargetList list{};

  // Makes one target for each number given, with that many LUNs: {2, 0, 1} gives three targets
  // holding two, no and one LUN. A zero leaves that target's LUN list as it was initialised, with
  // no link call at all.
  explicit SourceTargets(const std::vector<int>& lunCounts) : targets(lunCounts.size()), luns(lunCounts.size()) {
    for (std::size_t t = 0; t < targets.size(); ++t) {
      SDMTarget& target = targets[t];
      // The first WWN byte tells the targets apart and shows their order: the target at index 2
      // carries 0x52.
      target.DiscTargetProperty.PortWWN[0] = static_cast<std::uint8_t>(0x50 + t);
      target.TargetLoopID = static_cast<std::uint16_t>(t);
      // Sized in full before the address of any LUN is taken, since a later resize could move the
      // elements and leave the links dangling.
      luns[t].resize(static_cast<std::size_t>(lunCounts[t]));
      for (std::size_t l = 0; l < luns[t].size(); ++l) {
        // Numbers are unique across targets while the counts stay below 100: the third target's
        // three LUNs are 200, 201 and 202.
        luns[t][l].LunID = static_cast<std::uint16_t>(100 * t + l);
        link(target.LunList, &luns[t][l], l == 0 ? nullptr : &luns[t][l - 1]);
      }
      link(list, &target, t == 0 ? nullptr : &targets[t - 1]);
    }
  }

 private:
  // Appends at the tail. A null prev means the list is still empty, so the node becomes the head;
  // otherwise the previous node points forward to it. The node's own next stays as initialised,
  // which ends the list.
  static void link(SDMLunList& l, SDMLun* lun, SDMLun* prev) {
    lun->prev = prev;
    if (prev != nullptr) prev->next = lun; else l.firstLun = lun;
    l.lastLun = lun;
    ++l.count;
  }
  static void link(SDMTargetList& l, SDMTarget* target, SDMTarget* prev) {
    target->prev = prev;
    if (prev != nullptr) prev->next = target; else l.firstTarget = target;
    l.lastTarget = target;
    ++l.count;
  }
};

// Everything but the device ID is zero, so a result that depends on another field sees it as
// unset, and the target list is empty.
SDMDevice device_with(std::uint16_t deviceId) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = deviceId;
  return d;
}

// An empty list and a null pointer both report 0, so a caller can release a partly built inventory
// without checking each level first.
TEST(InventoryRecordsTest, CreatedRecordsAreEmptyAndNullListsFreeAsNothing) {
  ZUAPI_AdapterEntryList* list = core_CreateAdapterEntryList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count, 0);
  EXPECT_EQ(list->Head, nullptr);
  EXPECT_EQ(list->Tail, nullptr);
  EXPECT_EQ(core_FreeAdapterList(list), 0);
  EXPECT_EQ(core_FreeAdapterList(nullptr), 0);
  EXPECT_EQ(core_FreePhyPortList(nullptr), 0);
  EXPECT_EQ(core_FreeProtocolList(nullptr), 0);
}

// A tree with every kind of member: the sanitizer lane reports anything left
// over, and a NIC entry whose bytes were read as a Fibre Channel copy would
// free a pointer that was never allocated.
TEST(InventoryRecordsTest, FreeingATreeReleasesEveryMemberOnce) {
  // The middle target has no LUNs, so the copies made below also contain an empty inner list for
  // the release to pass over.
  SourceTargets source({2, 0, 1});
  ZUAPI_AdapterEntryList* list = core_CreateAdapterEntryList();
  ZUAPI_AdapterEntry* bare = core_CreateAdapterEntry();  // no port list at all
  ZUAPI_AdapterEntry* full = core_CreateAdapterEntry();
  // The bare entry comes first on purpose: the release has to get past its missing port list and
  // still follow Next to the full entry.
  list->Head = bare;
  bare->Next = full;
  list->Tail = full;
  list->Count = 2;

  // Three separate allocations hang off one entry. The test keeps no other pointer to them, so
  // only the release of the tree can give them back.
  full->NparInfo.NparConfig.Data = CoreZMalloc(64);
  full->NparInfo.ESwitchVPortStats.Data = CoreZMalloc(16);
  full->NparInfo.CapabilityMasks = static_cast<std::uint32_t*>(CoreZMalloc(8));

  full->PhyPortList = core_CreatePhyPortList();
  ZUAPI_PhyPortEntry* port = core_CreatePhyPortEntry();
  full->PhyPortList->Head = full->PhyPortList->Tail = port;
  full->PhyPortList->Count = 1;
  port->ProtocolList = core_CreateProtocolList();
  // The records come from both creation functions, and all three must be fit for release through
  // the same list.
  ZUAPI_ProtocolEntry* entries[3] = {core_CreateProtocol(), core_CreateProtocol(), core_CreateProtocolEntry()};
  entries[0]->ProtocolType = ZUAPI_PROTOCOL_FC;
  entries[1]->ProtocolType = ZUAPI_PROTOCOL_FCOE;
  entries[2]->ProtocolType = ZUAPI_PROTOCOL_NIC;
  // Each entry gets a copy of its own. Sharing one copy between the two would have it freed twice,
  // and hooking in the source list itself would free memory that belongs to the test's vectors.
  CopyTargetList(&source.list, &entries[0]->Info.FCInfo.SDMDevice.TargetList);
  CopyTargetList(&source.list, &entries[1]->Info.FCInfo.SDMDevice.TargetList);
  // Fills only the Info part, so any pointer read out of it is non-null rubbish. ProtocolType lies
  // outside and still says NIC, which is what must keep the release away from these bytes.
  std::memset(&entries[2]->Info, 0xAB, sizeof entries[2]->Info);
  entries[0]->Next = entries[1];
  entries[1]->Next = entries[2];
  port->ProtocolList->Head = entries[0];
  port->ProtocolList->Tail = entries[2];
  port->ProtocolList->Count = 3;

  EXPECT_EQ(core_FreeAdapterList(list), 0);
}

// Uses LUN counts 0, 1 and 3, so the first target checks the empty case and the last one checks a
// chain with a middle node.
TEST(InventoryRecordsTest, TargetCopyIsDeepOrderedAndLinkedBothWays) {
  SourceTargets source({0, 1, 3});
  SDMTargetList copy{};
  ASSERT_EQ(CopyTargetList(&source.list, &copy), 0);
  ASSERT_EQ(copy.count, 3u);
  ASSERT_NE(copy.firstTarget, nullptr);
  EXPECT_NE(copy.firstTarget, source.list.firstTarget);
  EXPECT_EQ(copy.firstTarget->prev, nullptr);
  EXPECT_EQ(copy.lastTarget->next, nullptr);
  EXPECT_EQ(copy.firstTarget->DiscTargetProperty.PortWWN[0], 0x50);
  EXPECT_EQ(copy.lastTarget->DiscTargetProperty.PortWWN[0], 0x52);

  // Walks backwards from the tail, which fails if the copy set only the forward links: three
  // targets need two steps to reach the head.
  int steps = 0;
  const SDMTarget* t = copy.lastTarget;
  for (; t->prev != nullptr; t = t->prev) ++steps;
  EXPECT_EQ(t, copy.firstTarget);
  EXPECT_EQ(steps, 2);

  const SDMTarget* last = copy.lastTarget;
  ASSERT_EQ(last->LunList.count, 3u);
  EXPECT_NE(last->LunList.firstLun, source.targets[2].LunList.firstLun) << "LUNs are copied, not shared";
  EXPECT_EQ(last->LunList.firstLun->LunID, 200);
  EXPECT_EQ(last->LunList.lastLun->LunID, 202);
  EXPECT_EQ(last->LunList.lastLun->prev->prev, last->LunList.firstLun);
  EXPECT_EQ(copy.firstTarget->LunList.count, 0u);
  EXPECT_EQ(copy.firstTarget->LunList.firstLun, nullptr) << "no LUN list of the source leaks into the copy";

  // Changing the source after the copy proves the LUN is separate storage: the copy still reads
  // 200, not 9.
  source.luns[2][0].LunID = 9;
  EXPECT_EQ(last->LunList.firstLun->LunID, 200);
  // This copy hangs in no protocol entry, so no list release would reach it. The list header is on
  // the stack; only the nodes need freeing.
  FreeTargetList(&copy);
}

// The record copy takes the device's fields and a fresh target list; a
// second population of the same entry frees the first copy's lists (the
// sanitizer lane reports a leak otherwise).
TEST(InventoryRecordsTest, ProtocolEntryCopyAndRepopulation) {
  SourceTargets source({1, 2});
  SDMDevice d = device_with(0x8021);
  d.DeviceHandle = 7;
  d.DeviceNodeProperty.WWN[0] = 0x20;
  d.DevicePortProperty.WWN[0] = 0x21;
  // Only the low byte counts as the bus: 0x105 is expected to come out as 5.
  d.DeviceChipProperty.PciBusNumber = 0x105;
  // The low byte 0xA3 is 10100 011 in binary: the upper five bits give device 0x14, the lower
  // three give function 3, and the bit above the byte is dropped.
  d.DeviceChipProperty.PciSlotNumber = 0x1A3;  // device 0x14, function 3
  d.LastIOCount = 55;
  d.DeviceCurrentNVRAM[511] = 0x5A;
  // A plain struct assignment, so the device shares the test's nodes and owns none. The entry must
  // make its own copy, which the pointer comparison below checks.
  d.TargetList = source.list;

  ZUAPI_ProtocolEntry* entry = CreateProtocolEntry(&d);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Info.FCInfo.WWNN[0], 0x20);
  EXPECT_EQ(entry->Info.FCInfo.WWPN[0], 0x21);
  // Marks the cache as filled so that the next population has something to reset; without this the
  // later check for 0 would prove nothing.
  entry->Info.FCInfo.SDMDevice.MpiParamsCached = 1;
  // Creation has already filled the entry, so these calls make the second and third fill, and each
  // has an earlier target copy to replace.
  PopulateProtocolEntryInfo(entry, &d);
  PopulateProtocolEntryInfo(entry, &d);
  const ZUAPI_SDMDevice& copy = entry->Info.FCInfo.SDMDevice;
  EXPECT_EQ(copy.DeviceHandle, 7u);
  EXPECT_EQ(copy.DeviceCurrentNVRAM[511], 0x5A);
  EXPECT_EQ(copy.LastIOCount, 0u) << "poll words are not copied";
  EXPECT_EQ(copy.MpiParamsCached, 0) << "a new copy starts without the DCB cache";
  EXPECT_EQ(copy.TargetList.count, 2u);
  EXPECT_NE(copy.TargetList.firstTarget, source.list.firstTarget);
  EXPECT_EQ(entry->BusNumber, 5);
  EXPECT_EQ(entry->DeviceNumber, 0x14);
  EXPECT_EQ(entry->FunctionNumber, 3);
  EXPECT_EQ(entry->ProtocolType, ZUAPI_PROTOCOL_FCOE);

  // The entry is released through a list of one, which also takes the target copy from its last
  // population.
  ZUAPI_ProtocolList* list = core_CreateProtocolList();
  list->Head = list->Tail = entry;
  list->Count = 1;
  core_FreeProtocolList(list);
}

// One row for each device ID, run through every classifier. Function type alone does not settle
// the protocol: 0x8021 and 0x2533 both have function type 6, but only the first is reported with
// protocol 1.
TEST(FcLayerTablesTest, ChipTypeFunctionTypeAndSpeedClasses) {
  struct Case {
    std::uint16_t id;
    // An ID without a type of its own gives 100, not 0; 0 is what 0x2100 and a null device give.
    int kxc;
    std::uint32_t function;
    // Not a plain yes or no: 0x2432 gives 1 while 0x5422 gives 2.
    int gb4;
    int gb8;
    // Only the oldest IDs in the table give 0. An ID the layer does not know counts as newer, so
    // 0x2533 gives 1.
    int newer;
    std::uint32_t protocol;
  };
  const Case cases[] = {
      {0x2100, 0, 2, 0, 0, 0, 0},    {0x2312, 4, 2, 0, 0, 0, 0},    {0x6322, 7, 2, 0, 0, 0, 0},
      {0x5422, 8, 2, 2, 0, 1, 0},    {0x2432, 11, 2, 1, 0, 1, 0},   {0x2532, 12, 2, 0, 1, 1, 0},
      {0x8432, 13, 4, 0, 0, 1, 0},   {0x8001, 15, 6, 0, 0, 1, 1},   {0x8021, 17, 6, 0, 0, 1, 1},
      {0x8031, 21, 6, 0, 0, 1, 1},   {0x8044, 26, 6, 0, 0, 1, 1},   {0x8041, 26, 6, 0, 0, 1, 1},
      {0x8020, 16, 5, 0, 0, 1, 0},   {0x8033, 23, 8, 0, 0, 1, 0},   {0x8042, 100, 7, 0, 0, 1, 0},
      {0x2031, 24, 2, 0, 0, 1, 0},   {0x2261, 25, 2, 0, 0, 1, 0},   {0x4032, 100, 3, 0, 0, 1, 0},
      {0x3022, 100, 1, 0, 0, 1, 0},
      // The engine's own table knows these; this layer does not.
      {0x2533, 100, 6, 0, 0, 1, 0},  {0x8831, 100, 6, 0, 0, 1, 0},  {0x2831, 100, 6, 0, 0, 1, 0},
      {0x2061, 100, 6, 0, 0, 1, 0},  {0x2431, 100, 6, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SDMDevice d = device_with(c.id);
    EXPECT_EQ(GetKXCType(&d), c.kxc) << std::hex << c.id;
    EXPECT_EQ(GetAdapterFunctionType(c.id), c.function) << std::hex << c.id;
    EXPECT_EQ(GetKXC4GbType(&d), c.gb4) << std::hex << c.id;
    EXPECT_EQ(GetKXC8GbType(&d), c.gb8) << std::hex << c.id;
    EXPECT_EQ(GetKXC4GbOrNewerType(&d), c.newer) << std::hex << c.id;
    // The entry must start zeroed, because population frees the target list it finds there. The
    // device has no targets, so the entry has nothing to release when it goes out of scope.
    ZUAPI_ProtocolEntry entry{};
    PopulateProtocolEntryInfo(&entry, &d);
    EXPECT_EQ(entry.ProtocolType, c.protocol) << std::hex << c.id;
  }
  EXPECT_EQ(GetKXCType(nullptr), 0);
  EXPECT_EQ(GetKXC4GbType(nullptr), 0);
  EXPECT_EQ(GetKXC8GbType(nullptr), 0);
}

// Takes ints so that rows can mix numbers and characters without narrowing errors; each value is
// cut to its low byte.
std::vector<std::uint8_t> bytes(std::initializer_list<int> parts) {
  std::vector<std::uint8_t> out;
  for (int p : parts) out.push_back(static_cast<std::uint8_t>(p));
  return out;
}
// Appends the characters without a terminating zero, as VPD data carries its length in front.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::string& text) {
  a.insert(a.end(), text.begin(), text.end());
  return a;
}
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Builds two name characters, one length byte and the data: keyword("RM", "1.0") is 'R', 'M', 3,
// '1', '.', '0'. The length is a single byte, so the data must stay within 255 characters.
std::vector<std::uint8_t> keyword(const char* name, const std::string& data) {
  return bytes({name[0], name[1], static_cast<int>(data.size())}) + data;
}

TEST(FcLayerVpdTest, MultibootKeywordsWalkAndBounds) {
  // Tag 0x82 is followed by a two-byte length, low byte first; 5 matches the text "ZV-FC".
  const std::vector<std::uint8_t> id = bytes({0x82, 5, 0}) + std::string("ZV-FC");
  // The tag declares 32 bytes, more than any row puts after it, so the bound that matters in these
  // rows is the size passed to the walk.
  const std::vector<std::uint8_t> ro = bytes({0x90, 0x20, 0});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> vpd;
    const char* expected;
  };
  // In the first row RM is stored and then overwritten by VV, which keeps its blanks, while RM and
  // V9 texts are trimmed. The cut-off rows claim more than they hold: 'R', 'M', 9 is followed by
  // two bytes, and 0x82, 0xFF, 0xFF claims 65535.
  const Case cases[] = {
      {"RM before VV: the last one wins", id + ro + keyword("RM", "2.01.03") + keyword("VV", " 3.10.00 "), " 3.10.00 "},
      {"RM is trimmed", id + ro + keyword("SN", "ZV1") + keyword("RM", "  2.01.03  "), "2.01.03"},
      {"V9 serves as RM", ro + keyword("V9", "4.2") + bytes({0x78}), "4.2"},
      {"none of the three keeps the text", id + ro + keyword("SN", "ZV1") + keyword("V0", "x"), "earlier"},
      {"the end tag stops the walk", ro + bytes({0x78}) + keyword("RM", "9.9"), "earlier"},
      {"a zero byte is skipped with its header", bytes({0, 0, 0}) + keyword("RM", "1.0"), "1.0"},
      {"data past the end is not used", ro + bytes({'R', 'M', 9, '1', '.'}), "earlier"},
      {"an identifier longer than the buffer ends the walk", bytes({0x82, 0xFF, 0xFF, 'R', 'M', 1, 'x'}), "earlier"},
      {"a header cut by the end", ro + bytes({'R', 'M'}), "earlier"},
      {"a lone 0x82 at the end", bytes({0x82}), "earlier"},
  };
  for (const Case& c : cases) {
    // The walk writes to a global and leaves it alone when it finds nothing. Setting it for each
    // row keeps one row's result from passing as the next one's.
    std::snprintf(g_multibootVersion, sizeof g_multibootVersion, "%s", "earlier");
    // Exactly as long as the walk may read: the sanitizer lane catches a
    // read one byte past it.
    std::vector<std::uint8_t> exact(c.vpd);
    // The row's vector grew by appending and may have spare capacity behind its end, where a stray
    // read would go unnoticed; the copy is normally allocated to fit.
    PrintVPD(exact.data(), static_cast<std::uint32_t>(exact.size()));
    EXPECT_STREQ(g_multibootVersion, c.expected) << c.what;
  }
}

TEST(FcLayerVersionsTest, OptionRomTextsFollowChipAndValidBits) {
  struct Case {
    std::uint16_t id;
    std::uint32_t valid;
    const char* bios;
    const char* fcode;
    const char* efi;
    const char* firmware;
  };
  // The same FCode bytes {4, 3, 9} give three parts on 0x6312 but two on 0x2532. With only bit 2
  // valid, as for 0x2261, the BIOS and FCode texts remain while the EFI and flash firmware texts
  // stay empty.
  const Case cases[] = {
      {0x2312, 0xF, "", "", "", ""},  // types 0-5 have no flash version texts
      {0x6312, 0x7, "3.28", "4.03.09", "6.01", "8.07.00"},
      {0x2532, 0x7, "3.28", "4.03", "6.01", "8.07.00"},
      {0x2261, 0x4, "3.28", "4.03", "", ""},
  };
  for (const Case& c : cases) {
    SDMDevice d = device_with(c.id);
    // The fifth byte is a control character, which must not show up in the text: "3.28" is
    // expected.
    std::memcpy(d.DeviceNodeProperty.OptionRomVersion, "3.28\x01", 5);
    // Blanks at both ends go and the one inside stays, giving "8.07.00 (x)". This text is expected
    // on every chip, unlike the flash firmware text, which comes from other bytes.
    std::memcpy(d.DeviceNodeProperty.FirmwareVersion, "  8.07.00 (x) ", 14);
    d.DeviceNodeProperty.BIValid = c.valid;
    const std::uint8_t fcode[4] = {4, 3, 9, 0}, efi[4] = {6, 1, 0, 0}, fw[4] = {8, 7, 0, 0};
    std::memcpy(d.DeviceNodeProperty.BIFCodeVersion, fcode, 4);
    std::memcpy(d.DeviceNodeProperty.BIEfiVersion, efi, 4);
    std::memcpy(d.DeviceNodeProperty.BIFwVersion, fw, 4);
    d.DeviceHandle = 0xFFFF;  // no such port: the VPD read fails and is ignored
    // Stands for what an earlier adapter left in the global. As the VPD read fails here, nothing
    // would overwrite it unless the function clears it first.
    std::snprintf(g_multibootVersion, sizeof g_multibootVersion, "%s", "from the adapter before");
    ZUAPI_AdapterEntry entry{};
    GetHBAOptionROMVersions(&entry, &d);
    EXPECT_STREQ(entry.FlashBIOSVersion, c.bios) << std::hex << c.id;
    EXPECT_STREQ(entry.FCodeVersion, c.fcode) << std::hex << c.id;
    EXPECT_STREQ(entry.EFIVersion, c.efi) << std::hex << c.id;
    EXPECT_STREQ(entry.FlashFirmwareVersion, c.firmware) << std::hex << c.id;
    EXPECT_STREQ(entry.FirmwareVersion, "8.07.00 (x)");
    EXPECT_STREQ(entry.FlashMultiBootVersion, "") << "no adapter inherits another's multiboot text";
  }
}

TEST(FcLayerEntriesTest, SerialNumbersMatchIgnoringCaseWithinTheField) {
  ZUAPI_AdapterEntry a{}, b{}, full{};
  std::snprintf(a.SerialNumber, sizeof a.SerialNumber, "%s", "ZV25A10001");
  std::snprintf(b.SerialNumber, sizeof b.SerialNumber, "%s", "abc");
  std::memset(full.SerialNumber, 'Q', sizeof full.SerialNumber);  // no terminating zero
  a.Next = &b;
  b.Next = &full;
  // The list and its entries are on the stack, so this list must never go to the release
  // functions.
  ZUAPI_AdapterEntryList list{3, &a, &full};
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(&list, "zv25a10001"), &a);
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(&list, "ABC"), &b);
  // 32 characters fill the whole field, so the comparison has to stop at the field's width instead
  // of looking for a terminating zero.
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(&list, std::string(32, 'q').c_str()), &full);
  // The start of a serial number is no match, and neither is an empty text; otherwise either could
  // select the wrong adapter.
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(&list, "ZV25"), nullptr);
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(&list, ""), nullptr);
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(nullptr, "abc"), nullptr);
  EXPECT_EQ(FindAdapterEntryUsingSerialNo(&list, nullptr), nullptr);
}

}  // namespace
