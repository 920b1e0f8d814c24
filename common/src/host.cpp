/*
 * Answers uname with the kernel's values, then lets key=value lines from a file in the simulated
 * host's state directory replace single fields. Unknown keys and lines without '=' are passed
 * over.
 */
#include "zv/host.h"

#include <cstdio>
#include <cstring>

#include "zv/paths.h"

namespace zv {
namespace {

void set_field(char* field, std::size_t size, const char* value) {
  // A value too long for its field is cut to fit and still terminated.
  std::snprintf(field, size, "%s", value);
}

}  // namespace

std::string host_identity_path() { return sim_state_dir() + "/host_identity"; }

int host_uname(struct utsname* out) {
  if (out == nullptr || uname(out) != 0) return -1;
  std::FILE* f = std::fopen(host_identity_path().c_str(), "r");
  // No file is the normal case outside a simulation: the kernel's answer stands.
  if (f == nullptr) return 0;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    char* eq = std::strchr(line, '=');
    // Only the first '=' separates, so "release=a=b" sets release to "a=b".
    if (eq == nullptr) continue;
    *eq = '\0';
    const char* key = line;
    const char* value = eq + 1;
    if (std::strcmp(key, "sysname") == 0) set_field(out->sysname, sizeof out->sysname, value);
    else if (std::strcmp(key, "nodename") == 0) set_field(out->nodename, sizeof out->nodename, value);
    else if (std::strcmp(key, "release") == 0) set_field(out->release, sizeof out->release, value);
    else if (std::strcmp(key, "version") == 0) set_field(out->version, sizeof out->version, value);
    else if (std::strcmp(key, "machine") == 0) set_field(out->machine, sizeof out->machine, value);
  }
  std::fclose(f);
  return 0;
}

}  // namespace zv
