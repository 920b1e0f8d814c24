// The status and identity texts of a port: the status word over the device
// status, the port status, the link states and the chip class (as a table,
// and on simulated ports whose port and link states give each word), the
// chip revision, link-state and PCI texts, serial numbers from the entry, the
// VPD and the node property, descriptions, beacon state, the header lines,
// the flash firmware version and adapter aliases of every port of an adapter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/pending_engine.h"
#include "core/prefs.h"
#include "core/print.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/services.h"
#include "zv/maker.h"
#include "zv/paths.h"

namespace {

using ::testing::HasSubstr;
using namespace fcmodeltest;
using namespace zvsim::fixtures;

// The port status read of the targets unit: the port property afresh, the
// status bits updated from it.
int read_port_status(SDMDevice* d) {
  // A failed property read returns 2, the value the status table below treats as suspended, and
  // leaves DeviceStatus as it was.
  DEVICEPORTPROPERTY p{};
  if (SDGetHbaDevicePortProperty(static_cast<std::int32_t>(d->DeviceHandle), 0, &p) != SDMGT_NONE) return 2;
  std::uint32_t& s = d->DeviceStatus;
  // Sets or clears one status bit to follow a condition, so a bit left from an earlier read does
  // not outlive its cause.
  const auto mark = [&s](std::uint32_t bit, bool on) { s = on ? (s | bit) : (s & ~bit); };
  // With the port up, this branch clears bits and sets none. 0x1 and 0x1000 go at once, while the
  // SFP and 0x200 bits stay if the link state that matches them is still reported.
  if (p.PortState == 1) {
    s &= ~0x1001u;
    // The two arrays are paired by index: 0x20 goes with LinkState2 1, 0x40 with 4, 0x80 with 5
    // and 0x100 with 6. The port-down branch uses the same pairs, so the two must change together.
    const std::uint32_t sfp[4] = {0x20, 0x40, 0x80, 0x100};
    const std::uint16_t ls2[4] = {1, 4, 5, 6};
    for (int i = 0; i < 4; ++i)
      if (p.LinkState2 != ls2[i]) s &= ~sfp[i];
    if (p.LinkState1 != 2) s &= ~0x200u;
    // Bit 0x10000 is cleared when LinkState3 has 0x8000, and this function does not set it. It
    // lies above the low 16 bits that the simulated test compares.
    if ((p.LinkState3 & 0x8000) != 0) s &= ~0x10000u;
  } else {
    // With the port down, 0x1 is set and the others are recomputed from the fresh link states.
    // LinkState2 6 gives 0x1 | 0x100 = 0x101; LinkState1 2 with LinkState2 3 gives 0x1 | 0x200 =
    // 0x201.
    s |= 0x1;
    mark(0x20, p.LinkState2 == 1);
    mark(0x40, p.LinkState2 == 4);
    mark(0x80, p.LinkState2 == 5);
    mark(0x100, p.LinkState2 == 6);
    mark(0x200, p.LinkState1 == 2);
  }
  return p.PortState;
}

// The firmware rule of the virtual-port unit: first number 8 or more.
int fec_firmware(const char* version) { return version != nullptr && std::atoi(version) >= 8 ? 1 : 0; }

// ---- the status word as a table

int g_portStatus = 1;
// Stands in for the port read and leaves DeviceStatus alone, so any change seen in the stored
// column is made by GetAdapterStatus itself.
int fixed_port_status(SDMDevice*) { return g_portStatus; }

// One row of the table: the device status, port status, chip and link states going in, then the
// word and the device status expected after the call.
struct StatusCase {
  const char* what;
  std::uint32_t status;
  int port;
  std::uint16_t device;  // the chip class follows from it
  std::uint16_t ls2;
  std::uint16_t ls3;
  const char* word;
  std::uint32_t stored;  // DeviceStatus afterwards
};

constexpr std::uint16_t k25xx = 0x2532;  // class 12
constexpr std::uint16_t k2031 = 0x2031;  // class 24
constexpr std::uint16_t k2322 = 0x2322;  // class 5
constexpr std::uint16_t k8031 = 0x8031;  // class 21, a converged FCoE chip

// Status 0 lets the port status pick the word, and the rows with one bit that has its own word
// leave the status unchanged. The combination rows also store 0x1: 0x18 becomes 0x19 even with the
// port up, where the word is still Online.
const StatusCase kStatusCases[] = {
    {"up", 0, 1, k25xx, 0, 0, "Online", 0},
    {"up with FEC on a class-24 chip", 0, 1, k2031, 0, 0x8000, "Online (FEC)", 0},
    {"FEC bit on a class-12 chip", 0, 1, k25xx, 0, 0x8000, "Online", 0},
    {"suspended", 0, 2, k25xx, 0, 0, "Loop Down", 0},
    {"suspended converged port", 0, 2, k8031, 0, 0, "Link Down", 0},
    {"loop down", 0, 3, k25xx, 0, 0, "Link Down", 0},
    {"loop down, class 5", 0, 3, k2322, 0, 0, "Loop Down", 0},
    {"other port status", 0, 9, k25xx, 0, 0, "Unknown", 0},
    {"link down, no SFP", 1, 3, k25xx, 1, 0, "SFP not installed", 1},
    {"link down, SFP invalid", 1, 3, k25xx, 6, 0, "SFP Invalid", 1},
    {"link down", 1, 3, k25xx, 3, 0, "Link Down", 1},
    {"link down, no SFP, class 5", 1, 3, k2322, 1, 0, "Loop Down", 1},
    {"system error", 2, 1, k25xx, 0, 0, "System Error", 2},
    {"LIP", 4, 1, k25xx, 0, 0, "Lip occurred", 4},
    {"link up", 8, 1, k25xx, 0, 0, "Link Up", 8},
    {"link up, class 5", 8, 1, k2322, 0, 0, "Loop Up", 8},
    {"port update", 0x10, 1, k25xx, 0, 0, "Port update", 0x10},
    {"currently up", 0x8000, 1, k25xx, 0, 0, "Currently Up", 0x8000},
    {"disabled", 0x4000, 1, k25xx, 0, 0, "Disable", 0x4000},
    {"alternate WWN", 0x2000, 1, k25xx, 0, 0, "Alt WWN sctive", 0x2000},
    {"link-down update", 0x1000, 1, k25xx, 0, 0, "Send link down update", 0x1000},
    {"link-down update, class 5", 0x1000, 1, k2322, 0, 0, "Send loop down update", 0x1000},
    // Combinations: the link-down bit is stored, the link state decides.
    {"D-Port", 0x200, 3, k2031, 3, 0, "D-Port", 0x201},
    {"D-Port, LinkState2 7", 0x201, 3, k2031, 7, 0, "D-Port", 0x201},
    {"D-Port, class 5", 0x201, 3, k2322, 3, 0, "Loop Down", 0x201},
    {"no SFP with its bit", 0x21, 3, k2031, 1, 0, "SFP not installed", 0x21},
    {"invalid SFP with its bit", 0x101, 3, k2031, 6, 0, "SFP Invalid", 0x101},
    {"other combination, other link state", 0x30, 3, k2031, 4, 0, "Link Down", 0x31},
    {"other combination, port up", 0x18, 1, k2031, 2, 0, "Online", 0x19},
    {"other combination, port down", 0x18, 3, k2031, 2, 0, "Link Down", 0x19},
};

TEST(StatusWord, ByDeviceStatusPortStatusLinkStatesAndChipClass) {
  zvfcmodel::set_port_status_read(fixed_port_status);
  zvfcmodel::set_fec_firmware_check(fec_firmware);
  for (const StatusCase& c : kStatusCases) {
    // A new zeroed device for each row keeps the status bits stored by one case from reaching the
    // next.
    SDMDevice d{};
    d.DeviceStatus = c.status;
    d.DeviceChipProperty.DeviceID = c.device;
    d.DeviceChipProperty.SubVendorID = zv::kMakerPciVendorId;
    d.DevicePortProperty.LinkState2 = c.ls2;
    d.DevicePortProperty.LinkState3 = c.ls3;
    // The first number is 8, which meets the firmware floor, so the FEC rows are decided by the
    // chip class and the 0x8000 bit alone.
    std::strcpy(d.DeviceNodeProperty.FirmwareVersion, "8.05.00");
    g_portStatus = c.port;
    char word[32];
    // The filler makes a missing terminator show up as trailing x characters in the string
    // comparison.
    std::memset(word, 'x', sizeof word);
    // The return value is the length of the word without its terminator, for example 6 for Online.
    EXPECT_EQ(GetAdapterStatus(&d, word, sizeof word), static_cast<int>(std::strlen(c.word))) << c.what;
    EXPECT_STREQ(word, c.word) << c.what;
    EXPECT_EQ(d.DeviceStatus, c.stored) << c.what;
  }
  // The hooks outlive the test that sets them, so they are put back to null or later tests would
  // read the fixed port status.
  zvfcmodel::set_port_status_read(nullptr);
  zvfcmodel::set_fec_firmware_check(nullptr);
}

TEST(StatusWord, FecNeedsFirmwareThatSupportsIt) {
  zvfcmodel::set_port_status_read(fixed_port_status);
  zvfcmodel::set_fec_firmware_check(fec_firmware);
  // Port up, a class-24 chip and the 0x8000 bit all favour FEC here, which leaves the firmware
  // version as the deciding input.
  g_portStatus = 1;
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = k2031;
  d.DevicePortProperty.LinkState3 = 0x8000;
  std::strcpy(d.DeviceNodeProperty.FirmwareVersion, "7.99.00");
  char word[32];
  GetAdapterStatus(&d, word, sizeof word);
  EXPECT_STREQ(word, "Online");
  // A null hook selects the built-in check. Versions 9.00.00 and 7.99.00 lie on either side of its
  // floor, so both outcomes are seen without the test's own rule.
  zvfcmodel::set_fec_firmware_check(nullptr);
  std::strcpy(d.DeviceNodeProperty.FirmwareVersion, "9.00.00");
  GetAdapterStatus(&d, word, sizeof word);
  EXPECT_STREQ(word, "Online (FEC)") << "the built-in firmware floor is 8";
  std::strcpy(d.DeviceNodeProperty.FirmwareVersion, "7.99.00");
  GetAdapterStatus(&d, word, sizeof word);
  EXPECT_STREQ(word, "Online") << "the built-in firmware floor is 8";
  zvfcmodel::set_port_status_read(nullptr);
}

TEST(StatusWord, BoundedByItsBufferAndNothingWithoutOne) {
  zvfcmodel::set_port_status_read(fixed_port_status);
  g_portStatus = 3;
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = k25xx;
  char word[12];
  std::memset(word, 'x', sizeof word);
  // Link Down has 9 characters, so a size of 8 keeps the first 7 and a terminator. The result is
  // the length written, not the length of the full word.
  EXPECT_EQ(GetAdapterStatus(&d, word, 8), 7);
  EXPECT_EQ(std::string(word, 8), std::string("Link Do\0", 8));
  // The array is larger than the size passed in, so the last four bytes show that nothing is
  // written past that size.
  EXPECT_EQ(std::string(word + 8, 4), "xxxx");
  EXPECT_EQ(GetAdapterStatus(&d, nullptr, 8), 0);
  EXPECT_EQ(GetAdapterStatus(nullptr, word, 8), 0);
  // A size of zero is also tried with a combined status, so that the path which consults the link
  // states is held to the same bound.
  d.DeviceStatus = 0x200;
  EXPECT_EQ(GetAdapterStatus(&d, word, 0), 0);
  // A port status read that fails gives no state: the word says it is not
  // known rather than a loop down.
  zvfcmodel::set_port_status_read(nullptr);
  // The status goes back to 0 so that no leftover bit chooses the word and the outcome of the port
  // read alone decides it.
  d.DeviceStatus = 0;
  EXPECT_EQ(GetAdapterStatus(&d, word, sizeof word), 7);
  EXPECT_STREQ(word, "Unknown");
}

// ---- texts

TEST(Texts, ChipRevisionNames) {
  // Revisions 1 and 2 depend on the chip class: 2 reads A1 on class 15, B0 on classes 24 and 25,
  // and has no letter on class 12. A revision without a known letter is printed as plain hex.
  const struct {
    int revision, chip;
    const char* text;
  } cases[] = {
      {1, 15, "0x1(A0)"},  {1, 21, "0x1(A0)"},  {1, 26, "0x1(A0)"},    {1, 12, "0x1"},
      {2, 15, "0x2(A1)"},  {2, 24, "0x2(B0)"},  {2, 25, "0x2(B0)"},    {2, 12, "0x2"},
      {3, 0, "0x3(B1)"},   {0x42, 5, "0x42(B2)"}, {0x50, 100, "0x50(A0)"}, {0x54, 12, "0x54(B0)"},
      {0x55, 12, "0x55(B1)"}, {0x58, 12, "0x58(C0)"}, {0x5C, 3, "0x5c(D0)"}, {0x5D, 25, "0x5d"},
      {0x10054, 12, "0x54(B0)"},  // read as 16 bits
      {0xFFFF, 15, "0xffff"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(GetFCChipVersionMappingStr(c.revision, c.chip), c.text) << c.revision << " class " << c.chip;
  // The first pointer is kept across a second call on purpose. It then shows the second text, so a
  // caller must use or copy the result before asking again.
  const char* first = GetFCChipVersionMappingStr(3, 0);
  GetFCChipVersionMappingStr(0x58, 0);
  EXPECT_STREQ(first, "0x58(C0)") << "one static text, overwritten by the next call";
}

TEST(Texts, LinkStatePciWidthAndSpeed) {
  const struct {
    // The three text functions share one signature, which lets a single table and loop drive them
    // all.
    int (*fn)(int, char*);
    int code;
    const char* text;
  } cases[] = {
      {GetLinkState2String, 1, "SFP not installed"},    {GetLinkState2String, 2, "SFP installed  (4Gb)"},
      {GetLinkState2String, 3, "SFP installed  (8Gb)"}, {GetLinkState2String, 4, "SFP mismatched (4Gb)"},
      {GetLinkState2String, 5, "SFP mismatched (8Gb)"}, {GetLinkState2String, 6, "Unknown"},
      {GetPCIWidthString, 1, "x1"},                     {GetPCIWidthString, 2, "x2"},
      {GetPCIWidthString, 4, "x4"},                     {GetPCIWidthString, 8, "x8"},
      {GetPCIWidthString, 16, "x16"},                   {GetPCIWidthString, 24, "x32"},
      {GetPCIWidthString, 32, "Unknown Width"},         {GetPCIWidthString, 0x10004, "x4"},
      {GetPCISpeedString, 1, "2.5 Gbps"},               {GetPCISpeedString, 2, "5.0 Gbps"},
      {GetPCISpeedString, 3, "8.0 Gbps"},               {GetPCISpeedString, 4, "16.0 Gbps"},
      {GetPCISpeedString, 8, "32.0 Gbps"},              {GetPCISpeedString, 5, "Unknown Speed"},
  };
  for (const auto& c : cases) {
    char text[32] = "";
    // An unknown code still returns 0 and writes its Unknown text; -1 is the answer to a null
    // buffer, whatever the code.
    EXPECT_EQ(c.fn(c.code, text), 0);
    EXPECT_STREQ(text, c.text) << c.code;
    EXPECT_EQ(c.fn(c.code, nullptr), -1);
  }
}

TEST(Texts, SupportedDataRateBits) {
  SDMDevice d{};
  EXPECT_EQ(GetSupportedDataRateSetting(&d, 0), 0) << "an empty mask";
  // 0x1A is binary 00011010, so bits 1, 3 and 4 are set.
  const std::uint8_t mask = 0x1A;
  std::memcpy(d.DevicePortProperty.Reserved, &mask, 1);
  d.DevicePortProperty.Reserved[0] |= 0xFF00u;  // only the first byte is the mask
  const struct {
    int bit, set;
  } bits[] = {{0, 0}, {1, 1}, {3, 1}, {4, 1}, {5, 0}, {8, 0}, {9, 0}, {33, 1}, {-31, 1}};
  // Bit numbers wrap at 32: 33 and -31 both have 1 in their low five bits and find bit 1 set. Bits
  // 8 and 9 read 0 although they were set in the word above, because they lie outside the mask
  // byte.
  for (const auto& b : bits) EXPECT_EQ(GetSupportedDataRateSetting(&d, b.bit), b.set) << b.bit;
  EXPECT_EQ(GetSupportedDataRateSetting(nullptr, 1), 0);
}

// ---- what the entry of a port holds

class EntryTexts : public ::testing::Test {
 protected:
  void SetUp() override { InitAdapterList(); }
  // Entries made by add() are left to the list, which is emptied here so that no test finds a port
  // of an earlier one. The VPD hook is reset for the same reason.
  void TearDown() override {
    RemoveAllAdaptersFromAdapterList();
    zvfcmodel::set_vpd_field_read(nullptr);
  }
  // Builds a device whose node and port names differ in the first byte, 20 against 21, and share
  // the last one. A distinct last byte is therefore enough to tell ports apart.
  static SDMDevice port(std::uint8_t last, std::uint16_t deviceId = 0x2532, const char* nodeSerial = "NODE-SN") {
    SDMDevice d{};
    d.DeviceChipProperty.DeviceID = deviceId;
    d.DeviceNodeProperty.WWN[0] = 0x20;
    d.DeviceNodeProperty.WWN[7] = last;
    d.DevicePortProperty.WWN[0] = 0x21;
    d.DevicePortProperty.WWN[7] = last;
    d.DeviceNodeProperty.InterfaceType = 1;
    std::snprintf(reinterpret_cast<char*>(d.DeviceNodeProperty.SerialNumber), 32, "%s", nodeSerial);
    return d;
  }
  // Copies both names of the device into the entry so that lookups by device find it. The returned
  // pointer stays in the list, and tests change the entry through it afterwards.
  static AdapterEntry* add(const SDMDevice& d, const char* serial) {
    AdapterEntry* e = CreateNewAdapter();
    std::memcpy(e->WWNN, d.DeviceNodeProperty.WWN, 8);
    std::memcpy(e->WWPN, d.DevicePortProperty.WWN, 8);
    std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "%s", serial);
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
};

// Counts calls of either fake reader, which shows whether a serial number was looked up in the VPD
// at all.
int g_vpdCalls = 0;
// Answers the SN tag and refuses others with 164, a nonzero status that means no field was
// delivered.
int vpd_with_serial(SDMDevice*, const char* tag, char* buffer, int size) {
  ++g_vpdCalls;
  if (std::strcmp(tag, "SN") != 0) return 164;
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", "VPD-SN-77");
  return 0;
}
// Refuses every tag and leaves the buffer untouched, so the caller has to fall back to another
// source.
int vpd_without_serial(SDMDevice*, const char*, char*, int) {
  ++g_vpdCalls;
  return 164;
}

TEST_F(EntryTexts, SerialNumbersFromTheEntryTheVpdOrTheNodeProperty) {
  SDMDevice listed = port(1);
  AdapterEntry* e = add(listed, "ENTRY-SN");
  SDMDevice newer = port(2, 0x2532);   // class 12
  SDMDevice class9 = port(3, 0x5432);  // class 9
  SDMDevice older = port(4, 0x2322);   // class 5
  char serial[32];

  zvfcmodel::set_vpd_field_read(vpd_with_serial);
  g_vpdCalls = 0;
  // The entry's serial wins over both other sources. Without an entry, a class-12 chip asks the
  // VPD and a class-5 chip goes straight to the node property.
  GetAdapterSerialNo(&listed, serial);
  EXPECT_STREQ(serial, "ENTRY-SN");
  GetAdapterSerialNo(&newer, serial);
  EXPECT_STREQ(serial, "VPD-SN-77");
  GetAdapterSerialNo(&older, serial);
  EXPECT_STREQ(serial, "NODE-SN") << "a loop-era chip has no VPD serial";
  // Three lookups made one VPD call, the one for the class-12 port. The listed port and the
  // class-5 port were answered without it.
  EXPECT_EQ(g_vpdCalls, 1);

  zvfcmodel::set_vpd_field_read(vpd_without_serial);
  GetAdapterSerialNo(&class9, serial);
  EXPECT_STREQ(serial, "NODE-SN") << "a VPD without SN";
  zvfcmodel::set_vpd_field_read(nullptr);
  GetSerialNo(&newer, serial);
  EXPECT_STREQ(serial, "NODE-SN") << "the VPD reader on a port the library never opened";

  GetAdapterSerialNo(nullptr, serial);
  EXPECT_STREQ(serial, "N/A");
  GetAdapterSerialNoFromAPIs(nullptr, serial);
  EXPECT_STREQ(serial, "N/A");
  // This variant ignores the entry: the port is listed with ENTRY-SN, yet the node property's
  // serial comes back.
  GetAdapterSerialNoFromAPIs(&listed, serial);
  EXPECT_STREQ(serial, "NODE-SN");
  // For a null device GetSerialNo leaves the buffer as it is, while the two functions above write
  // N/A.
  std::strcpy(serial, "kept");
  GetSerialNo(nullptr, serial);
  EXPECT_STREQ(serial, "kept");

  // Full 32-character fields end inside the 32-byte buffer.
  std::memset(e->SerialNumber, 'E', sizeof e->SerialNumber);
  std::memset(older.DeviceNodeProperty.SerialNumber, 'N', 32);
  char guarded[40];
  std::memset(guarded, '#', sizeof guarded);
  GetAdapterSerialNo(&listed, guarded);
  EXPECT_EQ(std::string(guarded), std::string(31, 'E'));
  // Index 32 is the first byte past a 32-byte buffer, so the marker there proves that the copy
  // stopped in time.
  EXPECT_EQ(guarded[32], '#');
  GetAdapterSerialNoFromAPIs(&older, guarded);
  EXPECT_EQ(std::string(guarded), std::string(31, 'N'));
}

TEST_F(EntryTexts, DescriptionOsInstanceAndBeacon) {
  SDMDevice listed = port(1);
  AdapterEntry* e = add(listed, "SN");
  std::memset(e->Description, 'D', sizeof e->Description);  // a full field
  e->BeaconStatus = 0x01ED0001;
  SDMDevice other = port(2);

  char text[600];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(GetAdapterDescription(&listed, text, 500), 0);
  // The given size of 500 does not widen the copy: 127 characters and a terminator fill bytes 0 to
  // 127, and byte 128 keeps its marker.
  EXPECT_EQ(std::string(text), std::string(127, 'D')) << "capped at 128 with its terminator";
  EXPECT_EQ(text[128], '#');
  // A smaller size takes over from the cap: 6 leaves room for five characters and the terminator.
  EXPECT_EQ(GetAdapterDescription(&listed, text, 6), 0);
  EXPECT_STREQ(text, "DDDDD");
  std::strcpy(text, "untouched");
  // A port without an entry returns 0 as well and writes nothing, so the caller's text must be set
  // beforehand. A null device does get a text, N/A.
  EXPECT_EQ(GetAdapterDescription(&other, text, 500), 0);
  EXPECT_STREQ(text, "untouched") << "a port without entry";
  EXPECT_EQ(GetAdapterDescription(nullptr, text, 500), 0);
  EXPECT_STREQ(text, "N/A");
  EXPECT_EQ(GetAdapterDescription(&listed, nullptr, 10), -1);

  EXPECT_EQ(GetAdapterOSInstance(&listed), 0);
  // 255 stands for no instance, whether the port has no entry or the device is null.
  EXPECT_EQ(GetAdapterOSInstance(&other), 255);
  EXPECT_EQ(GetAdapterOSInstance(nullptr), 255);

  EXPECT_EQ(GetAdapterBeaconState(&listed), 0x01ED0001u);
  EXPECT_EQ(UpdateAdapterBeaconState(&listed, 0x01ED00FF), 0);
  EXPECT_EQ(e->BeaconStatus, 0x01ED00FFu);
  EXPECT_EQ(GetAdapterBeaconState(&other), 0x01ED00FFu);
  EXPECT_EQ(GetAdapterBeaconState(nullptr), 0x01ED00FFu);
  // The beacon state lives in the list entry, so an update for a port without one has nowhere to
  // go and returns 242.
  EXPECT_EQ(UpdateAdapterBeaconState(&other, 1), 242);
  EXPECT_EQ(UpdateAdapterBeaconState(nullptr, 1), 242);

  listed.DeviceNodeProperty.NumberOfPorts = 6;
  EXPECT_EQ(GetVirtualPortID(&listed), 6);
  EXPECT_EQ(GetVirtualPortID(nullptr), 0);
}

TEST_F(EntryTexts, HeaderLinesOfPhysicalVirtualAndFcoePorts) {
  zvfcmodel::set_port_status_read(fixed_port_status);
  g_portStatus = 1;
  SDMDevice d = port(0x0A);
  d.DeviceNumber = 3;
  // The trailing blanks are deliberate: the expected header has a single space between the model
  // and the word Port, so they must be trimmed.
  std::strcpy(d.DeviceNodeProperty.Model, "ZV2562  ");
  const std::uint8_t id[3] = {0x01, 0x04, 0xEF};
  std::memcpy(d.DevicePortProperty.PortID, id, 3);
  const std::string rule(80, '-');
  const auto header = [](SDMDevice* dev) {
    ::testing::internal::CaptureStdout();
    PrintHBAHeader(dev);
    return ::testing::internal::GetCapturedStdout();
  };
  // The port number is taken from GetPortIndex rather than written out, so this test checks the
  // layout of the line and not the numbering.
  EXPECT_EQ(header(&d), rule + "\nHBA Instance 3: ZV2562 Port " + std::to_string(GetPortIndex(&d)) +
                            " WWPN 21-00-00-00-00-00-00-0A PortID 01-04-EF\nLink: Online\n" + rule + "\n");
  // Interface type 3 prints a vPort whose number comes from NumberOfPorts, the field
  // GetVirtualPortID returns.
  d.DeviceNodeProperty.InterfaceType = 3;
  d.DeviceNodeProperty.NumberOfPorts = 2;
  EXPECT_THAT(header(&d), HasSubstr("\nHBA Instance 3: ZV2562 vPort 2 WWPN 21-00-00-00-00-00-00-0A PortID 01-04-EF\n"));
  // Interface type 4 shortens the header to instance and model, without port number, WWPN or
  // PortID; the link line remains.
  d.DeviceNodeProperty.InterfaceType = 4;
  EXPECT_THAT(header(&d), HasSubstr("\nHBA Instance 3: ZV2562\nLink: Online\n"));
  // A Sun board's model carries its suffix.
  d.DeviceNodeProperty.InterfaceType = 1;
  d.DeviceChipProperty.SubVendorID = zv::kMakerPciVendorId;
  d.DeviceChipProperty.SubSystemID = 0x0170;
  EXPECT_THAT(header(&d), HasSubstr("HBA Instance 3: ZV2562-S Port"));
  // A model that already ends in -S must not get the suffix a second time.
  std::strcpy(d.DeviceNodeProperty.Model, "ZV2562-S");
  EXPECT_THAT(header(&d), HasSubstr("HBA Instance 3: ZV2562-S Port"));
  EXPECT_EQ(header(nullptr), "");
  zvfcmodel::set_port_status_read(nullptr);
}

// ---- adapter aliases

class AliasTexts : public EntryTexts {
 protected:
  // The global alias file is deleted first, since text left by an earlier run could satisfy the
  // substring checks. The configured name is the plain /etc path, while the test opens the file
  // through sys_path.
  void SetUp() override {
    EntryTexts::SetUp();
    zvtest::make_dirs(zv::sys_path("/etc"));
    std::filesystem::remove(global());
    std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s", "/etc/agent.properties");
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", dir_.file("agent.properties").c_str());
    // Keeps the list's head, tail and count by value. The tests link their own local devices into
    // the engine list, and TearDown must restore it before anything follows pointers to devices
    // that are gone.
    saved_ = *GetMyDeviceList();
  }
  void TearDown() override {
    *GetMyDeviceList() = saved_;
    InitPath();
    bXmlOutPut = 0;
    std::filesystem::remove(global());
    EntryTexts::TearDown();
  }
  static std::string global() { return zv::sys_path("/etc/agent.properties"); }
  // The engine list holds these records in this order.
  void engine_list(std::vector<SDMDevice*> ports) {
    // The list is rebuilt from empty and links the given records themselves, not copies, so they
    // must live until TearDown. Clearing next drops any link from earlier use.
    SDMDeviceList* list = GetMyDeviceList();
    *list = SDMDeviceList{};
    for (SDMDevice* d : ports) {
      d->next = nullptr;
      if (list->lastDevice != nullptr) list->lastDevice->next = d; else list->firstDevice = d;
      list->lastDevice = d;
      ++list->count;
    }
  }
  static std::string update(SDMDevice* d, const char* alias, int type, int* result) {
    ::testing::internal::CaptureStdout();
    *result = UpdateAdapterAlias(d, alias, type);
    return ::testing::internal::GetCapturedStdout();
  }

  zvtest::TempDir dir_{"alias"};
  SDMDeviceList saved_{};
};

TEST_F(AliasTexts, AnAdapterAliasGoesToEveryPortOfTheSameSerialIgnoringCase) {
  SDMDevice a0 = port(1);
  SDMDevice a1 = port(2);
  SDMDevice b0 = port(3);
  add(a0, "SN-A");
  add(a1, "sn-a");
  add(b0, "SN-B");
  // The port with the other serial stands between the two matching ones, so the update has to walk
  // past a mismatch to reach the last port.
  engine_list({&a0, &b0, &a1});
  int result = -1;
  EXPECT_EQ(update(&a0, "Rack 7", 0, &result),
            "Update completed. Changes have been saved to HBA WWNN 20-00-00-00-00-00-00-01!\n");
  EXPECT_EQ(result, 0);
  const std::string text = zvtest::read_file(global());
  // Each matching port writes a key with its own spelling of the serial, so one update leaves two
  // lines. The message names the WWNN of the port that was passed in.
  EXPECT_THAT(text, HasSubstr("host.SN-A.hba.alias=Rack 7\n"));
  EXPECT_THAT(text, HasSubstr("host.sn-a.hba.alias=Rack 7\n"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("SN-B")));

  // An alias the core refuses fails for each port.
  EXPECT_EQ(update(&a1, "a=b", 0, &result), "Failed to update alias of HBA WWNN 20-00-00-00-00-00-00-02!\n");
  // The result counts failures: both ports of this serial refuse the alias, which gives 2, while
  // the message is still printed once.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(update(&b0, "bell\a", 0, &result), "Failed to update alias of HBA WWNN 20-00-00-00-00-00-00-03!\n");
  EXPECT_EQ(result, 1) << "one port, one failure";
}

TEST_F(AliasTexts, APortAliasAndNoDevice) {
  SDMDevice a0 = port(1);
  add(a0, "SN-A");
  engine_list({&a0});
  int result = -1;
  // Type 1 names a single port. The key joins its WWNN and WWPN, and the message shows the WWPN
  // instead of the WWNN.
  EXPECT_EQ(update(&a0, "Fast disk", 1, &result),
            "Update completed. Changes have been saved to HBA WWPN 21-00-00-00-00-00-00-01!\n");
  EXPECT_EQ(result, 0);
  EXPECT_THAT(zvtest::read_file(global()),
              HasSubstr("adapter.wwnn.20-00-00-00-00-00-00-01.wwpn.21-00-00-00-00-00-00-01.name=Fast disk\n"));
  EXPECT_EQ(update(&a0, "x=y", 1, &result), "Failed to update alias of HBA WWPN 21-00-00-00-00-00-00-01!\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(update(nullptr, "x", 0, &result), "Cannot find the selected HBA!\n");
  // A missing device returns 8, which is a status and not a count of failed ports.
  EXPECT_EQ(result, 8);
}

// ---- on simulated ports

class SimulatedStatus : public SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    // Unlike the fixed status used above, this hook reads the simulated port and refreshes
    // DeviceStatus, so the words come from the driver's values through the whole path.
    zvfcmodel::set_port_status_read(read_port_status);
    zvfcmodel::set_fec_firmware_check(fec_firmware);
  }
  void TearDown() override {
    zvfcmodel::set_port_status_read(nullptr);
    zvfcmodel::set_fec_firmware_check(nullptr);
    SimulatedPorts::TearDown();
  }
  // Finds a listed device by its port name, comparing all 8 bytes. A port the library did not list
  // gives null, which callers assert on before use.
  static SDMDevice* by_port(const char* wwpn) {
    const Wwn w = wwn(wwpn);
    for (SDMDevice* d : devices())
      if (std::memcmp(d->DevicePortProperty.WWN, w.data(), 8) == 0) return d;
    return nullptr;
  }
};

struct SimPort {
  const char* wwpn;
  std::uint16_t device;
  std::uint16_t subsystem;
  int port_state;  // the driver's: 0 up, 2 loop down, others suspended
  int ls1, ls2, ls3;
  const char* word;
  std::uint32_t stored;
};

TEST_F(SimulatedStatus, EachPortsStatesGiveItsWord) {
  // The fourth and fifth rows share chip and link states and end with the same stored 0x201. Only
  // the subsystem differs, and with 0x0297 the word is Link Down instead of D-Port. The second row
  // stores 0x1 | 0x20 = 0x21.
  const SimPort ports[] = {
      {"21:00:00:5a:1e:00:00:01", 0x2532, 0x0001, 0, 0, 0, 0, "Online", 0},
      {"21:00:00:5a:1e:00:00:02", 0x2532, 0x0001, 2, 0, 1, 0, "SFP not installed", 0x21},
      {"21:00:00:5a:1e:00:00:03", 0x2532, 0x0001, 2, 0, 6, 0, "SFP Invalid", 0x101},
      {"21:00:00:5a:1e:00:00:04", 0x2031, 0x0001, 1, 2, 3, 0, "D-Port", 0x201},
      {"21:00:00:5a:1e:00:00:05", 0x2031, 0x0297, 1, 2, 3, 0, "Link Down", 0x201},
      {"21:00:00:5a:1e:00:00:06", 0x2071, 0x0001, 0, 0, 0, 0x8000, "Online (FEC)", 0},
      {"21:00:00:5a:1e:00:00:08", 0x2532, 0x0001, 2, 0, 3, 0, "Link Down", 0x1},
  };
  HostDescription host;
  int n = 0;
  for (const SimPort& p : ports) {
    const std::string id = "p" + std::to_string(n);
    std::string wwnn = p.wwpn;
    // Changes the second digit of the port name, so 21:00:... becomes the node name 20:00:... and
    // each port gets a node of its own.
    wwnn[1] = '0';
    Function f = Function::fc(id, wwnn, p.wwpn);
    f.port("port_state", p.port_state).port("link_state1", p.ls1).port("link_state2", p.ls2).port("link_state3", p.ls3);
    Adapter a("SN-ST-" + std::to_string(n), "ZVTEST");
    char slot[16];
    // Each adapter needs its own PCI address: n counts up from bus 40 in hex, so the seven rows
    // take 40 to 46.
    std::snprintf(slot, sizeof slot, "0000:%02x:00", 0x40 + n);
    a.device(p.device).subsystem(p.subsystem).pci(slot).node("firmware_version", "8.05.00").add(f);
    // The library lists the newer chips only with a readable flash layout.
    if (p.device != 0x2532) a.set("profile", "27xx");
    host.add(a).fc_port(id);
    ++n;
  }
  use(host);
  Capture quiet;
  ASSERT_EQ(CoreInitializeDevices(), 0);
  const std::string log = quiet.take();
  // Checked before the rows so that a port the library skipped fails here, with the captured
  // start-up output as the explanation.
  ASSERT_EQ(devices().size(), std::size(ports)) << log;
  for (const SimPort& p : ports) {
    SDMDevice* d = by_port(p.wwpn);
    ASSERT_NE(d, nullptr) << p.wwpn;
    char word[32] = "";
    GetAdapterStatus(d, word, sizeof word);
    EXPECT_STREQ(word, p.word) << p.wwpn;
    // Only the low 16 bits are compared, which leaves out 0x10000 and whatever else is kept above
    // them.
    EXPECT_EQ(d->DeviceStatus & 0xFFFF, p.stored) << p.wwpn;
  }
}

TEST_F(SimulatedStatus, FreshPortStateConnectionModeAndFlashFirmwareVersion) {
  Function up = Function::fc("u", "20:00:00:5a:1e:00:01:01", "21:00:00:5a:1e:00:01:01");
  // Topology 8 is expected back as point-to-point and topology 1 as loop, so the two ports cover
  // both connection modes.
  up.port("port_state", 0).port("topology", 8);
  Function loop = Function::fc("l", "20:00:00:5a:1e:00:01:02", "21:00:00:5a:1e:00:01:02");
  loop.port("port_state", 2).port("topology", 1);
  Adapter a("SN-FW", "ZV2562");
  a.device(0x2532).pci("0000:41:00").node("flash_versions_valid", 1).node("flash_fw_version", "8.7.3").add(up);
  Adapter b("SN-NOFW", "ZV2562");
  b.device(0x2532).pci("0000:42:00").node("flash_versions_valid", 0).add(loop);
  HostDescription host;
  host.add(a).add(b).fc_port("u").fc_port("l");
  use(host);
  Capture quiet;
  ASSERT_EQ(CoreInitializeDevices(), 0);
  quiet.take();
  SDMDevice* u = by_port("21:00:00:5a:1e:00:01:01");
  SDMDevice* l = by_port("21:00:00:5a:1e:00:01:02");
  ASSERT_NE(u, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(GetAdapterPortState(u), SDMGT_PORTSTATE_OK);
  EXPECT_EQ(GetAdapterPortState(l), SDMGT_PORTSTATE_LOOP_DOWN);
  EXPECT_EQ(GetAdapterConnectionMode(u), SDMGT_CONNECTIONMODE_P2P);
  EXPECT_EQ(GetAdapterConnectionMode(l), SDMGT_CONNECTIONMODE_LOOP);
  EXPECT_EQ(GetAdapterPortState(nullptr), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(GetAdapterConnectionMode(nullptr), SDMGT_DEV_NOT_FOUND);

  char version[16];
  std::memset(version, '#', sizeof version);
  EXPECT_EQ(GetAdapterFlashFirmwareVersion(u, version, sizeof version), 0);
  // The driver's 8.7.3 comes back with the second and third numbers padded to two digits.
  EXPECT_STREQ(version, "8.07.03");
  std::memset(version, '#', sizeof version);
  EXPECT_EQ(GetAdapterFlashFirmwareVersion(u, version, 5), 0);
  // A length of 5 holds 8.07 and its terminator; the marker in the sixth byte must survive.
  EXPECT_EQ(std::string(version, 6), std::string("8.07\0#", 6)) << "within the given length";
  EXPECT_EQ(GetAdapterFlashFirmwareVersion(u, nullptr, 16), 135);
  EXPECT_EQ(GetAdapterFlashFirmwareVersion(nullptr, version, 16), 8);
  // A copy is changed so that the listed record keeps its working handle. With a handle that was
  // not opened, the version read gives 135, the same as for a null buffer, while a null device
  // gives 8.
  SDMDevice closed = *u;
  closed.DeviceHandle = 0x7FF0;
  EXPECT_EQ(GetAdapterFlashFirmwareVersion(&closed, version, 16), 135);
  EXPECT_NE(GetAdapterPortState(&closed), static_cast<std::uint32_t>(SDMGT_PORTSTATE_OK)) << "the read's status";
}

}  // namespace
