#pragma once
// What the converged-port reports share: the model name of their headings,
// the date line and the reading of the driver's region-version answer.
#include <cstddef>
#include <cstdint>
#include <span>

struct SDMDevice;

namespace zvcna {

// The model without trailing blanks, "-S" added for the OEM line unless the
// model carries it already.
void display_model(const SDMDevice* device, char* out, std::size_t size);

// The current time as ctime writes it, line feed included.
void ctime_text(char* out, std::size_t size);

// Running firmware versions taken from the region-version answer: eight
// 16-bit slots per region, one version byte each.
struct RunningVersions {
  std::uint16_t mpi[8];
  std::uint16_t edc[8];
  // Whether the answer held each running version: without it the slots are
  // zeros, which no report may show as a version.
  bool mpi_read;
  bool edc_read;
};

// Reads up to entries region entries (24 bytes each after an 8-byte head)
// that lie wholly inside answer; longer versions keep their first eight
// bytes. Logs the copies it does not keep.
void read_region_versions(std::span<const std::uint8_t> answer, std::size_t entries, RunningVersions& out);

}  // namespace zvcna
