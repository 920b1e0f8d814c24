/*
 * Declares the calls and fixed-layout records for partitioning, the embedded switch, SR-IOV, port
 * settings, port tests and boot configuration, with every call returning a CNA_STATUS. It uses
 * CNA_STATUS, CNA_HANDLE, CNA_DCBX_PORT_CONFIG and CNA_FCOE_LINKAGE without declaring them, so it
 * compiles only after the body of cnaapi.h, which includes it at its end. Some calls name their
 * target by interface and others take a handle. Several records are also payloads of the driver
 * requests in nic_requests.h, so each field's offset is part of that contract, and a new field has
 * to come out of the reserved bytes.
 */
#pragma once
// The port backends' calls and records: NIC partitioning and the embedded
// switch, SR-IOV, the port settings, port tests, FCoE linkage. Included by
// cnaapi.h. Records are packed and little-endian; every size a caller or the
// driver relies on is pinned.
#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)

// Six bytes, passed by value to cnaSRIOVSetVfMacAddress. The mac fields of CNA_SRIOV_VF_INFO and
// CNA_NPAR_CFG_V2 are 8 bytes wide, so a copy between them must be limited to six bytes.
struct CNA_MACADDR {
  std::uint8_t addr[6];
};
static_assert(sizeof(CNA_MACADDR) == 6);

struct CNA_NPAR_IFVERS_T {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t subminor;
  std::uint32_t build;
};
static_assert(sizeof(CNA_NPAR_IFVERS_T) == 16);

// Port mirroring of the embedded switch.
struct CNA_NPAR_PM_T {
  std::uint32_t enabled;
  std::uint32_t src_pci_func;
  std::uint32_t dst_pci_func;
  std::uint32_t direction;  // 1 receive, 2 transmit, 3 both
  std::uint8_t reserved[24];
};
static_assert(sizeof(CNA_NPAR_PM_T) == 40);

// Function types of a partition.
enum : std::uint32_t { CNA_NPAR_FUNC_NONE = 0, CNA_NPAR_FUNC_NIC = 1, CNA_NPAR_FUNC_FCOE = 2, CNA_NPAR_FUNC_ISCSI = 3 };

// The named fields take 4 + 2 + 2 + 6 + 2 = 16 bytes and the reserved tail 48, which gives the
// pinned 64. Version-2 elements hold the function, port, type and bandwidth as 32-bit fields, so
// converting between the two has to go field by field.
struct CNA_NPAR_FUNC_CFG_T {
  std::uint8_t pci_func;
  std::uint8_t port_num;
  std::uint8_t func_type;
  std::uint8_t enabled;
  std::uint16_t min_bw;  // percent of the port
  std::uint16_t max_bw;
  std::uint8_t mac[6];
  std::uint16_t vlan_id;
  std::uint8_t reserved[48];
};
static_assert(sizeof(CNA_NPAR_FUNC_CFG_T) == 64);

// Version 1: up to 8 partitions; those past num_funcs are ignored.
struct CNA_NPAR_CFG_T {
  std::uint32_t version;
  std::uint32_t num_funcs;
  std::uint8_t reserved0[8];
  // Four plus four plus eight bytes precede the array, so func[n] starts at 16 + 64 * n, and
  // func[3] is at 208. All eight slots are present whatever num_funcs says.
  CNA_NPAR_FUNC_CFG_T func[8];
  std::uint8_t reserved1[16];
};
static_assert(sizeof(CNA_NPAR_CFG_T) == 544);
static_assert(offsetof(CNA_NPAR_CFG_T, func) == 16);

struct CNA_NPAR_ESW_PORT_CFG_T {
  std::uint8_t pci_func;
  std::uint8_t port_num;
  std::uint8_t promiscuous;
  std::uint8_t mac_learning;
  std::uint16_t default_vlan;
  std::uint8_t allow_tagged;
  std::uint8_t mac_anti_spoof;
  std::uint8_t offload_flags;
  std::uint8_t reserved[83];
};
static_assert(sizeof(CNA_NPAR_ESW_PORT_CFG_T) == 92);

struct CNA_NPAR_ESW_CFG_T {
  std::uint32_t num_ports;
  std::uint32_t flags;
  // As with the partitions, the eight slots are there whatever num_ports says; port[n] starts at 8
  // + 92 * n, so port[1] is at 100.
  CNA_NPAR_ESW_PORT_CFG_T port[8];
};
static_assert(sizeof(CNA_NPAR_ESW_CFG_T) == 744);

// The order differs from CNA_NPAR_FUNC_CFG_T: func_type comes first here and pci_func third, so
// the leading bytes of one must not be copied onto the other.
struct CNA_NPAR_PCI_FUNC_T {
  std::uint8_t func_type;
  std::uint8_t port_num;
  std::uint8_t pci_func;
  std::uint8_t reserved;
};
struct CNA_NPAR_PCI_CFG_T {
  CNA_NPAR_PCI_FUNC_T func_cfg[8];
};
static_assert(sizeof(CNA_NPAR_PCI_CFG_T) == 32);

// Version 2: the buffers are arrays of these elements, max_pci_func of
// them, size_buff bytes in all. A `map` of 1 marks an element the driver is
// to fill (reads) or apply (writes).
struct CNA_NPAR_PCI_CFG_V2 {
  // There is no map field in this element, unlike CNA_NPAR_CFG_V2 and the version-2 switch and
  // statistics records; its first word is already the PCI function.
  std::uint32_t pci_func;
  std::uint32_t port_num;
  std::uint32_t func_type;
  std::uint32_t min_bw;
  std::uint32_t max_bw;
  std::uint8_t mac[8];
  std::uint32_t reserved[2];
};
static_assert(sizeof(CNA_NPAR_PCI_CFG_V2) == 36);

struct CNA_NPAR_CFG_V2 {
  // The driver looks at this mark in the caller's buffer on reads too, so the elements have to be
  // initialised before a get as well as before a set.
  std::uint32_t map;
  std::uint32_t pci_func;
  std::uint32_t port_num;
  std::uint32_t func_type;
  std::uint32_t min_bw;
  std::uint32_t max_bw;
  std::uint8_t mac[8];
  std::uint32_t vlan_id;
  std::uint32_t reserved;
};
static_assert(sizeof(CNA_NPAR_CFG_V2) == 40);

struct CNA_NPAR_ESW_CFG_T_V2 {
  std::uint32_t map;
  std::uint32_t pci_func;
  std::uint32_t port_num;
  std::uint32_t promiscuous;
  std::uint32_t mac_learning;
  std::uint32_t default_vlan;
  std::uint32_t allow_tagged;
  std::uint32_t mac_anti_spoof;
  std::uint32_t offload_flags;
  std::uint32_t reserved[3];
};
static_assert(sizeof(CNA_NPAR_ESW_CFG_T_V2) == 48);

// One partition's entry of the active NPAR flash region; the version-1
// region is 2048 bytes of these.
struct CNA_NPAR_ROM_SETTINGS_T {
  std::uint8_t pci_func;
  std::uint8_t port_num;
  std::uint8_t func_type;
  std::uint8_t flags;
  std::uint16_t min_bw;
  std::uint16_t max_bw;
  std::uint8_t mac[8];
  std::uint8_t reserved[16];
};
static_assert(sizeof(CNA_NPAR_ROM_SETTINGS_T) == 32);
// At 32 bytes an entry, the region holds 2048 / 32 = 64 entries.
inline constexpr std::uint32_t CNA_NPAR_REGION_SIZE = 2048;

struct CNA_NPAR_STATS_V2 {
  std::uint32_t map;
  // Both statistics calls fill this record, so a caller must remember which one did: a 1 here is
  // physical port 1 after cnaNparGetESwitchGLBStats_V2, but PCI function 1 after
  // cnaNparGetESwitchVPortStats_V2.
  std::uint32_t port;  // physical port (global counters) or PCI function (vPort)
  std::uint64_t unicast_frames;
  std::uint64_t multicast_frames;
  std::uint64_t broadcast_frames;
  std::uint64_t dropped_frames;
  std::uint64_t errors;
  std::uint64_t local_frames;
  std::uint64_t numbytes;
  std::uint64_t reserved;
};
static_assert(sizeof(CNA_NPAR_STATS_V2) == 72);

struct CNA_SRIOV_PF_INFO {
  std::uint32_t pci_func;
  std::uint32_t total_vfs;
  std::uint32_t num_vfs;
  std::uint32_t vf_offset;
  std::uint32_t vf_stride;
  std::uint8_t mac[8];
  std::uint32_t reserved[3];
};
static_assert(sizeof(CNA_SRIOV_PF_INFO) == 40);

// The driver's kSriovVf item is this whole record, and a set replaces it. Changing one setting at
// that level means reading the record, altering the field and sending everything back, or the
// other settings are overwritten with whatever was sent.
struct CNA_SRIOV_VF_INFO {
  std::uint32_t vf_num;
  std::uint8_t mac[8];
  std::uint32_t vlan_id;
  std::uint32_t mac_spoof_check;
  std::uint32_t min_bw;
  std::uint32_t max_bw;
  std::uint32_t reserved[2];
};
static_assert(sizeof(CNA_SRIOV_VF_INFO) == 36);

struct CNA_SRIOV_VPORT_INFO {
  std::uint32_t max_vports;
  std::uint32_t vports_in_use;
  std::uint32_t reserved[6];
};
static_assert(sizeof(CNA_SRIOV_VPORT_INFO) == 32);

struct CNA_WAKEONLAN_CFG {
  std::uint32_t supported;  // bit 0 magic packet
  std::uint32_t enabled;
  std::uint8_t reserved[8];
};
static_assert(sizeof(CNA_WAKEONLAN_CFG) == 16);

// Each test is a separate bit so that supported_tests can combine them: 0x5 there means internal
// loopback and registers. Support for a chosen test is checked with supported_tests & test_type.
enum : std::uint32_t {
  CNA_PORT_TEST_LOOPBACK_INTERNAL = 0x1,
  CNA_PORT_TEST_LOOPBACK_EXTERNAL = 0x2,
  CNA_PORT_TEST_REGISTERS = 0x4,
  CNA_PORT_TEST_LINK = 0x8,
};

// Travels to the driver as the payload of kTestStart, so its layout is shared with the driver as
// well as with callers.
struct CNA_PORT_TEST_CFG {
  std::uint32_t test_type;  // one CNA_PORT_TEST_ bit
  std::uint32_t iterations;
  std::uint32_t flags;
  std::uint8_t reserved[20];
};
static_assert(sizeof(CNA_PORT_TEST_CFG) == 32);

struct CNA_PORT_TEST_CAPABILITIES {
  std::uint32_t supported_tests;  // CNA_PORT_TEST_ bits
  std::uint32_t max_iterations;
  std::uint8_t reserved[24];
};
static_assert(sizeof(CNA_PORT_TEST_CAPABILITIES) == 32);

enum : std::uint32_t {
  CNA_PORT_TEST_STATE_RUNNING = 1,
  CNA_PORT_TEST_STATE_PASSED = 2,
  CNA_PORT_TEST_STATE_FAILED = 3,
  CNA_PORT_TEST_STATE_STOPPED = 4,
};

// This is not a plain copy of the driver's TestAnswer, which has no test_type: iterations_done is
// the second word there and the third here. The fields have to be carried over one by one.
struct CNA_PORT_TEST_STATUS {
  std::uint32_t state;
  std::uint32_t test_type;
  std::uint32_t iterations_done;
  std::uint32_t errors;
  std::uint32_t driver_status;  // the driver's code of the last step
  std::uint8_t reserved[12];
};
static_assert(sizeof(CNA_PORT_TEST_STATUS) == 32);

#pragma pack(pop)

// ---- NPAR and the embedded switch, by interface name ----
CNA_STATUS cnaNparGetInterfaceVersion(const char* ifname, CNA_NPAR_IFVERS_T* version);
CNA_STATUS cnaNparGetPortMirrorConfig(const char* ifname, CNA_NPAR_PM_T* pm);
// The driver's mirror item is the complete record, so to change one field, start from what
// cnaNparGetPortMirrorConfig returned.
CNA_STATUS cnaNparSetPortMirrorConfig(const char* ifname, const CNA_NPAR_PM_T* pm);
// No length is passed, so the caller must provide the full room: 32 characters here and for
// cnaNparGetSerialID, and 8 x 6 = 48 bytes for cnaNparGetCamRamMacAddr.
CNA_STATUS cnaNparGetPCIBusID(const char* ifname, char* bus_id /* 32 */);
CNA_STATUS cnaNparGetSerialID(const char* ifname, char* serial /* 32 */);
CNA_STATUS cnaNparGetCamRamMacAddr(const char* ifname, std::uint8_t* macs /* 8 x 6 */);
CNA_STATUS cnaNparGetFeatureExclusivityMask(const char* ifname, std::uint32_t* mask);
CNA_STATUS cnaNparGetFeatureMask(const char* ifname, std::uint32_t* mask);
// The driver keeps one 32-bit mask per PCI function, 8 or 16 of them, so the masks take 32 or 64
// bytes.
CNA_STATUS cnaNparGetPCIFunctionCapabilityMasks(const char* ifname, std::uint32_t* masks, std::uint32_t* size);
// names: 64-character slots, at most 128 of them.
CNA_STATUS cnaNparGetMgmtFunc(char* names, std::uint32_t* port, std::uint32_t* count);
// With every slot in use the names buffer is 128 x 64 = 8192 bytes, and name n starts at offset 64
// * n.
inline constexpr std::uint32_t CNA_MGMT_FUNC_MAX = 128;
inline constexpr std::uint32_t CNA_MGMT_FUNC_NAME = 64;

// Reads take the element count and byte size by pointer, while the matching writes take them by
// value. The driver's list answer gives the count and size it has and copies elements only when
// all of them fit, so a short buffer never gets a partial list from it. Sixteen elements of this
// type need 16 x 36 = 576 bytes.
CNA_STATUS cnaNparGetPCIFunctionConfig_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                          CNA_NPAR_PCI_CFG_V2* data);
CNA_STATUS cnaNparGetNparConfig_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                   CNA_NPAR_CFG_V2* data);
CNA_STATUS cnaNparGetESwitchConfig_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                      CNA_NPAR_ESW_CFG_T_V2* data);
CNA_STATUS cnaNparK7XReadActiveNparRegion_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                             CNA_NPAR_ROM_SETTINGS_T* data);
CNA_STATUS cnaNparGetESwitchGLBStats_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                        CNA_NPAR_STATS_V2* data);
CNA_STATUS cnaNparGetESwitchVPortStats_V2(const char* ifname, std::uint32_t* max_pci_func, std::uint32_t* size_buff,
                                          CNA_NPAR_STATS_V2* data);

CNA_STATUS cnaNparSetNparConfig(const char* ifname, const CNA_NPAR_CFG_T* cfg);
CNA_STATUS cnaNparSetESwitchConfig(const char* ifname, const CNA_NPAR_ESW_CFG_T* cfg);
CNA_STATUS cnaNparK7XReadActiveNparRegion(const char* ifname, std::uint32_t size, std::uint8_t* buffer);
CNA_STATUS cnaNparK7XWriteActiveNparRegion(const char* ifname, std::uint32_t size, const std::uint8_t* buffer);
// The count and byte size must agree: 8 partitions are 8 x 40 = 320 bytes. To change one partition
// alone, set map to 1 in its element and to 0 in the others.
CNA_STATUS cnaNparSetNparConfig_V2(const char* ifname, std::uint32_t max_pci_func, std::uint32_t size_buff,
                                   const CNA_NPAR_CFG_V2* data);
CNA_STATUS cnaNparSetESwitchConfig_V2(const char* ifname, std::uint32_t max_pci_func, std::uint32_t size_buff,
                                      const CNA_NPAR_ESW_CFG_T_V2* data);
// These elements carry no map field, so single entries cannot be marked for writing as they can in
// the two calls above.
CNA_STATUS cnaNparK7XWriteActiveNparRegion_V2(const char* ifname, std::uint32_t max_pci_func, std::uint32_t size_buff,
                                              const CNA_NPAR_ROM_SETTINGS_T* data);

// ---- SR-IOV ----
CNA_STATUS cnaGetSRIOVCapabilities(CNA_HANDLE port, std::uint32_t* caps1, std::uint32_t* caps2);
// Takes a port handle and has room for both VF counts; cnaGetSRIOVStatus takes an interface name
// and gives the status without them. Version suffixes are spelled _v2, V2 and _V2 across this
// header, and with C linkage a caller must match the exported name to the letter.
CNA_STATUS cnaGetSRIOVStatus_v2(CNA_HANDLE port, std::uint32_t* status, std::uint32_t* vf1, std::uint32_t* vf2,
                                std::uint32_t* reserved);
// The values go in through non-const pointers, so callers need variables rather than constants and
// should not count on them being unchanged afterwards.
CNA_STATUS cnaSetSRIOVStatus(CNA_HANDLE port, std::uint32_t* status, std::uint32_t* vf1, std::uint32_t* vf2,
                             std::uint32_t* reserved);
CNA_STATUS cnaGetSRIOVStatus(const char* ifname, std::uint32_t* status, std::uint32_t* reserved);
CNA_STATUS cnaSRIOVGetPfInfo(CNA_HANDLE port, CNA_SRIOV_PF_INFO* info, std::uint32_t* reserved);
// Driver requests carry the VF number in the upper 16 bits of the item word, so it has to fit in
// 16 bits: VF 3 gives 23 | (3 << 16) = 0x30017.
CNA_STATUS cnaSRIOVGetVfInfo(CNA_HANDLE port, std::uint32_t vf_num, CNA_SRIOV_VF_INFO* info, std::uint32_t* reserved);
CNA_STATUS cnaSRIOVCreateVfs(CNA_HANDLE port, std::uint32_t vf_count, std::uint32_t* reserved);
CNA_STATUS cnaSRIOVSetVfMacAddress(CNA_HANDLE port, std::uint32_t vf_num, CNA_MACADDR mac, std::uint32_t* reserved);
CNA_STATUS cnaSRIOVSetVfPortVlanId(CNA_HANDLE port, std::uint32_t vf_num, std::uint32_t vlan_id,
                                   std::uint32_t* reserved);
CNA_STATUS cnaSRIOVSetVfAntiMacSpoofChk(CNA_HANDLE port, std::uint32_t vf_num, std::uint32_t mac_spoof_status,
                                        std::uint32_t* reserved);
// The minimum comes before the maximum; both are plain 32-bit numbers, so swapped arguments still
// compile.
CNA_STATUS cnaSRIOVSetVfBandwidth(CNA_HANDLE port, std::uint32_t vf_num, std::uint32_t min_bw, std::uint32_t max_bw,
                                  std::uint32_t* reserved);
CNA_STATUS cnaSRIOVGetVPortInfo(CNA_HANDLE port, CNA_SRIOV_VPORT_INFO* info, std::uint32_t* reserved);

// ---- Port settings ----
CNA_STATUS cnaGetDCBXConfig(CNA_HANDLE port, CNA_DCBX_PORT_CONFIG* config);
CNA_STATUS cnaSetDCBXConfig(CNA_HANDLE port, const CNA_DCBX_PORT_CONFIG* config);
CNA_STATUS cnaGetRawDCBXTLVParams(CNA_HANDLE port, std::uint8_t* buffer, std::uint32_t* size, std::uint32_t reserved);
CNA_STATUS cnaGetWOLConfigV2(CNA_HANDLE port, CNA_WAKEONLAN_CFG* config, std::uint8_t force_non_cache);
// The record goes by value here, whereas cnaSetDCBXConfig takes a pointer. A change to its size
// therefore affects the calling convention as well as the layout.
CNA_STATUS cnaSetWOLConfig(CNA_HANDLE port, CNA_WAKEONLAN_CFG config);
CNA_STATUS cnaGetPXEEnabled(CNA_HANDLE port, std::uint8_t* enabled, std::uint8_t force_non_cache);
CNA_STATUS cnaSetPXEEnabled(CNA_HANDLE port, std::uint8_t enabled);
CNA_STATUS cnaGetPortVLANIDV2(CNA_HANDLE port, std::uint16_t* vlan_id, std::uint8_t force_non_cache);
CNA_STATUS cnaSetPortVLANID_V2(CNA_HANDLE port, std::uint16_t vlan_id, std::uint8_t need_reset);
CNA_STATUS cnaGetFwMiniDumpState(CNA_HANDLE port, std::uint32_t* state);
CNA_STATUS cnaSetFwMiniDumpState(CNA_HANDLE port, std::uint32_t state);
CNA_STATUS cnaGetFwMiniDumpCaptureMask(CNA_HANDLE port, std::uint32_t* mask);
CNA_STATUS cnaSetFwMiniDumpCaptureMask(CNA_HANDLE port, std::uint32_t mask);
// Takes an adapter handle, unlike the mini-dump state and mask calls above, which take a port
// handle.
CNA_STATUS cnaGetFirmwareDump(CNA_HANDLE adapter, const char* file_name, std::uint32_t dump_size,
                              std::uint32_t reserved, std::uint32_t reserved1);
CNA_STATUS cnaGetTransceiverDMIData(CNA_HANDLE port, std::uint32_t* size, std::uint8_t* buffer);

// ---- Port tests: a thread of this library per test ----
CNA_STATUS cnaGetPortTestCapabilities(CNA_HANDLE port, CNA_PORT_TEST_CAPABILITIES* caps);
// Writes a handle for the new test through the last argument. The status, stop and destroy calls
// below take that handle and not the port's, and since both are CNA_HANDLE the compiler does not
// catch a mix-up.
CNA_STATUS cnaStartPortTest(CNA_HANDLE port, CNA_PORT_TEST_CFG config, CNA_HANDLE* test);
CNA_STATUS cnaGetPortTestStatus(CNA_HANDLE test, CNA_PORT_TEST_STATUS* status);
CNA_STATUS cnaStopPortTest(CNA_HANDLE test);
CNA_STATUS cnaDestroyPortTest(CNA_HANDLE test);

// ---- FCoE linkage of a converged port; freed with cnaFreeMem ----
CNA_STATUS cnaGetFCoELinkage(CNA_HANDLE port, CNA_FCOE_LINKAGE** records, std::uint32_t* count);

}  // extern "C"

extern "C" {

#pragma pack(push, 1)
// A port's boot settings as its card keeps them.
struct CNA_BOOTINFO {
  // Only the low 16 bits carry flags, although the field is 32 bits wide.
  std::uint32_t ISCSIFlags;  // the port's 16-bit iSCSI boot flag word
  std::uint8_t ISCSIMode;    // 0 to 4
  std::uint8_t FCBFSEnabled; // 1: FCoE boot from SAN is on
  std::uint8_t reserved[128];
};
static_assert(sizeof(CNA_BOOTINFO) == 134);
#pragma pack(pop)

// ---- Boot information and board configuration of a NIC adapter's card ----
CNA_STATUS cnaGetAdapterBootInfo(CNA_HANDLE adapter, std::uint32_t physical_port, CNA_BOOTINFO* info);
// text: item lines "ID[range]=value"; size counts one spare byte after it.
CNA_STATUS cnaUpdateBoardConfig(CNA_HANDLE adapter, const char* text, std::uint32_t size);
// Takes the same text form and size convention as cnaUpdateBoardConfig: a text of 40 characters is
// passed with a size of 41.
CNA_STATUS cnaReplaceBoardConfig(CNA_HANDLE adapter, const char* text, std::uint32_t size);

}  // extern "C"
