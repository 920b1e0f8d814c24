// The NIC and iSCSI exports on the demo host after initialisation, in a
// private mount namespace (hba_conf_namespace.sh): each NIC export answers
// as its layer function does for the same arguments (result and what it
// wrote), the narrow and by-value arguments reach the layer intact, the
// flash update's own work (file check, failure text, update count), the
// iSCSI exports passing on their layer's answer, and the two exports with
// no layer.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "private_etc.h"
#include "semaphores.h"
#include "tempdir.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/exports/iscsi_exports.h"
#include "uapi/exports/layer_call.h"
#include "uapi/exports/nic_exports.h"
#include "uapi/exports/own_exports.h"
#include "uapi/iscsi/iscsi_ops.h"
#include "uapi/nic/nic_flash.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/nic/npar_config.h"
#include "uapi/zuapi.h"
#include "zv/paths.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The flash call of the converged library, or the test's answer in its
// place; it records the update count the call saw.
struct FlashStandIn {
  bool answer = false;
  CNA_STATUS status = 0;
  int calls = 0;
  std::uint32_t countDuringCall = 0;
} g_flash;

}  // namespace

// Defined in the test program with C linkage, this has the library's own symbol name and the
// dynamic linker finds it first, so the flash call made under the export lands here. The signature
// has to stay the same as the library's, since the calling code was compiled against that one.
extern "C" CNA_STATUS cnaLoadFlashImageV2(CNA_HANDLE adapter, const char* path, std::uint8_t reset,
                                          CNA_FLASH_PROGRESS_FN progress) {
  static auto real = reinterpret_cast<CNA_STATUS (*)(CNA_HANDLE, const char*, std::uint8_t, CNA_FLASH_PROGRESS_FN)>(
      dlsym(RTLD_NEXT, "cnaLoadFlashImageV2"));
  ++g_flash.calls;
  // Read here, before either way out, because the export takes its count back before it returns
  // and a test could not see it afterwards.
  g_flash.countDuringCall = gFlashUpdateInProgress.load();
  if (g_flash.answer) return g_flash.status;
  return real(adapter, path, reset, progress);
}

namespace {

// The constant exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest owns the object from then on, so it must not be deleted here.
const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

using uapitest::private_etc;

// Reads the whole log afresh on each call; a log that does not exist yet gives an empty string.
// Tests keep the text from before a step and cut that length off the later text, which leaves the
// lines the step wrote. This relies on the log growing at its end only.
std::string read_log() {
  std::ifstream in(zv::sysroot() + "/var/log/zuapi.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the object's raw memory, padding included, so callers zero or pattern their records first;
// otherwise leftover stack bytes would count as differences. The parameter is a reference, so an
// array keeps its full size: a 512-byte buffer gives 512 bytes, not the size of a pointer.
template <typename T>
std::string bytes_of(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// What one call answered and wrote.
struct Outcome {
  int rc;
  // Raw output bytes, or an empty string for calls whose result code is all that is compared.
  std::string written;
  bool operator==(const Outcome&) const = default;
};

// Both functions take the interface name alone. The remaining arguments are fixed inside the row,
// which lets calls with quite different signatures share one table.
struct Row {
  const char* name;
  std::function<Outcome(const char* ifName)> layer;
  std::function<Outcome(const char* ifName)> exported;
};

// The same call through the layer function and through the export.
template <typename Fn, typename Call>
Row same(const char* name, Fn* layer, Fn* exported, Call call) {
  // Both pointers are deduced as the same Fn, so an export whose signature drifts from its layer
  // function no longer compiles here. The call object is copied into each closure and runs the
  // same code on both sides, with the function pointer as the one difference.
  return Row{name, [=](const char* n) { return call(layer, n); }, [=](const char* n) { return call(exported, n); }};
}

// The library is initialised once for the whole suite, so the tests share one inventory and one
// set of port settings. A test that changes a shared counter has to put it back, while g_flash is
// reset before each test.
class Exports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the private namespace the library is not started at all, and SetUp then skips each
    // test.
    if (!private_etc()) return;
    // The log opens only where its folder exists.
    std::filesystem::create_directories(zv::sysroot() + "/var/log");
    // A failed initialisation is only noted here; the assertion in SetUp reports it for each test.
    initialised_ = ZUAPI_Initialize(0x1, nullptr) == 0;
    // Error and information lines too, not only debug lines.
    gTraceLevel = 0x7;
  }
  static void TearDownTestSuite() {
    // Runs only after a successful start, so that start and tear-down stay paired.
    if (initialised_) ZUAPI_Uninitialize();
    initialised_ = false;
  }
  void SetUp() override {
    // The skip returns from SetUp at once. It has to come before the assertion, because
    // initialised_ is false in this case too and a skip would otherwise be reported as a failure.
    if (!private_etc()) GTEST_SKIP() << "/etc/hba.conf is not private to this test (run it through its wrapper)";
    ASSERT_TRUE(initialised_);
    // Drops the answer and the counts a previous test left, so that each test starts with
    // forwarding on and zero calls.
    g_flash = FlashStandIn{};
  }

  // Returns the inventory's own entry, not a copy, so a refresh through this pointer changes what
  // later tests see. The comparison is bounded by the field's size because a serial number that
  // fills the field need not end in a zero byte. An unknown serial gives null.
  static ZUAPI_AdapterEntry* adapter(const char* serial) {
    for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr; a = a->Next)
      if (std::strncmp(a->SerialNumber, serial, sizeof a->SerialNumber) == 0) return a;
    return nullptr;
  }
  // Walks adapters, then their ports, then each port's protocols. The protocol type is tested
  // first so that NICInfo is read from NIC entries alone. Returns null when no entry carries the
  // name.
  static const ZUAPI_ProtocolEntry* nic_entry(const char* ifName) {
    for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr; a = a->Next)
      for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next)
        for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr; e = e->Next)
          if (e->ProtocolType == ZUAPI_PROTOCOL_NIC && std::strcmp(e->Info.NICInfo.PortProperties.IfName, ifName) == 0)
            return e;
    return nullptr;
  }

  static inline bool initialised_ = false;
  // GoogleTest builds a new fixture object for each test, so each test gets a TempDir of its own.
  zvtest::TempDir dir_{"exports"};
};

// The demo host's K7X converged port, a plain NIC port, an interface no
// adapter has, and none.
const char* const kInterfaces[] = {"vmnic2", "vmnic4", "vmnic99", nullptr};

// Each row's generic lambda runs twice per interface, once with the layer function as f and once
// with the export. Outputs start from the same bytes in both runs, so an output that just one side
// writes shows up as a difference.
std::vector<Row> interface_rows() {
  // The first byte, 2, marks a locally administered address and leaves the multicast bit clear, so
  // this is a well-formed unicast address: 02:5a:1e:00:00:09.
  const CNA_MACADDR mac{{2, 0x5a, 0x1e, 0, 0, 9}};
  return {
      same("GetLinkProperties", NIC_GetLinkProperties, ZUAPI_GetLinkProperties,
           [](auto f, const char* n) {
             CNA_LINK_PROPERTIES l{};
             // Braced initialisers are evaluated from left to right, so the call has finished
             // writing l before its bytes are taken. With parentheses the order would be open. The
             // other rows written this way rely on the same rule.
             return Outcome{f(n, &l), bytes_of(l)};
           }),
      same("GetTransceiverDMIData", NIC_GetTransceiverDMIData, ZUAPI_GetTransceiverDMIData,
           [](auto f, const char* n) {
             std::uint8_t dmi[512] = {};
             // Goes in as the buffer's capacity and is compared as the call left it. The whole 512
             // bytes are compared as well, so a stray write past the reported size also shows.
             std::uint32_t size = sizeof dmi;
             const int rc = f(n, &size, dmi);
             return Outcome{rc, bytes_of(size) + bytes_of(dmi)};
           }),
      same("GetAdapterVersions", NIC_GetAdapterVersions, ZUAPI_GetAdapterVersions,
           [](auto f, const char* n) {
             CNA_IMAGEVERSIONS v{};
             return Outcome{f(n, &v), bytes_of(v)};
           }),
      same("GetPortTestCapabilities", NIC_GetPortTestCapabilities, ZUAPI_GetPortTestCapabilities,
           [](auto f, const char* n) {
             CNA_PORT_TEST_CAPABILITIES c{};
             return Outcome{f(n, &c), bytes_of(c)};
           }),
      same("GetDCBXConfig", NIC_GetDCBXConfig, ZUAPI_GetDCBXConfig,
           [](auto f, const char* n) {
             CNA_DCBX_PORT_CONFIG c{};
             return Outcome{f(n, &c), bytes_of(c)};
           }),
      same("GetSRIOVCapabilities", NIC_GetSRIOVCapabilities, ZUAPI_GetSRIOVCapabilities,
           [](auto f, const char* n) {
             // Neighbouring elements of one array serve as the separate outputs, so a single
             // bytes_of covers them both and would also show them swapped.
             std::uint32_t c[2] = {};
             return Outcome{f(n, &c[0], &c[1]), bytes_of(c)};
           }),
      same("GetSRIOVStatus_v2", NIC_GetSRIOVStatus_v2, ZUAPI_GetSRIOVStatus_v2,
           [](auto f, const char* n) {
             std::uint32_t s[4] = {};
             return Outcome{f(n, &s[0], &s[1], &s[2], &s[3]), bytes_of(s)};
           }),
      same("SRIOVGetPfInfo", NIC_SRIOVGetPfInfo, ZUAPI_SRIOVGetPfInfo,
           [](auto f, const char* n) {
             CNA_SRIOV_PF_INFO pf{};
             std::uint32_t r = 0;
             return Outcome{f(n, &pf, &r), bytes_of(pf)};
           }),
      same("SRIOVGetVfInfo", NIC_SRIOVGetVfInfo, ZUAPI_SRIOVGetVfInfo,
           [](auto f, const char* n) {
             CNA_SRIOV_VF_INFO vf{};
             std::uint32_t r = 0;
             return Outcome{f(n, 1, &vf, &r), bytes_of(vf)};
           }),
      same("SRIOVSetVfMacAddress", NIC_SRIOVSetVfMacAddress, ZUAPI_SRIOVSetVfMacAddress,
           [mac](auto f, const char* n) {
             // The setters are compared by result code alone. The layer runs first, so the export
             // repeats the same write on a port that may already hold the value, and the row
             // expects the same answer from both.
             std::uint32_t r = 0;
             return Outcome{f(n, 0, mac, &r), ""};
           }),
      same("SRIOVSetVfBandwidth", NIC_SRIOVSetVfBandwidth, ZUAPI_SRIOVSetVfBandwidth,
           [](auto f, const char* n) {
             std::uint32_t r = 0;
             return Outcome{f(n, 0, 10, 50, &r), ""};
           }),
      same("SetSRIOVStatus", NIC_SetSRIOVStatus, ZUAPI_SetSRIOVStatus,
           [](auto f, const char* n) {
             std::uint32_t s[4] = {};
             return Outcome{f(n, &s[0], &s[1], &s[2], &s[3]), bytes_of(s)};
           }),
      same("SRIOVCreateVfs", NIC_SRIOVCreateVfs, ZUAPI_SRIOVCreateVfs,
           [](auto f, const char* n) {
             std::uint32_t r = 0;
             return Outcome{f(n, 2, &r), ""};
           }),
      same("SRIOVSetVfPortVlanId", NIC_SRIOVSetVfPortVlanId, ZUAPI_SRIOVSetVfPortVlanId,
           [](auto f, const char* n) {
             std::uint32_t r = 0;
             return Outcome{f(n, 0, 7, &r), ""};
           }),
      same("SRIOVSetVfAntiMacSpoofChk", NIC_SRIOVSetVfAntiMacSpoofChk, ZUAPI_SRIOVSetVfAntiMacSpoofChk,
           [](auto f, const char* n) {
             std::uint32_t r = 0;
             return Outcome{f(n, 0, 1, &r), ""};
           }),
      same("SetDCBXConfig", NIC_SetDCBXConfig, ZUAPI_SetDCBXConfig,
           [](auto f, const char* n) {
             CNA_DCBX_PORT_CONFIG c{};
             // Writes back what the port already has, so the row leaves the settings as they were.
             // Where the read fails, as it may for an unknown interface, the record is zeroed
             // again so that both sides are given the same input.
             if (NIC_GetDCBXConfig(n, &c) != 0) c = CNA_DCBX_PORT_CONFIG{};
             return Outcome{f(n, &c), ""};
           }),
      same("cnaSetFwMiniDumpState", NIC_cnaSetFwMiniDumpState, ZUAPI_cnaSetFwMiniDumpState,
           [](auto f, const char* n) {
             return Outcome{f(n, 1), ""};
           }),
      same("SRIOVGetVPortInfo", NIC_SRIOVGetVPortInfo, ZUAPI_SRIOVGetVPortInfo,
           [](auto f, const char* n) {
             CNA_SRIOV_VPORT_INFO v{};
             std::uint32_t r = 0;
             return Outcome{f(n, &v, &r), bytes_of(v)};
           }),
      same("GetWOLConfigV2", NIC_GetWOLConfigV2, ZUAPI_GetWOLConfigV2,
           [](auto f, const char* n) {
             CNA_WAKEONLAN_CFG w{};
             return Outcome{f(n, &w, 1), bytes_of(w)};
           }),
      same("GetPXEEnabled", NIC_GetPXEEnabled, ZUAPI_GetPXEEnabled,
           [](auto f, const char* n) {
             // A pattern instead of zero tells an output left untouched from one set to 0: if one
             // side wrote 0 and the other nothing, the bytes would be 00 against EE.
             std::uint8_t e = 0xEE;
             return Outcome{f(n, &e, 1), bytes_of(e)};
           }),
      same("GetPortVLANIDV2", NIC_GetPortVLANIDV2, ZUAPI_GetPortVLANIDV2,
           [](auto f, const char* n) {
             std::uint16_t v = 0xEEEE;
             return Outcome{f(n, &v, 1), bytes_of(v)};
           }),
      same("cnaGetFwMiniDumpState", NIC_cnaGetFwMiniDumpState, ZUAPI_cnaGetFwMiniDumpState,
           [](auto f, const char* n) {
             std::uint32_t s = 0xEEEE;
             return Outcome{f(n, &s), bytes_of(s)};
           }),
      same("cnaGetFwMiniDumpCaptureMask", NIC_cnaGetFwMiniDumpCaptureMask, ZUAPI_cnaGetFwMiniDumpCaptureMask,
           [](auto f, const char* n) {
             std::uint32_t m = 0xEEEE;
             return Outcome{f(n, &m), bytes_of(m)};
           }),
      same("GetSRIOVStatus", NIC_GetSRIOVStatus, ZUAPI_GetSRIOVStatus,
           [](auto f, const char* n) {
             std::uint32_t s = 0xEEEE;
             // Both sides get null for the leading argument, so the interface name is all that
             // varies.
             return Outcome{f(nullptr, n, &s), bytes_of(s)};
           }),
      same("GetNicParams", NIC_GetParams, ZUAPI_GetNicParams,
           [](auto f, const char* n) {
             ZUAPI_NicParams p{};
             return Outcome{f(n, &p), bytes_of(p)};
           }),
      // The copies handed over are compared and released through the export.
      same("GetFCoELinkage", NIC_GetFCoELinkage, ZUAPI_GetFCoELinkage,
           [](auto f, const char* n) {
             CNA_FCOE_LINKAGE* records = nullptr;
             std::uint32_t count = 0;
             const int rc = f(n, &records, &count);
             std::string w = bytes_of(count);
             // The records' contents are compared, not their address, since each call hands over a
             // block of its own. With two records the text is the 4 bytes of the count followed by
             // twice the record size; a null list adds nothing.
             if (records != nullptr) w.append(reinterpret_cast<const char*>(records), count * sizeof *records);
             ZUAPI_FreeMem(records);
             return Outcome{rc, w};
           }),
      same("GetNICDCBXParams", NIC_GetNICDCBXParams, ZUAPI_GetNICDCBXParams,
           [](auto f, const char* n) {
             std::uint8_t* buffer = nullptr;
             std::uint32_t size = 0;
             const int rc = f(nullptr, n, &buffer, &size);
             std::string w = bytes_of(size);
             // Here size is already a number of bytes, so it is not multiplied by a record size as
             // in the linkage row.
             if (buffer != nullptr) w.append(reinterpret_cast<const char*>(buffer), size);
             ZUAPI_FreeMem(buffer);
             return Outcome{rc, w};
           }),
      same("GetIPProperties", NIC_GetIPProperties, ZUAPI_GetIPProperties,
           [](auto f, const char* n) {
             CNA_IF_IP_PROPERTIES* ip = nullptr;
             const int rc = f(n, &ip);
             std::string w;
             if (ip != nullptr) {
               // Takes the address and the two counts but not the whole record, because the record
               // also holds the pointers to its lists, and those may differ from call to call.
               w = bytes_of(ip->IPv4Addr) + bytes_of(ip->NumIPv6Addrs) + bytes_of(ip->NumDNSAddrs);
               // The inner lists go first: their pointers are read out of the record, which is
               // gone after the last of the three calls.
               ZUAPI_FreeMem(ip->IPv6Addrs);
               ZUAPI_FreeMem(ip->DNSAddrs);
               ZUAPI_FreeMem(ip);
             }
             return Outcome{rc, w};
           }),
  };
}

TEST_F(Exports, NicExportsAnswerAsTheirLayerDoes) {
  for (const Row& row : interface_rows()) {
    for (const char* n : kInterfaces) {
      // Separate statements fix the order, layer first and export second, for the rows that change
      // the port.
      const Outcome viaLayer = row.layer(n);
      const Outcome viaExport = row.exported(n);
      EXPECT_EQ(viaExport.rc, viaLayer.rc) << row.name << " on " << (n != nullptr ? n : "(null)");
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing raw binary into the report;
      // the row and interface names identify it.
      EXPECT_TRUE(viaExport.written == viaLayer.written) << row.name << " on " << (n != nullptr ? n : "(null)");
    }
  }
  // The table means something only where the layer found the port.
  CNA_LINK_PROPERTIES link{};
  EXPECT_EQ(ZUAPI_GetLinkProperties("vmnic4", &link), 0);
  // An unknown interface must give the layer's code, and the next check makes sure that this code
  // is a failure.
  EXPECT_EQ(ZUAPI_GetLinkProperties("vmnic99", &link), NIC_GetLinkProperties("vmnic99", &link));
  EXPECT_NE(ZUAPI_GetLinkProperties("vmnic99", &link), 0);
}

// Calls that name an adapter entry, a test handle or an image rather than an
// interface.
TEST_F(Exports, NicExportsOnEntriesHandlesAndImagesAnswerAsTheirLayerDoes) {
  ZUAPI_AdapterEntry* k7x = adapter("ZV82C30003");
  ASSERT_NE(k7x, nullptr);
  // The two calls are arguments of one function inside EXPECT_EQ, so C++ does not fix which runs
  // first. Pairs written this way must give equal answers in either order.
  EXPECT_EQ(ZUAPI_RefreshLinkProps(k7x), nic::RefreshLinkProps(k7x));
  EXPECT_EQ(ZUAPI_RefreshEthernetStats(k7x), nic::RefreshEthernetStats(k7x));
  EXPECT_EQ(ZUAPI_RefreshNPARInfo(k7x), nic::RefreshNPARInfo(k7x));
  EXPECT_EQ(ZUAPI_RefreshNPARStats(k7x), nic::RefreshNPARStats(k7x));
  EXPECT_EQ(ZUAPI_RefreshLinkProps(nullptr), nic::RefreshLinkProps(nullptr));

  // The NPAR writes refuse the same missing records.
  EXPECT_EQ(ZUAPI_NparSetNparConfig(k7x, nullptr), nic::NparSetNparConfig(k7x, nullptr));
  EXPECT_EQ(ZUAPI_NparSetNparConfig_V2(k7x, 4, 0, nullptr), nic::NparSetNparConfig_V2(k7x, 4, 0, nullptr));
  EXPECT_EQ(ZUAPI_NparSetESwitchConfig(nullptr, nullptr), nic::NparSetESwitchConfig(nullptr, nullptr));
  EXPECT_EQ(ZUAPI_NparSetESwitchConfig_V2(k7x, 4, 0, nullptr), nic::NparSetESwitchConfig_V2(k7x, 4, 0, nullptr));
  EXPECT_EQ(ZUAPI_NparK7XWriteActiveNparRegion(k7x, nullptr), nic::NparK7XWriteActiveNparRegion(k7x, nullptr));
  EXPECT_EQ(ZUAPI_NparK7XWriteActiveNparRegion_V2(k7x, nullptr), nic::NparK7XWriteActiveNparRegion_V2(k7x, nullptr));
  EXPECT_EQ(ZUAPI_NparK7XReadActiveNparRegion_V2(nullptr, nullptr),
            nic::NparK7XReadActiveNparRegion_V2(nullptr, nullptr));
  // A copy of the setting the adapter already reports is written back, so neither call asks for a
  // change.
  const CNA_NPAR_PM_T mirror = k7x->NparInfo.PortMirror;
  EXPECT_EQ(ZUAPI_NparSetPortMirrorConfig(k7x, &mirror), nic::NparSetPortMirrorConfig(k7x, &mirror));
  // The read is given no buffer size, so 2048 bytes must be enough for the whole region. Both
  // buffers start zeroed, which makes the bytes the call does not write compare equal.
  std::vector<std::uint8_t> viaLayer(2048, 0), viaExport(2048, 0);
  EXPECT_EQ(ZUAPI_NparK7XReadActiveNparRegion(k7x, viaExport.data()),
            nic::NparK7XReadActiveNparRegion(k7x, viaLayer.data()));
  EXPECT_EQ(viaExport, viaLayer);

  // Statistics and VPD text: the same lists and texts, released by the host.
  ZUAPI_NICStatistic* statsLayer = nullptr;
  ZUAPI_NICStatistic* statsExport = nullptr;
  std::uint32_t countLayer = 0, countExport = 0;
  EXPECT_EQ(ZUAPI_GetNICStatistics(k7x, "vmnic2", &statsExport, &countExport),
            NIC_GetNICStatistics(k7x, "vmnic2", &statsLayer, &countLayer));
  // Stops the test here on a mismatch, because the comparison below would read past the end of the
  // shorter list.
  ASSERT_EQ(countExport, countLayer);
  // An empty list may come with null pointers, which must not be passed to memcmp even for a
  // length of 0.
  if (countLayer > 0) {
    ASSERT_NE(statsExport, nullptr);
    // A byte comparison holds only while the counters stand still between the two calls.
    EXPECT_EQ(std::memcmp(statsExport, statsLayer, countLayer * sizeof *statsLayer), 0);
  }
  ZUAPI_FreeMem(statsExport);
  ZUAPI_FreeMem(statsLayer);
  char* vpdLayer = nullptr;
  char* vpdExport = nullptr;
  std::uint32_t lenLayer = 0, lenExport = 0;
  EXPECT_EQ(ZUAPI_NicGetVpd(k7x, "vmnic2", &vpdExport, &lenExport), Nic_GetVpd(k7x, "vmnic2", &vpdLayer, &lenLayer));
  EXPECT_EQ(lenExport, lenLayer);
  // A null text is treated as an empty one, since either can stand for no data; the lengths are
  // checked separately above.
  EXPECT_STREQ(vpdExport != nullptr ? vpdExport : "", vpdLayer != nullptr ? vpdLayer : "");
  ZUAPI_FreeMem(vpdExport);
  ZUAPI_FreeMem(vpdLayer);
  // Two paths, so that neither side writes over or finds the other's dump.
  const std::string dumpLayer = dir_.file("layer.dmp"), dumpExport = dir_.file("export.dmp");
  EXPECT_EQ(ZUAPI_NicGetFirmwareDump(k7x, "vmnic99", dumpExport.c_str(), 4096, 0),
            NIC_GetFirmwareDump(k7x, "vmnic99", dumpLayer.c_str(), 4096, 0));

  // Image queries on bytes that are no image.
  const std::vector<std::uint8_t> junk(512, 0x5A);
  CNA_IMAGEVERSIONS vLayer{}, vExport{};
  EXPECT_EQ(ZUAPI_GetFlashImageVersion(&vExport, junk.data(), junk.size()),
            NIC_GetFlashImageVersion(&vLayer, junk.data(), junk.size()));
  EXPECT_EQ(bytes_of(vExport), bytes_of(vLayer));
  CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY* supported = nullptr;
  std::uint32_t count = 0;
  char* chipIds = nullptr;
  // The result is kept in a variable because the same three outputs serve the layer call further
  // down. The blocks of this call have to be freed and the pointers cleared first, or they would
  // be lost when the second call overwrites them.
  const int rcExport = ZUAPI_GetFlashImageSupportedAdaptersV3(&supported, &count, &chipIds, junk.data(), junk.size());
  ZUAPI_FreeMem(supported);
  ZUAPI_FreeMem(chipIds);
  supported = nullptr;
  chipIds = nullptr;
  EXPECT_EQ(rcExport, NIC_GetFlashImageSupportedAdaptersV3(&supported, &count, &chipIds, junk.data(), junk.size()));
  ZUAPI_FreeMem(supported);
  ZUAPI_FreeMem(chipIds);

  // The ping test refuses the same parameters, taken whole by value.
  ZUAPI_NicPingTestParams ping{};
  // The field is a plain char pointer while the name is a string literal, so nothing may write
  // through it.
  ping.Device = const_cast<char*>("vmnic4");
  ping.AddressFamily = 4;
  ping.Count = 1;
  std::strcpy(ping.Host, "127.0.0.1");
  EXPECT_EQ(ZUAPI_NicPingTest(ping), nullptr) << "no statistics record";
  // The end of a ping test that gave no list: releasing null has to return normally.
  ZUAPI_FreeNicPingTestResultList(nullptr);
}

// A host's by-value copies of inventory records: a refresh renews the
// inventory's own record (the only one whose lists and blocks the library
// frees) and hands the copy the renewed one, so the inventory never points
// at freed memory and the tear-down frees each block once (the sanitizer
// lane checks both). A record the inventory does not hold is refused (NPAR)
// or refreshed without its lists being touched (statistics).
TEST_F(Exports, RefreshesOfAHostsCopiesRenewTheInventorysRecords) {
  ZUAPI_SDMDevice* live = nullptr;
  // All three loops also test live, so the first match ends the whole search and not just the
  // innermost loop. A port without targets is passed over, as it would leave no lists to check.
  for (ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head; a != nullptr && live == nullptr; a = a->Next)
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr && live == nullptr; p = p->Next)
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr && live == nullptr; e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_FC && e->Info.FCInfo.SDMDevice.DeviceChipProperty.DeviceID == 0x2532 &&
            e->Info.FCInfo.SDMDevice.TargetList.count > 0)
          live = &e->Info.FCInfo.SDMDevice;
  ASSERT_NE(live, nullptr) << "a 0x2532 port with targets";
  // Taken before the first refresh, so that each renewed list can be held against the original
  // length.
  const std::uint32_t targets = live->TargetList.count;
  // The second round matters most: it replaces the lists which the first round installed, so a
  // pointer left on an old list would be followed then.
  for (int refresh = 0; refresh < 2; ++refresh) {
    // A plain struct copy, so it shares the list pointers with the inventory's record. Once the
    // refresh has replaced those lists, the copied pointers would be stale unless the library
    // updates them as well.
    ZUAPI_SDMDevice copy = *live;
    ASSERT_EQ(ZUAPI_RefreshDeviceStats(&copy), 0);
    // Walked through: a freed record would be read here.
    std::uint32_t walked = 0;
    std::uint32_t luns = 0;
    for (const SDMTarget* t = live->TargetList.firstTarget; t != nullptr; t = t->next, ++walked)
      for (const SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next) ++luns;
    EXPECT_EQ(walked, targets);
    // Without at least one LUN the inner loop would have read nothing, and the walk would prove
    // little about those records.
    EXPECT_GT(luns, 0u);
    EXPECT_EQ(copy.TargetList.firstTarget, live->TargetList.firstTarget) << "the copy shares the renewed lists";
  }
  // A record of the host's own: its lists stay as they are.
  SDMTarget own{};
  ZUAPI_SDMDevice mine = *live;
  mine.TargetList = SDMTargetList{};
  // A list of one element that lives on the stack. It was not allocated by the library, so an
  // attempt to free it would be an error, and the pointer check below shows that it was not
  // replaced.
  mine.TargetList.firstTarget = mine.TargetList.lastTarget = &own;
  mine.TargetList.count = 1;
  // Cleared so that the match with the inventory's statistics further down can come only from the
  // refresh, not from the copy made above.
  mine.DeviceStatistics = {};
  ASSERT_EQ(ZUAPI_RefreshDeviceStats(&mine), 0);
  EXPECT_EQ(mine.TargetList.firstTarget, &own);
  EXPECT_EQ(mine.TargetList.count, 1u);
  EXPECT_EQ(std::memcmp(&mine.DeviceStatistics, &live->DeviceStatistics, sizeof mine.DeviceStatistics), 0);

  ZUAPI_AdapterEntry* k7x = adapter("ZV82C30003");
  ASSERT_NE(k7x, nullptr);
  for (int refresh = 0; refresh < 2; ++refresh) {
    ZUAPI_AdapterEntry copy = *k7x;
    EXPECT_EQ(ZUAPI_RefreshNPARInfo(&copy), 0);
    EXPECT_EQ(ZUAPI_RefreshNPARStats(&copy), 0);
    // The same address, not merely equal contents: the copy has to point at the inventory's
    // current block after the refresh.
    EXPECT_EQ(copy.NparInfo.NparConfig.Data, k7x->NparInfo.NparConfig.Data);
    EXPECT_EQ(copy.NparInfo.ESwitchGlobalStats.Data, k7x->NparInfo.ESwitchGlobalStats.Data);
    EXPECT_EQ(copy.NparInfo.ValidFlags, k7x->NparInfo.ValidFlags);
    // Ends the test before the block is read, since the next steps dereference this pointer.
    ASSERT_NE(k7x->NparInfo.NparConfig.Data, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(k7x->NparInfo.NparConfig.Data);
    // The inventory's block is read whole, which the sanitizer lane faults
    // where the block was freed or is shorter than its size says.
    const std::string whole(bytes, bytes + k7x->NparInfo.NparConfig.Size);
    // An empty assembler statement that takes the string's address and claims to touch memory. It
    // makes the compiler treat the copied bytes as used, so the read of the block cannot be
    // optimised away.
    asm volatile("" : : "r"(whole.data()) : "memory");
  }
  // Zero-initialised, so its data pointer starts as null and must still be null after both refused
  // calls. Neither the serial number nor the interface belongs to the demo inventory.
  ZUAPI_AdapterEntry stranger{};
  std::snprintf(stranger.SerialNumber, sizeof stranger.SerialNumber, "%s", "NOSUCHSN");
  std::snprintf(stranger.NparInfo.IfName, sizeof stranger.NparInfo.IfName, "%s", "vmnic99");
  EXPECT_EQ(ZUAPI_RefreshNPARInfo(&stranger), 2);
  EXPECT_EQ(ZUAPI_RefreshNPARStats(&stranger), 2);
  EXPECT_EQ(stranger.NparInfo.NparConfig.Data, nullptr);
}

// A port test started through the export with its record by value runs the
// kind of test asked for; its handle works with the layer and the export.
TEST_F(Exports, PortTestRecordReachesTheLayerWhole) {
  CNA_HANDLE test = 0;
  // The record is built in the call itself, so the export gets a temporary by value; the status
  // read back below tells which kind of test the layer actually started.
  ASSERT_EQ(ZUAPI_StartPortTest("vmnic4", CNA_PORT_TEST_CFG{CNA_PORT_TEST_LINK, 3, 0, {}}, &test), 0);
  CNA_PORT_TEST_STATUS viaLayer{}, viaExport{};
  // One handle goes to both functions, which works because the export hands out the layer's own
  // handle and not one of its own.
  EXPECT_EQ(ZUAPI_GetPortTestStatus(test, &viaExport), NIC_GetPortTestStatus(test, &viaLayer));
  EXPECT_EQ(viaExport.test_type, CNA_PORT_TEST_LINK);
  EXPECT_EQ(viaLayer.test_type, CNA_PORT_TEST_LINK);
  EXPECT_EQ(ZUAPI_StopPortTest(test), 0);
  EXPECT_EQ(ZUAPI_DestroyPortTest(test), 0);
  // The handle was released by the line above, so both calls meet the same state whichever of them
  // runs first.
  EXPECT_EQ(ZUAPI_DestroyPortTest(test), NIC_DestroyPortTest(test)) << "a handle already gone";
}

// Values written through the export with narrow or by-value arguments read
// back unchanged through the layer: a widened, swapped or cut argument would
// show here.
TEST_F(Exports, NarrowAndByValueArgumentsReachTheLayerIntact) {
  const char* n = "vmnic4";
  // Neither 0 nor 1, so a getter that leaves it alone fails the check.
  std::uint8_t pxe = 0xEE;
  ASSERT_EQ(ZUAPI_SetPXEEnabled(n, 1), 0);
  ASSERT_EQ(NIC_GetPXEEnabled(n, &pxe, 1), 0);
  EXPECT_EQ(pxe, 1);
  // The second round writes the opposite value and reads it through the export, so a setter that
  // ignores its argument cannot pass both rounds.
  ASSERT_EQ(ZUAPI_SetPXEEnabled(n, 0), 0);
  ASSERT_EQ(ZUAPI_GetPXEEnabled(n, &pxe, 1), 0);
  EXPECT_EQ(pxe, 0);

  std::uint16_t vlan = 0;
  // The two bytes differ, so damage is visible: swapped they would read 0x2301, and cut to one
  // byte 0x23. The value, 291, also fits the 12 bits of a VLAN ID.
  ASSERT_EQ(ZUAPI_SetPortVLANID_V2(n, 0x0123, 0), 0);
  ASSERT_EQ(NIC_GetPortVLANIDV2(n, &vlan, 1), 0);
  EXPECT_EQ(vlan, 0x0123);
  ASSERT_EQ(ZUAPI_GetPortVLANIDV2(n, &vlan, 1), 0);
  EXPECT_EQ(vlan, 0x0123);

  CNA_WAKEONLAN_CFG wol{};
  ASSERT_EQ(ZUAPI_SetWOLConfig(n, CNA_WAKEONLAN_CFG{1, 1, {}}), 0);
  ASSERT_EQ(NIC_GetWOLConfigV2(n, &wol, 1), 0);
  EXPECT_EQ(wol.enabled, 1u);

  ASSERT_EQ(ZUAPI_cnaSetFwMiniDumpCaptureMask(n, 0x1F), 0);
  // Starts at 0, so the check below cannot pass unless the getter writes the mask.
  std::uint32_t mask = 0;
  ASSERT_EQ(NIC_cnaGetFwMiniDumpCaptureMask(n, &mask), 0);
  EXPECT_EQ(mask, 0x1Fu);

  // The driver parameters record by value: the flag picks the receive ring.
  ZUAPI_NicParams before{};
  ASSERT_EQ(NIC_GetParams(n, &before), 0);
  ZUAPI_NicParams p{};
  // Picks a size the port does not have now: 512 becomes 1024, and any other size becomes 512.
  // Otherwise the read-back would match even if nothing had been written.
  p.rx_buffers = before.rx_buffers == 512 ? 1024 : 512;
  p.flags = nic::kParamRx;
  EXPECT_EQ(ZUAPI_SetNicParams(n, p), NIC_SetParams(n, p));
  ZUAPI_NicParams after{};
  ASSERT_EQ(NIC_GetParams(n, &after), 0);
  EXPECT_EQ(after.rx_buffers, p.rx_buffers);
}

TEST_F(Exports, UpdateFlashWithoutItsFileFailsBeforeTheLayer) {
  const std::string before = read_log();
  // Only a name is made here; the file is not created, so the export's file check finds nothing.
  const std::string missing = dir_.file("no-such-image.bin");
  const ZUAPI_ProtocolEntry* e = nic_entry("vmnic4");
  ASSERT_NE(e, nullptr);
  // The host gets 6 while the error log names code 3, as checked below: the two numbers belong to
  // different levels and are not expected to agree.
  EXPECT_EQ(ZUAPI_UpdateFlash(e->Info.NICInfo.AdapterIndex, missing.c_str(), 0), 6);
  EXPECT_EQ(ZUAPI_UpdateFlash(e->Info.NICInfo.AdapterIndex, nullptr, 0), 6);
  EXPECT_EQ(g_flash.calls, 0) << "the layer is not reached";
  // The early way out must leave the count balanced, or the library would go on reporting an
  // update that is not running.
  EXPECT_EQ(gFlashUpdateInProgress.load(), 0u);
  // Cuts off what was in the log before the calls, so lines from earlier tests cannot satisfy or
  // spoil the checks.
  const std::string log = read_log().substr(before.size());
  EXPECT_THAT(log, HasSubstr("ZUAPI_UpdateFlash() failed with error code = 3"));
  EXPECT_THAT(log, Not(HasSubstr("Before calling doUpdateFlash()")));
  EXPECT_THAT(log, HasSubstr("PROFILER ENTER FUNCTION ZUAPI_UpdateFlash"));
}

// With the file there, the update runs counted and a failure of the flash
// call reaches the host as 6 with the layer's code in the error log.
TEST_F(Exports, UpdateFlashRunsCountedAndMapsFailures) {
  const std::string image = dir_.file("image.bin");
  // The contents need not be an image: with g_flash.answer set, the flash call returns before
  // anything reads them, and the export's own check needs the file to exist.
  zvtest::write_file(image, std::string(64, 'x'));
  const ZUAPI_ProtocolEntry* e = nic_entry("vmnic4");
  ASSERT_NE(e, nullptr);
  const std::uint32_t index = e->Info.NICInfo.AdapterIndex;

  const std::string before = read_log();
  g_flash.answer = true;
  g_flash.status = 0;
  EXPECT_EQ(ZUAPI_UpdateFlash(index, image.c_str(), 0), 0);
  EXPECT_EQ(g_flash.calls, 1);
  // The count goes from 0 to 1 while the flash call runs and is back at 0 once the export has
  // returned.
  EXPECT_EQ(g_flash.countDuringCall, 1u);
  EXPECT_EQ(gFlashUpdateInProgress.load(), 0u);
  std::string log = read_log().substr(before.size());
  EXPECT_THAT(log, HasSubstr("ZUAPI_UpdateFlash(): Before calling doUpdateFlash()"));
  EXPECT_THAT(log, HasSubstr("ZUAPI_UpdateFlash(): After calling doUpdateFlash()"));
  EXPECT_THAT(log, Not(HasSubstr("failed with error code")));

  // Another update already running: the count shows both.
  const std::string middle = read_log();
  // Plays the part of the other update. The export must add and subtract its own share: 1 becomes
  // 2 during the call and 1 again afterwards, where a plain reset to 0 would lose the other
  // update.
  gFlashUpdateInProgress.fetch_add(1);
  g_flash.status = 0x2000000F;
  EXPECT_EQ(ZUAPI_UpdateFlash(index, image.c_str(), 0), 6);
  EXPECT_EQ(g_flash.countDuringCall, 2u);
  EXPECT_EQ(gFlashUpdateInProgress.load(), 1u) << "the other update is still counted";
  // Takes back the test's own share, since the counter is global and later tests expect 0.
  gFlashUpdateInProgress.fetch_sub(1);
  // Measured from the second mark, so the lines of the successful update above are not searched
  // again.
  log = read_log().substr(middle.size());
  EXPECT_THAT(log, HasSubstr("ZUAPI_UpdateFlash() failed with error code = 6"));
}

// Every iSCSI export passes its layer's answer on; the operations still to
// come answer "not supported", never success.
TEST_F(Exports, IscsiExportsPassOnTheirLayersAnswer) {
  // These records are shared: the table's closures capture them by reference, and both sides of a
  // row work on the same objects. They therefore have to outlive the loop that runs the table.
  ZUAPI_HBAISCSIPORTAL portal{};
  ZUAPI_ISCSI_DCBX_CNTRL_PARAM control{};
  auto tlvs = std::make_unique<ZUAPI_ISCSI_DCBX_TLV_DATA>();
  ZUAPI_ISCSI_DCBX_PORT_CONFIG dcbx{};
  ZUAPI_ISCSI_MINIDUMP_CONFIG minidump{};
  ZUAPI_ISCSI_HBA_PARAMS hba{};
  ZUAPI_ISCSI_PORT_CONFIG port{};
  ZUAPI_ISCSI_BIOS_BOOT_PARAMS boot{};
  ZUAPI_ISCSI_STAT_ENTRY* rows = nullptr;
  ZUAPI_ISCSIIPADDR address{{127, 0, 0, 1}, 0, 0};
  std::uint16_t u16 = 0;
  std::uint8_t u8 = 0;
  std::uint32_t u32 = 0;
  char* text = nullptr;
  char buffer[64] = {};
  const std::string path = dir_.file("out.bin");
  // Each row holds two closures without parameters, because the arguments differ from row to row.
  // Nothing is called while the table is built; the loop below makes the calls.
  const struct {
    const char* name;
    std::function<int()> exported;
    std::function<int()> layer;
  } table[] = {
      {"UpdateiSCSIFW", [&] { return ZUAPI_UpdateiSCSIFW(0, path.c_str(), 1, 1); },
       [&] { return ISCSI_SDUpdateiSCSIFW(0, path.c_str(), 1, 1); }},
      {"GetHbaDevicePortalPropertyiSCSI", [&] { return ZUAPI_GetHbaDevicePortalPropertyiSCSI(0, 0, &portal); },
       [&] { return ISCSI_SDGetHbaDevicePortalPropertyiSCSI(0, 0, &portal); }},
      {"SDGetCoreDump", [&] { return ZUAPI_SDGetCoreDump(0, 0x123456789ull, path.c_str()); },
       [&] { return ISCSI_SDGetCoreDump(0, 0x123456789ull, path.c_str()); }},
      {"GetiSCSIBootcodeDataFlags", [&] { return ZUAPI_GetiSCSIBootcodeDataFlags(0, &u16); },
       [&] { return ISCSI_GetiSCSIBootcodeDataFlags(0, &u16); }},
      {"GetiSCSITCPOptions", [&] { return ZUAPI_GetiSCSITCPOptions(0, &u16); },
       [&] { return ISCSI_GetiSCSITCPOptions(0, &u16); }},
      {"IsBootCodeSupported", [&] { return ZUAPI_IsBootCodeSupported(0, &u8); },
       [&] { return ISCSI_IsBootCodeSupported(0, &u8); }},
      {"GetiSCSIHBAVersionCheckBootcodeDhcp", [&] { return ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp(0, &u32); },
       [&] { return ISCSI_GetiSCSIHBAVersionCheckBootcodeDhcp(0, &u32); }},
      {"SetBeaconing", [&] { return ZUAPI_SetBeaconing(0, 1); }, [&] { return ISCSI_SetBeaconing(0, 1); }},
      {"PerformLoopBackTest", [&] { return ZUAPI_PerformLoopBackTest(0, 8); },
       [&] { return ISCSI_PerformLoopBackTest(0, 8); }},
      {"SDGetiDCBXData", [&] { return ZUAPI_SDGetiDCBXData(0, &control, tlvs.get()); },
       [&] { return ISCSI_SDGetiDCBXData(0, &control, tlvs.get()); }},
      {"SDGetiDCBXConfig", [&] { return ZUAPI_SDGetiDCBXConfig(0, &dcbx); },
       [&] { return ISCSI_SDGetiDCBXConfig(0, &dcbx); }},
      {"SDSetiDCBXConfig", [&] { return ZUAPI_SDSetiDCBXConfig(0, &dcbx); },
       [&] { return ISCSI_SDSetiDCBXConfig(0, &dcbx); }},
      {"SDIGetMiniDumpConfig", [&] { return ZUAPI_SDIGetMiniDumpConfig(0, &minidump); },
       [&] { return ISCSI_SDIGetMiniDumpConfig(0, &minidump); }},
      {"SDISetMiniDumpConfig", [&] { return ZUAPI_SDISetMiniDumpConfig(0, &minidump); },
       [&] { return ISCSI_SDISetMiniDumpConfig(0, &minidump); }},
      {"ConvertIPAddressToString", [&] { return ZUAPI_ConvertIPAddressToString(address, buffer); },
       [&] { return ISCSI_ConvertIPAddressToString(address, buffer); }},
      {"SDDiagPing", [&] { return ZUAPI_SDDiagPing(0, address, 64, 0); },
       [&] { return ISCSI_SDDiagPing(0, address, 64, 0); }},
      {"GetiSCSIHBAParams", [&] { return ZUAPI_GetiSCSIHBAParams(0, &hba); },
       [&] { return ISCSI_GetiSCSIHBAParams(0, &hba); }},
      {"SetiSCSIHBAParams", [&] { return ZUAPI_SetiSCSIHBAParams(0, &hba); },
       [&] { return ISCSI_SetiSCSIHBAParams(0, &hba); }},
      {"GetiSCSIPortConfig", [&] { return ZUAPI_GetiSCSIPortConfig(0, &port); },
       [&] { return ISCSI_GetiSCSIPortConfig(0, &port); }},
      {"SetiSCSIPortConfig", [&] { return ZUAPI_SetiSCSIPortConfig(0, port); },
       [&] { return ISCSI_SetiSCSIPortConfig(0, port); }},
      {"GetiSCSIBiosBootParams", [&] { return ZUAPI_GetiSCSIBiosBootParams(0, &boot); },
       [&] { return ISCSI_GetiSCSIBiosBootParams(0, &boot); }},
      {"SetiSCSIBiosBootParams", [&] { return ZUAPI_SetiSCSIBiosBootParams(0, &boot); },
       [&] { return ISCSI_SetiSCSIBiosBootParams(0, &boot); }},
      {"GetiSCSIStatistics",
       [&] {
         // The result is saved so that the rows can be released before returning. Clearing the
         // pointer afterwards gives the layer's turn the same null start and keeps a later free
         // from hitting the block twice.
         const int rc = ZUAPI_GetiSCSIStatistics(0, &rows, &u32);
         ZUAPI_FreeMem(rows);
         rows = nullptr;
         return rc;
       },
       [&] {
         const int rc = ISCSI_GetiSCSIStatistics(0, &rows, &u32);
         ZUAPI_FreeMem(rows);
         rows = nullptr;
         return rc;
       }},
      {"iSCSIGetVpd",
       [&] {
         // Follows the same steps as the statistics row: keep the code, free the text, clear the
         // pointer for the other side.
         const int rc = ZUAPI_iSCSIGetVpd(0, &text, &u32);
         ZUAPI_FreeMem(text);
         text = nullptr;
         return rc;
       },
       [&] {
         const int rc = ISCSI_GetVpd(0, &text, &u32);
         ZUAPI_FreeMem(text);
         text = nullptr;
         return rc;
       }},
  };
  // Guards against a row dropped by mistake; adding an export means changing this number along
  // with the table.
  ASSERT_EQ(std::size(table), 24u);
  // The settings, boot and statistics operations once answered "not
  // supported" from stand-ins; they do their work now.
  const std::set<std::string> settings = {"GetiSCSIHBAParams",      "SetiSCSIHBAParams",      "GetiSCSIPortConfig",
                                          "SetiSCSIPortConfig",     "GetiSCSIBiosBootParams", "SetiSCSIBiosBootParams",
                                          "GetiSCSIStatistics"};
  for (const auto& row : table) {
    // A separate statement, so the export runs before the layer in each row and its answer is at
    // hand for the second check.
    const int viaExport = row.exported();
    EXPECT_EQ(viaExport, row.layer()) << row.name;
    // The lookup is by the row's name, so the strings in the set must be spelled exactly as in the
    // table for this check to apply.
    if (settings.count(row.name) != 0) EXPECT_NE(viaExport, ZUAPI_FUNCTION_NOT_APPLICABLE) << row.name;
  }
  EXPECT_EQ(gFlashUpdateInProgress.load(), 0u) << "the firmware update's count is given back";
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(text, nullptr);
}

TEST_F(Exports, ExportsWithoutALayer) {
  const std::string before = read_log();
  // There is no layer function to compare with, so the expected answer is written out as a number.
  EXPECT_EQ(ZUAPI_NicGetGrellinCoreDump(), 36);
  // Releasing null must do nothing, which the rows above also depend on when a call hands back no
  // block.
  ZUAPI_FreeMem(nullptr);
  ZUAPI_FreeMem(CoreZMalloc(32));  // the sanitizer lane reports a block kept or freed wrongly
  const std::string log = read_log().substr(before.size());
  EXPECT_THAT(log, HasSubstr("PROFILER ENTER FUNCTION ZUAPI_NicGetGrellinCoreDump"));
  EXPECT_THAT(log, Not(HasSubstr("ZUAPI_FreeMem"))) << "no profiler lines";
}

// A layer that throws (a failed allocation in the standard library) gives
// the layer's failure answer instead of ending the host's process.
TEST(LayerCall, AnExceptionBecomesTheFailureAnswer) {
  // Uses TEST without the fixture, so it runs outside the private namespace too. The return type
  // is written out because a body that only throws would be deduced as void, and the int failure
  // answer would not be exercised.
  auto fails = [](int) -> int { throw std::bad_alloc(); };
  auto failsList = []() -> ZUAPI_NicPingResult* { throw std::bad_alloc(); };
  // A different exception type from the other two, which shows that the handling is not limited to
  // failed allocations.
  auto failsVoid = []() { throw std::runtime_error("layer"); };
  // The failure answer follows the return type: -1 for an int and null for a pointer.
  EXPECT_EQ(zuapi_export::layer_call("ZUAPI_Test", fails, 1), -1);
  EXPECT_EQ(zuapi_export::layer_call("ZUAPI_Test", failsList), nullptr);
  // With no result to check, returning at all is the test; an exception that escaped would fail
  // it.
  zuapi_export::layer_call("ZUAPI_Test", failsVoid);
  // The ordinary path: the argument 41 reaches the callable and its result, 42, comes back
  // unchanged.
  EXPECT_EQ(zuapi_export::layer_call(
                "ZUAPI_Test", [](int v) { return v + 1; }, 41),
            42);
}

}  // namespace
