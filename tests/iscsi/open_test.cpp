// Opening and closing ports on the driver road against the simulated
// driver: the one-time start, models, limits, serial numbers and refusals;
// a close that never closes a descriptor it does not own; the port count
// and the target rescan.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "built.h"
#include "ildapi.h"
#include "iscsi_host.h"
#include "zvsim/faults.h"
#include "zvsim/ild.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::Json;
using iscsitest::port;
namespace fx = iscsitest::fx;

using Bytes = std::vector<std::uint8_t>;

std::string hex(const Bytes& bytes) {
  std::string out;
  char b[3];
  for (std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

Bytes sysinfo(std::uint16_t port_num) {
  Bytes b(64, 0);
  std::memcpy(b.data(), "DUV8242", 7);
  b[16] = 0x25;
  b[18] = 2;
  b[20] = static_cast<std::uint8_t>(port_num);
  b[28] = 2;
  b[32] = static_cast<std::uint8_t>(port_num);
  return b;
}

// A Gen2 VPD whose serial number is "SN" + the given text.
Bytes vpd_with_serial(const std::string& serial) {
  const std::string ident = "ZVE8242";
  Bytes b{0x82, static_cast<std::uint8_t>(ident.size()), 0};
  b.insert(b.end(), ident.begin(), ident.end());
  b.insert(b.end(), {0x90, static_cast<std::uint8_t>(serial.size() + 3), 0, 'S', 'N',
                     static_cast<std::uint8_t>(serial.size())});
  b.insert(b.end(), serial.begin(), serial.end());
  b.push_back(0x78);
  b.resize(1024, 0);
  return b;
}

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

class Open : public IscsiHost {
 protected:
  void SetUp() override {
    take_access_set();
    // A process that never opened a port.
    g_bGlobalDeviceInit2 = 0;
    bGlobalDeviceInit = 0;
    g_RC_IFILDInit = 0;
    updatedLast = 0;
    g_ISDApiFeatures = {0, 0};
    use_host(port("02:5a:1e:00:82:00", 0).set("nvram", Json::array({Json{{"at", 8}, {"hex", hex(sysinfo(0))}}})),
             port("02:5a:1e:00:82:01", 1).set("nvram", Json::array({Json{{"at", 8}, {"hex", hex(sysinfo(1))}}})));
    put_flash("ZVGEN2", 0x190000, vpd_with_serial("AFC8242X0001"));
    Bytes board(GEN2_KVR_BOARD_INFO_SIZE, 0);
    std::memcpy(board.data() + 392, "DUV8242C", 8);
    put_flash("ZVGEN2", 0x160000, board);
  }
  void TearDown() override {
    IscsiHost::TearDown();
    drop_access_set();
    g_ISDApiFeatures = {0, 0};
    g_IsVMwareOS = 0;
    g_DisableAENSupport = 0;
  }

  // The table index of a port by the last byte of its MAC, once discovered.
  static int index_of(std::uint8_t last, std::uint8_t adapter = 0x82) {
    for (int i = 0; i < isdm::kDiscoverySlots; ++i)
      if (globalDevice[i].phys_path[0] != '\0' && globalDevice[i].mac_addr[5] == last &&
          globalDevice[i].mac_addr[4] == adapter)
        return i;
    return -1;
  }
  // Discovery runs in the first open, whichever port it names.
  void discover() {
    SDMGT_HANDLE h = 99;
    SDOpenDeviceiSCSI(0, &h);
    if (h != 0 || globalDevice[0].handle > 0) SDCloseDeviceiSCSI(0);
  }
};

TEST_F(Open, DriverRoadGivesModelLimitsAndSerialNumber) {
  discover();
  EXPECT_EQ(g_RC_IFILDInit, 0x20000200u);
  struct Case {
    std::uint8_t mac;
    std::int32_t phys_port;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mac));
    const int i = index_of(c.mac);
    ASSERT_GE(i, 0);
    SDMGT_HANDLE h = 99;
    ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_NONE);
    EXPECT_EQ(h, static_cast<SDMGT_HANDLE>(i));

    const SDMGT_DEVICE_ENTRY& e = globalDevice[i];
    EXPECT_GT(e.handle, 0);
    EXPECT_EQ(e.isDRVAPIMode, 0);
    EXPECT_EQ(e.hbaModel, isdm::kModel8242);
    EXPECT_EQ(e.maxFlashDDBs, 512);
    EXPECT_EQ(e.maxRamDDBs, 512);
    EXPECT_EQ(e.maxCHAPEntries, 512);
    EXPECT_STREQ(e.OEMModelStr, "DUV8242C");
    EXPECT_EQ(e.physicalPortNum, c.phys_port);
    EXPECT_STREQ(e.SerialNumV2, "AFC8242X0001");

    EXPECT_EQ(e.acbNotSupported, static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION));
    EXPECT_EQ(SDCloseDeviceiSCSI(h), SDMGT_NONE);
    EXPECT_EQ(e.handle, 0);
  }
}

TEST_F(Open, OlderPortTakesItsLimitsAndAnUnknownModelIsRefused) {
  // The older adapter's first port names its board; its second does not.
  fx::HostDescription hd;
  fx::Adapter a("ZV4022", "ZVA4052C");
  a.device(0x4022).pci("0000:0e:00").flash_size(0x200000);
  a.add(port("02:5a:1e:00:40:00", 0, "zva4022")
            .set("board_id", 8)
            .set("nvram", Json::array({Json{{"at", 8}, {"text", "ZVA4022"}}})));
  a.add(port("02:5a:1e:00:40:01", 1, "zva4022"));
  hd.add(a);
  hd.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", hd.write(dir_.file("older.json")).c_str(), 1);
  zvsim::current_host();
  discover();
  const int first = index_of(0, 0x40), second = index_of(1, 0x40);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  SDMGT_HANDLE h = 99;
  ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(first), &h), SDMGT_NONE);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[first];
  EXPECT_EQ(e.hbaModel, isdm::kModel4022);
  EXPECT_EQ(e.maxFlashDDBs, 64);
  EXPECT_EQ(e.maxRamDDBs, 256);
  EXPECT_EQ(e.maxCHAPEntries, 128);
  std::int32_t count = 0;
  EXPECT_EQ(SDGetHBACount(h, &count), SDMGT_NONE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SDGetHBACount(h, nullptr), SDMGT_INVALID_PARAMETER);

  h = 99;
  EXPECT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(second), &h), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(globalDevice[second].mac_addr[0], 0);
}

TEST_F(Open, ThirdConvergedChipNeedsItsFeatureBit) {
  fx::HostDescription hd;
  Json regions = Json::array({Json{{"code", 0x71}, {"start", 0x160000}, {"size", 0x2000}}});
  fx::Adapter a("ZV8442", "ZVE8442");
  a.device(0x8042).pci("0000:0f:00").flash_size(0x800000).set("flash_layout", {{"at", 0x3F1000}, {"regions", regions}});
  a.add(port("02:5a:1e:00:82:00", 0));
  hd.add(a);
  hd.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", hd.write(dir_.file("third.json")).c_str(), 1);
  zvsim::current_host();
  // The host's one port takes the first entry.
  const int i = 0;
  SDMGT_HANDLE h = 99;
  EXPECT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_EQ(h, 0u);
  EXPECT_STRNE(globalDevice[i].phys_path, "");
  // The refused port is not left open.
  EXPECT_EQ(globalDevice[i].handle, 0);
  g_ISDApiFeatures.FeatureMask2 = 0x1;
  ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_NONE);
  EXPECT_EQ(globalDevice[i].hbaModel, isdm::kModel8442);
  SDCloseDeviceiSCSI(h);
}

TEST_F(Open, TheLibraryBitCountsOnlyAtTheFirstOpen) {
  discover();
  EXPECT_EQ(g_RC_IFILDInit, 0x20000200u);
  // Set later, the bit changes nothing in this process.
  g_ISDApiFeatures.FeatureMask1 = 0x4;
  const int i = index_of(0);
  SDMGT_HANDLE h = 99;
  ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_NONE);
  EXPECT_EQ(globalDevice[i].isDRVAPIMode, 0);
  EXPECT_GT(globalDevice[i].handle, 0);
  SDCloseDeviceiSCSI(h);
}

TEST_F(Open, CloseNeverClosesWhatItDoesNotHoldAndReopensLeakNothing) {
  discover();
  const int i = index_of(0);
  ASSERT_GE(i, 0);
  SDMGT_HANDLE h = 0;
  ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_NONE);
  const int before = open_descriptors();
  for (int k = 0; k < 5; ++k) ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_NONE);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(SDCloseDeviceiSCSI(h), SDMGT_NONE);
  EXPECT_EQ(open_descriptors(), before - 1);
  // Closed already: nothing more is closed, standard input included.
  EXPECT_EQ(SDCloseDeviceiSCSI(h), SDMGT_NONE);
  EXPECT_NE(fcntl(0, F_GETFD), -1);
  EXPECT_EQ(open_descriptors(), before - 1);
}

// The bundled demo host: each of its iSCSI ports opens with a model, board
// name, limits and the serial number its VPD gives.
TEST_F(Open, EveryIscsiPortOfTheDemoHostOpens) {
  unsetenv("ZV_SIM_HOST");
  const auto host = zvsim::current_host();
  discover();
  int ports = 0;
  for (const zvsim::Adapter& a : host->adapters) {
    for (const zvsim::PciFunction& f : a.functions) {
      if (!f.iscsi) continue;
      SCOPED_TRACE(a.serial + " function " + std::to_string(f.address.function));
      ++ports;
      int i = 0;
      while (i < isdm::kDiscoverySlots && std::memcmp(globalDevice[i].mac_addr, f.iscsi->mac->data(), 6) != 0) ++i;
      ASSERT_LT(i, isdm::kDiscoverySlots);
      SDMGT_HANDLE h = 99;
      ASSERT_EQ(SDOpenDeviceiSCSI(static_cast<std::uint32_t>(i), &h), SDMGT_NONE);
      const SDMGT_DEVICE_ENTRY& e = globalDevice[h];
      const std::string board(e.OEMModelStr);
      if (f.device_id == 0x8022 || f.device_id == 0x8032) {
        const bool k7x = f.device_id == 0x8022;
        EXPECT_EQ(e.hbaModel, k7x ? isdm::kModel8242 : isdm::kModel8342);
        EXPECT_EQ(e.maxFlashDDBs, 512);
        EXPECT_EQ(board.substr(0, 7), k7x ? "DUV8242" : "DUV8342");
        EXPECT_EQ(e.physicalPortNum, f.address.function);
        EXPECT_EQ(e.PhysPortCount, 2);
        EXPECT_STREQ(e.SerialNumV2, a.serial.c_str());
        VPD_V2 vpd{};
        ASSERT_EQ(SDGetVPDInfoV2(h, &vpd), SDMGT_NONE);
        ASSERT_GT(vpd.NumEntries, 1u);
        EXPECT_EQ(std::string(vpd.Entries[1].Tag, 2), "PN");
        char version[16] = {};
        ASSERT_EQ(SDGetFlashImageVerV2(h, version), SDMGT_NONE);
        EXPECT_STRNE(version, "00.00.00");
      } else {
        EXPECT_EQ(e.hbaModel, isdm::kModel4032);
        EXPECT_EQ(e.maxFlashDDBs, 64);
        EXPECT_EQ(e.maxRamDDBs, 256);
        EXPECT_EQ(e.maxCHAPEntries, 128);
        EXPECT_EQ(board.substr(3, 4), "4032");
        // The older boards keep their VPD in NVRAM, its fields at the
        // places the fixed-field readers take them from.
        SD_VPD_INFO vpd{};
        vpd.Signature = 0x02010000;
        ASSERT_EQ(SDGetVPDInfo(h, &vpd), SDMGT_NONE);
        char sn[64] = {};
        std::uint32_t at = 0;
        ASSERT_EQ(GetVpdFieldFromBuf(vpd.Vpd, sizeof vpd.Vpd, "SN", sn, &at), SDMGT_NONE);
        EXPECT_EQ(std::string(sn), a.serial);
        EXPECT_EQ(VerifyVpdChecksum(vpd.Vpd, sizeof vpd.Vpd), SDMGT_NONE);
        char pn[32] = {};
        ASSERT_EQ(GetVpdFieldFromBuf(vpd.Vpd, sizeof vpd.Vpd, "PN", pn, &at), SDMGT_NONE);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(vpd.Vpd) + 51, 7), pn) << "part number at 51";
      }
      EXPECT_EQ(SDCloseDeviceiSCSI(h), SDMGT_NONE);
    }
  }
  EXPECT_EQ(ports, 6);
}

TEST_F(Open, SmallCalls) {
  EXPECT_EQ(SDScanForNewTgts(), SDMGT_API_UNSUPORTED_ON_OS);
  EXPECT_EQ(SDOpenDeviceiSCSI(0, nullptr), SDMGT_INVALID_PARAMETER);
  // The one-time start ran all the same.
  EXPECT_EQ(bGlobalDeviceInit, 1);
  EXPECT_EQ(g_bGlobalDeviceInit2, 1);
  EXPECT_EQ(globalDevice[5].hbaModel, -1);
  EXPECT_EQ(globalDevice[5].ILDHandle, -1);
}

}  // namespace

namespace {

// The library road: the simulating library is loaded from its build
// directory by the first open, when the library bit is set then.
class LibraryOpen : public Open {
 protected:
  void SetUp() override {
    Open::SetUp();
    SDRARADAD_INIT init{};
    std::snprintf(init.InstallDirPath, sizeof init.InstallDirPath, "%s", ILDSIM_DIR);
    ASSERT_EQ(SDRARADADInit(&init), 0u);
    g_ISDApiFeatures = {0x4, 0};
  }
  void TearDown() override {
    zvsim::Faults::reset();
    closeDRVAPILibrary();
    g_DRVAPILibInitStatus = 0;
    std::memset(g_ISDMInstallDirectory, 0, sizeof g_ISDMInstallDirectory);
    Open::TearDown();
  }
};

TEST_F(LibraryOpen, OpensThroughTheLibraryAndClosesThroughIt) {
  SDMGT_HANDLE h = 99;
  ASSERT_EQ(SDOpenDeviceiSCSI(0, &h), SDMGT_NONE);
  EXPECT_EQ(g_RC_IFILDInit, 0u);
  EXPECT_EQ(h, 0u);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[h];
  EXPECT_EQ(e.isDRVAPIMode, 1);
  EXPECT_EQ(e.ILDHandle, 0);
  EXPECT_EQ(e.hbaModel, isdm::kModel8242);
  EXPECT_EQ(e.handle, 0);  // no driver node was opened
  EXPECT_STREQ(e.SerialNumV2, "AFC8242X0001");
  // A failing library close is a failure, and the entry is closed all the same.
  zvsim::Faults::set(zvsim::Request{"ild", "ILDCloseDeviceiSCSI"}, {.status = 0x1234});
  EXPECT_EQ(SDCloseDeviceiSCSI(h), SDMGT_UNKNOWN);
  EXPECT_EQ(e.handle, 0);
}

// The demo host through the library: its ports in description order, each
// with its model and its adapter's serial number.
TEST_F(LibraryOpen, EveryIscsiPortOfTheDemoHostOpensThroughTheLibrary) {
  unsetenv("ZV_SIM_HOST");
  const auto host = zvsim::current_host();
  g_ISDApiFeatures.FeatureMask1 |= 0x20;
  std::uint32_t instance = 0;
  for (const zvsim::Adapter& a : host->adapters) {
    for (const zvsim::PciFunction& f : a.functions) {
      if (!f.iscsi) continue;
      SCOPED_TRACE(a.serial + " function " + std::to_string(f.address.function));
      SDMGT_HANDLE h = 99;
      ASSERT_EQ(SDOpenDeviceiSCSI(instance++, &h), SDMGT_NONE);
      const SDMGT_DEVICE_ENTRY& e = globalDevice[h];
      EXPECT_EQ(e.isDRVAPIMode, 1);
      const char* model = f.device_id == 0x8022 ? "8242" : f.device_id == 0x8032 ? "8342" : "4032";
      EXPECT_EQ(e.hbaModel, f.device_id == 0x8022   ? isdm::kModel8242
                            : f.device_id == 0x8032 ? isdm::kModel8342
                                                    : isdm::kModel4032);
      EXPECT_EQ(std::string(e.OEMModelStr).substr(3, 4), model);
      EXPECT_STREQ(e.SerialNumV2, a.serial.c_str());
      EXPECT_EQ(SDCloseDeviceiSCSI(h), SDMGT_NONE);
    }
  }
  EXPECT_EQ(instance, 6u);
}

TEST_F(LibraryOpen, AZeroMacIsRefused) {
  use_host(port("02:5a:1e:00:82:00", 0).set("ild_zero_mac", true), port("02:5a:1e:00:82:01", 1));
  SDMGT_HANDLE h = 99;
  EXPECT_EQ(SDOpenDeviceiSCSI(0, &h), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_EQ(h, 0u);
}

}  // namespace

namespace {

TEST_F(LibraryOpen, OlderPortNeedsItsBitAndReadsNvramIntoExactlyTheAskedBytes) {
  fx::HostDescription hd;
  fx::Adapter a("ZV4022", "ZVA4052C");
  a.device(0x4022).pci("0000:0e:00").flash_size(0x200000);
  a.add(port("02:5a:1e:00:40:00", 0, "zva4022")
            .set("nvram", Json::array({Json{{"at", 8}, {"text", "ZVA4022-ABCDEFG"}},
                                       Json{{"at", 512}, {"text", "older VPD"}}})));
  hd.add(a);
  hd.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", hd.write(dir_.file("lib4022.json")).c_str(), 1);
  zvsim::current_host();
  SDMGT_HANDLE h = 99;
  EXPECT_EQ(SDOpenDeviceiSCSI(0, &h), SDMGT_UNSUPPORTED_VERSION);
  EXPECT_EQ(h, 0u);
  g_ISDApiFeatures.FeatureMask1 |= 0x20;
  ASSERT_EQ(SDOpenDeviceiSCSI(0, &h), SDMGT_NONE);
  EXPECT_EQ(globalDevice[h].hbaModel, isdm::kModel4022);
  EXPECT_EQ(globalDevice[h].isDRVAPIMode, 1);
  char buf[11];
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(zvutil_GetHBA_NVRAM(h, buf, 10, 8), SDMGT_NONE);
  EXPECT_EQ(std::string(buf, 10), "ZVA4022-AB");
  EXPECT_EQ(buf[10], '#');
  // The library was asked for whole words.
  bool asked = false;
  for (const auto& c : zvsim::IldLibrary::calls())
    if (c.name == "ILDGet4xxxNVRamData" && c.args.size() == 3 && c.args[2] == 12) asked = true;
  EXPECT_TRUE(asked);
  // The older adapter's VPD comes through the library too.
  SD_VPD_INFO vpd{};
  vpd.Signature = 0x02010000;
  ASSERT_EQ(SDGetVPDInfo(h, &vpd), SDMGT_NONE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vpd.Vpd), 9), "older VPD");
}

}  // namespace

namespace {

// One host, both roads: the library serves the second port only; the
// first, which it finds no device for, opens on the driver's node.
TEST_F(LibraryOpen, APortTheLibraryDoesNotServeTakesTheDriverRoad) {
  fx::HostDescription hd;
  hd.add(iscsitest::gen2_adapter(port("02:5a:1e:00:82:00", 0)
                                     .set("ild_served", false)
                                     .set("nvram", Json::array({Json{{"at", 8}, {"hex", hex(sysinfo(0))}}})),
                                 port("02:5a:1e:00:82:01", 1)));
  hd.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", hd.write(dir_.file("both_roads.json")).c_str(), 1);
  zvsim::current_host();
  put_flash("ZVGEN2", 0x190000, vpd_with_serial("AFC8242X0001"));
  for (std::uint32_t instance : {0u, 1u}) {
    SCOPED_TRACE(instance);
    SDMGT_HANDLE h = 99;
    ASSERT_EQ(SDOpenDeviceiSCSI(instance, &h), SDMGT_NONE);
    EXPECT_EQ(h, instance);
    const bool library = instance == 1;
    EXPECT_EQ(globalDevice[h].isDRVAPIMode, library ? 1 : 0);
    EXPECT_EQ(globalDevice[h].handle > 0, !library);
    EXPECT_EQ(globalDevice[h].hbaModel, isdm::kModel8242);
    SDCloseDeviceiSCSI(h);
  }
}

// The device table's texts with the longest each source holds: on the
// library's road its model, serial number and device name filling their
// fields without an end; on the driver's, a VPD serial number of 47
// characters. Each ends inside the table's field with as much of the text
// as fits.
TEST_F(LibraryOpen, TheLongestTextsOfEitherRoadEndInsideTheDeviceTable) {
  const std::string model(32, 'm'), serial(16, 's'), device(32, 'd'), vpd_serial(47, 'v');
  fx::Adapter a = iscsitest::gen2_adapter(port("02:5a:1e:00:82:00", 0)
                                              .set("ild_served", false)
                                              .set("nvram", Json::array({Json{{"at", 8}, {"hex", hex(sysinfo(0))}}})),
                                          port("02:5a:1e:00:82:01", 1).set("os_device_name", device));
  a.set("model", model).set("serial", serial);
  fx::HostDescription hd;
  hd.add(a);
  hd.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", hd.write(dir_.file("long_texts.json")).c_str(), 1);
  zvsim::current_host();
  put_flash(serial.c_str(), 0x190000, vpd_with_serial(vpd_serial));
  Bytes board(GEN2_KVR_BOARD_INFO_SIZE, 0);
  std::memcpy(board.data() + 392, "DUV8242C", 8);
  put_flash(serial.c_str(), 0x160000, board);
  auto text = [](const char* field, std::size_t size) {
    const std::size_t n = strnlen(field, size);
    EXPECT_LT(n, size) << "no end inside the field";
    return std::string(field, n);
  };
  for (std::uint32_t instance : {0u, 1u}) {
    SCOPED_TRACE(instance);
    SDMGT_HANDLE h = 99;
    ASSERT_EQ(SDOpenDeviceiSCSI(instance, &h), SDMGT_NONE);
    const SDMGT_DEVICE_ENTRY& e = globalDevice[h];
    text(e.model, sizeof e.model);
    if (instance == 0) {
      ASSERT_EQ(e.isDRVAPIMode, 0);
      // The open's own portal read answers before the port's board and VPD
      // are known: what it leaves ends inside the field all the same.
      text(e.SerialNum, sizeof e.SerialNum);
    } else {
      ASSERT_EQ(e.isDRVAPIMode, 1);
      EXPECT_EQ(text(e.model, sizeof e.model), model.substr(0, sizeof e.model - 1));
      EXPECT_EQ(text(e.SerialNum, sizeof e.SerialNum), serial.substr(0, sizeof e.SerialNum - 1));
      EXPECT_EQ(text(e.OSDeviceName, sizeof e.OSDeviceName), device.substr(0, sizeof e.OSDeviceName - 1));
    }
    SDCloseDeviceiSCSI(h);
  }
}

TEST_F(LibraryOpen, ALibraryIndexPastTheTableTakesTheDriverRoad) {
  // The Gen2 adapter alone, so the driver road's entry 0 is its first port.
  fx::HostDescription hd;
  hd.add(iscsitest::gen2_adapter(port("02:5a:1e:00:82:00", 0)
                                     .set("ild_handle", 40)
                                     .set("nvram", Json::array({Json{{"at", 8}, {"hex", hex(sysinfo(0))}}})),
                                 port("02:5a:1e:00:82:01", 1)));
  hd.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", hd.write(dir_.file("index40.json")).c_str(), 1);
  zvsim::current_host();
  put_flash("ZVGEN2", 0x190000, vpd_with_serial("AFC8242X0001"));
  SDMGT_HANDLE h = 99;
  ASSERT_EQ(SDOpenDeviceiSCSI(0, &h), SDMGT_NONE);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(globalDevice[0].isDRVAPIMode, 0);
  EXPECT_GT(globalDevice[0].handle, 0);
  EXPECT_EQ(globalDevice[0].hbaModel, isdm::kModel8242);
  SDCloseDeviceiSCSI(h);
}

}  // namespace
