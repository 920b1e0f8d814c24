// The argument file of option -f: words, separators and bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/clparser.h"
#include "cli/request.h"
#include "fuzz_cli.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clifuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Words are split at the file's separators; leave out inputs naming an
  // output file.
  std::string word;
  for (std::size_t i = 0; i <= size; ++i) {
    const int c = i < size ? data[i] : ' ';
    if (c == ' ' || c == '\n' || c == '\r' || c == 0xFF) {
      if (clifuzz::writes_a_file(word.c_str())) return 0;
      word.clear();
    } else {
      word += static_cast<char>(c);
    }
  }
  const std::string path = clifuzz::scratch_dir() + "/args";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  InitializeParameters();
  std::snprintf(FileName, sizeof FileName, "%s", path.c_str());
  ParseArgumentsFromFile();
  if (bParseErr == 0 && argumentCount != 0) SecondPassParseArg();
  CleanUpArgumentList();
  return 0;
}
