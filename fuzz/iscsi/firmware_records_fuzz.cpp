// Records the firmware hands back, read into the API's records: the 768-byte
// control block (init-firmware block, ACB, the boot code's DHCP lengths at
// 212 and 244), a device-database entry (CHAP index, IPv6 flag) and a CHAP
// entry. The first input byte picks the reader and the port's model; the
// rest fills the record, zeros after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ddb.h"
#include "fwblocks.h"
#include "zvutil.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr SDMGT_HANDLE kPort = 0;
constexpr std::int32_t kModels[] = {0x4010, 0x4022, 0x4032, 0x8242};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t key = data[0];
  const std::uint8_t pick = key % 4;
  const std::uint32_t keep = (key >> 5) & 1;
  globalDevice[kPort].hbaModel = kModels[(key >> 2) % 4];
  globalDevice[kPort].acbNotSupported = (key >> 4) & 1;
  ++data;
  --size;
  std::uint8_t block[isdm::kFwBlockSize + 1] = {};
  std::memcpy(block, data, size < isdm::kFwBlockSize ? size : isdm::kFwBlockSize);
  block[isdm::kFwBlockSize] = 0xA5;
  if (pick == 0) {
    BOOTCODEDHCPISCSI d;
    std::memset(&d, 0, sizeof d);
    translatePassthruBootcodeDHCP(1, &d, block);
    check(d.VendorIDLength <= 11 && d.AltClientIDLength <= 10);
    check(d.VendorID[d.VendorIDLength] == 0);
    // And back: the lengths written stay inside their fields.
    translatePassthruBootcodeDHCP(0, &d, block);
    check(block[212] <= 11 && block[244] <= 11);
  } else if (pick == 1) {
    INITFWISCSI fw;
    translatePassthruInitFW(kPort, 1, &fw, block);
    check(fw.iSCSIName[224] == 0);
    translatePassthruInitFW(kPort, 0, &fw, block);
    ACBISCSI acb;
    translatePassthruACB(kPort, 1, &acb, block);
    translatePassthruACB(kPort, 0, &acb, block);
  } else if (pick == 2) {
    DEVICEENTRYISCSI d;
    std::memset(&d, 0, sizeof d);
    translatePassthruDDB(kPort, 1, &d, block, keep);
    check(d.CHAPTableIndex <= 127);
    check(d.EntryInfo.iSCSIName[224] == 0 || keep != 0);
    translatePassthruDDB(kPort, 0, &d, block, 0);
    check((block[450] | block[451] << 8) <= 127);
  } else {
    CHAPENTRYISCSI chap;
    zvutil_intToSdmCHAPConversion(block, &chap);
    zvutil_sdmToIntCHAPConversion(&chap, block);
    const std::uint16_t state = static_cast<std::uint16_t>(block[362] | block[363] << 8);
    check(state == isdm::kChapFree || state == isdm::kChapInUse);
  }
  check(block[isdm::kFwBlockSize] == 0xA5);
  return 0;
}
