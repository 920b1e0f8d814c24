// Whole-file validation (zvfuValidateFlash) of generated 8 MiB K7X and Birch
// flash files: bytes per second, and instructions per byte where the
// hardware counter may be read (instr_per_byte is -1 where it may not; then
// bench/flashupdate-ipb counts them under an instruction-counting profiler).
// The validation sums and walks the file in place: it should stay well under
// ten instructions per byte.
//
// With --once the program validates each file once and prints its size, for
// that profiler.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zv/maker.h"
#include "zvfu_lib.h"
#include "zvsim/flash_files.h"

namespace {

namespace fx = zvsim::fixtures;

constexpr std::size_t kFileSize = 8u << 20;

// A family file of about 8 MiB: large boot chains and sections, the rest
// firmware.
fx::Bytes file_of(fx::ChipFamily family) {
  fx::FamilyFileOptions o;
  o.boot_blocks = 128;
  o.section_size = 64 << 10;
  o.firmware_size = 0;
  const std::size_t rest = fx::family_file(family, [&] {
                             fx::FamilyFileOptions small = o;
                             small.firmware_size = 32;
                             return small;
                           }())
                               .bytes()
                               .size();
  o.firmware_size = (kFileSize - rest) & ~std::size_t{3};
  return fx::family_file(family, o).bytes();
}

std::uint32_t device_of(fx::ChipFamily family) { return family == fx::ChipFamily::K7X ? 0x8022 : 0x8032; }
std::uint16_t chip_of(fx::ChipFamily family) { return family == fx::ChipFamily::K7X ? 0x58 : 1; }

ZVFU_STATUS validate(fx::ChipFamily family, const fx::Bytes& file) {
  return zv::fu::zvfuValidateFlash(device_of(family), 1, zv::kMakerPciVendorId, chip_of(family),
                                   static_cast<std::uint32_t>(file.size()), file.data(), nullptr, nullptr, nullptr, 0);
}

// User-space instructions of this thread; unusable where no PMU is exposed.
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

void ValidateFlash(benchmark::State& state) {
  const auto family = static_cast<fx::ChipFamily>(state.range(0));
  const fx::Bytes file = file_of(family);
  InstructionCounter counter;
  long long instructions = 0;
  for (auto _ : state) {
    counter.start();
    const ZVFU_STATUS s = validate(family, file);
    instructions += counter.stop();
    if (s != ZVFU_STATUS_SUCCESS) {
      state.SkipWithError("the generated file did not validate");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["instr_per_byte"] =
      counter.ok() ? static_cast<double>(instructions) / static_cast<double>(state.iterations() * file.size()) : -1;
  state.SetLabel(family == fx::ChipFamily::K7X ? "K7X" : "Birch");
}

BENCHMARK(ValidateFlash)
    ->Arg(static_cast<int>(fx::ChipFamily::K7X))
    ->Arg(static_cast<int>(fx::ChipFamily::Birch))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--once") {
    for (auto family : {fx::ChipFamily::K7X, fx::ChipFamily::Birch}) {
      const fx::Bytes file = file_of(family);
      const ZVFU_STATUS s = validate(family, file);
      std::printf("%s %zu %d\n", family == fx::ChipFamily::K7X ? "K7X" : "Birch", file.size(), s);
      if (s != ZVFU_STATUS_SUCCESS) return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
