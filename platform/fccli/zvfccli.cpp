// The outside command-line program of the Fibre Channel engine: loads the
// main library by name, as the real program does, hands it the words of its
// command line and exits with the library's result.
// Usage: zvfccli [WORD...]
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kLibrary = "libkavicli_adapter_provider.so";
using RunCommandLine = int (*)(int, char**);

}  // namespace

int main(int argc, char** argv) {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "zvfccli: %s\n", dlerror());
    return 1;
  }
  auto run = reinterpret_cast<RunCommandLine>(dlsym(library, "RunFCCommandLine"));
  if (run == nullptr) {
    std::fprintf(stderr, "zvfccli: RunFCCommandLine is not exported\n");
    return 1;
  }
  // The library changes the words it is given in place: hand it copies it
  // may write, with the terminating null of an argument vector.
  std::vector<std::string> words(argv, argv + argc);
  std::vector<char*> vector;
  for (std::string& w : words) vector.push_back(w.data());
  vector.push_back(nullptr);
  const int result = run(argc, vector.data());
  std::fflush(stdout);
  return result;
}
