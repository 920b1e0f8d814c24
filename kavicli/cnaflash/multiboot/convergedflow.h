#pragma once
// The update of the Birch and Cedar converged adapters from one multi-region
// file: the file checked, combined and measured against the adapter's flash
// before the first write, the regions written in the family's order, then
// (Birch) the memo block and the VPD versions. The two families differ in
// the points the traits name.
#include <cstdint>

#include "optrom/components.h"
#include "optrom/multiboot_versions.h"

struct SDMDevice;

namespace zv::multiboot {

struct ConvergedFlow {
  const char* who;
  int sequence_length;  // slots of the write order
  int (*init_sequence)(std::uint32_t* sequence, int count, std::uint32_t chipRevision);
  int regions_checked;  // how much of the order the file's table must cover
  int required;         // more writes than this is a failure
  int (*regions_to_update)(const std::uint8_t*, std::uint32_t, const std::uint32_t*, int, std::uint32_t);
  int (*header)(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t);
  int (*components)(const std::uint8_t*, std::uint32_t, int, int, MultibootVersions*, std::uint32_t);
  int (*combine)(std::uint8_t*, std::uint8_t*, std::uint32_t, int, int, sHbaIdentifiers, std::uint32_t);
  bool birch;  // reset-aware writes, FC boot code, memo block, three VPDs
};

extern const ConvergedFlow kBirchFlow;
extern const ConvergedFlow kCedarFlow;

int run_converged_update(const ConvergedFlow& flow, SDMDevice* device, const char* path,
                         std::uint16_t ForceDisableReset);

}  // namespace zv::multiboot
