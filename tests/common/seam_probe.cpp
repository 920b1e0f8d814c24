// A program of the system's kind for the seams' tests to start as a child:
//   seam_probe run PROGRAM ARG...   runs a command through the runner, prints
//                                   its output and exits with its status
//   seam_probe open DIR NAME        opens a node (DIR "dev" or "vmkdriver")
//                                   and asks its link state
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zv/devnode.h"
#include "zv/runner.h"
#include "zvdevsim/backend.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "run") {
    std::string out;
    int rc = zv::run_command(std::vector<std::string>(args.begin() + 1, args.end()), &out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return rc < 0 ? 255 : rc;
  }
  if (args.size() == 3 && args[0] == "open") {
    zv::DevDir dir = args[1] == "dev" ? zv::DevDir::kDev : zv::DevDir::kVmkDriver;
    int fd = zv::dev_open(dir, args[2].c_str(), O_RDWR);
    if (fd < 0) {
      std::printf("open: %s\n", std::strerror(errno));
      return 1;
    }
    zvdevsim::EthtoolValue value{zvdevsim::kEthtoolGetLink, 0};
    zvdevsim::InterfaceRequest req{};
    std::strncpy(req.name, args[2].c_str(), sizeof req.name - 1);
    req.data = &value;
    int rc = zv::dev_ioctl(fd, zvdevsim::kSiocEthtool, &req);
    if (rc != 0)
      std::printf("ioctl: %s\n", std::strerror(errno));
    else
      std::printf("link %u\n", value.data);
    zv::dev_close(fd);
    return rc == 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: seam_probe run PROGRAM ARG... | open DIR NAME\n");
  return 2;
}
