// The unified API's iSCSI port settings through the exports, on a host with
// one port of each chip class: the address settings and the port
// configuration (read and written through the command-line libraries' rows),
// the boot parameters and the statistics list.
// The device library's headers come before the unified API's (see
// uapi/iscsi/iscsi_engine.h).
#include "sim_hosts.h"
#include "uapi/iscsi/iscsi_engine.h"
// Then the rest.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "built.h"
#include "core/corestruc.h"
#include "once_step.h"
#include "program.h"
#include "sdsettings.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "uapi/exports/iscsi_exports.h"
#include "uapi/exports/own_exports.h"
#include "uapi/fchelper.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_events.h"
#include "zvsim/iscsi_sessions.h"
#include "zvsim/iscsi_stats.h"

namespace {

// The next read of a port's settings gives an image that names no port (its
// instance byte 31), for the set whose convert must refuse.
bool g_spoil_next_read = false;

}  // namespace

extern "C" int HBA_getHbaIFW(int instance) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "HBA_getHbaIFW"));
  const int rc = real(instance);
  if (g_spoil_next_read && rc == 0) {
    g_spoil_next_read = false;
    HBA_getHBA(instance)->IFW->IFW_image.Instance = 31;
  }
  return rc;
}

namespace {

// The step a test puts between a write's read of the port and its write,
// once.
zvtest::OnceStep g_between;

void between() { g_between.run(); }

}  // namespace

// The boot settings' write and the port's save, each after the step between.
extern "C" int hbaBootcode_SetBootcode(int instance, HBABOOTCODE* boot, int withDhcp) {
  static auto real = reinterpret_cast<int (*)(int, HBABOOTCODE*, int)>(dlsym(RTLD_NEXT, "hbaBootcode_SetBootcode"));
  between();
  return real(instance, boot, withDhcp);
}

extern "C" int HBA_SavePort(hbaEntry_t* hba, int* resetNeeded, int instance) {
  static auto real = reinterpret_cast<int (*)(hbaEntry_t*, int*, int)>(dlsym(RTLD_NEXT, "HBA_SavePort"));
  between();
  return real(hba, resetNeeded, instance);
}

namespace {

namespace fx = zvsim::fixtures;
using fx::Json;
using zvsim::IscsiDriver;

constexpr key_t kSemaphoreKey = static_cast<key_t>(0x84461697u);

// A save that reaches the adapter: the firmware block, the CHAP table, the
// targets and the send-target discovery run all end well.
constexpr int kSaveEnds = 0;

// One port of each class; the MAC address names it, the function id its
// simulated counters.
struct Port {
  const char* mac;
  const char* function;
  std::uint32_t model;
};
const Port k4032{"02:5a:1e:a0:00:00", "ZVA0000001/0", 0x4032};
const Port k4032b{"02:5a:1e:a0:00:01", "ZVA0000001/1", 0x4032};
const Port kGen2{"02:5a:1e:e8:00:00", "ZVG0000003/0", 0x8242};
const Port k4010{"02:5a:1e:10:00:00", "ZV4010/0", 0x4010};
const Port k4022{"02:5a:1e:22:00:00", "ZV4022/0", 0x4022};
const Port kAll[] = {k4010, k4022, k4032, kGen2};

// An addressed board's flash holds a control block with the address (and
// an iSNS server beside it); the others' flash holds none.
fx::Adapter older(const char* serial, const char* model, std::uint16_t device, const char* pci, const char* mac_prefix,
                  int ports, int first, bool addressed = false) {
  fx::Adapter a(serial, model);
  a.device(device).subsystem(0x0501).pci(pci).set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < ports; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "%s%02x", mac_prefix, k);
    fx::Function f = zvtest::older_iscsi_port(mac, first + k, serial, k);
    if (addressed) f.set("ip_address", "10.0.0." + std::to_string(k + 1)).set("isns", Json{{"server", "10.0.0.5"}});
    a.add(f);
  }
  return a;
}

fx::HostDescription settings_host() {
  fx::Adapter g("ZVG0000003", "ZV8242I");
  g.device(0x8022).subsystem(0x0801).pci("0000:13:00").set("profile", "iscsi_gen2").set("firmware_version", "4.12.01");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:e8:00:%02x", k);
    g.add(fx::Function::iscsi(mac)
              .set("iscsi_driver", "zva4xxx")
              .set("instance", 2 + k)
              .set("board_id", "0x25")
              .set("chip_revision", "0x4001")
              .set("port_number", 0)
              .set("nvram", Json::array({Json{{"at", 28}, {"hex", "0000"}}}))
              .set("fw_numbers", Json::array({4, 12, 1, 0})));
  }
  fx::HostDescription h;
  h.add(older("ZVA0000001", "ZV4062", 0x4032, "0000:0d:00", "02:5a:1e:a0:00:", 2, 0, true)).add(g);
  h.add(older("ZV4010", "ZV4050", 0x4010, "0000:0a:00", "02:5a:1e:10:00:", 1, 4));
  h.add(older("ZV4022", "ZV4050", 0x4022, "0000:0b:00", "02:5a:1e:22:00:", 1, 5));
  h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  return h;
}

ZUAPI_ISCSIIPADDR v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  ZUAPI_ISCSIIPADDR x{};
  x.IPAddress[0] = a, x.IPAddress[1] = b, x.IPAddress[2] = c, x.IPAddress[3] = d;
  return x;
}

std::vector<std::uint8_t> bytes4(const ISCSIIPADDR& a) { return {a.IPAddress, a.IPAddress + 4}; }
std::vector<std::uint8_t> bytes4(const ZUAPI_ISCSIIPADDR& a) { return {a.IPAddress, a.IPAddress + 4}; }

class IscsiSettings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static zvtest::TempDir dir("iscsisettings");
    setenv("ZV_SIM_HOST", settings_host().write(dir.file("host.json")).c_str(), 1);
    zvsim::current_host();
  }
  static void TearDownTestSuite() { zvtest::remove_semaphores({kSemaphoreKey}); }

  void SetUp() override {
    IscsiDriver::reset_faults();
    zvsim::IscsiSessions::reset();
    zvsim::IscsiEvents::reset();
    gChipResetInProgress = 0;
    // Running settings with an address (the engine refuses to save a port
    // with IPv4 on and none) and the firmware's usual session settings.
    for (const Port& p : kAll)
      zvsim::IscsiSessions::set_ram_initfw(
          p.function,
          fx::ControlBlock().version(4).address("10.0.0.1").ip_options(0x8000).limits(fx::SessionLimits{}).bytes());
    list_ = core_CreateAdapterEntryList();
    ASSERT_EQ(BuildAdapterInfoForISCSI(list_), 0);
    gpAdapterList = list_;
    // The adapter checks an iSNS server against the port's running address,
    // which the simulated port lacks.
    g_ISDApiFeatures.FeatureMask2 |= 0x200;
    IscsiDriver::clear_requests();
  }
  void TearDown() override {
    ISCSI_Cleanup();
    gpAdapterList = nullptr;
    core_FreeAdapterList(list_);
    list_ = nullptr;
    IscsiDriver::reset_faults();
  }

  std::uint32_t inst(const Port& p) {
    std::uint32_t found = 0xFFFFFFFF;
    iscsi::for_each_iscsi_entry(list_, [&](ZUAPI_ProtocolEntry& e) {
      if (strcasecmp(e.Info.iSCSIInfo.MACAddress, p.mac) == 0) found = e.Info.iSCSIInfo.DeviceInstance;
    });
    EXPECT_NE(found, 0xFFFFFFFFu) << p.mac;
    return found;
  }
  hbaEntry_t* port(const Port& p) { return FindHbaEntryFromDeviceInst(inst(p)); }
  INITFWISCSI& image(const Port& p) { return port(p)->IFW->IFW_image; }

  // The initiator block the adapter keeps in flash.
  INITFWISCSI stored(const Port& p) {
    INITFWISCSI fw{};
    EXPECT_EQ(SDGetInitFWFlash(port(p)->device, &fw), 0u);
    return fw;
  }
  static std::size_t block_writes() {
    std::size_t n = 0;
    for (const auto& r : IscsiDriver::requests())
      if (r.request == 0x11 && r.sub_code == 1 && r.address >> 24 == 0x04) ++n;
    return n;
  }
  static std::size_t resets() {
    std::size_t n = 0;
    for (const auto& r : IscsiDriver::requests())
      if (r.request == 0x14) ++n;
    return n;
  }

  ZUAPI_AdapterEntryList* list_ = nullptr;
};

// ---- Address settings -----------------------------------------------------

TEST_F(IscsiSettings, AddressSettingsReadEveryFieldFromTheBlock) {
  INITFWISCSI& fw = image(k4032);
  std::memcpy(fw.IPAddr.IPAddress, "\x0a\x01\x02\x03", 4);
  std::memcpy(fw.SubnetMask.IPAddress, "\xff\xff\xff\x00", 4);
  std::memcpy(fw.Gateway.IPAddress, "\x0a\x01\x02\xfe", 4);
  fw.DeviceInfo.IPOptions = 0x8000 | 0x2000;  // IPv4 on, VLAN on
  fw.DeviceInfo.TCPOptions = 0;                // no DHCP
  fw.TCI = static_cast<std::uint16_t>((3 << 13) | 5);
  fw.DeviceInfo.IPv6Options = 0x8000;
  fw.IPv6AddOptions = 0x0001;  // link-local automatic, routable not
  const std::uint8_t iid[8] = {0x02, 0x5a, 0x1e, 0xff, 0xfe, 0xa0, 0, 0};
  std::memcpy(fw.IPv6InterfaceID, iid, 8);
  const std::uint8_t routable[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  std::memcpy(fw.IPv6Address0.IPAddress, routable, 16);
  fw.IPv6Address0.Type = 1;

  ZUAPI_ISCSI_HBA_PARAMS p{};
  p.ValidMask = 0x100000000ull;  // bits already held stay
  ASSERT_EQ(ZUAPI_GetiSCSIHBAParams(inst(k4032), &p), 0);
  EXPECT_EQ(p.ValidMask, 0x100000000ull | 0x3FFFF);
  EXPECT_EQ(p.EnableIPv4, 1);
  EXPECT_EQ(p.TCPDHCP, 0);
  EXPECT_EQ(bytes4(p.IPAddress), (std::vector<std::uint8_t>{10, 1, 2, 3}));
  EXPECT_EQ(bytes4(p.SubnetMask), (std::vector<std::uint8_t>{255, 255, 255, 0}));
  EXPECT_EQ(bytes4(p.Gateway), (std::vector<std::uint8_t>{10, 1, 2, 254}));
  EXPECT_EQ(p.IPAddress.Type, 0);
  EXPECT_EQ(p.IPVLANEnable, 1);
  EXPECT_EQ(p.IPVLANUserPriority, 3u);
  EXPECT_EQ(p.IPVLANID, 5u);
  EXPECT_EQ(p.EnableIPv6, 1);
  EXPECT_EQ(p.IPv6LinkLocalAuto, 1);
  EXPECT_EQ(p.IPv6RoutableAuto, 0);
  EXPECT_EQ(p.IPv6LinkLocalAddress.Type, 1);
  EXPECT_EQ(p.IPv6LinkLocalAddress.IPAddress[0], 0xfe);
  EXPECT_EQ(p.IPv6LinkLocalAddress.IPAddress[1], 0x80);
  EXPECT_EQ(0, std::memcmp(p.IPv6LinkLocalAddress.IPAddress + 8, iid, 8));
  EXPECT_EQ(0, std::memcmp(p.IPv6RoutableAddress0.IPAddress, routable, 16));
}

TEST_F(IscsiSettings, AddressSettingsReadStopsAtAnAddressThatDoesNotConvert) {
  // The subnet mask marked as an IPv6 address: its text is not IPv4.
  image(k4032).SubnetMask.Type = 1;
  image(k4032).DeviceInfo.IPOptions = 0x8000;
  ZUAPI_ISCSI_HBA_PARAMS p{};
  EXPECT_EQ(ZUAPI_GetiSCSIHBAParams(inst(k4032), &p), 8);
  EXPECT_EQ(p.ValidMask, 0x7u);  // IPv4 switch, DHCP, address
  EXPECT_EQ(p.EnableIPv4, 1);

  ZUAPI_ISCSI_HBA_PARAMS none{};
  EXPECT_EQ(ZUAPI_GetiSCSIHBAParams(0xBAD, &none), 8);
  EXPECT_EQ(none.ValidMask, 0u);
  EXPECT_EQ(ZUAPI_SetiSCSIHBAParams(0xBAD, &none), 8);
}

// The IPv4 switch of a 0x4022 lives in another row: the common row does not
// apply there and must not read as "on". Which chip is judged is the
// addressed port's, whichever port was current before.
TEST_F(IscsiSettings, AddressSettingsJudgeTheAddressedPortsChip) {
  for (const Port* p : {&k4022, &k4032, &k4022}) {
    SCOPED_TRACE(p->mac);
    image(*p).DeviceInfo.IPOptions = 0x8000;
    ZUAPI_ISCSI_HBA_PARAMS r{};
    ASSERT_EQ(ZUAPI_GetiSCSIHBAParams(inst(*p), &r), 0);
    const bool is4022 = p->model == 0x4022;
    EXPECT_EQ(r.EnableIPv4, is4022 ? 0 : 1);
    EXPECT_EQ((r.ValidMask & 0x1) != 0, !is4022);
    EXPECT_EQ(r.ValidMask & 0x3FFFE, 0x3FFFEu);
  }
}

TEST_F(IscsiSettings, AddressSettingsWrite) {
  struct Case {
    const char* what;
    std::uint64_t mask;
    std::uint32_t vlan;
    bool spoilConvert;
    std::optional<zvsim::IscsiFault> flashFault;
    int rc;
    bool newAddress;  // in flash and in the port's settings afterwards
  } cases[] = {
      {"nothing to apply", 0, 5, false, std::nullopt, kSaveEnds, false},
      {"only bits above 32", 0x300000000ull, 5, false, std::nullopt, kSaveEnds, false},
      {"new address and subnet", 0xC, 5, false, std::nullopt, kSaveEnds, true},
      {"VLAN ID the row refuses", 0xC | 0x80, 4095, false, std::nullopt, 23, false},
      {"a value the block does not take", 0x1 | 0xC, 5, true, std::nullopt, 24, false},
      {"flash write fails", 0xC, 5, false, zvsim::IscsiFault{.status = 6, .address = 0x04000000u}, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const INITFWISCSI before = stored(k4032);
    const std::uint8_t instance = image(k4032).Instance;
    g_spoil_next_read = c.spoilConvert;
    if (c.flashFault) IscsiDriver::set_fault(0x11, 1, *c.flashFault);
    IscsiDriver::clear_requests();
    ZUAPI_ISCSI_HBA_PARAMS p{};
    p.ValidMask = c.mask;
    p.EnableIPv4 = 1;
    // The failing write needs an address flash does not hold yet.
    p.IPAddress = v4(10, 9, 8, c.flashFault ? 9 : 7);
    p.SubnetMask = v4(255, 255, 0, 0);
    p.IPVLANID = c.vlan;
    EXPECT_EQ(ZUAPI_SetiSCSIHBAParams(inst(k4032), &p), c.rc);
    IscsiDriver::reset_faults();
    const INITFWISCSI after = stored(k4032);
    if (c.newAddress) {
      EXPECT_EQ(bytes4(after.IPAddr), (std::vector<std::uint8_t>{10, 9, 8, 7}));
      EXPECT_EQ(bytes4(after.SubnetMask), (std::vector<std::uint8_t>{255, 255, 0, 0}));
    } else {
      EXPECT_EQ(bytes4(after.IPAddr), bytes4(before.IPAddr));
      EXPECT_EQ(bytes4(after.SubnetMask), bytes4(before.SubnetMask));
    }
    // Nothing of a stopped request waits in the port's settings for a later
    // save: they are the adapter's again.
    EXPECT_EQ(port(k4032)->IFW->modified, 0);
    INITFWISCSI running{};
    ASSERT_EQ(SDGetInitFW(port(k4032)->device, &running), 0u);
    EXPECT_EQ(bytes4(image(k4032).IPAddr), bytes4(running.IPAddr));
    EXPECT_EQ(bytes4(image(k4032).SubnetMask), bytes4(running.SubnetMask));
    EXPECT_EQ(image(k4032).TCI, running.TCI);
    image(k4032).Instance = instance;
    if (c.rc == 23 || c.rc == 24) EXPECT_EQ(block_writes(), 0u);
    // A later save of the port writes the adapter's own settings.
    if (c.rc == 23) {
      ZUAPI_ISCSI_HBA_PARAMS empty{};
      EXPECT_EQ(ZUAPI_SetiSCSIHBAParams(inst(k4032), &empty), kSaveEnds);
      EXPECT_EQ(bytes4(stored(k4032).IPAddr), bytes4(before.IPAddr));
    }
    ZUAPI_ISCSI_HBA_PARAMS got{};
    ASSERT_EQ(ZUAPI_GetiSCSIHBAParams(inst(k4032), &got), 0);
    EXPECT_EQ(bytes4(got.IPAddress), bytes4(running.IPAddr));
    // Only a save that wrote a new address resets the port.
    EXPECT_EQ(resets(), c.newAddress ? 1u : 0u);
  }
}

// ---- Port configuration ---------------------------------------------------

// Every field a port has is read and marked; the TCP window size is a field
// of the second-generation chips only. What was read writes back as it is.
TEST_F(IscsiSettings, PortConfigurationReadsAllFieldsOnEveryChip) {
  constexpr std::uint64_t kWindowSize = 0x20000000ull;
  for (const Port& p : kAll) {
    SCOPED_TRACE(p.mac);
    ZUAPI_ISCSI_PORT_CONFIG c{};
    c.ValidMask = 0x80000000ull;
    ASSERT_EQ(ZUAPI_GetiSCSIPortConfig(inst(p), &c), 0);
    const bool second_generation = std::string(p.mac) == kGen2.mac;
    EXPECT_EQ(c.ValidMask, second_generation ? 0xFFFFFFFFull : 0xFFFFFFFFull & ~kWindowSize);
    if (second_generation) EXPECT_EQ(c.TCPMaxWindowSize, image(p).InitFwWord8);
    EXPECT_EQ(ZUAPI_SetiSCSIPortConfig(inst(p), c), kSaveEnds);
    EXPECT_EQ(c.ACBSupported, static_cast<std::uint8_t>(port(p)->IFW->acbSupported));
    EXPECT_EQ(c.ExeThrottle, image(p).DeviceInfo.exeThrottle);
    EXPECT_EQ(c.LargeFrames, image(p).EthernetMTU != 1500 ? 1 : 0);
  }
  EXPECT_EQ(ZUAPI_GetiSCSIPortConfig(inst(k4032), nullptr), 8);
  ZUAPI_ISCSI_PORT_CONFIG c{};
  EXPECT_EQ(ZUAPI_GetiSCSIPortConfig(0xBAD, &c), 8);
  EXPECT_EQ(ZUAPI_SetiSCSIPortConfig(0xBAD, c), 8);
}

TEST_F(IscsiSettings, PortConfigurationWriteSkipsFieldsTheChipDoesNotTake) {
  struct Case {
    const char* what;
    const Port* port;
    std::uint64_t mask;
    bool written;  // something else of the request went into the block
  } cases[] = {
      {"throttle alone on a second-generation chip", &kGen2, 0x800, false},
      {"ZIO value without the mode", &k4032, 0x4000 | 0x8000, true},
      {"0x4022-only options elsewhere", &k4032, 0x10000 | 0x100000 | 0x20000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The port runs with ZIO mode on (value 4): the set starts from it.
    zvsim::IscsiSessions::set_ram_initfw(
        c.port->function,
        fx::ControlBlock().version(4).address("10.0.0.1").ip_options(0x8000).fw_options(0x4000).zio(4).bytes());
    INITFWISCSI& img = image(*c.port);
    const INITFWISCSI flashBefore = stored(*c.port);
    IscsiDriver::clear_requests();
    ZUAPI_ISCSI_PORT_CONFIG cfg{};
    cfg.ValidMask = c.mask;
    cfg.ExeThrottle = 77;
    cfg.ZIOEnableMode = 0;
    cfg.ZINTO = 9;
    cfg.AFWSerlzTaskMngmt = 1;
    cfg.AFWDelayedAck = 1;
    cfg.AFWDeviceTimeouts = 1;
    EXPECT_EQ(ZUAPI_SetiSCSIPortConfig(inst(*c.port), cfg), kSaveEnds);
    const INITFWISCSI after = stored(*c.port);
    // The whole initiator block, never an address block.
    EXPECT_EQ(block_writes(), c.written ? 1u : 0u);
    if (!c.written) {
      EXPECT_EQ(0, std::memcmp(&after, &flashBefore, sizeof after));
      continue;
    }
    EXPECT_EQ(after.DeviceInfo.exeThrottle, img.DeviceInfo.exeThrottle);
    EXPECT_EQ(after.ZIO, 4);
    if (c.mask & 0x4000) EXPECT_EQ(after.FWOptions & 0x4000, 0);
    // Serialized task management stays off; device timeouts (a clear bit
    // means on) were applied.
    if (c.mask & 0x10000) EXPECT_EQ(after.addFWOptions & 0x0408, 0);
  }
}

// A change the command line saved after the inventory read the port
// survives a write of other fields through either record: the write starts
// from the port's settings as the adapter holds them now.
TEST_F(IscsiSettings, AWriteKeepsWhatTheCommandLineChangedSinceTheRead) {
  struct Case {
    const char* what;
    const char* keepAlive;
    std::function<int(std::uint32_t)> write;
    std::function<void(const INITFWISCSI&)> written;
  } cases[] = {
      {"port configuration", "99",
       [](std::uint32_t instance) {
         ZUAPI_ISCSI_PORT_CONFIG cfg{};
         cfg.ValidMask = 0x80000;  // large frames only
         cfg.LargeFrames = 1;
         return ZUAPI_SetiSCSIPortConfig(instance, cfg);
       },
       [](const INITFWISCSI& fw) { EXPECT_NE(fw.EthernetMTU, 1500) << "large frames"; }},
      {"address settings", "98",
       [](std::uint32_t instance) {
         ZUAPI_ISCSI_HBA_PARAMS p{};
         p.ValidMask = 0x8;  // the subnet mask only
         p.SubnetMask = v4(255, 255, 0, 0);
         return ZUAPI_SetiSCSIHBAParams(instance, &p);
       },
       [](const INITFWISCSI& fw) {
         EXPECT_EQ(bytes4(fw.SubnetMask), (std::vector<std::uint8_t>{255, 255, 0, 0}));
       }},
  };
  // The ports run with what they loaded from their flash blocks, as after a
  // start: a reset loads a saved block again.
  zvsim::IscsiSessions::reset();
  const std::string n = std::to_string(inst(k4032));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(zvtest::run_program(ZVITCLI, {"-n", n, "KATO", c.keepAlive}, &out), 0) << out;
    ASSERT_EQ(std::to_string(stored(k4032).DeviceInfo.keepAliveTimeout), c.keepAlive) << "saved by the command line";
    EXPECT_EQ(c.write(inst(k4032)), kSaveEnds);
    const INITFWISCSI after = stored(k4032);
    EXPECT_EQ(std::to_string(after.DeviceInfo.keepAliveTimeout), c.keepAlive);
    c.written(after);
    ASSERT_EQ(zvtest::run_program(ZVITCLI, {"-c", n}, &out), 0) << out;
    EXPECT_THAT(out, ::testing::HasSubstr("KeepAliveTO                         :  " + std::string(c.keepAlive) + "\n"));
  }
}

TEST_F(IscsiSettings, PortConfigurationWriteRoundTrips) {
  ZUAPI_ISCSI_PORT_CONFIG cfg{};
  cfg.ValidMask = 0x2 | 0x200 | 0x2000000 | 0x40000000;
  cfg.HeaderDigests = 1;
  cfg.FirstBurstLen = 4096;
  cfg.TCPWindowScaleEnable = 1;
  cfg.IPv4TTL = 33;
  IscsiDriver::clear_requests();
  EXPECT_EQ(ZUAPI_SetiSCSIPortConfig(inst(k4032), cfg), kSaveEnds);
  EXPECT_GT(block_writes(), 0u);
  const INITFWISCSI after = stored(k4032);
  EXPECT_NE(after.DeviceInfo.iSCSIOptions & 0x2000, 0);
  EXPECT_EQ(after.DeviceInfo.firstBurstSize, 4096);
  EXPECT_EQ(after.DeviceInfo.TCPOptions & 0x0010, 0);  // the bit disables scaling
  EXPECT_EQ(after.DeviceInfo.IPv4TTL, 33);
  // The port's settings were read again: the running ones, which the
  // adapter takes from flash at its next reset.
  INITFWISCSI running{};
  ASSERT_EQ(SDGetInitFW(port(k4032)->device, &running), 0u);
  ZUAPI_ISCSI_PORT_CONFIG got{};
  ASSERT_EQ(ZUAPI_GetiSCSIPortConfig(inst(k4032), &got), 0);
  EXPECT_EQ(got.FirstBurstLen, running.DeviceInfo.firstBurstSize);
  EXPECT_EQ(got.IPv4TTL, running.DeviceInfo.IPv4TTL);
  // A refused value stops the request and keeps nothing of it.
  cfg.ValidMask = 0x200 | 0x400;
  cfg.FirstBurstLen = 2048;
  cfg.MaxBurstLen = 0;  // below the row's range
  IscsiDriver::clear_requests();
  EXPECT_EQ(ZUAPI_SetiSCSIPortConfig(inst(k4032), cfg), 23);
  EXPECT_EQ(block_writes(), 0u);
  EXPECT_EQ(image(k4032).DeviceInfo.firstBurstSize, running.DeviceInfo.firstBurstSize);
  EXPECT_EQ(port(k4032)->IFW->modified, 0);
  EXPECT_EQ(stored(k4032).DeviceInfo.firstBurstSize, 4096);
}

// ---- Boot parameters ------------------------------------------------------

struct BootSetup {
  std::uint16_t flags;
  std::uint16_t dhcpUse;
  std::uint8_t major, minor;
};

// The boot code the port's table found, and its boot settings there and on
// the adapter alike.
void boot_setup(hbaEntry_t* h, const BootSetup& s) {
  HBABOOTCODE& b = h->BootcodeInfo;
  b.BootcodeData.BootcodeValid = 2;
  b.BootcodeData.Flags = s.flags;
  b.BootcodeData.MajorVer = s.major;
  b.BootcodeData.MinorVer = s.minor;
  b.BootcodeData.PriID = 0;
  b.BootcodeData.SecID = 0;
  b.BootcodeDhcpData.UseRequireRootPath = s.dhcpUse;
  b.BootcodeDhcpData.VendorIDLength = 0;
  b.BootcodeDhcpData.AltClientIDLength = 0;
  EXPECT_EQ(SDSetBootcodeInfo(h->device, &b.BootcodeData), 0u);
  // The 0x4010 keeps no DHCP identifiers.
  if (h->hbaModel > 0x4021) EXPECT_EQ(SDSetBootcodeDhcp(h->device, &b.BootcodeDhcpData), 0u);
}

TEST_F(IscsiSettings, BootModeFromTheBootCodeSettings) {
  struct Case {
    std::uint16_t flags;  // high byte: mode bits; 0x80: an IBM board
    std::uint16_t dhcpUse;
    std::uint8_t mode;
  } cases[] = {
      {0x0000, 0, 1},      {0x0100, 0, 2},     {0x0300, 0, 7},      {0x0200, 0x06C0, 5}, {0x0200, 0x0600, 4},
      {0x0200, 0x00C0, 3}, {0x0280, 0x00C0, 0}, {0x0200, 0, 0},     {0x0480, 0x06C0, 6}, {0x0400, 0x06C0, 0},
      {0x0480, 0x0600, 0}, {0x0500, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.dhcpUse);
    boot_setup(port(k4032), {c.flags, c.dhcpUse, 1, 4});
    ZUAPI_ISCSI_BIOS_BOOT_PARAMS p;
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(ZUAPI_GetiSCSIBiosBootParams(inst(k4032), &p), 0);
    EXPECT_EQ(p.BootMode, c.mode);
    EXPECT_EQ(p.ValidMask, 0x1u);
    EXPECT_EQ(p.BootEnableDisable, 0);
  }
}

TEST_F(IscsiSettings, BootParametersRead) {
  hbaEntry_t* h = port(k4032);
  boot_setup(h, {0x0100, 0, 1, 4});
  h->BootcodeInfo.BootcodeData.PriID = 0x80 | 5;
  h->BootcodeInfo.BootcodeData.PriLUN[0] = 7;
  h->BootcodeInfo.BootcodeData.SecID = 6;  // not set: bit 0x80 clear
  std::memcpy(h->BootcodeInfo.BootcodeDhcpData.VendorID, "VENDOR-ID-12", 12);
  h->BootcodeInfo.BootcodeDhcpData.VendorIDLength = 12;
  ZUAPI_ISCSI_BIOS_BOOT_PARAMS p{};
  ASSERT_EQ(ZUAPI_GetiSCSIBiosBootParams(inst(k4032), &p), 0);
  EXPECT_EQ(p.ValidMask, 0x1u | 0x4 | 0x8 | 0x40);
  EXPECT_EQ(p.PriTargetID, 5);
  EXPECT_EQ(p.PriLUN[0], 7);
  EXPECT_EQ(std::string(p.BootVendorID, 12), "VENDOR-ID-12");

  // Boot code older than 1.04: the plain switch, no DHCP identifiers.
  h->BootcodeInfo.BootcodeData.MinorVer = 3;
  ASSERT_EQ(ZUAPI_GetiSCSIBiosBootParams(inst(k4032), &p), 0);
  EXPECT_EQ(p.ValidMask, 0x2u | 0x4 | 0x8);
  EXPECT_EQ(p.BootMode, 0);

  struct Unusable {
    std::uint8_t valid;
    int rc;
  } unusable[] = {{15, 30}, {14, 31}, {13, 32}, {9, 33}, {0, 33}};
  for (const Unusable& u : unusable) {
    SCOPED_TRACE(static_cast<int>(u.valid));
    h->BootcodeInfo.BootcodeData.BootcodeValid = u.valid;
    std::memset(&p, 0xEE, sizeof p);
    EXPECT_EQ(ZUAPI_GetiSCSIBiosBootParams(inst(k4032), &p), u.rc);
    EXPECT_EQ(p.ValidMask, 0u);
    EXPECT_EQ(p.PriTargetID, 0);
  }
  EXPECT_EQ(ZUAPI_GetiSCSIBiosBootParams(0xBAD, &p), 8);
}

TEST_F(IscsiSettings, BootParametersWrite) {
  struct Case {
    const char* what;
    const Port* port;
    BootSetup setup;
    std::uint32_t mask;
    std::uint8_t mode, enable;
    bool resetFails;
    int rc;
    std::optional<std::uint16_t> storedFlags;  // none: nothing written
    std::size_t resets;  // a port that may boot from SAN is not reset
  } cases[] = {
      {"mode 4 without TCP DHCP", &k4032, {0x0100, 0, 1, 4}, 0x1, 4, 0, false, 2, std::nullopt, 0},
      {"mode 2", &k4032, {0x0000, 0, 1, 4}, 0x1, 2, 0, false, 0, 0x0100, 0},
      {"boot turned off", &k4032, {0x0100, 0, 1, 4}, 0x1, 1, 0, false, 0, 0x0000, 1},
      {"boot turned off, the reset fails", &k4032, {0x0100, 0, 1, 4}, 0x1, 1, 0, true, 25, 0x0000, 1},
      {"a target without its LUN", &k4032, {0x0100, 0, 1, 4}, 0x4, 0, 0, false, 2, std::nullopt, 0},
      {"enable switch on 0x4010", &k4010, {0x0002, 0, 1, 4}, 0x2, 0, 2, false, 0, 0x0008, 0},
      {"enable switch value 3", &k4010, {0x0002, 0, 1, 4}, 0x2, 0, 3, false, 2, std::nullopt, 0},
      {"no switch given on 0x4010", &k4010, {0x0002, 0, 1, 4}, 0x4 | 0x8, 0, 0, false, 16400, std::nullopt, 0},
      {"DHCP identifiers on 0x4010", &k4010, {0x0002, 0, 1, 4}, 0x40, 0, 0, false, 35, std::nullopt, 0},
      {"enable switch on a board with modes", &k4032, {0x0100, 0, 1, 4}, 0x2, 0, 2, false, 0, 0x0100, 0},
      {"boot code older than 1.04", &k4032, {0x0100, 0, 1, 3}, 0x4 | 0x8, 0, 0, false, 1, std::nullopt, 0},
      {"enable switch on older boot code", &k4032, {0x0100, 0, 1, 3}, 0x2, 0, 2, false, 34, std::nullopt, 0},
  };
  // The other port of the 0x4032 board does not boot from SAN either.
  boot_setup(port(k4032b), {0x0000, 0, 1, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hbaEntry_t* h = port(*c.port);
    boot_setup(h, c.setup);
    if (c.resetFails) IscsiDriver::set_fault(0x14, 0, {.status = 6});
    const HBABOOTCODE before = h->BootcodeInfo;
    IscsiDriver::clear_requests();
    BOOTCODEINFOISCSI flashBefore{};
    ASSERT_EQ(SDGetBootcodeInfo(h->device, &flashBefore), 0u);
    ZUAPI_ISCSI_BIOS_BOOT_PARAMS p{};
    p.ValidMask = c.mask;
    p.BootMode = c.mode;
    p.BootEnableDisable = c.enable;
    p.PriTargetID = 3;
    p.PriLUN[0] = 1;
    EXPECT_EQ(ZUAPI_SetiSCSIBiosBootParams(inst(*c.port), &p), c.rc);
    IscsiDriver::reset_faults();
    EXPECT_EQ(resets(), c.resets);
    BOOTCODEINFOISCSI flashAfter{};
    ASSERT_EQ(SDGetBootcodeInfo(h->device, &flashAfter), 0u);
    if (c.storedFlags) {
      EXPECT_EQ(flashAfter.Flags & 0xFF0A, *c.storedFlags);
      EXPECT_EQ(h->BootcodeInfo.BootcodeData.Flags & 0xFF0A, *c.storedFlags);
    } else {
      // Nothing written, and the port's settings are as they were.
      EXPECT_EQ(flashAfter.Flags, flashBefore.Flags);
      EXPECT_EQ(flashAfter.PriID, flashBefore.PriID);
      EXPECT_EQ(0, std::memcmp(&h->BootcodeInfo, &before, sizeof before));
    }
  }
}

TEST_F(IscsiSettings, BootIdentifiersAndWriteFailure) {
  hbaEntry_t* h = port(k4032);
  boot_setup(h, {0x0100, 0, 1, 4});
  std::memcpy(h->BootcodeInfo.BootcodeDhcpData.VendorID, "OLDVENDOR", 9);
  h->BootcodeInfo.BootcodeDhcpData.VendorIDLength = 9;
  ZUAPI_ISCSI_BIOS_BOOT_PARAMS p{};
  p.ValidMask = 0x40 | 0x80;  // twelve zero bytes of vendor ID removes it
  std::memcpy(p.BootAltClientID, "CLIENT-TWELV", 12);
  EXPECT_EQ(ZUAPI_SetiSCSIBiosBootParams(inst(k4032), &p), 0);
  EXPECT_EQ(h->BootcodeInfo.BootcodeDhcpData.VendorIDLength, 0);
  EXPECT_EQ(h->BootcodeInfo.BootcodeDhcpData.AltClientIDLength, 12);
  BOOTCODEDHCPISCSI dhcp{};
  ASSERT_EQ(SDGetBootcodeDhcp(h->device, &dhcp), 0u);
  EXPECT_EQ(dhcp.VendorIDLength, 0);
  EXPECT_NE(dhcp.AltClientIDLength, 0);
  const std::uint8_t* alt = h->BootcodeInfo.BootcodeDhcpData.AltClientID;
  EXPECT_EQ(std::string(alt, alt + 12), "CLIENT-TWELV");

  // A write the adapter refuses: its status, and a later read unchanged. The
  // settings are read again first, through the same request (the mailbox).
  const std::uint64_t start = IscsiDriver::calls(0x11, 1);
  BOOTCODEINFOISCSI info{};
  ASSERT_EQ(SDGetBootcodeInfo(h->device, &info), 0u);
  ASSERT_EQ(SDGetBootcodeDhcp(h->device, &dhcp), 0u);
  const auto reads = static_cast<std::uint32_t>(IscsiDriver::calls(0x11, 1) - start);
  IscsiDriver::set_fault(0x11, 1, {.after = reads, .status = 6});
  p = {};
  p.ValidMask = 0x1;
  p.BootMode = 1;
  EXPECT_EQ(ZUAPI_SetiSCSIBiosBootParams(inst(k4032), &p), 139);
  IscsiDriver::reset_faults();
  // The port's settings are the adapter's, which the refused write left.
  BOOTCODEINFOISCSI kept{};
  ASSERT_EQ(SDGetBootcodeInfo(h->device, &kept), 0u);
  EXPECT_EQ(kept.Flags, info.Flags);
  EXPECT_EQ(h->BootcodeInfo.BootcodeData.Flags, info.Flags);
  EXPECT_EQ(0, std::memcmp(&h->BootcodeInfo.BootcodeDhcpData, &dhcp, sizeof dhcp));
  ZUAPI_ISCSI_BIOS_BOOT_PARAMS got{};
  ASSERT_EQ(ZUAPI_GetiSCSIBiosBootParams(inst(k4032), &got), 0);
  EXPECT_EQ(got.BootMode, 2);
  EXPECT_EQ(ZUAPI_SetiSCSIBiosBootParams(0xBAD, &p), 8);
}

// The port table read the boot settings when the inventory was built: a
// write that names the primary target alone keeps the secondary that another
// program set on the adapter since.
TEST_F(IscsiSettings, BootWriteKeepsWhatAnotherProgramChangedSince) {
  hbaEntry_t* h = port(k4032);
  boot_setup(h, {0x0100, 0, 1, 4});
  BOOTCODEINFOISCSI other{};
  ASSERT_EQ(SDGetBootcodeInfo(h->device, &other), 0u);
  other.SecID = 0x80 | 4;
  other.SecLUN[0] = 9;
  ASSERT_EQ(SDSetBootcodeInfo(h->device, &other), 0u);

  ZUAPI_ISCSI_BIOS_BOOT_PARAMS p{};
  p.ValidMask = 0x4 | 0x8;
  p.PriTargetID = 3;
  p.PriLUN[0] = 1;
  EXPECT_EQ(ZUAPI_SetiSCSIBiosBootParams(inst(k4032), &p), 0);
  BOOTCODEINFOISCSI after{};
  ASSERT_EQ(SDGetBootcodeInfo(h->device, &after), 0u);
  EXPECT_EQ(after.PriID, 0x80 | 3);
  EXPECT_EQ(after.PriLUN[0], 1u);
  EXPECT_EQ(after.SecID, 0x80 | 4);
  EXPECT_EQ(after.SecLUN[0], 9u);
  EXPECT_EQ(after.Flags, 0x0100) << "the mode as the adapter had it";
}

// The command line run between the library's read of the port and its
// write finds the port taken and cannot change it there: with waits scaled
// to nothing it gives up at once rather than wait for the library. Run
// again once the library is done, it keeps what the library wrote.
TEST_F(IscsiSettings, NoOtherWriterComesBetweenAWritesReadAndTheWrite) {
  const std::string n = std::to_string(inst(k4032));
  struct Case {
    const char* what;
    std::vector<std::string> other;
    std::function<int(std::uint32_t)> write;
    std::function<void()> library_wrote;
    std::function<void()> other_wrote;
  } cases[] = {
      {"boot settings", {"-sbootcode", n, "7", "2"},
       [](std::uint32_t instance) {
         ZUAPI_ISCSI_BIOS_BOOT_PARAMS p{};
         p.ValidMask = 0x4 | 0x8;
         p.PriTargetID = 3;
         p.PriLUN[0] = 1;
         return ZUAPI_SetiSCSIBiosBootParams(instance, &p);
       },
       [this] {
         BOOTCODEINFOISCSI b{};
         ASSERT_EQ(SDGetBootcodeInfo(port(k4032)->device, &b), 0u);
         EXPECT_EQ(b.PriID, 0x80 | 3);
         EXPECT_EQ(b.PriLUN[0], 1u);
       },
       [this] {
         BOOTCODEINFOISCSI b{};
         ASSERT_EQ(SDGetBootcodeInfo(port(k4032)->device, &b), 0u);
         EXPECT_EQ(b.SecID, 0x80 | 7);
         EXPECT_EQ(b.SecLUN[0], 2u);
       }},
      {"port configuration", {"-n", n, "KATO", "66"},
       [](std::uint32_t instance) {
         ZUAPI_ISCSI_PORT_CONFIG cfg{};
         cfg.ValidMask = 0x80000;  // large frames only
         cfg.LargeFrames = 1;
         return ZUAPI_SetiSCSIPortConfig(instance, cfg);
       },
       [this] { EXPECT_NE(stored(k4032).EthernetMTU, 1500); },
       [this] { EXPECT_EQ(stored(k4032).DeviceInfo.keepAliveTimeout, 66); }},
  };
  zvsim::IscsiSessions::reset();
  zvsim::IscsiSessions::set_entry(k4032.function, 7,
                                  fx::DdbEntry().address("10.0.3.7").name("iqn.2026-01.com.example:t7").port(3260).bytes(),
                                  4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot_setup(port(k4032), {0x0100, 0, 1, 4});
    std::string out;
    int rc = -1;
    g_between = [&] {
      const char* scale = std::getenv("ZV_SLEEP_SCALE");
      const std::optional<std::string> kept = scale != nullptr ? std::optional<std::string>(scale) : std::nullopt;
      setenv("ZV_SLEEP_SCALE", "0", 1);
      rc = zvtest::run_program(ZVITCLI, c.other, &out);
      if (kept)
        setenv("ZV_SLEEP_SCALE", kept->c_str(), 1);
      else
        unsetenv("ZV_SLEEP_SCALE");
    };
    EXPECT_EQ(c.write(inst(k4032)), 0);
    EXPECT_FALSE(g_between) << "the write never came";
    EXPECT_NE(rc, 0) << "came between the read and the write:\n" << out;
    c.library_wrote();
    ASSERT_EQ(zvtest::run_program(ZVITCLI, c.other, &out), 0) << out;
    c.library_wrote();
    c.other_wrote();
  }
}

// ---- Statistics -----------------------------------------------------------

std::uint64_t u64(const std::vector<std::uint8_t>& b, std::size_t word) {
  std::uint64_t v;
  std::memcpy(&v, b.data() + word * 8, 8);
  return v;
}

TEST_F(IscsiSettings, StatisticsListPerChipClass) {
  struct Case {
    const Port* port;
    std::uint32_t rows;
    const char* last;
  } cases[] = {{&k4010, 34, "iSCSI Sequence Error Count"},
               {&k4022, 68, "iSCSI Sequence Error Count"},
               {&k4032, 82, "iSCSI Sequence Error Count"},
               {&kGen2, 82, "iSCSI Sequence Error Count"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port->mac);
    ZUAPI_ISCSI_STAT_ENTRY* rows = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(ZUAPI_GetiSCSIStatistics(inst(*c.port), &rows, &n), 0);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(n, c.rows);
    EXPECT_STREQ(rows[0].Name, "MAC Transmit Frames Count");
    EXPECT_STREQ(rows[n - 1].Name, c.last);
    const auto block = zvsim::iscsi_stats_block(c.port->function, 1040);
    for (std::uint32_t r = 0; r < n; ++r) {
      // The 4010 record's word after its reassembly counter is not shown.
      const std::size_t word = c.port->model == 0x4010 && r >= 13 ? r + 1 : r;
      EXPECT_EQ(rows[r].Value, u64(block, word)) << rows[r].Name;
    }
    if (c.port == &kGen2) {
      EXPECT_STREQ(rows[1].Name, "MAC Transmit BytesCount");
      EXPECT_STREQ(rows[5].Name, "MAC Transmit ControlFrames");
      EXPECT_STREQ(rows[54].Name, "IPv6 Frag Receive Out Of Order Count");
      EXPECT_STREQ(rows[64].Name, "TCP Transmit Delayed ACK Count");
    }
    if (c.port == &k4032) {
      EXPECT_STREQ(rows[1].Name, "MAC Transmit Bytes Count");
      EXPECT_STREQ(rows[64].Name, "TCP TxDelayedACKCount");
    }
    if (c.port == &k4022) EXPECT_STREQ(rows[11].Name, "MAC Transmit MultipleCollisions");
    if (c.port == &k4010) EXPECT_STREQ(rows[13].Name, "IP Receive Packet Error Count");
    ZUAPI_FreeMem(rows);
  }
}

TEST_F(IscsiSettings, StatisticsFailuresAndOtherModels) {
  ZUAPI_ISCSI_STAT_ENTRY* rows = reinterpret_cast<ZUAPI_ISCSI_STAT_ENTRY*>(0x1);
  std::uint32_t n = 7;
  EXPECT_EQ(ZUAPI_GetiSCSIStatistics(0xBAD, &rows, &n), 8);
  EXPECT_EQ(rows, nullptr);

  // A read that fails is reported, not shown as zero counters.
  IscsiDriver::set_fault(0x03, 14, {.status = 6});
  rows = reinterpret_cast<ZUAPI_ISCSI_STAT_ENTRY*>(0x1);
  EXPECT_EQ(ZUAPI_GetiSCSIStatistics(inst(k4032), &rows, &n), 10);
  EXPECT_EQ(rows, nullptr);
  IscsiDriver::reset_faults();

  // Another second-generation model reads as that class.
  port(kGen2)->hbaModel = 0x8442;
  ASSERT_EQ(ZUAPI_GetiSCSIStatistics(inst(kGen2), &rows, &n), 0);
  EXPECT_EQ(n, 82u);
  EXPECT_STREQ(rows[1].Name, "MAC Transmit BytesCount");
  ZUAPI_FreeMem(rows);

  // A model of no class: no rows.
  port(k4010)->hbaModel = 0x4000;
  rows = reinterpret_cast<ZUAPI_ISCSI_STAT_ENTRY*>(0x1);
  EXPECT_EQ(ZUAPI_GetiSCSIStatistics(inst(k4010), &rows, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(rows, nullptr);
}

}  // namespace
