// The NIC layer's operations on a described host: the pass-through members
// as one table (missing arguments, unknown interfaces, the library's status
// passed on, no port left open), the copies handed to the host, the VPD
// text, the flash update and its refresh of the inventory, and the NPAR
// writes read back through the block.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "semaphores.h"
#include "tempdir.h"
#include "uapi/nic/nic_flash.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/nic/nic_ops.h"
#include "uapi/nic/nic_params.h"
#include "uapi/nic/npar_config.h"
#include "uapi/zuapi.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"
#include "zvsim/nic.h"

namespace {

// The initialiser of this constant registers the environment before main runs, so its set-up and
// tear-down surround the whole test run. Googletest takes ownership of the object and deletes it;
// the pointer is kept only to give the call a place at namespace scope.
const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

// Successful opens minus successful closes, counted for every caller. A port that a test opens for
// itself counts too, so the test has to close it before it expects 0.
int g_open_ports = 0;

// The flash call: the library's own, or an answer of the test's.
struct FlashStandIn {
  // Empty passes the call on to the library; a value is returned without the library being asked,
  // so no image file has to exist.
  std::optional<CNA_STATUS> answer;
  // Counts calls that go on to the library as well, which lets a test show that a refused update
  // never got as far as the flash call.
  int calls = 0;
  // Starts at a value that differs from both results the tests expect, 0x01 and 0, so a call that
  // was never made cannot pass for one with reset 0.
  std::uint8_t reset = 0xEE;
} g_flash;

// RTLD_NEXT looks for the name in the objects loaded after this one, so a wrapper finds the
// library's function and not itself. The cast checks nothing: F has to repeat the library's
// signature exactly.
template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Stand-ins in front of the library's calls of the same names: they count
// the ports the layer opens and closes, and take the flash call's place.
extern "C" CNA_STATUS cnaOpenPortByIfName(const char* ifname, CNA_HANDLE* port) {
  // The lookup runs once, on the first call. The wrapper has C linkage and the library's exact
  // name, so the dynamic linker binds the layer's calls to it ahead of the library's definition.
  static auto real = next<CNA_STATUS (*)(const char*, CNA_HANDLE*)>("cnaOpenPortByIfName");
  const CNA_STATUS s = real(ifname, port);
  // A failed open hands out no port, so there is nothing for the caller to close and nothing to
  // count.
  if (s == CNA_STATUS_OK) ++g_open_ports;
  return s;
}
extern "C" CNA_STATUS cnaClosePort(CNA_HANDLE port) {
  static auto real = next<CNA_STATUS (*)(CNA_HANDLE)>("cnaClosePort");
  const CNA_STATUS s = real(port);
  // A close the library refuses leaves the count up, so a wrong or repeated handle shows as a port
  // still open.
  if (s == CNA_STATUS_OK) --g_open_ports;
  return s;
}
// When set, the FCoE linkage read answers this status.
std::optional<CNA_STATUS> g_linkage_answer;
extern "C" CNA_STATUS cnaGetFCoELinkage(CNA_HANDLE port, CNA_FCOE_LINKAGE** records, std::uint32_t* count) {
  static auto real = next<CNA_STATUS (*)(CNA_HANDLE, CNA_FCOE_LINKAGE**, std::uint32_t*)>("cnaGetFCoELinkage");
  // Returns without touching records or count. Whatever a test finds in them afterwards was
  // written by the layer, not by the library.
  if (g_linkage_answer) return *g_linkage_answer;
  return real(port, records, count);
}
// When set, the adapter properties read answers this status.
std::optional<CNA_STATUS> g_adapter_properties_answer;
extern "C" CNA_STATUS cnaGetAdapterProperties(CNA_HANDLE adapter, CNA_ADAPTER_PROPERTIES* properties) {
  static auto real = next<CNA_STATUS (*)(CNA_HANDLE, CNA_ADAPTER_PROPERTIES*)>("cnaGetAdapterProperties");
  // The properties stay as the caller left them, as with a read that failed before it filled
  // anything.
  if (g_adapter_properties_answer) return *g_adapter_properties_answer;
  return real(adapter, properties);
}
extern "C" CNA_STATUS cnaLoadFlashImageV2(CNA_HANDLE adapter, const char* path, std::uint8_t reset,
                                          CNA_FLASH_PROGRESS_FN progress) {
  static auto real =
      next<CNA_STATUS (*)(CNA_HANDLE, const char*, std::uint8_t, CNA_FLASH_PROGRESS_FN)>("cnaLoadFlashImageV2");
  // The call and its reset argument are recorded before the answer is chosen, so they are known
  // even when the call then fails.
  ++g_flash.calls;
  g_flash.reset = reset;
  // The layer's callback runs here for a prepared answer too. When the call goes on, the library
  // receives the same callback and may run it again, so the done stage can be reported more than
  // once.
  if (progress != nullptr) progress(CNA_FLASH_STAGE_DONE);
  if (g_flash.answer) return *g_flash.answer;
  return real(adapter, path, reset, progress);
}

namespace {

using namespace zvsim::fixtures;

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminator is still read correctly.
std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
// Takes the bound from the array type, which works for fixed fields of a record only; a plain
// pointer does not bind here and needs the size given.
template <std::size_t N>
std::string text(const char (&field)[N]) {
  return text(field, N);
}

// The order of the adapters matters: NPARSN1 comes first and gets index 0, which several tests
// rely on. The values set here are the ones expected later: firmware 5.4.50 and PXE 3.1 after a
// flash update, two IPv6 addresses and three DNS servers for vmnic10, no address lists for
// vmnic11. No function is called vmnic99, so that name stands for an unknown interface.
HostDescription described_host() {
  HostDescription h;
  h.add(Adapter("NPARSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:21:00")
            .set("profile", "k7x")
            .add(Function::nic("02:5a:1e:aa:00:10")
                     .interface("vmnic10")
                     .set("npar_capable", true)
                     .set("management", true)
                     .set("sriov_vfs", 4)
                     .set("nic_adapter", {{"pxe", "3.1"}, {"flash_firmware", "5.4.50"}, {"flash", "1.2.3"}})
                     .set("ip", {{"dhcp", false},
                                 {"ipv4", "192.0.2.10/24"},
                                 {"mask", "255.255.255.0"},
                                 {"gateway", "192.0.2.1"},
                                 {"ipv6", {"2001:db8::10/64", "fe80::10/64"}},
                                 {"dns", {"192.0.2.53", "192.0.2.54", "2001:db8::53"}}}))
            .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("test_steps", 3)));
  // The second adapter gives the tests an interface that belongs to someone else, vmnic12, and an
  // adapter that moves to index 0 when the first one is not found.
  h.add(Adapter("K7SN2", "ZV3010")
            .device(0x0100)
            .pci("0000:22:00")
            .add(Function::nic("02:5a:1e:bb:00:00").interface("vmnic12")));
  return h;
}

// The layer looks adapters up in the global gpAdapterList, so each test builds its own list from
// the described host and installs it there. Faults, simulated state, prepared answers, trace level
// and log path are global as well and are set afresh around each test; otherwise one test's
// leftovers would decide the next one's result.
class NicOps : public ::testing::Test {
 protected:
  // Faults and simulated state are cleared before the library is loaded, because loading and
  // building the inventory already send requests to the simulated driver. The prepared answers are
  // emptied here too, since a test that stops at a failed assertion never reaches its own reset.
  void SetUp() override {
    zvsim::Faults::reset();
    zvsim::nic::reset();
    g_flash = FlashStandIn{};
    g_linkage_answer.reset();
    g_adapter_properties_answer.reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    ASSERT_EQ(cnaSetCacheDataMode(1), 0u);
    // The layer's lines go to a log of the test's.
    std::snprintf(messagesfile, sizeof messagesfile, "%s", log_.c_str());
    // The tests search the log for the layer's messages, so the level is set to a known value
    // whatever it was before; TearDown puts the old one back.
    saved_trace_ = gTraceLevel;
    gTraceLevel = 0x7;
    // The list is complete before it becomes the global one, and the previous pointer is kept so
    // that TearDown can restore it.
    list_ = core_CreateAdapterEntryList();
    BuildAdapterInfoForNIC(list_);
    saved_list_ = gpAdapterList;
    gpAdapterList = list_;
    // Zeroed last, so that ports opened while the library loads and the inventory is built do not
    // enter a test's count.
    g_open_ports = 0;
  }
  // Undoes SetUp in reverse. The global pointer is restored before the list is freed, so it never
  // points at released memory, and this also covers tests that set it to null. The library is
  // freed last.
  void TearDown() override {
    gpAdapterList = saved_list_;
    core_FreeAdapterList(list_);
    gTraceLevel = saved_trace_;
    messagesfile[0] = '\0';
    cnaSetCacheDataMode(0);
    cnaFreeLibrary();
  }
  // Reads the whole file from its start on each call. A log that does not exist yet gives an empty
  // string, so a search in it simply finds nothing.
  std::string log_text() {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Opening with trunc empties the file and the temporary closes it at once. Searches after this
  // see only the lines of later calls.
  void clear_log() { std::ofstream(log_, std::ios::trunc); }
  // Walks list_, not gpAdapterList, so it also works after a test has set the global to null. The
  // entry returned belongs to the list and lasts until TearDown; an unknown serial gives null.
  ZUAPI_AdapterEntry* adapter(const std::string& serial) {
    for (ZUAPI_AdapterEntry* a = list_->Head; a != nullptr; a = a->Next)
      if (text(a->SerialNumber) == serial) return a;
    return nullptr;
  }
  // Entries come in list order, ports first and then the protocols under each, so for NPARSN1
  // element 0 is vmnic10 and element 1 is vmnic11. Entries of other protocols under the same port
  // are skipped.
  std::vector<ZUAPI_ProtocolEntry*> nic_entries(ZUAPI_AdapterEntry* a) {
    std::vector<ZUAPI_ProtocolEntry*> out;
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next)
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr; e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_NIC) out.push_back(e);
    return out;
  }

  // Declared first because the members below build their paths from it. Members are constructed
  // before SetUp runs, so the environment variable and the host description are in place when the
  // library is loaded; they are destroyed after TearDown, the directory last.
  zvtest::TempDir dir_{"nicops"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedHost host_{described_host(), dir_.file("host.json")};
  std::string log_ = dir_.file("zuapi.log");
  int saved_trace_ = 0;
  ZUAPI_AdapterEntryList* list_ = nullptr;
  ZUAPI_AdapterEntryList* saved_list_ = nullptr;
};

// ---- the pass-through members ----

struct Missing {
  // A complete call with one argument already null; it takes no interface, as the row fixes which
  // argument is missing.
  std::function<int()> call;
  const char* text;
};
// One member of the layer beside the library call it wraps. nic goes by interface name and opens
// its own port, direct uses a port the test holds, and the two have to return the same status.
// Only statuses are compared: both sides may write to the same output variables.
struct Row {
  const char* name;
  // The driver request the library makes for the call (a fault there makes
  // the call fail); empty where the row is checked without one.
  const char* request;
  std::function<int(const char* ifName)> nic;
  std::function<CNA_STATUS(CNA_HANDLE port)> direct;
  std::vector<Missing> missing;
};

// The lambdas are called after this function has returned, so their outputs are static and the
// small constants, mac and stop, are captured by value. An ordinary local captured by reference
// would be gone by then.
std::vector<Row> rows() {
  static CNA_LINK_PROPERTIES link;
  static std::uint8_t dmi[512];
  // Passed by address, so a call can change it. Both lambdas of the row set it back to 512 before
  // each call, or a second call could start with the size the first one left.
  static std::uint32_t dmiSize;
  static CNA_IMAGEVERSIONS versions;
  static CNA_PORT_TEST_CAPABILITIES caps;
  // Shared by the get row and the set row. The get row comes first in the table, so the set row
  // passes on what the get left here and not an all-zero configuration.
  static CNA_DCBX_PORT_CONFIG dcbx;
  // Shared by many rows, so a row must not count on their contents. The row for NIC_SetSRIOVStatus
  // reads them as input and therefore zeroes the first three before each call.
  static std::uint32_t u1, u2, u3, u4;
  static CNA_SRIOV_PF_INFO pf;
  static CNA_SRIOV_VF_INFO vf;
  static CNA_SRIOV_VPORT_INFO vport;
  static CNA_WAKEONLAN_CFG wol;
  static std::uint8_t pxe;
  static std::uint16_t vlan;
  const CNA_MACADDR mac{{2, 0x5a, 0x1e, 0, 0, 9}};
  // A started test is stopped and then destroyed, in that order. Both lambdas of the row call this
  // only after a successful start, since the handle means nothing otherwise, and it leaves no test
  // running when the other side starts its own.
  auto stop = [](CNA_HANDLE test) {
    cnaStopPortTest(test);
    cnaDestroyPortTest(test);
  };
  return {
      {"NIC_GetLinkProperties", "private/3", [](const char* n) { return NIC_GetLinkProperties(n, &link); },
       [](CNA_HANDLE p) { return cnaGetLinkProperties(p, &link); }, {}},
      {"NIC_GetTransceiverDMIData", "private/11/38",
       [](const char* n) { dmiSize = sizeof dmi; return NIC_GetTransceiverDMIData(n, &dmiSize, dmi); },
       [](CNA_HANDLE p) { dmiSize = sizeof dmi; return cnaGetTransceiverDMIData(p, &dmiSize, dmi); }, {}},
      {"NIC_GetAdapterVersions", "", [](const char* n) { return NIC_GetAdapterVersions(n, &versions); },
       [](CNA_HANDLE) {
         // The library reads versions from an adapter, not from a port, so the port given is
         // ignored. Index 0 is NPARSN1, the adapter vmnic10 belongs to, which makes the status
         // comparable with the layer's.
         CNA_HANDLE a = 0;
         CNA_STATUS s = cnaOpenAdapter(0, &a);
         if (s == 0) s = cnaGetAdapterVersions(a, &versions);
         cnaCloseAdapter(a);
         return s;
       },
       {}},
      {"NIC_GetPortTestCapabilities", "private/11/39",
       [](const char* n) { return NIC_GetPortTestCapabilities(n, &caps); },
       [](CNA_HANDLE p) { return cnaGetPortTestCapabilities(p, &caps); }, {}},
      {"NIC_StartPortTest", "private/15",
       [stop](const char* n) {
         CNA_HANDLE t = 0;
         const int s = NIC_StartPortTest(n, CNA_PORT_TEST_CFG{CNA_PORT_TEST_LINK, 1, 0, {}}, &t);
         if (s == 0) stop(t);
         return s;
       },
       [stop](CNA_HANDLE p) {
         CNA_HANDLE t = 0;
         const CNA_STATUS s = cnaStartPortTest(p, CNA_PORT_TEST_CFG{CNA_PORT_TEST_LINK, 1, 0, {}}, &t);
         if (s == 0) stop(t);
         return s;
       },
       {}},
      {"NIC_GetDCBXConfig", "private/11/30", [](const char* n) { return NIC_GetDCBXConfig(n, &dcbx); },
       [](CNA_HANDLE p) { return cnaGetDCBXConfig(p, &dcbx); },
       {{[] { return NIC_GetDCBXConfig("vmnic10", nullptr); }, "dcbxConfig is null"}}},
      {"NIC_SetDCBXConfig", "private/12/30", [](const char* n) { return NIC_SetDCBXConfig(n, &dcbx); },
       [](CNA_HANDLE p) { return cnaSetDCBXConfig(p, &dcbx); },
       {{[] { return NIC_SetDCBXConfig("vmnic10", nullptr); }, "dcbxConfig is null"}}},
      {"NIC_GetSRIOVCapabilities", "private/11/20", [](const char* n) { return NIC_GetSRIOVCapabilities(n, &u1, &u2); },
       [](CNA_HANDLE p) { return cnaGetSRIOVCapabilities(p, &u1, &u2); },
       {{[] { return NIC_GetSRIOVCapabilities(nullptr, &u1, &u2); }, "ifName is null"},
        {[] { return NIC_GetSRIOVCapabilities("vmnic10", nullptr, &u2); }, "caps1 is null"},
        {[] { return NIC_GetSRIOVCapabilities("vmnic10", &u1, nullptr); }, "caps2 is null"}}},
      {"NIC_GetSRIOVStatus_v2", "private/11/21",
       [](const char* n) { return NIC_GetSRIOVStatus_v2(n, &u1, &u2, &u3, &u4); },
       [](CNA_HANDLE p) { return cnaGetSRIOVStatus_v2(p, &u1, &u2, &u3, &u4); },
       {{[] { return NIC_GetSRIOVStatus_v2(nullptr, &u1, &u2, &u3, &u4); }, "ifName is null"},
        {[] { return NIC_GetSRIOVStatus_v2("vmnic10", nullptr, &u2, &u3, &u4); }, "cna_sriov_status is null"},
        {[] { return NIC_GetSRIOVStatus_v2("vmnic10", &u1, nullptr, &u3, &u4); }, "cna_vf1 is null"},
        {[] { return NIC_GetSRIOVStatus_v2("vmnic10", &u1, &u2, nullptr, &u4); }, "cna_vf2 is null"}}},
      {"NIC_SetSRIOVStatus", "private/12/21",
       [](const char* n) { u1 = 0; u2 = 0; u3 = 0; return NIC_SetSRIOVStatus(n, &u1, &u2, &u3, &u4); },
       [](CNA_HANDLE p) { u1 = 0; u2 = 0; u3 = 0; return cnaSetSRIOVStatus(p, &u1, &u2, &u3, &u4); },
       {{[] { return NIC_SetSRIOVStatus(nullptr, &u1, &u2, &u3, &u4); }, "ifName is null"},
        {[] { return NIC_SetSRIOVStatus("vmnic10", nullptr, &u2, &u3, &u4); }, "cna_sriov_status is null"},
        {[] { return NIC_SetSRIOVStatus("vmnic10", &u1, nullptr, &u3, &u4); }, "cna_vf1 is null"},
        {[] { return NIC_SetSRIOVStatus("vmnic10", &u1, &u2, nullptr, &u4); }, "cna_vf2 is null"}}},
      {"NIC_SRIOVGetPfInfo", "private/11/22", [](const char* n) { return NIC_SRIOVGetPfInfo(n, &pf, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVGetPfInfo(p, &pf, &u4); },
       {{[] { return NIC_SRIOVGetPfInfo(nullptr, &pf, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVGetPfInfo("vmnic10", nullptr, &u4); }, "cna_pfinfo is null"},
        {[] { return NIC_SRIOVGetPfInfo("vmnic10", &pf, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVCreateVfs", "private/12/24", [](const char* n) { return NIC_SRIOVCreateVfs(n, 2, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVCreateVfs(p, 2, &u4); },
       {{[] { return NIC_SRIOVCreateVfs(nullptr, 2, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVCreateVfs("vmnic10", 2, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVGetVfInfo", "private/11/23", [](const char* n) { return NIC_SRIOVGetVfInfo(n, 0, &vf, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVGetVfInfo(p, 0, &vf, &u4); },
       {{[] { return NIC_SRIOVGetVfInfo(nullptr, 0, &vf, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVGetVfInfo("vmnic10", 0, nullptr, &u4); }, "cna_vfinfo is null"},
        {[] { return NIC_SRIOVGetVfInfo("vmnic10", 0, &vf, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVSetVfMacAddress", "private/12/23",
       [mac](const char* n) { return NIC_SRIOVSetVfMacAddress(n, 0, mac, &u4); },
       [mac](CNA_HANDLE p) { return cnaSRIOVSetVfMacAddress(p, 0, mac, &u4); },
       {{[mac] { return NIC_SRIOVSetVfMacAddress(nullptr, 0, mac, &u4); }, "ifName is null"},
        {[mac] { return NIC_SRIOVSetVfMacAddress("vmnic10", 0, mac, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVSetVfPortVlanId", "private/12/23", [](const char* n) { return NIC_SRIOVSetVfPortVlanId(n, 0, 7, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVSetVfPortVlanId(p, 0, 7, &u4); },
       {{[] { return NIC_SRIOVSetVfPortVlanId(nullptr, 0, 7, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVSetVfPortVlanId("vmnic10", 0, 7, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVSetVfAntiMacSpoofChk", "private/12/23",
       [](const char* n) { return NIC_SRIOVSetVfAntiMacSpoofChk(n, 0, 1, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVSetVfAntiMacSpoofChk(p, 0, 1, &u4); },
       {{[] { return NIC_SRIOVSetVfAntiMacSpoofChk(nullptr, 0, 1, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVSetVfAntiMacSpoofChk("vmnic10", 0, 1, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVSetVfBandwidth", "private/12/23",
       [](const char* n) { return NIC_SRIOVSetVfBandwidth(n, 0, 10, 50, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVSetVfBandwidth(p, 0, 10, 50, &u4); },
       {{[] { return NIC_SRIOVSetVfBandwidth(nullptr, 0, 10, 50, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVSetVfBandwidth("vmnic10", 0, 10, 50, nullptr); }, "cna_reserved is null"}}},
      {"NIC_SRIOVGetVPortInfo", "private/11/25", [](const char* n) { return NIC_SRIOVGetVPortInfo(n, &vport, &u4); },
       [](CNA_HANDLE p) { return cnaSRIOVGetVPortInfo(p, &vport, &u4); },
       {{[] { return NIC_SRIOVGetVPortInfo(nullptr, &vport, &u4); }, "ifName is null"},
        {[] { return NIC_SRIOVGetVPortInfo("vmnic10", nullptr, &u4); }, "vport is null"},
        {[] { return NIC_SRIOVGetVPortInfo("vmnic10", &vport, nullptr); }, "cna_reserved is null"}}},
      {"NIC_GetWOLConfigV2", "private/11/32", [](const char* n) { return NIC_GetWOLConfigV2(n, &wol, 1); },
       [](CNA_HANDLE p) { return cnaGetWOLConfigV2(p, &wol, 1); },
       {{[] { return NIC_GetWOLConfigV2(nullptr, &wol, 1); }, "ifName is null"},
        {[] { return NIC_GetWOLConfigV2("vmnic10", nullptr, 1); }, "pConfig is null"}}},
      {"NIC_SetWOLConfig", "private/12/32", [](const char* n) { return NIC_SetWOLConfig(n, CNA_WAKEONLAN_CFG{1, 1, {}}); },
       [](CNA_HANDLE p) { return cnaSetWOLConfig(p, CNA_WAKEONLAN_CFG{1, 1, {}}); },
       {{[] { return NIC_SetWOLConfig(nullptr, CNA_WAKEONLAN_CFG{}); }, "ifName is null"}}},
      {"NIC_GetPXEEnabled", "private/11/33", [](const char* n) { return NIC_GetPXEEnabled(n, &pxe, 1); },
       [](CNA_HANDLE p) { return cnaGetPXEEnabled(p, &pxe, 1); },
       {{[] { return NIC_GetPXEEnabled(nullptr, &pxe, 1); }, "ifName is null"},
        {[] { return NIC_GetPXEEnabled("vmnic10", nullptr, 1); }, "enabled is null"}}},
      {"NIC_SetPXEEnabled", "private/12/33", [](const char* n) { return NIC_SetPXEEnabled(n, 1); },
       [](CNA_HANDLE p) { return cnaSetPXEEnabled(p, 1); },
       {{[] { return NIC_SetPXEEnabled(nullptr, 1); }, "ifName is null"}}},
      {"NIC_GetPortVLANIDV2", "private/11/34", [](const char* n) { return NIC_GetPortVLANIDV2(n, &vlan, 1); },
       [](CNA_HANDLE p) { return cnaGetPortVLANIDV2(p, &vlan, 1); },
       {{[] { return NIC_GetPortVLANIDV2(nullptr, &vlan, 1); }, "ifName is null"},
        {[] { return NIC_GetPortVLANIDV2("vmnic10", nullptr, 1); }, "pPortPhysicalVLANID is null"}}},
      {"NIC_SetPortVLANID_V2", "private/12/34", [](const char* n) { return NIC_SetPortVLANID_V2(n, 9, 0); },
       [](CNA_HANDLE p) { return cnaSetPortVLANID_V2(p, 9, 0); },
       {{[] { return NIC_SetPortVLANID_V2(nullptr, 9, 0); }, "ifName is null"}}},
      {"NIC_cnaGetFwMiniDumpState", "private/11/35", [](const char* n) { return NIC_cnaGetFwMiniDumpState(n, &u1); },
       [](CNA_HANDLE p) { return cnaGetFwMiniDumpState(p, &u1); },
       {{[] { return NIC_cnaGetFwMiniDumpState(nullptr, &u1); }, "ifName is null"},
        {[] { return NIC_cnaGetFwMiniDumpState("vmnic10", nullptr); }, "cna_state is null"}}},
      {"NIC_cnaSetFwMiniDumpState", "private/12/35", [](const char* n) { return NIC_cnaSetFwMiniDumpState(n, 1); },
       [](CNA_HANDLE p) { return cnaSetFwMiniDumpState(p, 1); },
       {{[] { return NIC_cnaSetFwMiniDumpState(nullptr, 1); }, "ifName is null"}}},
      {"NIC_cnaGetFwMiniDumpCaptureMask", "private/11/36",
       [](const char* n) { return NIC_cnaGetFwMiniDumpCaptureMask(n, &u1); },
       [](CNA_HANDLE p) { return cnaGetFwMiniDumpCaptureMask(p, &u1); },
       {{[] { return NIC_cnaGetFwMiniDumpCaptureMask(nullptr, &u1); }, "ifName is null"},
        {[] { return NIC_cnaGetFwMiniDumpCaptureMask("vmnic10", nullptr); }, "cna_mask is null"}}},
      {"NIC_cnaSetFwMiniDumpCaptureMask", "private/12/36",
       [](const char* n) { return NIC_cnaSetFwMiniDumpCaptureMask(n, 0x1F); },
       [](CNA_HANDLE p) { return cnaSetFwMiniDumpCaptureMask(p, 0x1F); },
       {{[] { return NIC_cnaSetFwMiniDumpCaptureMask(nullptr, 0x1F); }, "ifName is null"}}},
  };
}

// Each row goes through the same stages: missing arguments, an unknown interface, a working call,
// then the same call with its driver request failing. The port count has to be back at 0 at the
// end of the row, whichever path the layer took.
TEST_F(NicOps, PassThroughMembers) {
  const std::vector<Row> table = rows();
  // A row dropped from the table by accident would otherwise go unnoticed, as the loop would just
  // check less. Adding a member means raising this number.
  ASSERT_EQ(table.size(), 28u);
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    // Missing arguments: 2 and their text, before any port is opened.
    for (const Missing& m : r.missing) {
      // Several calls produce the same text, such as "ifName is null", so each one starts with an
      // empty log and cannot pass on an earlier call's line.
      clear_log();
      EXPECT_EQ(m.call(), 2) << m.text;
      // The newline is part of the search, so the text has to end its log line.
      EXPECT_NE(log_text().find(std::string(m.text) + "\n"), std::string::npos) << m.text;
      EXPECT_EQ(g_open_ports, 0);
    }
    // An interface no port answers: 22, and the library is not asked.
    const zvsim::Request request{"nic", r.request};
    // The count runs on from row to row, and four of the SR-IOV set rows name the same request,
    // private/12/23. Only the difference across the call tells whether the library went to the
    // driver.
    const std::uint64_t before = zvsim::Faults::calls(request);
    EXPECT_EQ(r.nic("vmnic99"), 22);
    if (r.request[0] != '\0') {
      EXPECT_EQ(zvsim::Faults::calls(request), before);
    }

    // The library's status passed on, success and failure alike.
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenPortByIfName("vmnic10", &port), 0u);
    // The direct call comes first and its port stays open, so the layer is also shown to work
    // while another port on the same interface is open.
    const CNA_STATUS ok = r.direct(port);
    EXPECT_EQ(r.nic("vmnic10"), static_cast<int>(ok));
    if (r.request[0] != '\0') {
      // Without this, a row whose two sides both failed for some other reason would count as
      // agreement.
      EXPECT_EQ(ok, 0u);
      zvsim::CallbackFault f;
      // This is the driver's status, and the library may turn it into another one. The layer's
      // answer is therefore compared with what the direct call returns under the same fault, not
      // with 5.
      f.status = 5;
      zvsim::Faults::set(request, f);
      const CNA_STATUS failed = r.direct(port);
      EXPECT_NE(failed, 0u) << "the request named makes the call fail";
      EXPECT_EQ(r.nic("vmnic10"), static_cast<int>(failed));
      // Cleared before the next row, because rows that share this request would otherwise fail in
      // their working call.
      zvsim::Faults::clear(request);
    }
    // The test's own port is in the count as well, so it is closed before the count is checked.
    cnaClosePort(port);
    EXPECT_EQ(g_open_ports, 0) << "every port the layer opened is closed";
  }
}

TEST_F(NicOps, PortTestsRunThroughTheirHandle) {
  CNA_HANDLE test = 0;
  // The test handle outlives the port it was started on: the layer opens the port, starts the test
  // and closes the port again, and status, stop and destroy then need only the handle.
  ASSERT_EQ(NIC_StartPortTest("vmnic11", CNA_PORT_TEST_CFG{CNA_PORT_TEST_LINK, 1, 0, {}}, &test), 0);
  EXPECT_EQ(g_open_ports, 0) << "the port closes once the test runs";
  CNA_PORT_TEST_STATUS status{};
  EXPECT_EQ(NIC_GetPortTestStatus(test, &status), 0);
  EXPECT_EQ(NIC_StopPortTest(test), 0);
  EXPECT_EQ(NIC_DestroyPortTest(test), 0);
  clear_log();
  // The handle was destroyed just above, so the library refuses it. The layer passes that failure
  // on and logs it, and the log was emptied first so that the line belongs to this call.
  EXPECT_NE(NIC_GetPortTestStatus(test, &status), 0);
  EXPECT_NE(log_text().find("cnaGetPortTestStatus call failed with return code = "), std::string::npos);
}

TEST_F(NicOps, SriovStatusByName) {
  std::uint32_t status = 7;
  // The first argument is null in all three calls and is not an error: the interface name alone is
  // enough. A missing output is answered with 2.
  EXPECT_EQ(NIC_GetSRIOVStatus(nullptr, "vmnic10", nullptr), 2);
  EXPECT_EQ(NIC_GetSRIOVStatus(nullptr, "vmnic10", &status), 0);
  EXPECT_NE(NIC_GetSRIOVStatus(nullptr, "vmnic99", &status), 0);
}

TEST_F(NicOps, AdapterVersionsComeFromTheInterfacesAdapter) {
  CNA_IMAGEVERSIONS v{};
  ASSERT_EQ(NIC_GetAdapterVersions("vmnic11", &v), 0);
  CNA_HANDLE a = 0;
  // Element 1 is vmnic11, the interface asked for above. Its stored index opens the adapter
  // directly, which gives the record to compare with.
  ASSERT_EQ(cnaOpenAdapter(nic_entries(adapter("NPARSN1"))[1]->Info.NICInfo.AdapterIndex, &a), 0u);
  CNA_IMAGEVERSIONS direct{};
  ASSERT_EQ(cnaGetAdapterVersions(a, &direct), 0u);
  cnaCloseAdapter(a);
  // The records are compared byte for byte, which works because both start zeroed: bytes that the
  // library does not write are equal too.
  EXPECT_EQ(std::memcmp(&v, &direct, sizeof v), 0);
  // An interface the inventory does not list.
  gpAdapterList = nullptr;
  // vmnic11 still has a port, so the answer is not the 22 of an unknown interface. What is missing
  // is its entry in the inventory, and that gives -1.
  EXPECT_EQ(NIC_GetAdapterVersions("vmnic11", &v), -1);
  EXPECT_EQ(g_open_ports, 0);
}

// ---- copies handed to the host ----

TEST_F(NicOps, IpPropertiesAreTheHostsOwnCopy) {
  EXPECT_EQ(NIC_GetIPProperties("", nullptr), 2);
  CNA_IF_IP_PROPERTIES* ip = nullptr;
  // An empty name is treated like a missing argument, 2, and not like an unknown interface.
  EXPECT_EQ(NIC_GetIPProperties("", &ip), 2);
  ASSERT_EQ(NIC_GetIPProperties("vmnic10", &ip), 0);
  ASSERT_NE(ip, nullptr);
  // The library's buffer is gone: every list read here is the copy's own
  // (the sanitizer lane would report a read of the freed buffer).
  EXPECT_EQ(ip->IPv4Addr.Addr[0], 192);
  EXPECT_EQ(ip->IPv4Addr.Addr[3], 10);
  ASSERT_EQ(ip->NumIPv6Addrs, 2u);
  ASSERT_NE(ip->IPv6Addrs, nullptr);
  EXPECT_EQ(ip->IPv6Addrs[0].Type, 6u);
  EXPECT_EQ(ip->IPv6Addrs[1].Addr[0], 0xfe);
  ASSERT_EQ(ip->NumDNSAddrs, 3u);
  ASSERT_NE(ip->DNSAddrs, nullptr);
  EXPECT_EQ(ip->DNSAddrs[1].Addr[3], 54);
  EXPECT_EQ(ip->DNSAddrs[2].Type, 6u);
  // The answer is three blocks, all owned by the caller. The two lists are freed first because
  // their pointers are held in the record.
  CoreFree(ip->IPv6Addrs);
  CoreFree(ip->DNSAddrs);
  CoreFree(ip);
  // A port without lists gets none.
  ASSERT_EQ(NIC_GetIPProperties("vmnic11", &ip), 0);
  EXPECT_EQ(ip->IPv6Addrs, nullptr);
  EXPECT_EQ(ip->DNSAddrs, nullptr);
  CoreFree(ip);
  // ip still holds the address freed just above. A failed call has to set it to null, or the
  // caller would be left with a pointer to released memory.
  EXPECT_NE(NIC_GetIPProperties("vmnic99", &ip), 0);
  EXPECT_EQ(ip, nullptr);
}

TEST_F(NicOps, FlashImageQueries) {
  const std::vector<std::uint8_t> image = family_file(ChipFamily::K7X).bytes();
  CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY* list = nullptr;
  // Starts at a value that is not the answer, so the 4 below must have been written by the call.
  std::uint32_t count = 9;
  char* chips = nullptr;
  ASSERT_EQ(NIC_GetFlashImageSupportedAdaptersV3(&list, &count, &chips, image.data(),
                                                 static_cast<std::uint32_t>(image.size())),
            0);
  ASSERT_EQ(count, 4u);
  // The image names four device ids, 0x8020 to 0x8023; the first is the one the host description
  // gives NPARSN1.
  EXPECT_EQ(list[0].DeviceID, 0x8020);
  EXPECT_EQ(list[3].DeviceID, 0x8023);
  CoreFree(list);
  if (chips != nullptr) CoreFree(chips);
  const std::vector<std::uint8_t> junk(512, 0x5A);
  list = nullptr;
  // The buffer is no flash image. Besides failing, the call has to reset its outputs: count still
  // holds 4 from the good image and must come back as 0 with no list.
  EXPECT_NE(NIC_GetFlashImageSupportedAdaptersV3(&list, &count, &chips, junk.data(), 512), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
  CNA_IMAGEVERSIONS v{};
  // The layer's status is compared with the library's for the same bytes. Both calls fill the same
  // record, so nothing is said about its contents.
  EXPECT_EQ(NIC_GetFlashImageVersion(&v, image.data(), static_cast<std::uint32_t>(image.size())),
            static_cast<int>(cnaGetFlashImageVersion(&v, image.data(), static_cast<std::uint32_t>(image.size()))));
}

TEST_F(NicOps, FcoeLinkageOfANicPortIsEmpty) {
  // A pointer that is neither null nor a record, and a count of 5 below. Only a call that writes
  // both outputs can leave null and 0.
  CNA_FCOE_LINKAGE* records = reinterpret_cast<CNA_FCOE_LINKAGE*>(this);
  std::uint32_t count = 5;
  EXPECT_EQ(NIC_GetFCoELinkage("vmnic10", &records, &count), 0);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(NIC_GetFCoELinkage("vmnic99", &records, &count), 22);
  EXPECT_EQ(g_open_ports, 0);
}

TEST_F(NicOps, NicParametersNeedTheAdaptersFamily) {
  // The family decides which groups apply: when it cannot be read, nothing
  // is set or read and the answer says why.
  g_adapter_properties_answer = CNA_STATUS_INVALID_PARAMETER;
  ZUAPI_NicParams p{};
  p.rx_buffers = 512;
  p.tx_checksumming = 1;
  // The flags name the groups to set, here receive rings and transmit checksum. Each has a driver
  // request of its own, which is why two requests are watched below.
  p.flags = nic::kParamRx | nic::kParamTxChecksum;
  const zvsim::Request setRing{"nic", "ethtool/17"}, setChecksum{"nic", "ethtool/23"};
  // Counted after SetUp, whose own work may have used the same requests; only a rise from here on
  // would mean that a setting was written.
  const std::uint64_t rings = zvsim::Faults::calls(setRing), checksums = zvsim::Faults::calls(setChecksum);
  EXPECT_EQ(NIC_SetParams("vmnic10", p), 5);
  EXPECT_EQ(zvsim::Faults::calls(setRing), rings);
  EXPECT_EQ(zvsim::Faults::calls(setChecksum), checksums);
  ZUAPI_NicParams got{};
  // Non-zero on purpose. The failed read has to clear the flags, so that a caller does not take
  // untouched values for ones that were read.
  got.flags = 0x7F;
  EXPECT_EQ(NIC_GetParams("vmnic10", &got), 5);
  EXPECT_EQ(got.flags, 0u);
  g_adapter_properties_answer.reset();
}

TEST_F(NicOps, AnFcoeLinkageThatCannotBeReadIsAFailure) {
  // Not supported is a port without FCoE: no linkage. Any other answer is a
  // read that failed, never an empty list.
  const struct {
    CNA_STATUS answer;
    int result;
  } cases[] = {{CNA_STATUS_NOT_SUPPORTED, 0}, {CNA_STATUS_INVALID_PARAMETER, static_cast<int>(CNA_STATUS_INVALID_PARAMETER)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    g_linkage_answer = c.answer;
    CNA_FCOE_LINKAGE* records = nullptr;
    // Starts at 5 in both cases, so the failure path too is shown to leave a count of 0 and no
    // records.
    std::uint32_t count = 5;
    EXPECT_EQ(NIC_GetFCoELinkage("vmnic10", &records, &count), c.result);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(g_open_ports, 0);
  }
  g_linkage_answer.reset();
}

TEST_F(NicOps, DcbxTlvParamsInABufferOfTheHost) {
  std::uint8_t* tlv = nullptr;
  // Each output is left out in turn and both times the answer is 2. The adapter argument is null
  // throughout, as the port is found by interface name.
  EXPECT_EQ(NIC_GetNICDCBXParams(nullptr, "vmnic10", &tlv, nullptr), 2);
  std::uint32_t size = 0;
  EXPECT_EQ(NIC_GetNICDCBXParams(nullptr, "vmnic10", nullptr, &size), 2);
  EXPECT_EQ(NIC_GetNICDCBXParams(nullptr, "vmnic99", &tlv, &size), 22);
  ASSERT_EQ(NIC_GetNICDCBXParams(nullptr, "vmnic10", &tlv, &size), 0);
  ASSERT_NE(tlv, nullptr);
  EXPECT_GT(size, 0u);
  // The buffer belongs to the caller and is released with the host's CoreFree, not with a library
  // call.
  CoreFree(tlv);
  EXPECT_EQ(g_open_ports, 0);
}

// ---- VPD text ----

CNA_VPD_ENTRY vpd_entry(const char* tag, const char* data, const char* description) {
  // The record is zeroed and strncpy is given the full field size, so short texts are padded with
  // zeros, while a text that fills its field has no terminator. Readers of an entry have to go by
  // the field size.
  CNA_VPD_ENTRY e{};
  std::strncpy(e.Tag, tag, sizeof e.Tag);
  std::strncpy(e.FieldData, data, sizeof e.FieldData);
  std::strncpy(e.Description, description, sizeof e.Description);
  return e;
}

// PN and SN are written as description, colon, data. V9 and Z1, whose descriptions say unknown in
// upper or lower case, are named by their tag and moved behind them: V9 comes before SN in the
// record but after it in the text. RV and RVV leave nothing at all, not even an empty item.
TEST(NicVpdText, StandardEntriesFirstChecksumLeftOut) {
  CNA_VPD_INFO vpd{};
  const CNA_VPD_ENTRY entries[] = {
      vpd_entry("PN", "ZV8262", "Part Number"),   vpd_entry("V9", "odd", "UNKNOWN"),
      vpd_entry("RV", "\x12", "Checksum"),         vpd_entry("SN", "NPARSN1", "Serial Number"),
      vpd_entry("Z1", "x", "an unknown keyword"), vpd_entry("RVV", "", "Read/write area"),
  };
  vpd.NumEntries = 6;
  std::memcpy(vpd.Entries, entries, sizeof entries);
  char* t = nic::FormatVpdText(vpd);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t,
               "Part Number:ZV8262;Serial Number:NPARSN1;Non Standard VPD Tag=V9:odd;Non Standard VPD Tag=Z1:x;");
  CoreFree(t);

  // Fields that fill their places, and a count past the record's entries.
  vpd.NumEntries = 0xFFFFFFFF;
  for (CNA_VPD_ENTRY& e : vpd.Entries) {
    std::memset(e.Tag, 'T', sizeof e.Tag);
    std::memset(e.FieldData, 'D', sizeof e.FieldData);
    std::memset(e.Description, 'S', sizeof e.Description);
  }
  t = nic::FormatVpdText(vpd);
  ASSERT_NE(t, nullptr);
  // With no terminator in any field, each entry gives 81 characters of description, a colon, 128
  // of data and a semicolon, 211 in all; 30 entries make 6330. A longer text would mean that a
  // field was read past its end, a shorter one that the last byte was lost.
  EXPECT_EQ(std::strlen(t), 30u * (81 + 1 + 128 + 1));
  CoreFree(t);
  vpd.NumEntries = 0;
  // No entries give null rather than an empty string, so callers have to check the pointer before
  // they use the text.
  EXPECT_EQ(nic::FormatVpdText(vpd), nullptr);
}

TEST_F(NicOps, VpdTextOfAnInterface) {
  char* t = nullptr;
  std::uint32_t length = 0;
  EXPECT_EQ(Nic_GetVpd(nullptr, "vmnic10", &t, &length), 2);
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  ASSERT_NE(a, nullptr);
  // The interface has to belong to the entry passed in. vmnic12 exists, but under K7SN2, so the
  // answer is -1.
  EXPECT_EQ(Nic_GetVpd(a, "vmnic12", &t, &length), -1) << "another adapter's interface";
  ASSERT_EQ(Nic_GetVpd(a, "vmnic11", &t, &length), 0);
  ASSERT_NE(t, nullptr);
  // The length leaves out the terminator.
  EXPECT_EQ(length, std::strlen(t));
  EXPECT_NE(std::string(t).find(":NPARSN1;"), std::string::npos) << t;
  EXPECT_EQ(std::string(t).find("RV"), std::string::npos) << t;
  CoreFree(t);
}

TEST_F(NicOps, RefreshesRewriteStoredRecords) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  for (ZUAPI_ProtocolEntry* e : nic_entries(a)) {
    // The stored records are spoiled first, since the build has already filled them with good
    // values and a refresh that did nothing would otherwise pass.
    e->Info.NICInfo.LinkProperties = CNA_LINK_PROPERTIES{};
    e->Info.NICInfo.NICStatistics.Counters[0] = 0xDEAD;
    e->Info.NICInfo.XGMACStatistics.Counters[0] = 0xDEAD;
  }
  EXPECT_EQ(nic::RefreshLinkProps(a), 0);
  // One call rewrites both the NIC and the XGMAC counters, which is why both are marked above.
  EXPECT_EQ(nic::RefreshEthernetStats(a), 0);
  for (ZUAPI_ProtocolEntry* e : nic_entries(a)) {
    EXPECT_EQ(e->Info.NICInfo.LinkProperties.LinkSpeed, 10000u);
    EXPECT_NE(e->Info.NICInfo.NICStatistics.Counters[0], 0xDEADu);
    EXPECT_NE(e->Info.NICInfo.XGMACStatistics.Counters[0], 0xDEADu);
  }
  EXPECT_EQ(nic::RefreshLinkProps(nullptr), 2);
  EXPECT_EQ(nic::RefreshEthernetStats(nullptr), 2);
}

TEST_F(NicOps, ARefreshThatCouldNotReadIsAFailure) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  ASSERT_NE(a, nullptr);
  struct Case {
    const char* what;
    const char* request;
    std::function<int()> refresh;
  } const cases[] = {
      {"link properties", "private/3", [a] { return nic::RefreshLinkProps(a); }},
      {"NIC statistics", "private/4", [a] { return nic::RefreshEthernetStats(a); }},
      {"XGMAC statistics", "private/5", [a] { return nic::RefreshEthernetStats(a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ZUAPI_ProtocolEntry* e : nic_entries(a)) {
      e->Info.NICInfo.LinkProperties.LinkSpeed = 0xDEAD;
      // Marked again for each case. In the last one only the XGMAC read fails, and the mark is
      // still expected here after the loop, so the NIC counters are not stored when their
      // companion read fails.
      e->Info.NICInfo.NICStatistics.Counters[0] = 0xDEAD;
    }
    const zvsim::Request request{"nic", c.request};
    zvsim::CallbackFault f;
    f.status = 5;
    zvsim::Faults::set(request, f);
    EXPECT_NE(c.refresh(), 0) << "a record left as it was is not reported refreshed";
    zvsim::Faults::clear(request);
  }
  // Stale records stay stale, and say so only through the answer above.
  for (ZUAPI_ProtocolEntry* e : nic_entries(a)) EXPECT_EQ(e->Info.NICInfo.NICStatistics.Counters[0], 0xDEADu);
}

TEST_F(NicOps, FirmwareDumpOfAnInterfacesAdapter) {
  const std::string file = dir_.file("dump.bin");
  EXPECT_EQ(NIC_GetFirmwareDump(nullptr, "vmnic10", file.c_str(), 0, 0), 2);
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  // The interface is looked up under the given entry only, so another adapter's interface gives -1
  // although it exists.
  EXPECT_EQ(NIC_GetFirmwareDump(a, "vmnic12", file.c_str(), 0, 0), -1);
  ASSERT_EQ(NIC_GetFirmwareDump(a, "vmnic10", file.c_str(), 0, 0), 0);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
}

// The library numbers adapters as it finds them: once the first adapter is
// not found, the other takes its index. The first's entry then reaches no
// adapter rather than the other one; found again, it reaches its own.
TEST_F(NicOps, AnEntryWhoseIndexNowNamesAnotherAdapterIsNotActedOn) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  ASSERT_NE(a, nullptr);
  // The whole case depends on this: the entry stores index 0, and after the rescan below index 0
  // belongs to K7SN2.
  ASSERT_EQ(nic_entries(a)[0]->Info.NICInfo.AdapterIndex, 0u);
  // The adapter request of both its interfaces fails once, while the library
  // looks again.
  const zvsim::Request adapter_request{"nic", "private/1"};
  zvsim::CallbackFault f;
  f.status = 5;
  // NPARSN1 has two interfaces, so two failures are just enough to hide it for one rescan. K7SN2's
  // request comes through, and that adapter moves up to index 0.
  f.times = 2;
  zvsim::Faults::set(adapter_request, f);
  ASSERT_EQ(cnaRefreshCacheData(), 0u);
  // Removed before the checks, so the failures below come from the layer noticing the wrong
  // adapter and not from a request that is still failing.
  zvsim::Faults::clear(adapter_request);
  std::uint32_t count = 0;
  ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
  ASSERT_EQ(count, 1u) << "the other adapter alone, under index 0";

  char* t = nullptr;
  std::uint32_t length = 0;
  // Opening index 0 works here, so success alone proves nothing. The layer has to compare the
  // adapter it opened with the entry before it returns any data.
  EXPECT_NE(Nic_GetVpd(a, "vmnic11", &t, &length), 0);
  EXPECT_EQ(t, nullptr) << "no other adapter's VPD";
  CNA_IMAGEVERSIONS v{};
  EXPECT_NE(NIC_GetAdapterVersions("vmnic11", &v), 0);
  const std::string file = dir_.file("other-dump.bin");
  EXPECT_NE(NIC_GetFirmwareDump(a, "vmnic10", file.c_str(), 0, 0), 0);
  // The file name differs from the other dump test's, and a refused call must not even create the
  // file.
  EXPECT_NE(access(file.c_str(), F_OK), 0) << "no other adapter's dump";
  EXPECT_NE(nic::RefreshLinkProps(a), 0);
  ZUAPI_NicParams got{};
  EXPECT_NE(NIC_GetParams("vmnic11", &got), 0) << "the other adapter's family is not taken for this one's";
  EXPECT_EQ(got.flags, 0u);
  EXPECT_EQ(g_open_ports, 0);

  // The fault is gone, so this rescan finds both adapters in their first order. The entry was not
  // rebuilt: its stored index 0 is simply right again.
  ASSERT_EQ(cnaRefreshCacheData(), 0u);
  ASSERT_EQ(Nic_GetVpd(a, "vmnic11", &t, &length), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(std::string(t).find(":NPARSN1;"), std::string::npos) << t;
  CoreFree(t);
}

// ---- flash update ----

std::uint32_t index_of(ZUAPI_AdapterEntry* a) {
  // Takes the index stored when the inventory was built, not the library's present one. It needs
  // at least one port whose first protocol entry is a NIC one; the FCoE entry that a test adds
  // goes to the tail and does not disturb this.
  return a->PhyPortList->Head->ProtocolList->Head->Info.NICInfo.AdapterIndex;
}

TEST_F(NicOps, FlashUpdateRefreshesTheEntryAndItsNicFunctions) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  // Another layer's entry under the same port stays as it is.
  ZUAPI_ProtocolEntry* fcoe = core_CreateProtocol();
  fcoe->ProtocolType = ZUAPI_PROTOCOL_FCOE;
  // A pattern in the first 64 bytes; byte 10 is checked at the end. A refresh that treated this
  // entry as a NIC one would overwrite it.
  std::memset(&fcoe->Info, 0x5C, 64);
  // The old tail is linked to the new entry before Tail moves on, and Count is raised to match. In
  // the other order the new entry would point at itself and the list would lose it.
  a->PhyPortList->Head->ProtocolList->Tail->Next = fcoe;
  a->PhyPortList->Head->ProtocolList->Tail = fcoe;
  ++a->PhyPortList->Head->ProtocolList->Count;
  std::strcpy(a->FlashFirmwareVersion, "stale");
  std::strcpy(a->FlashBIOSVersion, "stale");
  for (ZUAPI_ProtocolEntry* e : nic_entries(a)) std::strcpy(e->Info.NICInfo.AdapterProperties.FlashFWVersion, "stale");

  g_flash.answer = CNA_STATUS_OK;
  // The image path is never opened, as the answer is already given. Of the options 0x101 only the
  // low byte goes on as the reset argument: 0x101 & 0xFF is 0x01.
  EXPECT_EQ(nic::doUpdateFlash(index_of(a), "/images/k7x.bin", 0x101), 0);
  EXPECT_EQ(g_flash.reset, 0x01) << "the options' low byte";
  // These values come from the host description, flash_firmware for the firmware and pxe for the
  // BIOS, so finding them in place of "stale" shows that the entry was read again after the flash.
  EXPECT_EQ(text(a->FlashFirmwareVersion), "5.4.50");
  EXPECT_EQ(text(a->FlashBIOSVersion), "3.1");
  for (ZUAPI_ProtocolEntry* e : nic_entries(a))
    EXPECT_EQ(text(e->Info.NICInfo.AdapterProperties.FlashFWVersion), "5.4.50");
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&fcoe->Info)[10], 0x5C);

  // A K7 adapter is flashed without a chip reset.
  EXPECT_EQ(nic::doUpdateFlash(index_of(adapter("K7SN2")), "/images/k7.bin", 0x1FF), 0);
  EXPECT_EQ(g_flash.reset, 0);

  // An adapter the inventory does not hold: written, nothing to refresh.
  gpAdapterList = nullptr;
  // The entry is still valid, because the fixture holds the list; only the layer can no longer
  // find it. The write counts as done all the same.
  EXPECT_EQ(nic::doUpdateFlash(index_of(a), "/images/k7x.bin", 1), 0);

  // Refused by the library, or no such adapter: 6.
  g_flash.answer = CNA_STATUS_INVALID_FLASH_IMAGE;
  // The library's own status is not passed on here; a refusal becomes 6.
  EXPECT_EQ(nic::doUpdateFlash(index_of(a), "/images/other.bin", 1), 6);
  const int calls = g_flash.calls;
  EXPECT_EQ(nic::doUpdateFlash(77, "/images/k7x.bin", 1), 6);
  EXPECT_EQ(g_flash.calls, calls) << "no adapter, no flash call";
}

// An index the library gave another adapter since the inventory was made
// writes no flash: the update fails; found again, the adapter is flashed.
TEST_F(NicOps, FlashUpdateOfAnIndexThatNowNamesAnotherAdapterWritesNothing) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  ASSERT_EQ(index_of(a), 0u);
  const zvsim::Request adapter_request{"nic", "private/1"};
  zvsim::CallbackFault f;
  f.status = 5;
  // One failure for each of the adapter's two interfaces, which hides it for a single rescan.
  f.times = 2;
  zvsim::Faults::set(adapter_request, f);
  ASSERT_EQ(cnaRefreshCacheData(), 0u);
  zvsim::Faults::clear(adapter_request);
  std::uint32_t count = 0;
  ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
  ASSERT_EQ(count, 1u) << "the other adapter alone, under index 0";
  g_flash.answer = CNA_STATUS_OK;
  const int calls = g_flash.calls;
  // Index 0 can be opened, but the inventory holds NPARSN1 under it and the library now has K7SN2
  // there. This mismatch stops the update before the flash call, whereas an index the inventory
  // does not hold at all is flashed.
  EXPECT_EQ(nic::doUpdateFlash(0, "/images/k7x.bin", 1), 6);
  EXPECT_EQ(g_flash.calls, calls) << "no other adapter's flash written";
  ASSERT_EQ(cnaRefreshCacheData(), 0u);
  EXPECT_EQ(nic::doUpdateFlash(0, "/images/k7x.bin", 1), 0);
  EXPECT_EQ(g_flash.calls, calls + 1);
}

// The library's own flash call on the simulated K7X flash, whose region
// write fails: 6, and the entry keeps the versions it had.
TEST_F(NicOps, FailedFlashWriteKeepsTheInventory) {
  // A complete image is needed here: no answer is prepared, so the call goes on to the library,
  // which has to accept the file before it gets to the write.
  const std::vector<std::uint8_t> file = family_file(ChipFamily::K7X).bytes();
  const std::string image = dir_.file("k7x.bin");
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the library opens it.
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  std::strcpy(a->FlashFirmwareVersion, "kept");
  const zvsim::Request write{"nic", "private/10"};
  zvsim::CallbackFault f;
  // The first write request passes and the next one fails, so the update breaks off part-way. That
  // is also why at least two requests are expected below.
  f.after = 1;
  f.status = 5;
  zvsim::Faults::set(write, f);
  EXPECT_EQ(nic::doUpdateFlash(index_of(a), image.c_str(), 0), 6);
  EXPECT_GE(zvsim::Faults::calls(write), 2u) << "the write was tried";
  EXPECT_EQ(text(a->FlashFirmwareVersion), "kept");
  EXPECT_NE(log_text().find("cnaLoadFlashImageV2 call failed = "), std::string::npos);
}

// ---- NPAR writes ----

TEST_F(NicOps, NparWritesReadBackThroughTheBlock) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  // The NPAR operations take no interface name; they open the port named in the entry's NPAR
  // block, so the block has to name one first.
  ASSERT_EQ(text(a->NparInfo.IfName), "vmnic10");
  CNA_NPAR_PM_T pm{1, 0, 1, 3, {}};
  ASSERT_EQ(nic::NparSetPortMirrorConfig(a, &pm), 0);
  CNA_NPAR_CFG_V2 cfg{};
  // map marks the record as one to apply and pci_func picks the function: the limit of 30 goes to
  // function 0 and the VLAN of 42 further down to function 1. They are read back as element 0 of
  // one list and element 1 of the other.
  cfg.map = 1;
  cfg.pci_func = 0;
  cfg.max_bw = 30;
  ASSERT_EQ(nic::NparSetNparConfig_V2(a, 1, sizeof cfg, &cfg), 0);
  CNA_NPAR_ESW_CFG_T_V2 esw{};
  esw.map = 1;
  esw.pci_func = 1;
  esw.default_vlan = 42;
  ASSERT_EQ(nic::NparSetESwitchConfig_V2(a, 1, sizeof esw, &esw), 0);
  EXPECT_EQ(g_open_ports, 0);
  EXPECT_EQ(a->NparInfo.PortMirror.enabled, 0u) << "a write changes nothing in the block";

  // Only this call brings the block in line with the adapter, so a caller who wants to see a write
  // has to refresh afterwards.
  ASSERT_EQ(nic::RefreshNPARInfo(a), 0);
  EXPECT_EQ(a->NparInfo.PortMirror.dst_pci_func, 1u);
  EXPECT_EQ(a->NparInfo.PortMirror.direction, 3u);
  ASSERT_GE(a->NparInfo.NparConfig.Count, 1u);
  // Data has no type of its own and is read as an array of V2 records, so Count is checked first
  // to make sure that the element exists.
  EXPECT_EQ(static_cast<const CNA_NPAR_CFG_V2*>(a->NparInfo.NparConfig.Data)[0].max_bw, 30u);
  ASSERT_GE(a->NparInfo.ESwitchConfig.Count, 2u);
  EXPECT_EQ(static_cast<const CNA_NPAR_ESW_CFG_T_V2*>(a->NparInfo.ESwitchConfig.Data)[1].default_vlan, 42u);

  // A refused write is 5, whatever the library said.
  const zvsim::Request set_pm{"nic", "private/12/2"};
  zvsim::CallbackFault f;
  // A status other than 5, so the 5 expected below is the layer's own answer and not the driver's
  // passed on.
  f.status = 7;
  zvsim::Faults::set(set_pm, f);
  EXPECT_EQ(nic::NparSetPortMirrorConfig(a, &pm), 5);
  EXPECT_NE(log_text().find("cnaNparSetPortMirrorConfig() failed with error code = "), std::string::npos);
  EXPECT_EQ(g_open_ports, 0);
}

TEST_F(NicOps, ActiveRegionReadsAndWrites) {
  ZUAPI_AdapterEntry* a = adapter("NPARSN1");
  std::vector<std::uint8_t> region(CNA_NPAR_REGION_SIZE);
  ASSERT_EQ(nic::NparK7XReadActiveNparRegion(a, region.data()), 0);
  // One byte is changed so that the write has something to prove: had it been dropped, the second
  // read would still differ from region.
  region[4] = 25;
  ASSERT_EQ(nic::NparK7XWriteActiveNparRegion(a, region.data()), 0);
  std::vector<std::uint8_t> again(CNA_NPAR_REGION_SIZE);
  ASSERT_EQ(nic::NparK7XReadActiveNparRegion(a, again.data()), 0);
  EXPECT_EQ(again, region);

  // Starts zeroed because a read releases whatever Data points at before it stores the new block;
  // a stray pointer here would be freed.
  ZUAPI_NPARBuffer v2{};
  ASSERT_EQ(nic::NparK7XReadActiveNparRegion_V2(a, &v2), 0);
  ASSERT_NE(v2.Data, nullptr);
  EXPECT_EQ(v2.Size, v2.Count * sizeof(CNA_NPAR_ROM_SETTINGS_T));
  EXPECT_EQ(nic::NparK7XWriteActiveNparRegion_V2(a, &v2), 0);
  ASSERT_EQ(nic::NparK7XReadActiveNparRegion_V2(a, &v2), 0) << "the record's old data is released";
  EXPECT_NE(a->NparInfo.ValidFlags & nic::kNparActiveRegion, 0u);

  // The second read fails: no data, bit 0x20 cleared.
  const zvsim::Request list{"nic", "private/13/9"};
  zvsim::CallbackFault f;
  // The V2 read sends this request twice. Letting one through makes the second fail, at a point
  // where the old data has already been given up.
  f.after = 1;
  f.status = 5;
  zvsim::Faults::set(list, f);
  EXPECT_EQ(nic::NparK7XReadActiveNparRegion_V2(a, &v2), 5);
  // With Data null the test has nothing left to free.
  EXPECT_EQ(v2.Data, nullptr);
  EXPECT_EQ(a->NparInfo.ValidFlags & nic::kNparActiveRegion, 0u);
  // The first read fails: the bit stays as it was.
  a->NparInfo.ValidFlags |= nic::kNparActiveRegion;
  f.after = 0;
  zvsim::Faults::set(list, f);
  EXPECT_EQ(nic::NparK7XReadActiveNparRegion_V2(a, &v2), 5);
  EXPECT_NE(a->NparInfo.ValidFlags & nic::kNparActiveRegion, 0u);
  zvsim::Faults::clear(list);
  // The version-1 read keeps the bit in step too.
  const zvsim::Request get{"nic", "private/11/9"};
  // The fault still has after at 0, so the very first request fails. Unlike the V2 read, this one
  // clears the bit on a first failure.
  zvsim::Faults::set(get, f);
  EXPECT_EQ(nic::NparK7XReadActiveNparRegion(a, region.data()), 5);
  EXPECT_EQ(a->NparInfo.ValidFlags & nic::kNparActiveRegion, 0u);
  EXPECT_EQ(nic::NparK7XWriteActiveNparRegion_V2(a, nullptr), 2);
  EXPECT_EQ(g_open_ports, 0);
}

// Without an NPAR interface every operation answers 22; without an entry 2.
TEST_F(NicOps, NparOperationsNeedTheBlocksInterface) {
  // A zeroed entry has an empty interface name in its NPAR block, as an adapter without NPAR
  // would.
  ZUAPI_AdapterEntry empty{};
  CNA_NPAR_CFG_T cfg{};
  CNA_NPAR_ESW_CFG_T esw{};
  CNA_NPAR_PM_T pm{};
  CNA_NPAR_CFG_V2 cfg2{};
  CNA_NPAR_ESW_CFG_T_V2 esw2{};
  std::vector<std::uint8_t> region(CNA_NPAR_REGION_SIZE);
  ZUAPI_NPARBuffer buffer{};
  // The lambdas refer to the locals above, which live as long as the table. All other arguments
  // are valid, so the entry alone decides the answer.
  const std::vector<std::pair<const char*, std::function<int(ZUAPI_AdapterEntry*)>>> ops = {
      {"NparSetNparConfig", [&](ZUAPI_AdapterEntry* e) { return nic::NparSetNparConfig(e, &cfg); }},
      {"NparSetNparConfig_V2", [&](ZUAPI_AdapterEntry* e) { return nic::NparSetNparConfig_V2(e, 1, 40, &cfg2); }},
      {"NparSetESwitchConfig", [&](ZUAPI_AdapterEntry* e) { return nic::NparSetESwitchConfig(e, &esw); }},
      {"NparSetESwitchConfig_V2",
       [&](ZUAPI_AdapterEntry* e) { return nic::NparSetESwitchConfig_V2(e, 1, 48, &esw2); }},
      {"NparSetPortMirrorConfig", [&](ZUAPI_AdapterEntry* e) { return nic::NparSetPortMirrorConfig(e, &pm); }},
      {"NparK7XReadActiveNparRegion",
       [&](ZUAPI_AdapterEntry* e) { return nic::NparK7XReadActiveNparRegion(e, region.data()); }},
      {"NparK7XReadActiveNparRegion_V2",
       [&](ZUAPI_AdapterEntry* e) { return nic::NparK7XReadActiveNparRegion_V2(e, &buffer); }},
      {"NparK7XWriteActiveNparRegion",
       [&](ZUAPI_AdapterEntry* e) { return nic::NparK7XWriteActiveNparRegion(e, region.data()); }},
      {"NparK7XWriteActiveNparRegion_V2",
       [&](ZUAPI_AdapterEntry* e) { return nic::NparK7XWriteActiveNparRegion_V2(e, &buffer); }},
  };
  for (const auto& [name, op] : ops) {
    // The entry is checked before its interface name, and both before a port is opened, so the
    // count stays at 0 through the whole table.
    EXPECT_EQ(op(&empty), 22) << name;
    EXPECT_EQ(op(nullptr), 2) << name;
  }
  EXPECT_EQ(g_open_ports, 0);
}

}  // namespace
