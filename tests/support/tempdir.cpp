/*
 * Creates and removes scratch directories, and reads and writes whole files as bytes, making
 * parent folders where a write or a new directory needs them.
 */
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace zvtest {

TempDir::TempDir(const std::string& tag) {
  const char* root = std::getenv("ZV_SYSROOT");
  std::string base = (root != nullptr && *root != '\0') ? std::string(root) + "/scratch" : "/tmp";
  make_dirs(base);
  std::string templ = base + "/" + tag + "-XXXXXX";
  // mkdtemp fills in the X's in place, so templ holds the real name only after this call.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + base);
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a file-system error from being thrown out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

// A file that cannot be opened reads as empty text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace zvtest
