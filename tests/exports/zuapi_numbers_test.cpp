// Every unified-API export that takes an iSCSI instance or portal, a Fibre
// Channel handle, an adapter index or a VF number, on the demo host after
// initialisation (in a private mount namespace, hba_conf_namespace.sh): -1,
// one past the end, 256 and the largest value of the argument's type are
// each refused and change nothing the host keeps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "private_etc.h"
#include "settings/savenvram.h"
#include "semaphores.h"
#include "state_signature.h"
#include "tempdir.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/exports/iscsi_exports.h"
#include "uapi/exports/nic_exports.h"
#include "uapi/exports/own_exports.h"
#include "uapi/zuapi.h"
#include "zv/paths.h"

namespace {

const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

// The settings writers' adapter locks, which the credit-recovery row takes.
class RemoveAdapterLocks : public ::testing::Environment {
 public:
  void TearDown() override { zvtest::remove_semaphores({static_cast<key_t>(0x3DA)}); }
};
const auto* const kRemoveLocks = ::testing::AddGlobalTestEnvironment(new RemoveAdapterLocks);

struct Row {
  const char* name;
  std::uint64_t end;  // one past the last valid number
  std::uint64_t max;  // the largest value of the argument's type
  std::function<int(std::uint64_t)> call;
};

class ZuapiNumbers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!uapitest::private_etc()) return;
    std::filesystem::create_directories(zv::sysroot() + "/var/log");
    initialised_ = ZUAPI_Initialize(0x1, nullptr) == 0;
  }
  static void TearDownTestSuite() {
    if (initialised_) ZUAPI_Uninitialize();
    initialised_ = false;
  }
  void SetUp() override {
    if (!uapitest::private_etc()) GTEST_SKIP() << "/etc/hba.conf is not private to this test (run it through its wrapper)";
    ASSERT_TRUE(initialised_);
  }

  static std::string state_dir() {
    const char* set = std::getenv("ZV_SIM_STATE");
    return set != nullptr && *set != '\0' ? set : zv::sys_path("/var/tmp/zvsim");
  }

  void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      for (std::uint64_t v : {r.max, r.end, std::uint64_t{256}, r.max - 1}) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        const zvtest::StateSignature before = zvtest::state_signature(state_dir());
        EXPECT_NE(r.call(v), 0);
        const zvtest::StateSignature after = zvtest::state_signature(state_dir());
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
      }
    }
  }

  // One past the highest iSCSI instance and the NIC interface of a port.
  static std::uint32_t iscsi_end() {
    std::uint32_t end = 0;
    for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr; a = a->Next)
      for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next)
        for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr; e = e->Next)
          if (e->ProtocolType == ZUAPI_PROTOCOL_ISCSI) end = std::max(end, e->Info.iSCSIInfo.DeviceInstance + 1);
    return end;
  }

  static inline bool initialised_ = false;
  zvtest::TempDir dir_{"zuapinum"};
};

TEST_F(ZuapiNumbers, IscsiInstancesAndPortals) {
  const std::uint32_t end = iscsi_end();
  ASSERT_GT(end, 0u);
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  ZUAPI_HBAISCSIPORTAL portal{};
  ZUAPI_ISCSI_DCBX_CNTRL_PARAM control{};
  auto tlvs = std::make_unique<ZUAPI_ISCSI_DCBX_TLV_DATA>();
  ZUAPI_ISCSI_DCBX_PORT_CONFIG dcbx{};
  ZUAPI_ISCSI_MINIDUMP_CONFIG minidump{};
  ZUAPI_ISCSI_HBA_PARAMS hba{};
  ZUAPI_ISCSI_PORT_CONFIG port{};
  ZUAPI_ISCSI_BIOS_BOOT_PARAMS boot{};
  std::uint16_t u16 = 0;
  std::uint8_t u8 = 0;
  std::uint32_t word = 0;
  const ZUAPI_ISCSIIPADDR address{{127, 0, 0, 1}, 0, 0};
  const std::string image = dir_.file("image.bin");
  std::ofstream(image) << std::string(64, 'i');
  const std::string dump = dir_.file("dump.bin");

  run({
      {"ZUAPI_UpdateiSCSIFW", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_UpdateiSCSIFW(u32(v), image.c_str(), 1, 0); }},
      {"ZUAPI_GetHbaDevicePortalPropertyiSCSI", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetHbaDevicePortalPropertyiSCSI(u32(v), 0, &portal); }},
      {"ZUAPI_SDGetCoreDump", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SDGetCoreDump(u32(v), 0, dump.c_str()); }},
      {"ZUAPI_GetiSCSIBootcodeDataFlags", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetiSCSIBootcodeDataFlags(u32(v), &u16); }},
      {"ZUAPI_GetiSCSITCPOptions", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetiSCSITCPOptions(u32(v), &u16); }},
      {"ZUAPI_IsBootCodeSupported", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_IsBootCodeSupported(u32(v), &u8); }},
      {"ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp(u32(v), &word); }},
      {"ZUAPI_SetBeaconing", end, UINT32_MAX, [&](std::uint64_t v) { return ZUAPI_SetBeaconing(u32(v), 1); }},
      {"ZUAPI_PerformLoopBackTest", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_PerformLoopBackTest(u32(v), 8); }},
      {"ZUAPI_SDGetiDCBXData", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SDGetiDCBXData(u32(v), &control, tlvs.get()); }},
      {"ZUAPI_SDGetiDCBXConfig", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SDGetiDCBXConfig(u32(v), &dcbx); }},
      {"ZUAPI_SDSetiDCBXConfig", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SDSetiDCBXConfig(u32(v), &dcbx); }},
      {"ZUAPI_SDIGetMiniDumpConfig", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SDIGetMiniDumpConfig(u32(v), &minidump); }},
      {"ZUAPI_SDISetMiniDumpConfig", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SDISetMiniDumpConfig(u32(v), &minidump); }},
      {"ZUAPI_SDDiagPing", end, UINT32_MAX, [&](std::uint64_t v) { return ZUAPI_SDDiagPing(u32(v), address, 64, 0); }},
      {"ZUAPI_GetiSCSIHBAParams", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetiSCSIHBAParams(u32(v), &hba); }},
      {"ZUAPI_SetiSCSIHBAParams", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SetiSCSIHBAParams(u32(v), &hba); }},
      {"ZUAPI_GetiSCSIPortConfig", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetiSCSIPortConfig(u32(v), &port); }},
      {"ZUAPI_SetiSCSIPortConfig", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SetiSCSIPortConfig(u32(v), port); }},
      {"ZUAPI_GetiSCSIBiosBootParams", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_GetiSCSIBiosBootParams(u32(v), &boot); }},
      {"ZUAPI_SetiSCSIBiosBootParams", end, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_SetiSCSIBiosBootParams(u32(v), &boot); }},
      {"ZUAPI_GetiSCSIStatistics", end, UINT32_MAX,
       [&](std::uint64_t v) {
         ZUAPI_ISCSI_STAT_ENTRY* rows = nullptr;
         std::uint32_t count = 0;
         const int rc = ZUAPI_GetiSCSIStatistics(u32(v), &rows, &count);
         ZUAPI_FreeMem(rows);
         return rc;
       }},
      {"ZUAPI_iSCSIGetVpd", end, UINT32_MAX,
       [&](std::uint64_t v) {
         char* text = nullptr;
         std::uint32_t length = 0;
         const int rc = ZUAPI_iSCSIGetVpd(u32(v), &text, &length);
         ZUAPI_FreeMem(text);
         return rc;
       }},
  });
}

// A port has one portal, named by 0 or the port's physical port number (0 or
// 1); any other number names no portal and is refused, not answered with
// the port's own.
TEST_F(ZuapiNumbers, IscsiPortalIndexes) {
  const std::uint32_t end = iscsi_end();
  ASSERT_GT(end, 0u);
  const std::uint32_t instance = end - 1;
  ZUAPI_HBAISCSIPORTAL portal{};
  ASSERT_EQ(ZUAPI_GetHbaDevicePortalPropertyiSCSI(instance, 0, &portal), 0);
  const auto u16 = [](std::uint64_t v) { return static_cast<std::uint16_t>(v); };
  run({
      {"ZUAPI_GetHbaDevicePortalPropertyiSCSI (portal)", 2, UINT16_MAX,
       [&](std::uint64_t v) {
         ZUAPI_HBAISCSIPORTAL answer{};
         return ZUAPI_GetHbaDevicePortalPropertyiSCSI(instance, u16(v), &answer);
       }},
  });
}

// The ping's IPv6 option bits are 32 bits wide here and 16 in the device
// library's request: bits past 16 are refused, never dropped so that an
// IPv6 option reads as none.
TEST_F(ZuapiNumbers, IscsiPingOptionBits) {
  const std::uint32_t instance = iscsi_end() - 1;
  const ZUAPI_ISCSIIPADDR address{{127, 0, 0, 1}, 0, 0};
  ASSERT_EQ(ZUAPI_SDDiagPing(instance, address, 64, 0), 0);
  for (const std::uint32_t bits : {0xFFFFFFFFu, 0x10000u, 0x10001u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(bits);
    const zvtest::StateSignature before = zvtest::state_signature(state_dir());
    EXPECT_NE(ZUAPI_SDDiagPing(instance, address, 64, bits), 0);
    EXPECT_EQ(zvtest::state_signature(state_dir()), before);
  }
}

// A boot target id is 7 bits beside the bit that says it is set: an id of
// 128 or more is refused (2), never stored so that it reads back as the
// target its low 7 bits name (200 as 72), and nothing is written.
TEST_F(ZuapiNumbers, IscsiBootTargetIds) {
  const std::uint32_t instance = iscsi_end() - 1;
  constexpr std::uint32_t kPrimary = 0x4 | 0x8, kSecondary = 0x10 | 0x20;
  ZUAPI_ISCSI_BIOS_BOOT_PARAMS set{};
  set.ValidMask = kPrimary | kSecondary;
  set.PriTargetID = 5;
  set.SecTargetID = 6;
  ASSERT_EQ(ZUAPI_SetiSCSIBiosBootParams(instance, &set), 0);
  struct Field {
    const char* name;
    std::uint32_t mask;
    std::uint8_t ZUAPI_ISCSI_BIOS_BOOT_PARAMS::*id;
  };
  for (const Field& f : {Field{"primary", kPrimary, &ZUAPI_ISCSI_BIOS_BOOT_PARAMS::PriTargetID},
                         Field{"secondary", kSecondary, &ZUAPI_ISCSI_BIOS_BOOT_PARAMS::SecTargetID}}) {
    for (const std::uint8_t id : {std::uint8_t{0xFF}, std::uint8_t{0x80}, std::uint8_t{200}, std::uint8_t{0xFE}}) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(id));
      ZUAPI_ISCSI_BIOS_BOOT_PARAMS asked{};
      asked.ValidMask = f.mask;
      asked.*f.id = id;
      const zvtest::StateSignature before = zvtest::state_signature(state_dir());
      EXPECT_EQ(ZUAPI_SetiSCSIBiosBootParams(instance, &asked), 2);
      EXPECT_EQ(zvtest::state_signature(state_dir()), before);
      ZUAPI_ISCSI_BIOS_BOOT_PARAMS now{};
      ASSERT_EQ(ZUAPI_GetiSCSIBiosBootParams(instance, &now), 0);
      EXPECT_EQ(now.PriTargetID, 5);
      EXPECT_EQ(now.SecTargetID, 6);
    }
  }
}

// The BB-credit recovery value of a 32 Gb port is 4 bits: a larger one is
// refused (-1) and the board configuration is not written, never stored as
// its low bits.
TEST_F(ZuapiNumbers, FibreChannelCreditRecoveryValue) {
  ZUAPI_SDMDevice* port = nullptr;
  for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr && port == nullptr; a = a->Next)
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr && port == nullptr; p = p->Next)
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr && port == nullptr; e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_FC && ZUAPI_FCSetBBCSupportInfo(&e->Info.FCInfo.SDMDevice, 1, 5) == 0)
          port = &e->Info.FCInfo.SDMDevice;
  ASSERT_NE(port, nullptr) << "the demo host has a 32 Gb Fibre Channel port";
  // 256 does not fit the byte: the middle of the values past 15 stands in.
  for (const std::uint8_t v : {std::uint8_t{0xFF}, std::uint8_t{16}, std::uint8_t{0x80}, std::uint8_t{0xFE}}) {
    SCOPED_TRACE(v);
    const zvtest::StateSignature before = zvtest::state_signature(state_dir());
    EXPECT_NE(ZUAPI_FCSetBBCSupportInfo(port, 1, v), 0);
    EXPECT_EQ(zvtest::state_signature(state_dir()), before);
  }
}

TEST_F(ZuapiNumbers, AdapterIndexesAndFibreChannelHandles) {
  const std::uint32_t adapters = ZUAPI_GetAdapterCount();
  ASSERT_GT(adapters, 0u);
  const std::string image = dir_.file("image.bin");
  std::ofstream(image) << std::string(64, 'i');
  // Fibre Channel handles are the ports' places in the driver library's
  // table, from 1. The port number beside a handle is taken and not used by
  // the driver library (the handle alone names the port, whatever number a
  // host passes with it), so only the handle is rowed.
  std::uint32_t fc_ports = 0;
  for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr; a = a->Next)
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next)
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr; e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_FC) ++fc_ports;
  ASSERT_GT(fc_ports, 0u);
  const std::uint64_t past_handle = 64;  // past the driver library's table of ports
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };

  run({
      {"ZUAPI_UpdateFlash", adapters, UINT32_MAX,
       [&](std::uint64_t v) { return ZUAPI_UpdateFlash(u32(v), image.c_str(), 0); }},
      {"ZUAPI_GetHbaDevicePortProperty", past_handle, UINT32_MAX,
       [&](std::uint64_t v) {
         ZUAPI_DEVICEPORTPROPERTY p{};
         return ZUAPI_GetHbaDevicePortProperty(u32(v), 0, &p);
       }},
      {"ZUAPI_GetVpd", past_handle, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint8_t vpd[1024] = {};
         std::uint32_t size = sizeof vpd;
         return ZUAPI_GetVpd(u32(v), 0, vpd, &size);
       }},
      {"ZUAPI_SDGetFwDump", past_handle, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t size = 0;
         return ZUAPI_SDGetFwDump(u32(v), 0, nullptr, &size);
       }},
      {"ZUAPI_SDGetFwDump2", past_handle, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint8_t* buffer = nullptr;
         std::uint32_t size = 0;
         const int rc = ZUAPI_SDGetFwDump2(u32(v), 0, &buffer, &size);
         ZUAPI_FreeMem(buffer);
         return rc;
       }},
      {"ZUAPI_SDGetTraceBuffer", past_handle, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint8_t* buffer = nullptr;
         std::uint32_t size = 0;
         const int rc = ZUAPI_SDGetTraceBuffer(u32(v), &buffer, &size);
         ZUAPI_FreeMem(buffer);
         return rc;
       }},
  });
}

// A NIC function's virtual functions through the unified API: a VF number
// the function lacks, or more VFs than it offers, is refused by name of the
// interface and nothing is written.
TEST_F(ZuapiNumbers, NicVirtualFunctions) {
  const char* const nic = "vmnic3";
  std::uint32_t on = 1, vf1 = 4, vf2 = 0, r = 0;
  ASSERT_EQ(ZUAPI_SetSRIOVStatus(nic, &on, &vf1, &vf2, &r), 0);
  ASSERT_EQ(ZUAPI_SRIOVCreateVfs(nic, 4, &r), 0);
  CNA_SRIOV_PF_INFO pf{};
  ASSERT_EQ(ZUAPI_SRIOVGetPfInfo(nic, &pf, &r), 0);
  const std::uint64_t vfs = pf.num_vfs;
  ASSERT_EQ(vfs, 4u);
  const CNA_MACADDR mac{{0x02, 0, 0, 0, 0, 0x79}};
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  run({
      {"ZUAPI_SRIOVGetVfInfo", vfs, UINT32_MAX,
       [&](std::uint64_t v) {
         CNA_SRIOV_VF_INFO info{};
         std::uint32_t reserved = 0;
         return ZUAPI_SRIOVGetVfInfo(nic, u32(v), &info, &reserved);
       }},
      {"ZUAPI_SRIOVSetVfMacAddress", vfs, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t reserved = 0;
         return ZUAPI_SRIOVSetVfMacAddress(nic, u32(v), mac, &reserved);
       }},
      {"ZUAPI_SRIOVSetVfPortVlanId", vfs, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t reserved = 0;
         return ZUAPI_SRIOVSetVfPortVlanId(nic, u32(v), 300, &reserved);
       }},
      {"ZUAPI_SRIOVSetVfAntiMacSpoofChk", vfs, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t reserved = 0;
         return ZUAPI_SRIOVSetVfAntiMacSpoofChk(nic, u32(v), 0, &reserved);
       }},
      {"ZUAPI_SRIOVSetVfBandwidth", vfs, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t reserved = 0;
         return ZUAPI_SRIOVSetVfBandwidth(nic, u32(v), 10, 50, &reserved);
       }},
      {"ZUAPI_SRIOVCreateVfs", std::uint64_t{pf.total_vfs} + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         std::uint32_t reserved = 0;
         return ZUAPI_SRIOVCreateVfs(nic, u32(v), &reserved);
       }},
  });
}

// A partitioned adapter's function count beside the caller's records: a
// count the adapter lacks, or one the records' size does not hold, is
// refused before the adapter is written.
TEST_F(ZuapiNumbers, PartitionFunctionCounts) {
  ZUAPI_AdapterEntry* npar = nullptr;
  for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr && npar == nullptr; a = a->Next)
    if (a->NparInfo.NparCapable != 0 && a->NparInfo.IfName[0] != '\0') npar = a;
  ASSERT_NE(npar, nullptr) << "the demo host has a partitioned adapter";
  ASSERT_EQ(ZUAPI_RefreshNPARInfo(npar), 0);
  const ZUAPI_NPARBuffer config = npar->NparInfo.NparConfig;
  const ZUAPI_NPARBuffer esw = npar->NparInfo.ESwitchConfig;
  ASSERT_GT(config.Count, 0u);
  ASSERT_NE(config.Data, nullptr);
  ASSERT_EQ(esw.Count, config.Count);
  ASSERT_NE(esw.Data, nullptr);
  ZUAPI_NPARBuffer region{};
  ASSERT_EQ(ZUAPI_NparK7XReadActiveNparRegion_V2(npar, &region), 0);
  ASSERT_EQ(region.Count, config.Count);
  const std::uint64_t end = config.Count + 1;
  const auto u32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  run({
      {"ZUAPI_NparSetNparConfig_V2", end, UINT32_MAX,
       [&](std::uint64_t v) {
         return ZUAPI_NparSetNparConfig_V2(npar, u32(v), config.Size, static_cast<const CNA_NPAR_CFG_V2*>(config.Data));
       }},
      {"ZUAPI_NparSetESwitchConfig_V2", end, UINT32_MAX,
       [&](std::uint64_t v) {
         return ZUAPI_NparSetESwitchConfig_V2(npar, u32(v), esw.Size, static_cast<const CNA_NPAR_ESW_CFG_T_V2*>(esw.Data));
       }},
      {"ZUAPI_NparK7XWriteActiveNparRegion_V2", end, UINT32_MAX,
       [&](std::uint64_t v) {
         const ZUAPI_NPARBuffer asked{u32(v), region.Size, region.Data};
         return ZUAPI_NparK7XWriteActiveNparRegion_V2(npar, &asked);
       }},
      // The size against the same, right, count.
      {"ZUAPI_NparSetNparConfig_V2 (size)", std::uint64_t{config.Size} + 1, UINT32_MAX,
       [&](std::uint64_t v) {
         return ZUAPI_NparSetNparConfig_V2(npar, config.Count, u32(v), static_cast<const CNA_NPAR_CFG_V2*>(config.Data));
       }},
  });
  ZUAPI_FreeMem(region.Data);
}

// The host's name into the caller's buffer: a room too short for the whole
// name is refused (4) with the room it needs, and not a byte is written.
TEST_F(ZuapiNumbers, OsNameRoom) {
  std::int32_t needed = 0;
  ASSERT_EQ(ZUAPI_GetOSName(nullptr, &needed), 4);
  ASSERT_GT(needed, 1);
  std::vector<char> whole(static_cast<std::size_t>(needed), 'o');
  std::int32_t length = needed;
  ASSERT_EQ(ZUAPI_GetOSName(whole.data(), &length), 0);
  ASSERT_NE(std::memchr(whole.data(), '\0', whole.size()), nullptr);
  for (const std::int32_t room : {-1, 0, 1, needed - 1, INT32_MIN}) {
    SCOPED_TRACE(room);
    std::vector<char> buffer(static_cast<std::size_t>(needed), 'o');
    length = room;
    EXPECT_EQ(ZUAPI_GetOSName(buffer.data(), &length), 4);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(buffer, std::vector<char>(static_cast<std::size_t>(needed), 'o'));
  }
}

// A room beside the caller's text that cannot hold the label and its space
// is refused before a byte is copied, never cut.
TEST(ZuapiNumbersPure, DefinitionLinePrefixRoom) {
  const char line[] = "Vendor ID 2 = 4215";
  const int needed = static_cast<int>(sizeof "Vendor ID 2 = ");
  for (const int room : {-1, 0, 1, needed - 1, INT_MIN}) {
    SCOPED_TRACE(room);
    char prefix[64];
    std::memset(prefix, 'p', sizeof prefix);
    int bytes = -7;
    testing::internal::CaptureStdout();
    EXPECT_NE(BuildPreFixStringFromDefFile(line, 1, prefix, room, &bytes), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(prefix, sizeof prefix), std::string(sizeof prefix, 'p'));
    EXPECT_EQ(bytes, -7);
  }
  char prefix[64] = "";
  int bytes = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(BuildPreFixStringFromDefFile(line, 1, prefix, needed, &bytes), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(prefix, "Vendor ID 2 = ");
}

}  // namespace
