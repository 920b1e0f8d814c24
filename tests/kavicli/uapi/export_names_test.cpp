// The main library as a host sees it: loaded with dlopen, every ZUAPI_ name
// of the list resolves, and a few exports called through prototypes written
// here from the API's description (not the project's headers) answer as
// described on the demo host. A missing or misnamed export, or an argument
// whose width differs from the description, shows here.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "built.h"
#include "private_etc.h"
#include "semaphores.h"
#include "tempdir.h"

namespace {

const char* const kNames[] = {
#include "export_names_nic_iscsi.inc"
#include "export_names_fc.inc"
};

const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

// The host's view of the records it passes whole.
#pragma pack(push, 1)
struct IpAddress {
  std::uint8_t bytes[16];
  std::uint16_t type;
  std::uint16_t reserved;
};
struct PortConfig {
  std::uint64_t validMask;
  std::uint8_t rest[68];
};
#pragma pack(pop)
static_assert(sizeof(IpAddress) == 20 && sizeof(PortConfig) == 76);

class MainLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { handle_ = dlopen(MAIN_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
  void SetUp() override { ASSERT_NE(handle_, nullptr) << dlerror(); }

  template <typename F>
  static F fn(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }

  static inline void* handle_ = nullptr;
};

TEST_F(MainLibrary, EveryListedNameResolves) {
  std::set<std::string> unique;
  for (const char* name : kNames) {
    EXPECT_TRUE(unique.insert(name).second) << name << " listed twice";
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  }
  // The library's whole interface to the host.
  EXPECT_EQ(unique.size(), 162u);
  // A name off the list stays hidden.
  EXPECT_EQ(dlsym(handle_, "ISCSI_SDUpdateiSCSIFW"), nullptr);
  EXPECT_EQ(dlsym(handle_, "NIC_GetLinkProperties"), nullptr);
}

using uapitest::private_etc;

TEST_F(MainLibrary, CallsOnTheDemoHost) {
  if (!private_etc()) GTEST_SKIP() << "/etc/hba.conf is not private to this test (run it through its wrapper)";
  auto init = fn<int (*)(std::int32_t, const char*)>("ZUAPI_Initialize");
  auto uninit = fn<int (*)()>("ZUAPI_Uninitialize");
  ASSERT_EQ(init(0, nullptr), 0);

  EXPECT_EQ(fn<int (*)()>("ZUAPI_NicGetGrellinCoreDump")(), 36);
  fn<void (*)(void*)>("ZUAPI_FreeMem")(nullptr);

  zvtest::TempDir dir{"names"};
  const std::string missing = dir.file("missing.bin");
  const std::string core = dir.file("core.bin");
  EXPECT_EQ(fn<int (*)(std::uint32_t, const char*, std::uint32_t)>("ZUAPI_UpdateFlash")(0, missing.c_str(), 0), 6);

  // 8- and 16-bit arguments: what goes in comes back.
  auto setPxe = fn<int (*)(const char*, std::uint8_t)>("ZUAPI_SetPXEEnabled");
  auto getPxe = fn<int (*)(const char*, std::uint8_t*, std::uint8_t)>("ZUAPI_GetPXEEnabled");
  auto setVlan = fn<int (*)(const char*, std::uint16_t, std::uint8_t)>("ZUAPI_SetPortVLANID_V2");
  auto getVlan = fn<int (*)(const char*, std::uint16_t*, std::uint8_t)>("ZUAPI_GetPortVLANIDV2");
  std::uint8_t pxe = 0xEE;
  std::uint16_t vlan = 0;
  ASSERT_EQ(setPxe("vmnic5", 1), 0);
  ASSERT_EQ(getPxe("vmnic5", &pxe, 1), 0);
  EXPECT_EQ(pxe, 1);
  ASSERT_EQ(setVlan("vmnic5", 0x0ABC, 0), 0);
  ASSERT_EQ(getVlan("vmnic5", &vlan, 1), 0);
  EXPECT_EQ(vlan, 0x0ABC);

  // The iSCSI exports on the demo host's first iSCSI port (an older chip).
  // A port configuration save ends at the engine's target write, which
  // answers "not supported" until its unit exists: 25.
  const IpAddress address{{127, 0, 0, 1}, 0, 0};
  const PortConfig config{};
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  char text[64] = {};
  const struct {
    const char* name;
    int rc;
    int want;
  } rows[] = {
      // No image: the update fails.
      {"ZUAPI_UpdateiSCSIFW",
       fn<int (*)(std::uint32_t, const char*, std::uint16_t, std::uint32_t)>("ZUAPI_UpdateiSCSIFW")(0, missing.c_str(),
                                                                                                  1, 0),
       6},
      // The driver's script saved a dump of the port's SCSI host.
      {"ZUAPI_SDGetCoreDump",
       fn<int (*)(std::uint32_t, std::uint64_t, const char*)>("ZUAPI_SDGetCoreDump")(0, 1, core.c_str()), 0},
      {"ZUAPI_GetiSCSITCPOptions", fn<int (*)(std::uint32_t, std::uint16_t*)>("ZUAPI_GetiSCSITCPOptions")(0, &u16),
       0},
      // The older chips have no beacon.
      {"ZUAPI_SetBeaconing", fn<int (*)(std::uint32_t, std::uint32_t)>("ZUAPI_SetBeaconing")(0, 1), 10},
      {"ZUAPI_ConvertIPAddressToString",
       fn<int (*)(IpAddress, char*)>("ZUAPI_ConvertIPAddressToString")(address, text), 0},
      {"ZUAPI_SDDiagPing",
       fn<int (*)(std::uint32_t, IpAddress, std::uint16_t, std::uint32_t)>("ZUAPI_SDDiagPing")(0, address, 64, 0), 0},
      // The demo port runs with a valid address: its settings save.
      {"ZUAPI_SetiSCSIPortConfig", fn<int (*)(std::uint32_t, PortConfig)>("ZUAPI_SetiSCSIPortConfig")(0, config), 0},
      // The demo port's boot code is supported: the DHCP gate answers.
      {"ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp",
       fn<int (*)(std::uint32_t, std::uint32_t*)>("ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp")(0, &u32), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(row.rc, row.want) << row.name;
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(zvtest::read_file(core), "zva4xxx firmware dump of host64, 20241201_093000\n");
  EXPECT_EQ(uninit(), 0);
}

}  // namespace
