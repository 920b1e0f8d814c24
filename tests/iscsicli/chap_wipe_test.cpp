// What the command line and the device library give back to the heap holds
// no CHAP secret: every block freed while a secret is added on an older and a
// second-generation port, the ports' tables are loaded and shown, and the
// port table is emptied, is searched for it before it goes. The simulated
// adapter keeps its flash in this process too: a block the simulator frees
// (its copy of the flash) is left out by the library it was freed from.
// Under the address sanitizer its free hook does the search; elsewhere
// free() and realloc() of this program do it.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "freed_blocks.h"
#include "cmdline_fixture.h"
#include "zvsim/state.h"

namespace {

// Short enough to stay inside a string object: the test's own words never
// put it on the heap.
constexpr char kSecret[] = "Wp7sekretA1x";
std::atomic<bool> g_searching{false};
std::atomic<int> g_found{0};
thread_local bool g_inside = false;

// Whether a frame of the current stack lies in the simulator's library.
bool freed_by_simulator() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  for (int i = 0; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libzvsim") != nullptr)
      return true;
  }
  return false;
}

void search(const void* block, std::size_t size) {
  if (block == nullptr || g_inside || !g_searching.load(std::memory_order_acquire)) return;
  if (memmem(block, size, kSecret, sizeof kSecret - 1) == nullptr) return;
  g_inside = true;
  // The simulator's own copies of the flash are not the library's to wipe.
  if (!freed_by_simulator()) g_found.fetch_add(1);
  g_inside = false;
}

}  // namespace


namespace chap_wipe {

using namespace porttabletest;

class ChapWipe : public cltest::Fixture {
 protected:
  // One line whose words stay on the stack: the test's own heap never holds
  // the secret the line carries.
  int stack_line(std::initializer_list<const char*> words) {
    clear_line_state();
    char text[6][64] = {};
    char* argv[8] = {};
    int argc = 0;
    argv[argc++] = const_cast<char*>("zvitcli");
    for (const char* w : words) {
      std::strncpy(text[argc - 1], w, sizeof text[0] - 1);
      argv[argc] = text[argc - 1];
      ++argc;
    }
    int rc = -1;
    tcixtest::capture([&] { rc = parseCmdLine(argc, argv, paramTable); });
    return rc;
  }
};

TEST_F(ChapWipe, NoFreedBlockHoldsASecret) {
  fx::HostDescription h;
  h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1)).add(gen2("ZVG0000003", 2, 3));
  use(h);
  ASSERT_EQ(load(), 0);
  // The stack walk loads what it needs before the search starts.
  ASSERT_FALSE(freed_by_simulator());
  ASSERT_TRUE(zvtest::watch_freed_blocks(search));
  // The search sees what this process frees: a block of its own first.
  g_searching = true;
  ASSERT_TRUE(zvtest::free_a_copy(kSecret, sizeof kSecret));
  ASSERT_EQ(g_found.load(), 1) << "the search does not see freed blocks";
  g_found = 0;

  // Ports the save accepts: IPv4 by DHCP, no iSNS address check.
  cltest::skip_isns_address_check();
  for (int slot : {0, 2}) cltest::savable(slot);
  int rcs[6] = {};
  rcs[0] = stack_line({"-addchap", "0", "wipe-test", kSecret});
  rcs[1] = stack_line({"-dspchap", "0"});
  for (int slot : {0, 2}) cltest::savable(slot);
  rcs[2] = stack_line({"-addchap", "2", "wipe-test", kSecret});
  rcs[3] = stack_line({"-dspchap", "2"});
  HBA_cleanHBATable();
  // The tables loaded afresh, as the next run of the program finds them.
  rcs[4] = load();
  rcs[5] = stack_line({"-dspchap", "2"});
  HBA_cleanHBATable();
  g_searching = false;

  for (int rc : rcs) EXPECT_EQ(rc, 0);
  EXPECT_EQ(g_found.load(), 0) << "a secret left in freed blocks";
  // Both adapters hold it.
  for (const zvsim::Adapter& a : zvsim::current_host()->adapters) {
    const std::vector<std::uint8_t> flash = zvsim::flash_image(a);
    EXPECT_NE(memmem(flash.data(), flash.size(), kSecret, sizeof kSecret - 1), nullptr) << a.serial;
  }
}

}  // namespace chap_wipe
