// The state directory: flash images made on first use, writes that outlive
// the process, and several processes at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvsim/driver.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/images.h"
#include "zvsim/state.h"

namespace {

using namespace zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

// Each test works in its own temporary directory. dir_ comes first because the state path is built
// from it, and ZV_SIM_HOST is unset so that the host comes from the file host_with() loads.
class State : public testing::Test {
 protected:
  zvtest::TempDir dir_{"state"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedEnv host_{"ZV_SIM_HOST", std::nullopt};

  // Each call writes host.json again, so a test that loops over adapters replaces the previous
  // description.
  zvsim::Host host_with(const Adapter& a) {
    HostDescription d;
    d.add(a);
    return zvsim::load_host_file(d.write(dir_.file("host.json")));
  }
};

// The serial names the flash file under the state directory, so adapters that share a directory
// need different serials to get separate images.
Adapter nic_adapter(const std::string& serial) {
  return Adapter(serial, "ZV8042").device(0x8020).pci("0000:0b:00").add(Function::nic("02:5a:1e:00:00:01"));
}

// Runs body in a child process and waits for it; the child's exit status
// says whether its expectations held.
void in_child(const std::function<bool()>& body) {
  // The ASSERTs below return from in_child() only; the calling test carries on after a failure.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed, status " << status;
}

TEST_F(State, AFlashImageIsMadeOnFirstUseFromTheDescription) {
  ImageBuilder image(100, 0x00);
  // The mark at offset 99, the last byte, makes a copy that is cut short show up.
  image.u32le(0, 0x12345678).text(10, "ZVFLASH").u8(99, 0x7E);
  image.write(dir_.file("start.bin"));

  struct Case {
    const char* what;
    Adapter adapter;
    std::size_t size;
    Bytes head;  // the first bytes; the rest is 0xFF
  } cases[] = {
      {"size only", nic_adapter("SN-SIZE").flash_size(4096), 4096, {}},
      {"image padded to the size", nic_adapter("SN-PAD").flash_size(256).flash_image(dir_.file("start.bin")), 256,
       image.data()},
      {"image gives the size", nic_adapter("SN-IMG").flash_image("start.bin"), 100, image.data()},
  };
  for (const Case& c : cases) {
    zvsim::Host h = host_with(c.adapter);
    const zvsim::Adapter& a = h.adapters.at(0);
    // Has to come before flash_image(), the call that makes the file.
    EXPECT_FALSE(std::filesystem::exists(zvsim::flash_path(a))) << c.what << ": made before first use";
    // Bytes the start image does not cover read as 0xFF: in the 256-byte case, 100 image bytes are
    // followed by 156 of 0xFF.
    Bytes want(c.size, 0xFF);
    std::copy(c.head.begin(), c.head.end(), want.begin());
    EXPECT_EQ(zvsim::flash_image(a), want) << c.what;
    EXPECT_EQ(zvsim::flash_size(a), c.size) << c.what;
    EXPECT_EQ(zvsim::flash_path(a), dir_.file("state") + "/flash/" + a.serial + ".bin");
  }
}

TEST_F(State, FlashWritesLandAndOutOfRangeOnesChangeNothing) {
  zvsim::Host h = host_with(nic_adapter("SN-W").flash_size(1024));
  const zvsim::Adapter& a = h.adapters.at(0);
  const Bytes data = {1, 2, 3, 4, 5};
  // 1019 + 5 = 1024, so the write ends exactly on the last byte. Reading from 1018 also shows that
  // the byte before it is untouched.
  zvsim::write_flash(a, 1019, data);
  EXPECT_EQ(zvsim::read_flash(a, 1018, 6), (Bytes{0xFF, 1, 2, 3, 4, 5}));
  Bytes before = zvsim::flash_image(a);

  struct Case {
    std::uint64_t offset;
    std::size_t length;
  } cases[] = {{1020, 5}, {1024, 1}, {~0ULL, 5}, {~0ULL - 2, 5}};
  for (const Case& c : cases) {
    Bytes bytes(c.length, 0xAB);
    try {
      zvsim::write_flash(a, c.offset, bytes);
      ADD_FAILURE() << "write at " << c.offset << " accepted";
    } catch (const zvsim::StateError& e) {
      EXPECT_NE(std::string(e.what()).find("flash of SN-W"), std::string::npos) << e.what();
    }
    EXPECT_THROW(zvsim::read_flash(a, c.offset, c.length), zvsim::StateError);
  }
  // Comparing the whole image also catches a refused write that stored part of its bytes.
  EXPECT_EQ(zvsim::flash_image(a), before);
  EXPECT_EQ(zvsim::read_flash(a, 1024, 0), Bytes{}) << "an empty read at the end is fine";
}

TEST_F(State, TheDefaultStateDirectoryIsUnderTheSystemRoot) {
  // Overrides the fixture's setting for this test only.
  ScopedEnv unset("ZV_SIM_STATE", std::nullopt);
  const char* root = std::getenv("ZV_SYSROOT");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(zvsim::state_dir(), std::string(root) + "/var/tmp/zvsim");
  EXPECT_TRUE(std::filesystem::is_directory(zvsim::state_dir()));
}

TEST_F(State, ASecondProcessSeesTheFirstOnesWrites) {
  zvsim::Host h = host_with(nic_adapter("SN-2P").flash_size(512));
  const zvsim::Adapter& a = h.adapters.at(0);
  // Read before the fork, so the image already exists when the child writes to it.
  Bytes before = zvsim::flash_image(a);
  in_child([&] {
    Bytes bytes = {0xDE, 0xAD, 0xBE, 0xEF};
    zvsim::write_flash(a, 200, bytes);
    zvsim::Faults::set(zvsim::Channel::fc, 23, {0, 6, {}});
    std::vector<std::uint8_t> rec(12, 0);
    return zvsim::invoke(zvsim::Channel::fc, 16, rec, true) == 0;
  });
  Bytes after = zvsim::flash_image(a);
  Bytes want = before;
  // The temporary Bytes lives until the end of the full statement, so its iterator is valid
  // throughout the copy.
  std::copy_n(Bytes{0xDE, 0xAD, 0xBE, 0xEF}.begin(), 4, want.begin() + 200);
  EXPECT_EQ(after, want);
  // The parent has not made this call itself; the count of 1 is the child's.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 16), 1u);
  std::vector<std::uint8_t> rec(4116, 0);
  // The call itself still returns 0; the fault's 6 arrives inside the record.
  EXPECT_EQ(zvsim::invoke(zvsim::Channel::fc, 23, rec, true), 0u);
  EXPECT_EQ(rec[4112], 6) << "the fault the child set answers here";
}

TEST_F(State, ConcurrentProcessesLoseNoCountAndNoWrite) {
  zvsim::Host h = host_with(nic_adapter("SN-MANY").flash_size(4 * 64));
  const zvsim::Adapter& a = h.adapters.at(0);
  constexpr int kChildren = 4;
  constexpr int kCalls = 25;
  std::vector<pid_t> pids;
  // All children are started before any is waited for, so that their calls and writes can overlap.
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kCalls; ++i) {
        std::vector<std::uint8_t> rec(12, 0);
        ok = ok && zvsim::invoke(zvsim::Channel::fc, 16, rec, true) == 0;
        Bytes bytes(16, static_cast<std::uint8_t>(c + 1));
        // Each child keeps to its own 64 bytes and cycles through four 16-byte slots: child 2 at i
        // = 5 writes at 2 * 64 + 1 * 16 = 144.
        zvsim::write_flash(a, static_cast<std::uint64_t>(c) * 64 + static_cast<std::uint64_t>(i % 4) * 16, bytes);
      }
      _exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 4 * 25 = 100; an unlocked read and write back of the counter could end lower.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 16), static_cast<std::uint64_t>(kChildren * kCalls));
  Bytes image = zvsim::flash_image(a);
  // Child c fills its block with c + 1, so block 2 must hold 64 bytes of 3. A leftover 0xFF or a
  // neighbour's value means that a write was lost or misplaced.
  for (int c = 0; c < kChildren; ++c)
    EXPECT_EQ(Bytes(image.begin() + c * 64, image.begin() + (c + 1) * 64), Bytes(64, static_cast<std::uint8_t>(c + 1)));
}

}  // namespace
