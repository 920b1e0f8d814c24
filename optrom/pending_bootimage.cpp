// Stand-ins of the boot-image unit's per-image operations until that unit
// is built: each answers "flash update not supported" (20), so no chain
// check or rewrite that needs one of them passes on a guess.
#include "optrom/pending_bootimage.h"

#include "core/logmessage.h"

namespace {

constexpr int kNotSupported = 20;

int not_yet(const char* name) {
  TCLILogMessage(100, "%s: not supported yet", name);
  return kNotSupported;
}

}  // namespace

extern "C" {

// TODO(pending): the boot-image unit's EFI check.
int ValidateEFI(const std::uint8_t*, std::uint32_t, const char*, int) { return not_yet("ValidateEFI"); }
// TODO(pending): the boot-image unit's FCode check.
int validateFCode(const std::uint8_t*, std::uint32_t, const char*, int, int) { return not_yet("validateFCode"); }
// TODO(pending): the boot-image unit's BIOS check.
int Validate(const std::uint8_t*, std::uint32_t, const char*, int) { return not_yet("Validate"); }
// TODO(pending): the boot-image unit's BIOS checksum.
int ComputeChecksum(int, std::uint8_t*, std::uint32_t, int) { return not_yet("ComputeChecksum"); }
// TODO(pending): the boot-image unit's BIOS rewrite.
int UpdateImage(std::uint16_t, std::uint16_t, std::uint8_t*, std::uint32_t, const char*, const char*, int) {
  return not_yet("UpdateImage");
}
// TODO(pending): the boot-image unit's iSCSI BIOS rewrite.
int UpdateiSCSIImage(std::uint16_t, std::uint16_t, std::uint8_t*, std::uint32_t, const char*, const char*, int) {
  return not_yet("UpdateiSCSIImage");
}
// TODO(pending): the boot-image unit's EFI rewrite.
int UpdateImageEFI(std::uint16_t, std::uint16_t, std::uint8_t*, std::uint32_t, const char*, int) {
  return not_yet("UpdateImageEFI");
}
// TODO(pending): the boot-image unit's FCode rewrite.
int updateImageFCode(std::uint16_t, std::uint16_t, std::uint8_t*, std::uint32_t, const char*, int) {
  return not_yet("updateImageFCode");
}

}  // extern "C"
