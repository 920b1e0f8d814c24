// zvswitchpeer: runs simulated switches for child-process tests and the demo.
//
//   zvswitchpeer [--host] [PROFILE[@INDEX] ...]
//
// --host starts the switches of the simulated host's description
// ($ZV_SIM_HOST, else the demo host); each PROFILE ("sml", "torvik",
// "unsupported") starts one more, on 127.0.0.INDEX when given. Prints
// "ca <file>" (the CA a client trusts), then "<address> <profile>" per
// switch, and runs until SIGINT or SIGTERM, or until standard input ends
// when that is a pipe (so a parent's exit stops it).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zvsim/host.h"
#include "zvsim/switch_peer.h"

int main(int argc, char** argv) {
  std::vector<zvsim::SwitchDescription> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--host") {
      try {
        for (const auto& d : zvsim::current_host()->switches) wanted.push_back(d);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "zvswitchpeer: %s\n", e.what());
        return 2;
      }
      continue;
    }
    zvsim::SwitchDescription d;
    const std::size_t at = arg.find('@');
    d.profile = arg.substr(0, at);
    if (at != std::string::npos) d.index = std::atoi(arg.c_str() + at + 1);
    if (!zvsim::SwitchProfile::named(d.profile) || arg.empty() || arg[0] == '-') {
      std::fprintf(stderr, "usage: zvswitchpeer [--host] [sml|torvik|unsupported[@INDEX] ...]\n");
      return 2;
    }
    wanted.push_back(d);
  }
  if (wanted.empty()) wanted.push_back(zvsim::SwitchDescription{});

  // The peers' threads inherit the mask; the main thread waits for the signal.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::vector<std::unique_ptr<zvsim::SwitchPeer>> peers;
  // Its clients are other programs.
  zvsim::SwitchKnobs knobs;
  knobs.any_process = true;
  try {
    for (const auto& d : wanted) {
      peers.push_back(std::make_unique<zvsim::SwitchPeer>(*zvsim::SwitchProfile::named(d.profile), knobs, d.index));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zvswitchpeer: %s\n", e.what());
    return 1;
  }
  std::printf("ca %s\n", peers.front()->tls_ca_file().c_str());
  for (std::size_t i = 0; i < peers.size(); ++i) {
    std::printf("%s %s\n", peers[i]->address().c_str(), wanted[i].profile.c_str());
  }
  std::fflush(stdout);

  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
    std::thread([] {
      char buf[256];
      while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
      }
      ::kill(::getpid(), SIGTERM);
    }).detach();
  }
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
