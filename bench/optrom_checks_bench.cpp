// The main library's own checks of a generated 8 MiB Birch file: the header
// check, the count of the card type's images and the component loop, in
// bytes per second and instructions per byte (-1 where the hardware counter
// may not be read). Each component is read once in place; nothing is copied
// but an MPI configuration into its 64 KiB work area, which this family's
// files do not carry. All should stay well under ten instructions per byte.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "bench_root.h"
#include "core/ossimpl.h"
#include "optrom/cardtype.h"
#include "optrom/components.h"
#include "optrom/ilt.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"

namespace {

namespace fx = zvsim::fixtures;

constexpr std::size_t kFileSize = 8u << 20;
constexpr std::uint16_t kChipRev = 0x58;

// About 8 MiB: large boot chains and sections, the rest firmware. Boot
// chains end in FCode: EFI images wait for the boot-image unit.
fx::Bytes birch_file() {
  fx::FamilyFileOptions o;
  o.boot_blocks = 128;
  o.section_size = 64 << 10;
  o.boot_second_code = fx::kCodeFcode;
  o.firmware_size = 32;
  const std::size_t rest = fx::family_file(fx::ChipFamily::Birch, o).bytes().size();
  o.firmware_size = (kFileSize - rest) & ~std::size_t{3};
  fx::IltFile f = fx::family_file(fx::ChipFamily::Birch, o);
  f.lists = {fx::IltCardList::of(0, {fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8030, 1, 2)})};
  return f.bytes();
}

class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr a;
    std::memset(&a, 0, sizeof a);
    a.type = PERF_TYPE_HARDWARE;
    a.size = sizeof a;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    a.disabled = 1;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(__NR_perf_event_open, &a, 0, -1, -1, 0));
  }
  ~InstructionCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void start() {
    if (!ok()) return;
    ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
    ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  }
  long long stop() {
    if (!ok()) return 0;
    ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
    long long n = 0;
    if (::read(fd_, &n, sizeof n) != sizeof n) return 0;
    return n;
  }

 private:
  int fd_ = -1;
};

template <typename Step>
void time_per_byte(benchmark::State& state, std::size_t bytes, Step step) {
  InstructionCounter counter;
  long long instructions = 0;
  for (auto _ : state) {
    counter.start();
    const bool ok = step();
    instructions += counter.stop();
    if (!ok) {
      state.SkipWithError("the generated file did not pass");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["instr_per_byte"] =
      counter.ok() ? static_cast<double>(instructions) / static_cast<double>(state.iterations() * bytes) : -1;
}

void BirchImageChecks(benchmark::State& state) {
  const fx::Bytes file = birch_file();
  const auto n = static_cast<std::uint32_t>(file.size());
  time_per_byte(state, file.size(), [&] {
    MultibootVersions v{};
    if (ValidateBirchILTImageHeader(2, 1, file.data(), n, kChipRev) != 0) return false;
    const int card = ILT_BirchCardTypeList_GetMyCardTypeFromCardList(file.data(), n, 2, 1);
    const int total = HowManyImagesForCardTypeGeneric(file.data(), n, card, kChipRev);
    return ValidateBirchImageComponents(file.data(), n, total, card, &v, kChipRev) == total && total > 0;
  });
}

BENCHMARK(BirchImageChecks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The chain walks print each image's data structure on the console.
  g_bOperateInQuietMode = 1;
  return zvbench::run_benchmarks(argc, argv);
}
