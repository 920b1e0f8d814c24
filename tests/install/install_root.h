#pragma once
// The installation laid into the test's system root as a host installs it:
// the build tree's install rules run by CMake, with DESTDIR and the default
// prefix ("/"), or with the root as the prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "zv/paths.h"
#include "zv/runner.h"

namespace installtest {

inline const std::string kInstallDir = "/opt/Zelvor_Corporation/MeridaneCLI";
inline const std::string kIscsiInstallDir = "/opt/Zelvor_Corporation/TarlowiCLI";
inline const std::string kLibraryDir = "/usr/lib/cim";

enum class Form { destdir, prefix };

// Runs the install rules into the system root; their output into out.
inline int install(Form form, std::string* out) {
  const std::string root = zv::sysroot();
  std::vector<std::string> argv{"/usr/bin/env"};
  if (form == Form::destdir) argv.push_back("DESTDIR=" + root);
  argv.insert(argv.end(), {ZV_CMAKE, "--install", zvtest::built("."), "--prefix", form == Form::destdir ? "/" : root});
  return zv::run_command(argv, out);
}

// Installs once for the test program (a test suite's set-up).
inline void install_once() {
  static bool done = false;
  if (done) return;
  std::string out;
  ASSERT_EQ(install(Form::destdir, &out), 0) << out;
  done = true;
}

// A path of the installed host.
inline std::string host_path(const std::string& fixed) { return zv::sysroot() + fixed; }

}  // namespace installtest
