// Carrying a port's own settings into a new NVRAM image, over chip family,
// preserve option, node-name option and host EFI support. Each case
// compares the whole 512-byte result with what should have come from which
// image, so a stray or missing byte shows; the variables are read and
// written through the library, which needs an open port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "fc_hosts.h"
#include "fcmodel/nvrampreserve.h"
#include "zvsim/host.h"

namespace {

using namespace fcmodeltest;
using Image = std::array<std::uint8_t, 512>;

// The image the adapter came with, the one it runs with, and the new one:
// every bit of the new image differs from both, and the two old ones differ
// in every byte.
Image new_image() {
  Image n{};
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(i * 29 + 11);
  n[259] |= 0x01;  // so that clearing bit 0 shows
  return n;
}
Image current_image(const Image& n) {
  Image c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(~n[i]);
  return c;
}
Image initial_image(const Image& n, bool nodeNameOption) {
  Image c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(~n[i] ^ 0x0F);
  // The node-name option is bit 14 of the word at 0x2c.
  c[0x2d] = static_cast<std::uint8_t>(nodeNameOption ? c[0x2d] | 0x40 : c[0x2d] & ~0x40);
  return c;
}

void take(Image& to, const Image& from, std::size_t first, std::size_t last, std::uint8_t mask = 0xFF) {
  for (std::size_t i = first; i <= last; ++i) to[i] = static_cast<std::uint8_t>((to[i] & ~mask) | (from[i] & mask));
}

struct Chip {
  const char* family;
  std::uint16_t device_id;
  int generation4gb;  // 0: not a 4 Gb chip
  bool alt_names;     // 4 Gb and every newer family
  bool fabric_assign; // 16 Gb and 32 Gb
  bool mac;           // converged
};
const Chip kChips[] = {
    {"2 Gb", 0x2312, 0, false, false, false},  {"4 Gb", 0x2422, 1, true, false, false},
    {"4 Gb second", 0x5432, 2, true, false, false}, {"8 Gb", 0x2532, 0, true, false, false},
    {"16 Gb", 0x2031, 0, true, true, false},   {"32 Gb", 0x2071, 0, true, true, false},
    {"converged", 0x8021, 0, true, false, true},
};

// What the new image should hold, by where each setting lives.
Image expected(const Chip& chip, int option, bool efi, const Image& n, const Image& initial, const Image& current) {
  Image e = n;
  take(e, initial, 0x14, 0x1b);        // port name
  take(e, initial, 0x2d, 0x2d, 0x40);  // node-name option
  if (initial[0x2d] & 0x40) take(e, initial, 0x1c, 0x23);
  if (option == 0) {
    take(e, current, 0x100, 0x100, 0x0A);  // BIOS off, selectable boot
    if (efi) take(e, current, 0x144, 0x144, 0xAB);
    take(e, current, 0x114, 0x11d);  // boot node name and LUN
    take(e, current, 0x120, 0x129);  // the three alternate boot devices
    take(e, current, 0x12c, 0x135);
    take(e, current, 0x138, 0x141);
    if (chip.fabric_assign) {
      take(e, current, 0x2c, 0x2c, 0x40);
      take(e, current, 0x19c, 0x19c, 0x01);
    }
  }
  if (chip.generation4gb == 2) {
    take(e, current, 128, 255);
    take(e, current, 476, 479);
    take(e, current, 488, 502);
  } else if (chip.generation4gb == 1) {
    take(e, current, 128, 255);
    take(e, current, 488, 502);
  }
  if (chip.alt_names) {
    take(e, current, 384, 399);
    take(e, current, 257, 257, 0xE0);
    take(e, current, 259, 259, 0x02);
    e[259] &= 0xFE;
  }
  if (chip.mac) {
    take(e, current, 64, 69);
    take(e, current, 352, 357);
  }
  return e;
}

// Every case of the table on the first port of the host; one line per
// wrong byte.
std::vector<std::string> run_table(bool efi) {
  std::vector<std::string> wrong;
  std::int32_t handle = 0;
  if (SDOpenDevice(0, &handle) != SDMGT_NONE) return {"no port to open"};
  for (const Chip& chip : kChips) {
    for (int option : {0, 1}) {
      for (bool nodeNameOption : {false, true}) {
        SDMDevice d{};
        d.DeviceHandle = static_cast<std::uint32_t>(handle);
        d.DeviceChipProperty.DeviceID = chip.device_id;
        const Image n = new_image();
        const Image initial = initial_image(n, nodeNameOption);
        const Image current = current_image(n);
        std::memcpy(d.DeviceInitialNVRAM, initial.data(), 512);
        std::memcpy(d.DeviceCurrentNVRAM, current.data(), 512);
        Image out = n;
        if (PreserveNvramData(&d, out.data(), option) != 0) wrong.push_back("non-zero result");
        const Image e = expected(chip, option, efi, n, initial, current);
        for (std::size_t i = 0; i < out.size(); ++i) {
          if (out[i] == e[i]) continue;
          char line[160];
          std::snprintf(line, sizeof line, "%s, option %d, node-name option %d, EFI %d: byte %zu is 0x%02x, not 0x%02x",
                        chip.family, option, nodeNameOption, efi, i, out[i], e[i]);
          wrong.push_back(line);
        }
      }
    }
  }
  SDCloseDevice(handle);
  return wrong;
}

struct Child {
  int code = -1;
  std::string out;
};
// Runs fn in a process of its own (the operating-system layer starts once
// per process); its output and exit code.
Child in_child(const std::function<int()>& fn) {
  Child result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    const int code = fn();
    std::fflush(nullptr);
    _exit(code);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class NvramPreservation : public SimulatedPorts {};

TEST_F(NvramPreservation, EachGroupIsCarriedOnlyWhereItsFamilyOptionAndHostAskForIt) {
  use(three_ports());
  // A host whose type is not known supports no EFI.
  Capture quiet;
  const std::vector<std::string> wrong = run_table(false);
  quiet.take();
  EXPECT_THAT(wrong, ::testing::IsEmpty());
}

TEST_F(NvramPreservation, AnEfiHostAlsoGetsTheFcodeAndSelectiveLoginSettings) {
  zvsim::fixtures::HostDescription d = three_ports();
  d.set("identity", {{"sysname", "Linux"}, {"nodename", "itanium-1"}, {"release", "2.6.16"}, {"machine", "ia64"}});
  use(d);
  zvsim::current_host();  // publishes the identity the operating-system layer reads
  const Child c = in_child([] {
    OSSInitialize(0, nullptr);
    if (!CoreIsHostSystemEFISupportedType()) {
      std::puts("the host does not read as an EFI host");
      return 1;
    }
    const std::vector<std::string> wrong = run_table(true);
    for (const std::string& line : wrong) std::printf("@ %s\n", line.c_str());
    OSSUninitialize();
    return wrong.empty() ? 0 : 2;
  });
  EXPECT_EQ(c.code, 0) << c.out;
}

TEST(RawRanges, EachRoutineCopiesItsRangesAndNothingElse) {
  // One case per routine: which bytes come from the old image.
  using Copy = std::function<int(std::uint8_t*, const std::uint8_t*)>;
  struct Case {
    const char* what;
    Copy copy;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
  } cases[] = {
      {"firmware, second 4 Gb generation",
       [](std::uint8_t* n, const std::uint8_t* o) { return PreserveFirmwareNVRAMData(2, n, o); },
       {{128, 255}, {476, 479}, {488, 502}}},
      {"firmware, first 4 Gb generation",
       [](std::uint8_t* n, const std::uint8_t* o) { return PreserveFirmwareNVRAMData(1, n, o); },
       {{128, 255}, {488, 502}}},
      {"MAC addresses", PreserveMACAddressNVRAMData, {{64, 69}, {352, 357}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image n = new_image();
    const Image o = current_image(n);
    Image out = n;
    EXPECT_EQ(c.copy(out.data(), o.data()), 0);
    Image want = n;
    for (auto [first, last] : c.ranges) take(want, o, first, last);
    EXPECT_EQ(out, want);
    EXPECT_EQ(c.copy(nullptr, o.data()), -1);
  }
}

TEST(RawRanges, AlternateNamesTakeTheirBitsAndAlwaysClearBitZeroOfByte259) {
  struct Case {
    std::uint8_t new257, old257, new259, old259;
    std::uint8_t want257, want259;
  } cases[] = {
      {0x1F, 0xE0, 0xFF, 0x00, 0xFF, 0xFC},
      {0xFF, 0x00, 0x01, 0xFF, 0x1F, 0x02},
      {0xA5, 0x5A, 0xAB, 0xFD, 0x45, 0xA8},
  };
  for (const Case& c : cases) {
    Image n{}, o{};
    n[257] = c.new257;
    o[257] = c.old257;
    n[259] = c.new259;
    o[259] = c.old259;
    for (std::size_t i = 384; i <= 399; ++i) o[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(PreserveAltWWNNVRAMData(n.data(), o.data()), 0);
    EXPECT_EQ(n[257], c.want257);
    EXPECT_EQ(n[259], c.want259);
    EXPECT_EQ(std::memcmp(n.data() + 384, o.data() + 384, 16), 0);
    EXPECT_EQ(n[383], 0);
    EXPECT_EQ(n[400], 0);
  }
}

TEST(OptionRom, OnlyTheTwoUnusedQuartersComeFromThePresentImage) {
  std::vector<std::uint8_t> present(0x100000), fresh(0x100000);
  for (std::size_t i = 0; i < present.size(); ++i) {
    present[i] = static_cast<std::uint8_t>(i * 7 + 1);
    fresh[i] = static_cast<std::uint8_t>(~present[i]);
  }
  std::vector<std::uint8_t> out = fresh;
  EXPECT_EQ(PreserveOptionROMUnusedData(out.data(), present.data()), 0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool kept = (i >= 0x40000 && i <= 0x7FFFF) || (i >= 0xC0000 && i <= 0xFFFFF);
    if (out[i] != (kept ? present[i] : fresh[i])) {
      ADD_FAILURE() << "byte 0x" << std::hex << i;
      break;
    }
  }
  EXPECT_EQ(PreserveOptionROMUnusedData(out.data(), nullptr), -1);
  EXPECT_EQ(PreserveNvramData(nullptr, out.data(), 0), -1);
}

}  // namespace
