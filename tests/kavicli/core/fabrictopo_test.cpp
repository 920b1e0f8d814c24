// The fabric picture's pieces that need no adapter: the switch address taken
// from a management address, the switch lookup over the table, beacon
// updates, the clean-up, the gate on fabric scanning, and the decoding of
// the fabric configuration server's answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Name = std::array<std::uint8_t, 8>;

// Hands hand-made tables and byte buffers straight to the topology and decoding functions, so no
// device list or library has to be loaded. address() takes the length apart from the text, which
// lets a case claim less than the text holds. The table tests share the global g_topoArray:
// Table::fill builds slots from CoreZMalloc blocks and OSSCleanupTopo frees them before and after
// each test. The decoder tests start from answer(), which lays down the header and the entry
// count, and then write entries at their byte offsets.
ManagementAddress address(const std::string& text, std::size_t length) {
  ManagementAddress a{};
  a.Length = static_cast<std::uint8_t>(length);
  std::memcpy(a.Address, text.data(), std::min(text.size(), sizeof a.Address));
  return a;
}

TEST(SwitchAddress, TheTextAfterTheFirstSlashPairUpToTheLength) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t length;
    // Null marks the full-field case, whose expected text is computed and not a literal.
    const char* ip;
  };
  // Two slashes and 253 letters make 255 characters, the largest value the length byte can hold.
  // The result with its terminator needs 254 bytes.
  const std::string full(255, 'a');
  const Case cases[] = {
      {"URL form", "telnet://10.1.2.3", 17, "10.1.2.3"},
      {"trailing slash stays", "http://10.1.2.3/", 16, "10.1.2.3/"},
      {"no slash", "10.1.2.3", 8, ""},
      {"length cuts the text", "http://10.1.2.3/extra", 15, "10.1.2.3"},
      {"slash past the length", "10.1.2.3/", 8, ""},
      {"slash is the last character", "ab/", 3, ""},
      {"one slash skips one more", "a/b10.0.0.1", 11, "10.0.0.1"},
      {"full field", "//" + full.substr(2), 255, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ManagementAddress a = address(c.text, c.length);
    char ip[256];
    // Filling the buffer with a visible letter makes a missing terminator show up as trailing
    // text.
    std::memset(ip, 'x', sizeof ip);
    EXPECT_EQ(GetSwitchIPFromMA(&a, ip), 0);
    if (c.ip != nullptr)
      EXPECT_STREQ(ip, c.ip);
    else
      EXPECT_EQ(std::string(ip), full.substr(2)) << "253 characters and the end";
  }
  // A null address is the one input here that returns 1, and the output must not be touched. An
  // address without a usable part returns 0 with an empty string.
  char ip[8] = "keep";
  EXPECT_EQ(GetSwitchIPFromMA(nullptr, ip), 1);
  EXPECT_STREQ(ip, "keep");
}

// Hand-built slots; the fixture frees them.
class Table : public testing::Test {
 protected:
  // The table is global, so it is emptied first in case something was left in it.
  void SetUp() override {
    g_bOperateInQuietMode = 1;
    OSSCleanupTopo();
  }
  void TearDown() override {
    OSSCleanupTopo();
    g_coreFabricScanningEnable = 0;
  }
  // A slot whose list holds elements of these names, the first with the
  // address, each with one port attached to `attached`.
  static void fill(std::size_t slot, std::vector<Name> names, const char* ma, const Name& attached = {}) {
    // The head pointer is a block of its own, as OSSCleanupTopo expects. With no names it stays
    // null, which gives an allocated slot with an empty list. The code relies on zeroed memory:
    // the last element's next pointer and the beacon states are never set here.
    auto** head = static_cast<InterConnectElement**>(CoreZMalloc(sizeof(InterConnectElement*)));
    g_topoArray[slot] = head;
    // Points at the link to be filled next: the head at first, then the next field of the element
    // just added. This appends in order without a special case for the first element, and
    // comparing it with head tells whether this is the first.
    InterConnectElement** at = head;
    for (const Name& n : names) {
      auto* e = static_cast<InterConnectElement*>(CoreZMalloc(sizeof(InterConnectElement)));
      std::memcpy(e->Name, n.data(), 8);
      if (ma != nullptr && at == head) {
        auto* m = static_cast<ManagementAddress*>(CoreZMalloc(sizeof(ManagementAddress)));
        *m = address(ma, std::strlen(ma));
        e->MgmtAddressList = m;
      }
      auto* p = static_cast<InterConnectPort*>(CoreZMalloc(sizeof(InterConnectPort)));
      auto* a = static_cast<AttachedPortDevice*>(CoreZMalloc(sizeof(AttachedPortDevice)));
      std::memcpy(a->PortName, attached.data(), 8);
      p->AttachedPortList = a;
      e->PortList = p;
      *at = e;
      at = &e->next;
    }
  }
};

// The switch names differ only in their last byte, so a comparison that stops short of eight bytes
// would confuse them.
constexpr Name kS1 = {0x10, 0, 0, 0, 0, 0, 0, 1};
constexpr Name kS2 = {0x10, 0, 0, 0, 0, 0, 0, 2};
constexpr Name kS3 = {0x10, 0, 0, 0, 0, 0, 0, 3};
constexpr Name kS4 = {0x10, 0, 0, 0, 0, 0, 0, 4};
constexpr Name kHostPort = {0x21, 0, 0, 0, 0, 0, 0, 9};

// A slot left empty (a virtual port's) does not end the table: a switch
// that only a later adapter sees is found too.
TEST_F(Table, SwitchLookupMatchesTheFirstElementOfASlotPastEmptySlots) {
  // Slot 1 has a head with an empty list while slot 3 is never allocated. The search has to pass
  // both kinds of gap to reach slot 4.
  fill(0, {kS1, kS2}, "http://10.0.0.1/");
  fill(1, {}, nullptr);  // a slot whose list is empty
  fill(2, {kS3}, nullptr);
  fill(4, {kS4}, "telnet://10.0.0.9");  // after the empty slot 3
  struct Case {
    const char* what;
    Name name;
    // 0 means that the switch was found, not that an address was written: kS3 gives 0 and leaves
    // the buffer as it was. A caller must prepare the buffer beforehand to tell the two apart.
    int result;
    const char* ip;
  };
  const Case cases[] = {
      {"first element with an address", kS1, 0, "10.0.0.1/"},
      {"second element of a list", kS2, 1, "untouched"},
      {"found without an address", kS3, 0, "untouched"},
      {"after an empty slot", kS4, 0, "10.0.0.9"},
      {"unknown", kHostPort, 1, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char ip[256] = "untouched";
    EXPECT_EQ(FindZSWAPISwitchIPByWWN(c.name.data(), ip), c.result);
    EXPECT_STREQ(ip, c.ip);
  }
}

// kS1 is an element in slots 0 and 3 and also an attached port in slot 3, so one call has to
// change three places. kHostPort exists only as an attached port and gets a different value, which
// shows that the two updates do not mix.
TEST_F(Table, BeaconUpdateReachesElementsAndAttachedPortsOfThatName) {
  fill(0, {kS1, kS2}, nullptr, kHostPort);
  fill(3, {kS1}, nullptr, kS1);
  OSSUpdateBeaconTopo(kS1.data(), 1);
  OSSUpdateBeaconTopo(kHostPort.data(), 100);
  const InterConnectElement* a = *g_topoArray[0];
  EXPECT_EQ(a->BeaconState, 1);
  EXPECT_EQ(a->next->BeaconState, 0) << "another name";
  EXPECT_EQ(a->PortList->AttachedPortList->BeaconState, 100);
  const InterConnectElement* b = *g_topoArray[3];
  EXPECT_EQ(b->BeaconState, 1) << "every slot";
  EXPECT_EQ(b->PortList->AttachedPortList->BeaconState, 1) << "an attached port of the name";
}

TEST_F(Table, NoRebuildUnlessFabricScanningIsExactlyOne) {
  fill(0, {kS1}, "10.0.0.1");
  InterConnectElement** const before = g_topoArray[0];
  // The value 2 shows that the setting is not treated as a plain true or false.
  for (int setting : {0, 2}) {
    g_coreFabricScanningEnable = setting;
    EXPECT_EQ(OSSUpdateCoreDevices(), 0);
    EXPECT_EQ(g_topoArray[0], before) << setting;
    // The pointer alone is weak proof, since an allocator may hand out a freed block again at the
    // same address. The name shows that the contents survived too.
    EXPECT_EQ(std::memcmp((*g_topoArray[0])->Name, kS1.data(), 8), 0);
  }
}

TEST_F(Table, CleanupFreesEverySlotAndClearsIt) {
  fill(0, {kS1, kS2}, "10.0.0.1", kHostPort);
  // The long run of empty slots before 255 shows that the clean-up does not stop at the first gap.
  fill(255, {kS3}, nullptr);
  EXPECT_EQ(OSSCleanupTopo(), 0);
  for (InterConnectElement** slot : g_topoArray) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(OSSCleanupTopo(), 0) << "nothing is freed twice";
}

// ---- answers of the fabric configuration server

Bytes answer(std::size_t size, std::uint32_t count) {
  // The size must be at least 20, because the writes below reach byte 19. The count is stored most
  // significant byte first: 1000000 is 0x000F4240 and becomes 00 0F 42 40.
  Bytes r(size, 0);
  r[8] = 0x80;
  r[9] = 0x02;
  r[16] = static_cast<std::uint8_t>(count >> 24);
  r[17] = static_cast<std::uint8_t>(count >> 16);
  r[18] = static_cast<std::uint8_t>(count >> 8);
  r[19] = static_cast<std::uint8_t>(count);
  return r;
}

TEST(CtAnswers, ManagementAddressesStart255BytesApart) {
  // Each entry is a length byte and its text; the next entry starts 255 bytes
  // after it, so a 256-byte stride garbles every address after the first.
  Bytes r = answer(zvcore::kAddressListResponse, 2);
  const std::string first = "http://10.1.2.3/", second = "telnet://10.9.9.9";
  r[20] = static_cast<std::uint8_t>(first.size());
  std::memcpy(&r[21], first.data(), first.size());
  // The second length byte is at 275 and its text begins at 276. A reader stepping 256 bytes would
  // take the letter 't', 116, for the length.
  r[20 + 255] = static_cast<std::uint8_t>(second.size());
  std::memcpy(&r[21 + 255], second.data(), second.size());
  const auto list = zvcore::ct_management_addresses(r);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].length, first.size());
  EXPECT_EQ(std::string(list[0].text, list[0].length), first);
  EXPECT_EQ(list[1].length, second.size()) << "the second entry starts 255 bytes after the first";
  EXPECT_EQ(std::string(list[1].text, list[1].length), second);
}

TEST(CtAnswers, TheLastAddressMayEndWithTheAnswer) {
  // Two entries in 20 + 2 * 255 bytes: the second's text has only 254 bytes
  // of room and is read without going past the answer.
  Bytes r = answer(zvcore::kAddressListResponse, 2);
  r.resize(20 + 2 * 255);
  const std::string second = "http://10.0.0.2/";
  r[20 + 255] = static_cast<std::uint8_t>(second.size());
  std::memcpy(&r[21 + 255], second.data(), second.size());
  const auto list = zvcore::ct_management_addresses(r);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::string(list[1].text, list[1].length), second);
}

TEST(CtAnswers, CountsAreBoundedByWhatTheBufferHolds) {
  struct Case {
    const char* what;
    std::size_t size;
    std::uint32_t count;
    std::size_t names, ports, addresses;
  };
  // The smaller of the count and the room wins. A 6176-byte answer has 6156 bytes after the count,
  // enough for 513 entries of 12 bytes or 24 of 255, but a count of 3 still gives 3. At 31 bytes
  // only 11 remain, one short of the smallest entry.
  const Case cases[] = {
      {"as counted", 6176, 3, 3, 3, 3},
      {"element list buffer", zvcore::kElementListResponse, 0xFFFFFFFF, 33, 33, 1},
      {"port list buffer", zvcore::kPortListResponse, 1000000, 513, 513, 24},
      {"address list buffer", zvcore::kAddressListResponse, 1000, 680, 680, 32},
      {"no room for an entry", 31, 5, 0, 0, 0},
      {"shorter than the count", 18, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // answer() needs 20 bytes to write the count, so the buffer is never smaller than that. The
    // span below then cuts the view to the size under test; at 18 it ends inside the count.
    const Bytes r = answer(std::max<std::size_t>(c.size, 20), c.count);
    const std::span<const std::uint8_t> b(r.data(), c.size);
    EXPECT_EQ(zvcore::ct_name_list(b).size(), c.names);
    EXPECT_EQ(zvcore::ct_port_list(b).size(), c.ports);
    EXPECT_EQ(zvcore::ct_management_addresses(b).size(), c.addresses);
  }
}

TEST(CtAnswers, FixedFieldsAndTheirShortForms) {
  // The decoders read overlapping bytes, so one buffer serves them all: the domain is byte 17, the
  // element type byte 19, and the port number all of bytes 16 to 19, here 00 07 01 84.
  Bytes r = answer(24, 0);
  r[16] = 0x00;
  r[17] = 0x07;  // domain ID
  r[18] = 0x01;
  r[19] = 0x84;  // element type, and the port type of a port state
  r[23] = 0x02;  // port state
  EXPECT_EQ(zvcore::ct_domain_id(r), 7);
  EXPECT_EQ(zvcore::ct_element_type(r), 0x84);
  EXPECT_EQ(zvcore::ct_physical_port_number(r), 0x00070184u);
  EXPECT_EQ(zvcore::ct_port_state(r), std::make_pair(std::uint8_t{0x84}, std::uint8_t{2}));
  // Nineteen bytes end just before byte 19, and the 23 below just before the state in byte 23.
  // Each decoder must then return no value, which a caller can tell from a real zero.
  const std::span<const std::uint8_t> short_answer(r.data(), 19);
  EXPECT_FALSE(zvcore::ct_element_type(short_answer));
  EXPECT_FALSE(zvcore::ct_physical_port_number(short_answer));
  EXPECT_FALSE(zvcore::ct_port_state(std::span<const std::uint8_t>(r.data(), 23)));

  // Room for exactly one entry after the 20-byte front: the name fills bytes 20 to 27, and the
  // module type, transmitter type and port type are bytes 29, 30 and 31.
  Bytes ports = answer(32, 1);
  ports[20] = 0x20;
  ports[29] = 7;
  ports[30] = 2;
  ports[31] = 0x81;
  const auto list = zvcore::ct_port_list(ports);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name[0], 0x20);
  EXPECT_EQ(list[0].module_type, 7);
  EXPECT_EQ(list[0].tx_type, 2);
  EXPECT_EQ(list[0].port_type, 0x81);
}

TEST(Inquiry, IdentityFieldsOfTheStandardData) {
  Bytes inq(180, 0);
  // The qualifier is the top three bits and the type the low five: 0x61 >> 5 is 3 and 0x61 & 0x1F
  // is 1.
  inq[0] = 0x61;  // qualifier 3, type 1
  inq[1] = 0x90;  // removable, and bit 4 which is not part of the modifier
  // The 28 bytes cover three adjoining fields, 8 for the vendor, 16 for the product and 4 for the
  // revision. Each is filled completely, so a copy that is a byte too long or too short shows up
  // in the comparisons.
  std::memcpy(&inq[8], "VENDORXXPRODUCT-NAME-16!REV1", 28);
  AttachedPortDevice a{};
  zvcore::copy_inquiry(inq, a);
  EXPECT_EQ(a.DeviceType, 1);
  EXPECT_EQ(a.DeviceTypeQualifier, 3);
  EXPECT_EQ(a.DeviceTypeModifier, 0x80);
  EXPECT_EQ(std::string(a.VendorId, 8), "VENDORXX");
  EXPECT_EQ(std::string(a.ProductId, 16), "PRODUCT-NAME-16!");
  EXPECT_EQ(std::string(a.ProductRevision, 4), "REV1");
}

}  // namespace
