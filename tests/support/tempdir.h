#pragma once
#include <string>

namespace zvtest {

// A fresh directory under the test's $ZV_SYSROOT (or /tmp when unset) that is
// removed with everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "t");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a directory and its parents.
void make_dirs(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

}  // namespace zvtest
