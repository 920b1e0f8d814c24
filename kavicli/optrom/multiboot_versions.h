/*
 * Gives the version numbers fixed byte positions, so that code built apart can share one record. A
 * component has its Existing bytes first and its New bytes after them, which lets a caller set
 * what the adapter holds beside what a file brings. A New field that no check filled keeps the
 * zero from the clearing, so the clearing must come before the checks. The asserts at the end stop
 * the build when an edit moves the pinned fields.
 */
#pragma once
// The main library's record of existing and new versions of every flash
// component: the flash-update library's 108 bytes, then the image's build date
// and the family firmware versions. The image checks fill the New half; the
// callers clear the whole record first.
#include <cstddef>
#include <cstdint>

extern "C" {

// Twelve groups of four bytes (major and minor, existing then new) take 48 bytes and ten groups of
// six (with a subminor) take 60, which makes the 108 where the build date starts. Packing also
// lowers the record's alignment to 1, so a plain uint16_t pointer to the year may be misaligned;
// read it through the struct.
struct __attribute__((packed)) MultibootVersions {
  std::uint8_t ExistingPxeBootVersionMajor, ExistingPxeBootVersionMinor, NewPxeBootVersionMajor, NewPxeBootVersionMinor;
  std::uint8_t ExistingNicFCodeVersionMajor, ExistingNicFCodeVersionMinor, NewNicFCodeVersionMajor,
      NewNicFCodeVersionMinor;
  std::uint8_t ExistingNicEfiVersionMajor, ExistingNicEfiVersionMinor, NewNicEfiVersionMajor, NewNicEfiVersionMinor;
  std::uint8_t ExistingiSCSIEfiVersionMajor, ExistingiSCSIfiVersionMinor, NewiSCSIEfiVersionMajor,
      NewiSCSIEfiVersionMinor;
  std::uint8_t ExistingiSCSIFCodeVersionMajor, ExistingiSCSIFcodeVersionMinor, NewiSCSIFCodeVersionMajor,
      NewiSCSIFCodeVersionMinor;
  std::uint8_t ExistingiSCSIBiosVersionVersionMajor, ExistingiSCSIBiosVersionMinor, NewiSCSIBiosVersionMajor,
      NewiSCSIBiosVersionMinor;
  std::uint8_t ExistingBiosVersionMajor, ExistingBiosVersionMinor, NewBiosVersionMajor, NewBiosVersionMinor;
  std::uint8_t ExistingFCodeVersionMajor, ExistingFCodeVersionMinor, NewFCodeVersionMajor, NewFCodeVersionMinor;
  std::uint8_t ExistingEFIVersionMajor, ExistingEFIVersionMinor, NewEFIVersionMajor, NewEFIVersionMinor;
  std::uint8_t ExistingFCoEBiosVersionMajor, ExistingFCoEBiosVersionMinor, NewFCoEBiosVersionMajor,
      NewFCoEBiosVersionMinor;
  std::uint8_t ExistingFCoEFCodeVersionMajor, ExistingFCoEFCodeVersionMinor, NewFCoEFCodeVersionMajor,
      NewFCoEFCodeVersionMinor;
  std::uint8_t ExistingFCoEEFIVersionMajor, ExistingFCoEEFIVersionMinor, NewFCoEEFIVersionMajor, NewFCoEEFIVersionMinor;
  std::uint8_t ExistingRiscFwVersionMajor, ExistingRiscFwVersionMinor, ExistingRiscFwVersionSubMinor,
      NewRiscFwVersionMajor, NewRiscFwVersionMinor, NewRiscFwVersionSubMinor;
  std::uint8_t ExistingFCoERiscFwVersionMajor, ExistingFCoERiscFwVersionMinor, ExistingFCoERiscFwVersionSubMinor,
      NewFCoERiscFwVersionMajor, NewFCoERiscFwVersionMinor, NewFCoERiscFwVersionSubMinor;
  // The existing half holds minor before major (offsets 60 and 61), the new half major before
  // minor (63 and 64). Assign by field name: a three-byte copy from one half to the other would
  // swap the two.
  std::uint8_t ExistingMpiFwVersionMinor, ExistingMpiFwVersionMajor, ExistingMpiFwVersionSubMinor, NewMpiFwVersionMajor,
      NewMpiFwVersionMinor, NewMpiFwVersionSubMinor;
  std::uint8_t ExistingEdcFwVersionMajor, ExistingEdcFwVersionMinor, ExistingEdcFwVersionSubMinor, NewEdcFwVersionMajor,
      NewEdcFwVersionMinor, NewEdcFwVersionSubMinor;
  std::uint8_t ExistingMultibootVersionMajor, ExistingMultibootVersionMinor, ExistingMultibootVersionSubMinor,
      NewMultibootVersionMajor, NewMultibootVersionMinor, NewMultibootVersionSubMinor;
  // Same order as the group at offset 60: existing minor at 78, existing major at 79, but new
  // major at 81.
  std::uint8_t ExistingMpiCfgVersionMinor, ExistingMpiCfgVersionMajor, ExistingMpiCfgVersionSubMinor,
      NewMpiCfgVersionMajor, NewMpiCfgVersionMinor, NewMpiCfgVersionSubMinor;
  std::uint8_t ExistingBootlaoderVersionMajor, ExistingBootlaoderVersionMinor, ExistingBootlaoderVersionSubMinor,
      NewBootlaoderVersionMajor, NewBootlaoderVersionMinor, NewBootlaoderVersionSubMinor;
  std::uint8_t ExistingCRBinitVersionMajor, ExistingCRBinitVersionMinor, ExistingCRBinitVersionSubMinor,
      NewCRBinitVersionMajor, NewCRBinitVersionMinor, NewCRBinitVersionSubMinor;
  std::uint8_t ExistingPegtuneVersionMajor, ExistingPegtuneVersionMinor, ExistingPegtuneVersionSubMinor,
      NewPegtuneVersionMajor, NewPegtuneVersionMinor, NewPegtuneVersionSubMinor;
  std::uint8_t ExistingK7XFirmwareVersionMajor, ExistingK7XFirmwareVersionMinor, ExistingK7XFirmwareVersionSubMinor,
      NewK7XFirmwareVersionMajor, NewK7XFirmwareVersionMinor, NewK7XFirmwareVersionSubMinor;
  std::uint8_t NewImageBuildMonth;
  std::uint8_t NewImageBuildDay;
  // The one field wider than a byte, so the only one whose bytes depend on the host's byte order.
  std::uint16_t NewImageBuildYear;
  std::uint8_t ExistingFFVVersionMajor, ExistingFFVVersionMinor, ExistingFFVVersionSubMinor, ExistingFFVVersionBuild;
  std::uint8_t NewFFVVersionMajor, NewFFVVersionMinor, NewFFVVersionSubMinor, NewFFVVersionBuild;
  std::uint8_t reserved[2];
};

}  // extern "C"

static_assert(sizeof(MultibootVersions) == 122);
// These pin only some group starts. Two groups of equal size swapped within the first 72 bytes
// would still pass, so the order there has to be kept by hand.
static_assert(offsetof(MultibootVersions, NewMultibootVersionMajor) == 75 &&
              offsetof(MultibootVersions, NewK7XFirmwareVersionMajor) == 105 &&
              offsetof(MultibootVersions, NewImageBuildMonth) == 108 &&
              offsetof(MultibootVersions, NewImageBuildYear) == 110 &&
              offsetof(MultibootVersions, ExistingFFVVersionMajor) == 112 &&
              offsetof(MultibootVersions, NewFFVVersionMajor) == 116 && offsetof(MultibootVersions, reserved) == 120);
