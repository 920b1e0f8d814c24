#pragma once
// Whether this process runs where /etc/hba.conf is private to it (the
// harness's mount namespace says so, as root): only then may a test let the
// library write that file.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace uapitest {

inline bool private_etc() {
  const char* v = std::getenv("ZV_PRIVATE_HBA_CONF");
  return v != nullptr && std::string(v) == "1" && geteuid() == 0;
}

}  // namespace uapitest
