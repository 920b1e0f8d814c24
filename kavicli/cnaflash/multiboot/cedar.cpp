// The Cedar converged adapters' update buffer and write order.
#include "cnaflash/multiboot/cedar.h"

#include <cstring>

#include "cnaflash/multiboot/mfgregion.h"
#include "core/logmessage.h"
#include "optrom/cardtype.h"
#include "optrom/k7x.h"

namespace {

constexpr int kLog = 100;
// The order here is the order of writing. run_converged_update walks it front to back and drops
// codes that have no write rule, so 0x81, the VPD, is refreshed after the loop. It must stay last
// because the flow passes only the first nine codes to its region check.
constexpr std::uint32_t kCedarSequence[kCedarSequenceLength] = {0x2E, 0xA2, 0x4F, 0x70, 0x72,
                                                                0x73, 0xB1, 0xA3, 0x97, 0x81};

int copy_named(const char* who, std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  if (UpdateGenericImageRegion(u, b, size, r) != 1) {
    TCLILogMessage(kLog, "%s: the entry lies outside the file", who);
    return 0;
  }
  TCLILogMessage(kLog, "%s: Finished!", who);
  return 1;
}

}  // namespace

extern "C" {

int InitCedarFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t) {
  if (sequence == nullptr || count < 0) return count;
  // Slots past the tenth stay 0, a code with no write rule. A count of 4 keeps just 0x2E, 0xA2,
  // 0x4F and 0x70.
  std::memset(sequence, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
  for (int i = 0; i < kCedarSequenceLength && i < count; ++i) {
    sequence[i] = kCedarSequence[i];
    TCLILogMessage(kLog, "InitCedarFlashUpdateSequence: sequence[%d]=0x%x", i, sequence[i]);
  }
  return count;
}

int UpdateResetSequence(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_named("UpdateResetSequence", u, b, size, r);
}

int UpdateMiniDumpTemplates(std::uint8_t* u, const std::uint8_t* b, std::uint32_t size, const ILT_Region_t* r) {
  return copy_named("UpdateMiniDumpTemplates", u, b, size, r);
}

// combine_entries calls this for the entries it selects. The helpers return nonzero on success, so
// each result is turned round into 0 or that type's failure code.
int CombineCedarImage(std::uint8_t* u, const ILT_Region_t* r, const std::uint8_t* b, std::uint32_t size,
                      sHbaIdentifiers ids) {
  if (r == nullptr) return 239;
  switch (r->regionType) {
    case 0x2E: return UpdateCNANICBootCode(u, b, size, r, ids, 0x8040) ? 0 : 239;
    case 0x4F: return UpdateCNAiSCSIBootCode(u, b, size, r, ids, 0x8042) ? 0 : 233;
    case 0x70:
      // A CRBInit of another chip revision is not this adapter's.
      if (r->chipRevision != 0 && r->chipRevision != ids.chipRev) {
        TCLILogMessage(kLog, "CombineCedarImage: CRBInit of revision 0x%x passed over", r->chipRevision);
        return 0;
      }
      return UpdateCNACRBInitRegion(u, b, size, r) ? 0 : 239;
    case 0x72: return UpdateCNABootLoaderRegion(u, b, size, r) ? 0 : 239;
    case 0x73: return UpdateCNAPegTuneRegion(u, b, size, r) ? 0 : 239;
    case 0x97:
    // 0xA4 is not in kCedarSequence, so such an entry is combined but not written.
    case 0xA4: return UpdateCNAFirmware(u, b, size, r) ? 0 : 235;
    case 0xA2: return UpdateCNAFCoEBootCode(u, b, size, r, ids, 0x8044) ? 0 : 236;
    case 0xA3: return UpdateMiniDumpTemplates(u, b, size, r) ? 0 : 231;
    case 0xB1: return UpdateResetSequence(u, b, size, r) ? 0 : 232;
    default:
      TCLILogMessage(kLog, "CombineCedarImage: type 0x%x not combined", r->regionType);
      // Returning 0 lets an entry such as 0x81 pass without stopping the combine.
      return 0;
  }
}

int CombineCedarImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                        int, int cardType, sHbaIdentifiers subSystemInfo,
                                        std::uint32_t chipRevision) {
  // The caller compares this count with the validated one, so any difference, a failure code
  // included, ends the update before the first write.
  return zv::optrom::combine_entries("CombineCedarImageComponentsInBuffer", CombineCedarImage, updateBuffer, buffer,
                                     size, cardType, subSystemInfo, &chipRevision);
}

}  // extern "C"
