// Whole-file validation (zvfuValidateFlash), the combine of the write image
// and a whole update against an in-memory card (pauses scaled to nothing) of
// generated 8 MiB K7X and Birch flash files: bytes per second, and
// instructions per byte where the hardware counter may be read
// (instr_per_byte is -1 where it may not; then bench/flashupdate-ipb counts
// them under an instruction-counting profiler). The validation sums and walks
// the file in place, the combine and the update copy each component about
// once: all should stay well under ten instructions per byte.
//
// The version query of a file (zvfuGetFirmwareImageVersion) and the scan for
// a Fibre Channel firmware banner (zvfuValidateFCFirmwareImage, which finds
// none in these files, so it reads every byte) each go over the file once.
//
// With --once STEP (validate, combine, update, versions or banner) the
// program runs that step once per file and prints the file's size, for that
// profiler.
#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_root.h"
#include "mem_card.h"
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
  const std::size_t rest = fx::family_file(family,
                                           [&] {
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

void no_log(std::int32_t, const char*) {}

// A region for every component of the file, with room for the table.
zvfutest::MemCard card_for(const fx::Bytes& file) {
  zvfutest::MemCard c;
  const zv::fu::Bytes in(file);
  const std::size_t table = zv::fu::zvfuILT_Header_GetTableLength(in);
  for (int i = 0; i + 1 < zv::fu::zvfuILT_Header_GetNumOfRegionEntries(in); ++i) {
    auto r = zv::fu::zvfuILT_Region_GetRegionByIndex(in, i);
    c[r->regionType].assign(zv::fu::zvfuHLPR_GetDoubleWord(r->sizeLo, r->sizeHi) + table, 0xFF);
  }
  return c;
}

ZVFU_STATUS combine(fx::ChipFamily family, const fx::Bytes& file, std::vector<std::uint8_t>& out) {
  const zvfuHbaIdentifiers id =
      zv::fu::zvfuMakeHbaIdentifiers(device_of(family), 1, zv::kMakerPciVendorId, chip_of(family), "BENCH");
  const std::int16_t n = family == fx::ChipFamily::K7X
                             ? zv::fu::zvfuCombineK7XImageComponentsInBuffer(out, file, 0, 0, id)
                             : zv::fu::zvfuCombineBirchImageComponentsInBuffer(out, file, 0, 0, id);
  return n > 0 && n < 200 ? ZVFU_STATUS_SUCCESS : ZVFU_STATUS_FAIL;
}

ZVFU_STATUS update(fx::ChipFamily family, fx::Bytes& file, zvfutest::MemCard& card) {
  return zv::fu::zvfuUpdateFirmwareImage2(&card, device_of(family), chip_of(family), 1, zv::kMakerPciVendorId, "BENCH",
                                          static_cast<std::uint32_t>(file.size()), file.data(), nullptr);
}

ZVFU_STATUS versions(const fx::Bytes& file) {
  ZVFU_FW_IMAGE_VERSIONS v;
  const ZVFU_STATUS s =
      zv::fu::zvfuGetFirmwareImageVersion(&v, static_cast<std::uint32_t>(file.size()), file.data());
  return s == ZVFU_STATUS_SUCCESS && v.NICFirmwareVersion[0] != '\0' ? s : ZVFU_STATUS_FAIL;
}

// No banner in a multi-image file: success is finding none.
ZVFU_STATUS banner(const fx::Bytes& file) {
  return zv::fu::zvfuValidateFCFirmwareImage(file.data(), static_cast<std::uint32_t>(file.size()), "25", 2) == 0
             ? ZVFU_STATUS_SUCCESS
             : ZVFU_STATUS_FAIL;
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

// Times step over the file's bytes, with the instructions it takes per byte
// where the counter may be read; false, the run marked failed, when a pass
// fails.
template <typename Step>
bool time_per_byte(benchmark::State& state, std::size_t bytes, const char* failure, Step step) {
  InstructionCounter counter;
  long long instructions = 0;
  for (auto _ : state) {
    counter.start();
    const ZVFU_STATUS s = step();
    instructions += counter.stop();
    if (s != ZVFU_STATUS_SUCCESS) {
      state.SkipWithError(failure);
      return false;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["instr_per_byte"] =
      counter.ok() ? static_cast<double>(instructions) / static_cast<double>(state.iterations() * bytes) : -1;
  return true;
}

void ValidateFlash(benchmark::State& state) {
  const auto family = static_cast<fx::ChipFamily>(state.range(0));
  const fx::Bytes file = file_of(family);
  if (time_per_byte(state, file.size(), "the generated file did not validate", [&] { return validate(family, file); }))
    state.SetLabel(family == fx::ChipFamily::K7X ? "K7X" : "Birch");
}

BENCHMARK(ValidateFlash)
    ->Arg(static_cast<int>(fx::ChipFamily::K7X))
    ->Arg(static_cast<int>(fx::ChipFamily::Birch))
    ->Unit(benchmark::kMillisecond);

void CombineWriteImage(benchmark::State& state) {
  const auto family = static_cast<fx::ChipFamily>(state.range(0));
  const fx::Bytes file = file_of(family);
  std::vector<std::uint8_t> out(file.size());
  time_per_byte(state, file.size(), "the generated file did not combine", [&] { return combine(family, file, out); });
}

BENCHMARK(CombineWriteImage)
    ->Arg(static_cast<int>(fx::ChipFamily::K7X))
    ->Arg(static_cast<int>(fx::ChipFamily::Birch))
    ->Unit(benchmark::kMillisecond);

void WholeUpdate(benchmark::State& state) {
  const auto family = static_cast<fx::ChipFamily>(state.range(0));
  fx::Bytes file = file_of(family);
  zvfutest::MemCard card = card_for(file);
  time_per_byte(state, file.size(), "the update failed", [&] { return update(family, file, card); });
}

BENCHMARK(WholeUpdate)
    ->Arg(static_cast<int>(fx::ChipFamily::K7X))
    ->Arg(static_cast<int>(fx::ChipFamily::Birch))
    ->Unit(benchmark::kMillisecond);

// One pass of a read-only step over the file.
template <ZVFU_STATUS (*Step)(const fx::Bytes&)>
void OnePass(benchmark::State& state) {
  const auto family = static_cast<fx::ChipFamily>(state.range(0));
  const fx::Bytes file = file_of(family);
  time_per_byte(state, file.size(), "the step failed on the generated file", [&] { return Step(file); });
}

BENCHMARK(OnePass<versions>)
    ->Name("FileVersions")
    ->Arg(static_cast<int>(fx::ChipFamily::K7X))
    ->Arg(static_cast<int>(fx::ChipFamily::Birch))
    ->Unit(benchmark::kMillisecond);

BENCHMARK(OnePass<banner>)
    ->Name("FirmwareBannerScan")
    ->Arg(static_cast<int>(fx::ChipFamily::K7X))
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The update's pauses are the sleep seam's: none here.
  ::setenv("ZV_SLEEP_SCALE", "0", 1);
  for (std::uint32_t d : {0x8022u, 0x8032u}) zv::fu::zvfuRegisterDevice(zvfutest::mem_card_device(d, no_log));
  if (argc == 3 && std::string(argv[1]) == "--once") {
    const std::string step = argv[2];
    for (auto family : {fx::ChipFamily::K7X, fx::ChipFamily::Birch}) {
      fx::Bytes file = file_of(family);
      std::vector<std::uint8_t> out(file.size());
      zvfutest::MemCard card = card_for(file);
      const ZVFU_STATUS s = step == "combine"    ? combine(family, file, out)
                            : step == "update"   ? update(family, file, card)
                            : step == "versions" ? versions(file)
                            : step == "banner"   ? banner(file)
                                                 : validate(family, file);
      std::printf("%s %zu %d\n", family == fx::ChipFamily::K7X ? "K7X" : "Birch", file.size(), s);
      if (s != ZVFU_STATUS_SUCCESS) return 1;
    }
    return 0;
  }
  return zvbench::run_benchmarks(argc, argv);
}
