/*
 * Maps fixed paths under an optional root from ZV_SYSROOT, which is read anew on each lookup.
 * sysroot trims trailing slashes, the string sys_path joins root and path, and the buffer form and
 * sim_state_dir build on it.
 */
#include "zv/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zv {

std::string sysroot() {
  const char* root = std::getenv("ZV_SYSROOT");
  if (root == nullptr) return {};
  std::string s(root);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s == "/") s.clear();
  return s;
}

const char* sys_path(const char* fixed, char* buf, std::size_t size) {
  if (fixed == nullptr || buf == nullptr || size == 0) return nullptr;
  std::string mapped = sys_path(std::string_view(fixed));
  // Equal sizes fail too, as the terminator needs a byte; nothing is truncated.
  if (mapped.size() >= size) return nullptr;
  std::memcpy(buf, mapped.c_str(), mapped.size() + 1);
  return buf;
}

std::string sys_path(std::string_view fixed) {
  std::string root = sysroot();
  if (root.empty()) return std::string(fixed);
  if (fixed.empty() || fixed.front() != '/') root.push_back('/');
  root.append(fixed);
  return root;
}

std::string sim_state_dir() {
  const char* env = std::getenv("ZV_SIM_STATE");
  return env != nullptr && *env != '\0' ? std::string(env) : sys_path("/var/tmp/zvsim");
}

}  // namespace zv
