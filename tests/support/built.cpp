/*
 * Joins a build-tree path to the root taken from the environment, and aborts the process when that
 * root is unset or empty.
 */
#include "built.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

namespace zvtest {

const char* built(const char* relative) {
  static std::mutex mutex;
  static std::deque<std::string> texts;  // stable addresses for the callers
  const char* root = std::getenv("ZV_TEST_BUILD_ROOT");
  if (root == nullptr || *root == '\0') {
    std::fprintf(stderr, "ZV_TEST_BUILD_ROOT is not set: run the test through ctest\n");
    std::abort();
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Root "/b" and relative "lib/x.so" give "/b/lib/x.so".
  texts.push_back(std::string(root) + "/" + relative);
  return texts.back().c_str();
}

}  // namespace zvtest
