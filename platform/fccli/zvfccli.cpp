// The outside command-line program of the Fibre Channel engine: loads the
// main library by name, as the real program does, hands it the words of its
// command line and exits with the library's result.
// With "--shell" as its first word (the launcher's own, never handed to the
// library) it starts the host as one running the interactive mode does and
// runs the shell instead.
// Usage: zvfccli [WORD...] | zvfccli --shell
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kLibrary = "libkavicli_adapter_provider.so";
using RunCommandLine = int (*)(int, char**);
using Initialize = void (*)(int, char**);
using Interactive = int (*)();

int run_shell(void* library, std::vector<char*>& vector) {
  auto start = reinterpret_cast<Initialize>(dlsym(library, "initialize"));
  auto shell = reinterpret_cast<Interactive>(dlsym(library, "TCFX_Interactive"));
  if (start == nullptr || shell == nullptr) {
    std::fprintf(stderr, "zvfccli: the interactive entry is not exported\n");
    return 1;
  }
  start(static_cast<int>(vector.size()) - 1, vector.data());
  const int result = shell();
  std::fflush(stdout);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "zvfccli: %s\n", dlerror());
    return 1;
  }
  const bool shell = argc > 1 && std::strcmp(argv[1], "--shell") == 0;
  auto run = reinterpret_cast<RunCommandLine>(dlsym(library, "RunFCCommandLine"));
  if (run == nullptr) {
    std::fprintf(stderr, "zvfccli: RunFCCommandLine is not exported\n");
    return 1;
  }
  // The library changes the words it is given in place: hand it copies it
  // may write, with the terminating null of an argument vector.
  std::vector<std::string> words(argv, argv + argc);
  if (shell) words.erase(words.begin() + 1);
  std::vector<char*> vector;
  for (std::string& w : words) vector.push_back(w.data());
  vector.push_back(nullptr);
  if (shell) return run_shell(library, vector);
  const int result = run(argc, vector.data());
  std::fflush(stdout);
  return result;
}
