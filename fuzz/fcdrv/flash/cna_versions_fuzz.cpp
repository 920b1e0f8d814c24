// Converged version answers: only the running MPI and EDC entries are taken,
// at most 8 bytes each, and a valid bit always has a non-zero byte behind it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flash/zv_api_flash_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t mpi[8] = {}, edc[8] = {};
  const std::uint32_t bits = zv::fcdrv::take_running_versions(std::span<const std::uint8_t>(data, size), mpi, edc);
  if (bits & ~(ZV_FCOE_MPI_RUNNING | ZV_FCOE_EDC_RUNNING)) std::abort();
  auto any = [](const std::uint8_t (&v)[8]) {
    for (std::uint8_t b : v)
      if (b != 0) return true;
    return false;
  };
  if ((bits & ZV_FCOE_MPI_RUNNING) && !any(mpi)) std::abort();
  if ((bits & ZV_FCOE_EDC_RUNNING) && !any(edc)) std::abort();
  return 0;
}
