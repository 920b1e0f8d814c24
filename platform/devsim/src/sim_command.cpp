// The simulated host's commands: one program installed under several names,
// answering by the name it is called under. Every run is recorded with its
// argument vector in the state directory; faults set there replace the
// answer. See platform/devsim/README.md.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "zv/host.h"
#include "zv/paths.h"
#include "zv/safefile.h"
#include "zvdevsim/commands.h"

namespace {

constexpr int kNotFound = 127;  // what the runner reports for a program it cannot start
constexpr int kSimError = 125;  // the simulator itself cannot do its job

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

[[noreturn]] void sim_error(const std::string& what) {
  std::fprintf(stderr, "simulated command: %s\n", what.c_str());
  std::exit(kSimError);
}

void record(const std::string& name, const std::vector<std::string>& argv, const std::string& result) {
  std::string path = zvdevsim::commands_log_path();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string line = zvdevsim::format_run({name, argv, result}) + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) sim_error("cannot record in " + path + ": " + std::strerror(errno));
  // One write per line: runs of several processes never interleave.
  ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(line.size())) sim_error("cannot record in " + path);
}

std::optional<zvdevsim::CommandFault> fault_for(const std::string& name) {
  std::string path = zvdevsim::command_faults_path();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<zvdevsim::CommandFault> fault;
  std::string error;
  if (!zvdevsim::parse_command_fault(text.str(), name, &fault, &error)) sim_error(path + ": " + error);
  return fault;
}

[[noreturn]] void die_by_signal(int sig) {
  // No core file from a scripted crash, and no sanitizer handler in the way.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  sim_error("signal " + std::to_string(sig) + " does not end a process");
}

// Seconds since boot: the described host's ("uptime=" in its identity), else
// this machine's.
unsigned long long uptime_seconds() {
  std::ifstream id(zv::host_identity_path());
  std::string line;
  while (std::getline(id, line)) {
    if (line.rfind("uptime=", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
  }
  std::ifstream proc("/proc/uptime");
  double up = 0;
  if (proc >> up && up > 0) return static_cast<unsigned long long>(up);
  return 0;
}

// The line the uptime tool prints.
std::string uptime_line() {
  unsigned long long up = uptime_seconds();
  unsigned long long days = up / 86400, hours = up % 86400 / 3600, minutes = up % 3600 / 60;
  char buf[160];
  int n = 0;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  n += std::snprintf(buf + n, sizeof buf - n, " %02d:%02d:%02d up ", tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (days > 0) n += std::snprintf(buf + n, sizeof buf - n, "%llu day%s, ", days, days == 1 ? "" : "s");
  if (hours > 0)
    n += std::snprintf(buf + n, sizeof buf - n, "%2llu:%02llu, ", hours, minutes);
  else
    n += std::snprintf(buf + n, sizeof buf - n, "%llu min, ", minutes);
  std::snprintf(buf + n, sizeof buf - n, " 1 user,  load average: 0.00, 0.00, 0.00\n");
  return buf;
}

// What an inbox driver package's installer generates for its version query
// ("-gr"), beside itself: a line per driver of the package.
constexpr char kInboxVersions[] =
    "NIC Driver:1.1.2.0-1vmw.703.0.20\n"
    "FC Driver:2.1.96.0-1vmw.703.0.20\n";

int inbox_installer(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[1] != "-gr") {
    record("zvinstall", args, "exit 1");
    std::fputs("usage: zvinstall -gr\n", stderr);
    return 1;
  }
  const std::string::size_type slash = args[0].find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : args[0].substr(0, slash);
  record("zvinstall", args, "exit 0");
  const std::string generated = dir + "/driver_version";
  if (zv::write_file(generated.c_str(), kInboxVersions) != zv::FileStatus::ok) sim_error("cannot write " + generated);
  return 0;
}

const char* real_tar() {
  for (const char* p : {"/bin/tar", "/usr/bin/tar"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const std::string name = args.empty() ? std::string() : base_name(args[0]);

  if (auto fault = fault_for(name)) {
    if (fault->missing) {
      record(name, args, "missing");
      return kNotFound;
    }
    if (fault->signal) {
      record(name, args, "signal " + std::to_string(*fault->signal));
      die_by_signal(*fault->signal);
    }
    int status = fault->exit.value_or(0);
    record(name, args, "exit " + std::to_string(status));
    if (fault->output) std::fwrite(fault->output->data(), 1, fault->output->size(), stdout);
    return status;
  }

  if (name == "depmod") {
    record(name, args, "exit 0");
    return 0;
  }
  if (name == "uptime") {
    record(name, args, "exit 0");
    std::fputs(uptime_line().c_str(), stdout);
    return 0;
  }
  if (name == "zvinstall") return inbox_installer(args);
  if (name == "tar") {
    const char* tar = real_tar();
    if (tar == nullptr) {
      record(name, args, "missing");
      return kNotFound;
    }
    record(name, args, std::string("pass ") + tar);
    std::fflush(nullptr);
    execv(tar, argv);
    std::fprintf(stderr, "simulated command: cannot run %s: %s\n", tar, std::strerror(errno));
    return kNotFound;
  }
  record(name, args, "missing");
  return kNotFound;
}
