// Each deliverable's dynamic symbol table holds exactly the names its version
// script lists: nothing internal leaks, nothing documented is missing.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "version_script.h"

namespace {

using zvtest::Deliverable;
using zvtest::listed;

// Each entry must supply the name, library and map members that the tests below read. An entry
// added to the included list is checked by the first test with no change here.
const Deliverable kDeliverables[] = {
#include "deliverables.inc"
};

// Read in one piece: the sanitised libraries are tens of megabytes, which a
// character iterator walks for seconds.
std::vector<char> read_all(const std::string& path) {
  // Opening at the end lets tellg give the size, so the buffer is allocated once and filled by one
  // read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<char> out(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(out.data(), static_cast<std::streamsize>(out.size()))) return {};
  return out;
}

template <typename T>
bool get(const std::vector<char>& f, std::uint64_t off, T& out) {
  // The offset is compared first so the subtraction cannot wrap. With 100 bytes, offset 96 and an
  // 8-byte record, 8 > 4 refuses the read.
  if (off > f.size() || sizeof(T) > f.size() - off) return false;
  std::memcpy(&out, f.data() + off, sizeof(T));
  return true;
}

template <typename Ehdr, typename Shdr, typename Sym>
std::set<std::string> defined_dynamic(const std::vector<char>& f) {
  std::set<std::string> names;
  Ehdr eh{};
  if (!get(f, 0, eh)) return names;
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Shdr sh{};
    // Widening the index before the multiply keeps the offset in 64 bits for both ELF classes.
    if (!get(f, eh.e_shoff + std::uint64_t(i) * eh.e_shentsize, sh) || sh.sh_type != SHT_DYNSYM) continue;
    Shdr strtab{};
    if (!get(f, eh.e_shoff + std::uint64_t(sh.sh_link) * eh.e_shentsize, strtab)) continue;
    for (std::uint64_t off = 0; off + sizeof(Sym) <= sh.sh_size; off += sizeof(Sym)) {
      Sym s{};
      if (!get(f, sh.sh_offset + off, s)) break;
      // The upper four bits of st_info are the binding: 0x12 gives 1, STB_GLOBAL. Undefined
      // symbols are imports and are skipped with the local ones.
      unsigned bind = s.st_info >> 4;
      if (s.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      std::uint64_t at = strtab.sh_offset + s.st_name;
      if (at >= f.size()) continue;
      // The name's length is bounded by the end of the file, in case no terminator follows.
      names.insert(std::string(f.data() + at, strnlen(f.data() + at, f.size() - at)));
    }
  }
  return names;
}

std::set<std::string> exported(const std::string& path) {
  std::vector<char> f = read_all(path);
  // The marker is in no script, so an unreadable library shows up as an unlisted name instead of
  // passing as an empty one.
  if (f.size() < EI_NIDENT || std::memcmp(f.data(), ELFMAG, SELFMAG) != 0) return {"<not an ELF file>"};
  if (f[EI_CLASS] == ELFCLASS32) return defined_dynamic<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(f);
  return defined_dynamic<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(f);
}

TEST(Exports, EachDeliverableExportsExactlyItsListedNames) {
  for (const auto& d : kDeliverables) {
    std::set<std::string> want = listed(d.map);
    std::set<std::string> have = exported(d.library);
    // The C runtime's own hooks are always there.
    have.erase("_init");
    have.erase("_fini");
    std::vector<std::string> extra, missing;
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << d.name << " exports unlisted names: " << testing::PrintToString(extra);
    EXPECT_TRUE(missing.empty()) << d.name << " lacks listed names: " << testing::PrintToString(missing);
  }
}

TEST(Exports, StubLibrariesListTheirEntryPoints) {
  for (const auto& d : kDeliverables) {
    if (std::string(d.name) == "drvapi") {
      // The test above still passes when a name goes from both script and library. The fixed count
      // catches that, and must change with the script.
      EXPECT_EQ(listed(d.map).size(), 57u + 2u);
    }
    if (std::string(d.name) == "zswstubssl" || std::string(d.name) == "zswopenssl") {
      EXPECT_EQ(listed(d.map).size(), 7u);
    }
  }
}

}  // namespace
