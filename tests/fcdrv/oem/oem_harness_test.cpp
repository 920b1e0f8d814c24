// An OEM loader's view of the library: it opens the built library, finds
// CPQFC_RegisterLibrary, and drives the adapters through the table alone.
// Only what a loader has is declared here, so a slot moved or a record laid
// out differently in the library shows.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <hbaapi.h>

#include "built.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zvsim/fixtures.h"
#include "sysv_sets.h"

namespace {

using namespace zvsim::fixtures;

#pragma pack(push, 1)
// Packed to 4 + 4 + 4 + 16 + 4 = 32 bytes with no gaps. FcpCntl[3] holds the data direction: 0x02
// is a read, and 0x03 asks for both directions and is refused.
struct FcpCmd {
  HBA_UINT32 FcpLunHigh;
  HBA_UINT32 FcpLunLow;
  HBA_UINT8 FcpCntl[4];
  HBA_UINT8 FcpCdb[16];
  HBA_UINT32 fcpDl;
};
// Packed to 160 bytes. rspStatus[3] is the SCSI status and rspStatus[2] holds flags that say which
// of the other fields count: 0x02 for the sense length, 0x08 for an underrun.
struct FcpRsp {
  HBA_UINT32 rspReserved[2];
  HBA_UINT8 rspStatus[4];
  HBA_UINT32 rspResid;
  HBA_UINT32 rspSenseLen;
  HBA_UINT32 rspResponseLen;
  HBA_UINT8 rspInfo[8];
  HBA_UINT8 snsInfo[128];
};
#pragma pack(pop)

// Declared after the packing is popped, so it has the compiler's normal alignment, unlike the two
// FCP records.
struct AdapterAttributes {
  HBA_ADAPTERATTRIBUTES snia;
  HBA_UINT32 SubsystemID;
  HBA_UINT8 BusID;
  HBA_UINT8 DevFuncID;
  HBA_UINT8 DomainID;
};

using Unused = void (*)();
// The library fills this table by position, so the order and number of the slots are the
// interface. Moving one would make a call reach another function with the wrong arguments.
struct EntryPoints {
  HBA_UINT32 (*GetVersion)();
  HBA_STATUS (*LoadLibrary)();
  HBA_STATUS (*FreeLibrary)();
  HBA_UINT32 (*GetNumberOfAdapters)();
  HBA_STATUS (*GetAdapterName)(HBA_UINT32, char*);
  HBA_HANDLE (*OpenAdapter)(char*);
  void (*CloseAdapter)(HBA_HANDLE);
  HBA_STATUS (*GetAdapterAttributes)(HBA_HANDLE, AdapterAttributes*);
  HBA_STATUS (*GetAdapterPortAttributes)(HBA_HANDLE, HBA_UINT32, HBA_PORTATTRIBUTES*);
  HBA_STATUS (*GetDiscoveredPortAttributes)(HBA_HANDLE, HBA_UINT32, HBA_UINT32, HBA_PORTATTRIBUTES*);
  HBA_STATUS (*GetAdapterAttributes2)(HBA_HANDLE, AdapterAttributes*);
  HBA_STATUS (*SendScsiCommand)(HBA_HANDLE, HBA_WWN, FcpCmd*, void*, HBA_UINT32*, FcpRsp*);
  // These slots are not called here, but must be present because the library writes the full
  // table: 12 typed slots and 13 of these make 25.
  Unused qos_and_npiv[13];
};
static_assert(sizeof(EntryPoints) == 25 * sizeof(void*));

constexpr char kDisk[] = "21:00:02:5a:1e:61:00:01";
constexpr char kFaulty[] = "21:00:02:5a:1e:61:00:02";
constexpr char kShort[] = "21:00:02:5a:1e:61:00:03";

// Differs from the targets' port names only in the last byte: 1 is kDisk, 2 is kFaulty and 3 is
// kShort.
HBA_WWN wwn(std::uint8_t last) { return HBA_WWN{{0x21, 0x00, 0x02, 0x5a, 0x1e, 0x61, 0x00, last}}; }

class OemHarness : public testing::Test {
 protected:
  void SetUp() override {
    zvtest::make_dirs(zv::sys_path("/run"));
    Adapter a("SN25OEM", "ZV2562");
    a.device(0x2532).subsystem(0x0101).pci("0000:05:00");
    a.add(Function::fc("o0", "20:00:02:5a:1e:60:00:00", "21:00:02:5a:1e:60:00:00").chip("port_num", 0));
    d_.add(a).fc_port("o0", 20);
    d_.remote_port(0, RemotePort("20:00:02:5a:1e:61:00:01", kDisk).add(Lun(0).names("ORVEX", "VAULT", "1.0")));
    // This target answers commands with a check condition, whose sense key 5 and code 0x24 the
    // second test looks for in the sense bytes.
    d_.remote_port(0, RemotePort("20:00:02:5a:1e:61:00:02", kFaulty)
                          .add(Lun(0).names("ORVEX", "VAULT", "1.0"))
                          .scsi("check_condition", Json{{"sense_key", 5}, {"asc", 0x24}, {"ascq", 0}}));
    d_.remote_port(0, RemotePort("20:00:02:5a:1e:61:00:03", kShort)
                          .add(Lun(0).names("ORVEX", "VAULT", "1.0"))
                          .scsi("underrun", true));
    // The description must be complete by now, and the simulated host is in place before the
    // library is opened.
    host_.emplace(d_, dir_.file("host.json"));

    lib_ = dlopen(ZVSDM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    auto reg = reinterpret_cast<HBA_STATUS (*)(EntryPoints*)>(dlsym(lib_, "CPQFC_RegisterLibrary"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(&ep_), HBA_STATUS_OK);
  }
  void TearDown() override {
    // Must come before dlclose, since the table points into the library's code. The pointer is
    // still null if SetUp stopped before the registration.
    if (ep_.FreeLibrary != nullptr) ep_.FreeLibrary();
    // The library's host-wide semaphores outlive it; the test made them.
    zvtest::remove_semaphores({0x33D, 0x3D4, 0x333});
    if (lib_ != nullptr) dlclose(lib_);
  }

  // A READ-direction INQUIRY of 96 bytes to LUN 0 of the target.
  HBA_STATUS inquiry(HBA_HANDLE h, std::uint8_t target, std::uint8_t* data, HBA_UINT32* len, FcpRsp* rsp) {
    FcpCmd cmd{};
    cmd.FcpLunHigh = 0;
    cmd.FcpCntl[3] = 0x02;
    cmd.FcpCdb[0] = 0x12;
    // The allocation length in the command and fcpDl below state the same 96 bytes.
    cmd.FcpCdb[4] = 96;
    cmd.fcpDl = 96;
    return ep_.SendScsiCommand(h, wwn(target), &cmd, data, len, rsp);
  }

  zvtest::TempDir dir_{"oem"};
  // Declared after dir_ because its path comes from there; members are built in this order and
  // destroyed in reverse.
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  HostDescription d_;
  // Optional because the host can be built only after SetUp has filled d_.
  std::optional<ScopedHost> host_;
  void* lib_ = nullptr;
  EntryPoints ep_{};
};

TEST_F(OemHarness, TheTableDrivesLoadNamesOpenAttributesAndAnFcpRead) {
  EXPECT_EQ(ep_.GetVersion(), 2u) << "before any load";
  EXPECT_EQ(ep_.GetNumberOfAdapters(), 0u) << "nothing loaded yet";
  ASSERT_EQ(ep_.LoadLibrary(), HBA_STATUS_OK);
  EXPECT_EQ(ep_.LoadLibrary(), HBA_STATUS_OK) << "a second load keeps the first";
  ASSERT_EQ(ep_.GetNumberOfAdapters(), 1u);

  char name[256];
  // The fill shows that the call ends the name with a zero itself.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(ep_.GetAdapterName(0, name), HBA_STATUS_OK);
  EXPECT_STREQ(name, "zelvor-ZV2562-0");
  char untouched[256];
  std::memset(untouched, 'x', sizeof untouched);
  // With one adapter, index 1 is the first that is out of range.
  EXPECT_EQ(ep_.GetAdapterName(1, untouched), HBA_STATUS_ERROR);
  EXPECT_EQ(untouched[0], 'x');

  // Has the form of a real name but the wrong number at the end; a handle of 0 means that nothing
  // was opened.
  char wrong[] = "zelvor-ZV2562-7";
  EXPECT_EQ(ep_.OpenAdapter(wrong), 0u);
  const HBA_HANDLE h = ep_.OpenAdapter(name);
  ASSERT_NE(h, 0u);

  AdapterAttributes attrs{};
  ASSERT_EQ(ep_.GetAdapterAttributes(h, &attrs), HBA_STATUS_OK);
  EXPECT_EQ(attrs.snia.NodeWWN.wwn[7], 0x00);
  EXPECT_EQ(attrs.snia.NodeWWN.wwn[0], 0x20);
  EXPECT_EQ(attrs.snia.VendorSpecificID, 0x25321E5Au) << "device ID above the maker's vendor ID";
  EXPECT_EQ(attrs.SubsystemID, 0x01011E5Au);
  EXPECT_EQ(attrs.BusID, 5);
  EXPECT_EQ(attrs.DevFuncID, 0);
  AdapterAttributes again{};
  ASSERT_EQ(ep_.GetAdapterAttributes2(h, &again), HBA_STATUS_OK);
  // Both slots must give the same record, so the whole of it is compared; both copies start
  // zeroed.
  EXPECT_EQ(std::memcmp(&attrs, &again, sizeof attrs), 0);

  HBA_PORTATTRIBUTES port{};
  ASSERT_EQ(ep_.GetAdapterPortAttributes(h, 0, &port), HBA_STATUS_OK);
  EXPECT_EQ(port.PortWWN.wwn[0], 0x21);
  EXPECT_EQ(port.NumberofDiscoveredPorts, 3u);
  HBA_PORTATTRIBUTES remote{};
  // Discovered ports count from 0 in the order SetUp adds them, so index 1 is the target ending in
  // 02.
  ASSERT_EQ(ep_.GetDiscoveredPortAttributes(h, 0, 1, &remote), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(remote.PortWWN.wwn, wwn(0x02).wwn, 8), 0);
  // The driver counts in 16 bits: 0x10001 is past its list, not port 1.
  HBA_PORTATTRIBUTES past{};
  EXPECT_EQ(ep_.GetDiscoveredPortAttributes(h, 0, 0x10001, &past), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_EQ(past.PortWWN.wwn[0], 0);
  // The adapter is one port: no other port index answers for it.
  for (HBA_UINT32 index : {1u, 256u, 0xFFFFFFFFu}) {
    // Index 256 would become the valid port 0 if it were cut to 8 bits.
    EXPECT_EQ(ep_.GetAdapterPortAttributes(h, index, &past), HBA_STATUS_ERROR_ILLEGAL_INDEX) << index;
    EXPECT_EQ(ep_.GetDiscoveredPortAttributes(h, index, 1, &past), HBA_STATUS_ERROR_ILLEGAL_INDEX) << index;
  }
  EXPECT_EQ(past.PortWWN.wwn[0], 0);
  EXPECT_EQ(ep_.GetAdapterAttributes(h + 5, &attrs), HBA_STATUS_ERROR_INVALID_HANDLE);

  std::uint8_t data[96] = {};
  HBA_UINT32 len = sizeof data;
  FcpRsp rsp;
  // Filled beforehand, so a zero status below was written by the call.
  std::memset(&rsp, 0xEE, sizeof rsp);
  ASSERT_EQ(inquiry(h, 0x01, data, &len, &rsp), HBA_STATUS_OK);
  // Standard INQUIRY data has the vendor name at byte 8.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data) + 8, 5), "ORVEX");
  EXPECT_EQ(len, 96u) << "left as given on success";
  EXPECT_EQ(rsp.rspStatus[2], 0);
  EXPECT_EQ(rsp.rspStatus[3], 0);

  ep_.CloseAdapter(h);
}

TEST_F(OemHarness, CheckConditionUnderrunAndDirectionsReportAsTheOemExpects) {
  ASSERT_EQ(ep_.LoadLibrary(), HBA_STATUS_OK);
  char name[256];
  ASSERT_EQ(ep_.GetAdapterName(0, name), HBA_STATUS_OK);
  const HBA_HANDLE h = ep_.OpenAdapter(name);
  ASSERT_NE(h, 0u);

  std::uint8_t data[96];
  HBA_UINT32 len = sizeof data;
  FcpRsp rsp;
  ASSERT_EQ(inquiry(h, 0x02, data, &len, &rsp), HBA_STATUS_OK) << "a check condition is a completed command";
  EXPECT_EQ(rsp.rspStatus[3], 0x02);
  EXPECT_EQ(rsp.rspStatus[2], 0x02) << "sense length valid";
  // More than 13 bytes are needed for the code at offset 12 and its qualifier at 13 to be present.
  ASSERT_GT(rsp.rspSenseLen, 13u);
  EXPECT_LE(rsp.rspSenseLen, 128u);
  EXPECT_EQ(rsp.snsInfo[2], 5);
  EXPECT_EQ(rsp.snsInfo[12], 0x24);

  std::uint8_t big[512];
  len = sizeof big;
  FcpCmd cmd{};
  cmd.FcpCntl[3] = 0x02;
  cmd.FcpCdb[0] = 0x12;
  // Bytes 3 and 4 are the length with the high byte first, so 0x02 here means 2 * 256 = 512.
  cmd.FcpCdb[3] = 0x02;  // allocation length 512: more than the target has
  // An underrun has a return value of its own, while the check condition above came back as
  // HBA_STATUS_OK.
  EXPECT_EQ(ep_.SendScsiCommand(h, wwn(0x03), &cmd, big, &len, &rsp), 0x1001u);
  EXPECT_EQ(rsp.rspStatus[2], 0x08) << "residual underrun";
  EXPECT_EQ(rsp.rspSenseLen, 0u);

  cmd.FcpCntl[3] = 0x03;
  EXPECT_EQ(ep_.SendScsiCommand(h, wwn(0x01), &cmd, big, &len, &rsp), HBA_STATUS_ERROR_ARG) << "both directions";
  cmd.FcpCntl[3] = 0x00;
  cmd.FcpCdb[0] = 0x00;  // TEST UNIT READY
  cmd.FcpCdb[3] = 0;
  // With no data direction set, a null buffer and a null length are accepted.
  EXPECT_EQ(ep_.SendScsiCommand(h, wwn(0x01), &cmd, nullptr, nullptr, &rsp), HBA_STATUS_OK);
  EXPECT_EQ(ep_.SendScsiCommand(h, wwn(0x09), &cmd, nullptr, nullptr, &rsp), HBA_STATUS_ERROR) << "no such target";
  ep_.CloseAdapter(h);
}

}  // namespace
