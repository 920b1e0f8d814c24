// The OEM API's port QoS records (kept by the driver and in the port's QoS
// flash region) and its NPIV QoS records, on simulated hosts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "nvram/nvram_hosts.h"
#include "zv/bytes.h"
#include "zv/maker.h"
#include "flash/zv_api_flash.h"
#include "oem/zv_cpqapi.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"
#include "oem/zv_cpqapi_qos.h"

namespace {

using namespace zvsim::fixtures;
using flashtest::FlashHost;
using nvramtest::flash_with_table;
using nvramtest::slice;
using zvsim::Channel;
using zvsim::DriverLog;
using zvsim::Faults;

// An "HQOS" record of size bytes with entries, sealed over length bytes.
Bytes hqos(std::size_t size, std::uint16_t entries, std::uint8_t attributes, std::size_t length = 0) {
  // Fields sit at fixed offsets: signature 0, version 4, checksummed length 6, checksum 8, entry
  // count 10, entry size 12, attributes 14, then 32-byte entries from 16. Bytes not written below
  // stay zero, so size may exceed what the entries need.
  Bytes r(size, 0);
  std::memcpy(r.data(), "HQOS", 4);
  // The default length spans the header and the entries: 2 entries give 16 + 64 = 80. Since 0
  // selects this default, a record that must really say 0 has to be patched afterwards.
  if (length == 0) length = 16 + 32u * entries;
  zv::write_le<std::uint16_t>(r, 4, 1);
  zv::write_le(r, 6, static_cast<std::uint16_t>(length));
  zv::write_le(r, 10, entries);
  zv::write_le<std::uint16_t>(r, 12, 32);
  r[14] = attributes;
  // Entries that would run past size are left out, so a large count cannot write beyond the
  // vector. The pattern differs between entries: entry 0 starts with 0, entry 1 with 7.
  for (std::size_t i = 0; i < entries && 16 + 32 * (i + 1) <= size; ++i)
    for (std::size_t b = 0; b < 32; ++b) r[16 + 32 * i + b] = static_cast<std::uint8_t>(i * 7 + b);
  // The sum is taken while the checksum field still holds zero. A length past the end is cut to
  // size, so such a record can be built without reading outside it.
  const std::uint16_t sum = zv::fcdrv::word_sum16(std::span(r).first(std::min(length, size)));
  // Storing the negated sum makes the covered words add up to 0 modulo 65536; a sum of 0x1234
  // stores 0xEDCC. Changing a covered byte after this breaks the seal.
  zv::write_le(r, 8, static_cast<std::uint16_t>(0u - sum));
  return r;
}

HP_QOS_CONFIG* rec(Bytes& b) { return reinterpret_cast<HP_QOS_CONFIG*>(b.data()); }

class OemQos : public FlashHost {
 protected:
  void use_quad() {
    use(flashtest::quad_2071(image_file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, flashtest::regions_27xx()))));
  }
  HBA_HANDLE handle(std::uint32_t instance) { return static_cast<HBA_HANDLE>(open(instance)); }
};

TEST_F(OemQos, ARecordRoundTripsThroughTheDriverAndThroughFlash) {
  use_quad();
  const HBA_HANDLE h = handle(0);
  Bytes set = hqos(80, 2, 0);
  ASSERT_EQ(CPQFC_QosSetConfig(h, 80, rec(set)), HBA_STATUS_OK);
  EXPECT_TRUE(DriverLog::flash().empty()) << "without the flash bit only the driver keeps it";
  Bytes got = hqos(80, 0, 0);
  ASSERT_EQ(CPQFC_QosGetConfig(h, 80, rec(got)), HBA_STATUS_OK);
  EXPECT_EQ(got, set);

  Bytes kept = hqos(80, 2, CPQFC_QOS_ATTR_FLASH);
  ASSERT_EQ(CPQFC_QosSetConfig(h, 80, rec(kept)), HBA_STATUS_OK);
  EXPECT_EQ(slice(flash(), 0x230000, 80), kept) << "the record's bytes, no further";
  EXPECT_EQ(flash()[0x230000 + 80], 0xFF);
  Bytes back = hqos(80, 0, CPQFC_QOS_ATTR_FLASH);
  ASSERT_EQ(CPQFC_QosGetConfig(h, 80, rec(back)), HBA_STATUS_OK);
  EXPECT_EQ(back, kept);

  EXPECT_EQ(CPQFC_QosEnable(h), HBA_STATUS_OK);
  EXPECT_EQ(CPQFC_QosDisable(h), HBA_STATUS_OK);
  EXPECT_EQ(CPQFC_QosEnable(h + 9), HBA_STATUS_ERROR_INVALID_HANDLE);
}

TEST_F(OemQos, RecordsTheDriverWouldRefuseNeverReachFlashOrTheDriver) {
  use_quad();
  const HBA_HANDLE h = handle(0);
  Bytes bad_sum = hqos(80, 2, CPQFC_QOS_ATTR_FLASH);
  bad_sum[8] ^= 1;
  Bytes header_sum_one = hqos(16, 0, CPQFC_QOS_ATTR_FLASH, 16);
  header_sum_one[8] = static_cast<std::uint8_t>(header_sum_one[8] + 1);  // the words now sum to 1
  const Bytes whole = hqos(80, 0, CPQFC_QOS_ATTR_FLASH);
  Bytes wrong_version = hqos(80, 2, CPQFC_QOS_ATTR_FLASH);
  wrong_version[4] = 2;
  Bytes wrong_signature = hqos(80, 2, CPQFC_QOS_ATTR_FLASH);
  wrong_signature[0] = 'Z';
  // The length claims 96 bytes of an 80-byte record. hqos() seals the 80 that exist, so it is the
  // length that is wrong and not the sum over the bytes present.
  Bytes length_past_size = hqos(80, 2, CPQFC_QOS_ATTR_FLASH, 96);
  struct Case {
    const char* what;
    Bytes record;
  } cases[] = {
      {"40000 bytes", hqos(40000, 2, CPQFC_QOS_ATTR_FLASH)},
      {"bad checksum", bad_sum},
      {"wrong version", wrong_version},
      {"wrong signature", wrong_signature},
      {"checksum length past the record", length_past_size},
      {"header words summing to 1", header_sum_one},
      {"shorter than its header", Bytes(whole.begin(), whole.begin() + 12)},
  };
  const Bytes before = flash();
  for (Case& c : cases) {
    EXPECT_EQ(CPQFC_QosSetConfig(h, static_cast<HBA_UINT32>(c.record.size()), rec(c.record)), HBA_STATUS_ERROR_ARG)
        << c.what;
  }
  EXPECT_EQ(CPQFC_QosSetConfig(h, 0, rec(bad_sum)), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_QosSetConfig(h, 80, nullptr), HBA_STATUS_ERROR_ARG);
  EXPECT_TRUE(flash() == before);
  // Refused records must not have produced a driver call. The count is read here, before the
  // accepted records below are sent.
  EXPECT_EQ(Faults::calls(Channel::fc, 28), 0u);

  // Length 0 or 1 asks for no checksum.
  for (std::size_t length : {0u, 1u}) {
    // The record is built with length 1 because hqos() turns 0 into the default; the wanted length
    // is then written over it. The 0x55 put in the checksum would fail a check if one were made.
    Bytes r = hqos(80, 2, 0, 1);
    zv::write_le(r, 6, static_cast<std::uint16_t>(length));
    r[8] = 0x55;
    EXPECT_EQ(CPQFC_QosSetConfig(h, 80, rec(r)), HBA_STATUS_OK) << length;
  }
  // The read: at most 32768 bytes, and its signature only.
  Bytes read = hqos(32769, 0, 0);
  EXPECT_EQ(CPQFC_QosGetConfig(h, 32769, rec(read)), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_QosGetConfig(h, 32768, rec(read)), HBA_STATUS_OK);
}

// Neighbouring functions' regions on the 2071 lie 0x8000 (32768) bytes apart, the same as the
// largest read allowed: function 3 is at 0x230000 + 3 * 0x8000 = 0x248000.
TEST_F(OemQos, TheFlashCopyGoesToTheRegionOfTheChipAndFunction) {
  struct Case {
    const char* chip;
    std::uint32_t instance;
    std::uint64_t at;
  } cases[] = {
      {"2071 function 0", 0, 0x230000}, {"2071 function 1", 1, 0x238000},
      {"2071 function 2", 2, 0x240000}, {"2071 function 3", 3, 0x248000},
  };
  use_quad();
  for (const Case& c : cases) {
    // Length 16 seals the header alone, so byte 20, inside the first entry, can be changed without
    // spoiling the checksum.
    Bytes r = hqos(48, 1, CPQFC_QOS_ATTR_FLASH, 16);
    r[20] = static_cast<std::uint8_t>(0xA0 + c.instance);  // past the checksum: tells the copies apart
    ASSERT_EQ(CPQFC_QosSetConfig(handle(c.instance), 48, rec(r)), HBA_STATUS_OK) << c.chip;
    EXPECT_EQ(slice(flash(), c.at, 48), r) << c.chip;
  }
  // Another family: odd functions use 0x88 (0x48000 in the built-in table), even ones 0x87.
  use(flashtest::pair_2432());
  for (std::uint32_t fn : {0u, 1u}) {
    Bytes r = hqos(48, 1, CPQFC_QOS_ATTR_FLASH);
    ASSERT_EQ(CPQFC_QosSetConfig(handle(fn), 48, rec(r)), HBA_STATUS_OK) << fn;
    EXPECT_EQ(slice(flash(), fn == 0 ? 0x40000 : 0x48000, 48), r) << fn;
  }
}

// ---- NPIV QoS ---------------------------------------------------------------

constexpr std::uint8_t kVpWwnn[8] = {0x28, 0, 2, 0x5a, 0x1e, 0, 0, 0x09};
// These names must match the ones NpivQos::SetUp gives its virtual port. The port name differs
// from the node name in the first byte, 0x29 against 0x28.
constexpr std::uint8_t kVpWwpn[8] = {0x29, 0, 2, 0x5a, 0x1e, 0, 0, 0x09};

template <typename Record>
Record hqvp() {
  Record r{};
  std::memcpy(r.Signature, "HQVP", 4);
  r.Version = 1;
  return r;
}

// The two names pick the virtual port the request is about. A get takes them as input and fills in
// type and value.
HP_NPIV_QOS_PARAM param(std::uint16_t type, std::uint16_t value) {
  auto p = hqvp<HP_NPIV_QOS_PARAM>();
  std::memcpy(p.WWNN, kVpWwnn, 8);
  std::memcpy(p.WWPN, kVpWwpn, 8);
  p.SloType = type;
  p.SloValue = value;
  return p;
}

// Instances 0 and 1 are the two functions of the adapter, and the virtual port follows as instance
// 2. Service-level calls are made on the physical handle and name the virtual port in the record,
// while the capability and registration calls are made on the virtual handle.
class NpivQos : public FlashHost {
 protected:
  void SetUp() override {
    FlashHost::SetUp();
    HostDescription d = flashtest::pair_2432();
    d.virtual_port(VirtualPort("t0", "28:00:02:5a:1e:00:00:09", "29:00:02:5a:1e:00:00:09").host_no(62));
    use(d);
    physical_ = static_cast<HBA_HANDLE>(open(0));
    virtual_ = static_cast<HBA_HANDLE>(open(2));
  }
  HBA_HANDLE physical_ = 0, virtual_ = 0;
};

TEST_F(NpivQos, ServiceLevelsOfAVirtualPortRoundTripAndTuningIsASet) {
  EXPECT_EQ(CPQFC_NpivEnableQos(physical_), HBA_STATUS_OK);
  HP_NPIV_QOS_PARAM set = param(1, 7);
  ASSERT_EQ(CPQFC_NpivSetQos(physical_, &set), HBA_STATUS_OK);
  HP_NPIV_QOS_PARAM got = param(0, 0);
  ASSERT_EQ(CPQFC_NpivGetQos(physical_, &got), HBA_STATUS_OK);
  EXPECT_EQ(got.SloType, 1);
  EXPECT_EQ(got.SloValue, 7);
  HP_NPIV_QOS_PARAM tuned = param(2, 9);
  ASSERT_EQ(CPQFC_NpivQosTuneSlo(physical_, &tuned), HBA_STATUS_OK);
  ASSERT_EQ(CPQFC_NpivGetQos(physical_, &got), HBA_STATUS_OK);
  EXPECT_EQ(got.SloValue, 9);

  auto perf = hqvp<HP_NPIV_QOS_PERF>();
  std::memcpy(perf.WWNN, kVpWwnn, 8);
  std::memcpy(perf.WWPN, kVpWwpn, 8);
  EXPECT_EQ(CPQFC_NpivQosGetPerf(physical_, &perf), HBA_STATUS_OK);
  EXPECT_EQ(CPQFC_NpivDisableQos(physical_), HBA_STATUS_OK);
}

TEST_F(NpivQos, TheListComesFromTheDriverAndIsBoundedByItsRoom) {
  // Room for an 8-byte header and three 32-byte entries. NumOfEntries is the room on the way in
  // and the number of entries filled on the way out: 3 becomes 1 for the host's single virtual
  // port.
  std::vector<std::uint8_t> mem(8 + 32 * 3, 0xEE);
  auto* list = reinterpret_cast<HP_NPIV_QOS_LIST*>(mem.data());
  std::memcpy(list->Signature, "HQVP", 4);
  list->Version = 1;
  list->NumOfEntries = 3;
  ASSERT_EQ(CPQFC_NpivQosGetList(physical_, list), HBA_STATUS_OK);
  EXPECT_EQ(list->NumOfEntries, 1);
  EXPECT_EQ(std::memcmp(list->Vp[0].WWPN, kVpWwpn, 8), 0);

  // The buffer really has room for 257 entries, so a refusal follows from the count alone: 0 and
  // 257 are refused, 256 is accepted.
  std::vector<std::uint8_t> big(8 + 32 * 257, 0);
  auto* too_long = reinterpret_cast<HP_NPIV_QOS_LIST*>(big.data());
  std::memcpy(too_long->Signature, "HQVP", 4);
  too_long->Version = 1;
  const std::uint64_t calls = Faults::calls(Channel::fc, 50);
  too_long->NumOfEntries = 257;
  EXPECT_EQ(CPQFC_NpivQosGetList(physical_, too_long), HBA_STATUS_ERROR_ARG);
  too_long->NumOfEntries = 0;
  EXPECT_EQ(CPQFC_NpivQosGetList(physical_, too_long), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(Faults::calls(Channel::fc, 50), calls);
  too_long->NumOfEntries = 256;
  EXPECT_EQ(CPQFC_NpivQosGetList(physical_, too_long), HBA_STATUS_OK);
}

TEST_F(NpivQos, RecordsPortsAndChipsAreCheckedInOrder) {
  HP_NPIV_QOS_PARAM p = param(1, 1);
  HP_NPIV_QOS_PARAM bad_sig = p;
  bad_sig.Signature[0] = 'X';
  HP_NPIV_QOS_PARAM bad_version = p;
  bad_version.Version = 2;
  HP_NPIV_QOS_PARAM stranger = p;
  stranger.WWPN[7] = 0x77;
  EXPECT_EQ(CPQFC_NpivSetQos(physical_, nullptr), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_NpivSetQos(physical_, &bad_sig), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_NpivSetQos(physical_, &bad_version), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_NpivSetQos(physical_, &stranger), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_NpivQosTuneSlo(physical_, &stranger), HBA_STATUS_ERROR_ARG);
  EXPECT_EQ(CPQFC_NpivSetQos(virtual_, &p), HBA_STATUS_ERROR_ARG) << "a virtual port";
  EXPECT_EQ(CPQFC_NpivSetQos(99, &p), HBA_STATUS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(Faults::calls(Channel::fc, 52), 0u);

  auto cap = hqvp<HP_NPIV_QOS_CAP>();
  EXPECT_EQ(CPQFC_NpivQosGetCap(physical_, &cap), HBA_STATUS_ERROR_ARG);
  // Unlike the records above, this one comes in unsigned, and the call itself fills in signature
  // and version. The marker 0x4444 shows that NumOfVps is not written.
  HP_NPIV_QOS_CAP blank{};
  blank.NumOfVps = 0x4444;
  ASSERT_EQ(CPQFC_NpivQosGetCap(virtual_, &blank), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(blank.Signature, "HQVP", 4), 0);
  EXPECT_EQ(blank.Version, 1);
  EXPECT_EQ(blank.NumOfCap, 1);
  EXPECT_EQ(blank.Cap[0], 1);
  EXPECT_EQ(blank.NumOfVps, 0x4444) << "left as it was";
  HP_NPIV_QOS_PROP prop{};
  ASSERT_EQ(CPQFC_NpivQosCompRegister(virtual_, &prop), HBA_STATUS_OK);
  EXPECT_EQ(prop.CompType, 1);
  EXPECT_EQ(prop.DeviceId, 0x2432);
  EXPECT_EQ(prop.VendorId, zv::kMakerPciVendorId);
  EXPECT_EQ(CPQFC_NpivQosCompRegister(physical_, &prop), HBA_STATUS_ERROR_ARG);
}

TEST_F(NpivQos, ChipsWithoutNpivQosAreNotSupported) {
  // This replaces the host that SetUp prepared, so physical_ and virtual_ are not used here and
  // the port is opened again.
  use(flashtest::quad_2071(image_file(flash_with_table(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, flashtest::regions_27xx()))));
  HP_NPIV_QOS_PARAM p = param(1, 1);
  EXPECT_EQ(CPQFC_NpivSetQos(static_cast<HBA_HANDLE>(open(0)), &p), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CPQFC_NpivEnableQos(static_cast<HBA_HANDLE>(open(0))), HBA_STATUS_ERROR_NOT_SUPPORTED);
}

}  // namespace
