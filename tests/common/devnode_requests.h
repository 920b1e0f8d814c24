/*
 * Sends requests through the seam and compares the answers with a fixed set: vmnic0 has its link
 * up, vmnic1 has it down, and nodes can be added to the device directory. One function opens a
 * node for each row of an ioctl table; the other goes through open, read, close, list, access and
 * mknod in an order where later steps build on earlier ones, such as creating a node before
 * opening it.
 */
#pragma once
// The tiny backend's answers through the device-node seam, shared by the test
// that sets the backend in process and the one that loads it through
// $ZV_SIM_DEVICES: both must see the same thing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "zv/devnode.h"
#include "zvdevsim/backend.h"

namespace devnode_requests {

using zv::DevDir;

inline void expect_ioctl_answers() {
  struct Case {
    const char* what;
    const char* node;
    // The name inside the request must match the opened node; asking vmnic0 about vmnic1 gives
    // ENODEV.
    const char* ifname;
    unsigned long request;
    std::uint32_t cmd;
    int expect_errno;  // 0: success
    std::uint32_t expect_data;
  } cases[] = {
      {"link up", "vmnic0", "vmnic0", zvdevsim::kSiocEthtool, zvdevsim::kEthtoolGetLink, 0, 1},
      {"link down", "vmnic1", "vmnic1", zvdevsim::kSiocEthtool, zvdevsim::kEthtoolGetLink, 0, 0},
      {"another interface's name", "vmnic0", "vmnic1", zvdevsim::kSiocEthtool, zvdevsim::kEthtoolGetLink, ENODEV, 0},
      {"unknown ethtool command", "vmnic0", "vmnic0", zvdevsim::kSiocEthtool, 3, EOPNOTSUPP, 0},
      {"not an ethtool request", "vmnic0", "vmnic0", 0x5401, zvdevsim::kEthtoolGetLink, ENOTTY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = zv::dev_open(DevDir::kVmkDriver, c.node, O_RDWR);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // The pattern is neither 0 nor 1, so a written answer and an untouched record can be told
    // apart.
    zvdevsim::EthtoolValue value{c.cmd, 0xA5A5A5A5u};
    zvdevsim::InterfaceRequest req{};
    // req starts zeroed and its last byte is never copied to, so the name stays terminated.
    std::strncpy(req.name, c.ifname, sizeof req.name - 1);
    req.data = &value;
    errno = 0;
    int rc = zv::dev_ioctl(fd, c.request, &req);
    if (c.expect_errno == 0) {
      EXPECT_EQ(rc, 0) << std::strerror(errno);
      EXPECT_EQ(value.data, c.expect_data);
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(errno, c.expect_errno) << std::strerror(errno);
      EXPECT_EQ(value.data, 0xA5A5A5A5u) << "a refused request must leave the record alone";
    }
    EXPECT_EQ(zv::dev_close(fd), 0);
  }
}

// fresh: a node name not used before in this process (mknod adds it).
inline void expect_node_calls(const char* fresh) {
  errno = 0;
  EXPECT_EQ(zv::dev_open(DevDir::kVmkDriver, "vmnic9", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);

  // Descriptors are real numbers of this process, distinct and closed with the node.
  int a = zv::dev_open(DevDir::kVmkDriver, "vmnic0", O_RDONLY);
  int b = zv::dev_open(DevDir::kVmkDriver, "vmnic1", O_RDONLY);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(fcntl(a, F_GETFD) & FD_CLOEXEC, 0);
  char buf[4] = {};
  std::string text;
  // Seven characters through a four-byte buffer take reads of 4 and 3, then 0 ends the loop; the
  // node must therefore keep a read position.
  for (ssize_t n; (n = zv::dev_read(a, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(text, "vmnic0\n");
  EXPECT_EQ(zv::dev_close(a), 0);
  EXPECT_EQ(fcntl(a, F_GETFD), -1) << "the reserved number is given back";
  EXPECT_EQ(zv::dev_close(b), 0);

  std::vector<std::string> names;
  ASSERT_EQ(zv::dev_list(DevDir::kVmkDriver, &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"vmnic0", "vmnic1"}));

  errno = 0;
  EXPECT_EQ(zv::dev_access(DevDir::kDev, fresh, R_OK | W_OK), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(zv::dev_mknod(DevDir::kDev, fresh, S_IFCHR | 0600, makedev(245, 0)), 0) << std::strerror(errno);
  EXPECT_EQ(zv::dev_mknod(DevDir::kDev, fresh, S_IFCHR | 0600, makedev(245, 0)), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(zv::dev_access(DevDir::kDev, fresh, R_OK | W_OK), 0);
  // The doubled slash must still resolve to the node just made.
  int c = zv::dev_open_path((std::string("/dev//") + fresh).c_str(), O_RDWR);
  EXPECT_GE(c, 0);
  EXPECT_EQ(zv::dev_close(c), 0);
  ASSERT_EQ(zv::dev_list(DevDir::kDev, &names), 0);
  // Searched for, not compared as a whole list, so other nodes in the directory do no harm.
  EXPECT_NE(std::find(names.begin(), names.end(), fresh), names.end());
}

}  // namespace devnode_requests
