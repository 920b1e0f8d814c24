// The identifier parsers and list builders on one word each: adapter, target
// and LUN words, port ids, device names and the link-speed pairs. The input
// is split at its first NUL byte into a word and a second word.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/engineroutines.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "fuzz_cli.h"

namespace {

int accept_all(const unsigned char*, const unsigned char*, const unsigned char*, int, int) { return 0; }
int accept_beacon(SDMDevice*, const unsigned char*, const char*, int, int) { return 0; }
int accept_udev(short, short, const char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clifuzz::quiet();
  zvcli::EngineRoutines r = zvcli::builtin_engine_routines();
  r.add_target_item = accept_all;
  r.add_beacon_target = accept_beacon;
  r.create_udev_item = accept_udev;
  zvcli::set_engine_routines(&r);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\0');
  const std::string a = all.substr(0, cut);
  const std::string b = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  const char* w = a.c_str();
  const char* v = b.c_str();
  InitializeParameters();
  ParseHBAId(w);
  RetrieveAdapterWWN(w);
  RetrieveAdapterNumber(w);
  ParseTargetId(w);
  ParseLunId(w);
  RetrieveTargetWWNN(w);
  RetrieveTargetPortId(w);
  ValidateUdevLUNNames(w, zvcli::kUdevNameMax);
  ParseUDevParameters(v, "1", w, 2);
  ParsePBParameters(w, v, w, v);
  AddTargetToTargetCmdList(w, v, 2, 1);
  char message[32];
  ParseTargetBeaconParameters(w, v, 3, 0, message, sizeof message);
  return 0;
}
