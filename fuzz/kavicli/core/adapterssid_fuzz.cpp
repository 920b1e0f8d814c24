// The adapters properties file, plain and enciphered.
#include <cstddef>
#include <cstdint>

#include "core/coreadapterssid.h"
#include "fuzz_support.h"

// Writes each input to a scratch file, then builds, counts and frees the subsystem list twice,
// first with the plain reader, then with the decrypting one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string path = corefuzz::write_input("adapters.properties", data, size);
  SUBSYSTEM_ID_ENTRY* list = BuildSubSystemListFromFile(path.c_str());
  FindSubSystemInSubSystemList(list, 0x1, 0x2);
  CountSubSystemID(list);
  DeleteSubSystemIDList(&list);
  static const unsigned char kKey[] = "fuzz key";
  // The minus one drops the literal's terminating NUL, so the key is 8 bytes long.
  list = BuildSubSystemListFromEncryptedFile(path.c_str(), kKey, sizeof kKey - 1);
  CountSubSystemID(list);
  DeleteSubSystemIDList(&list);
  return 0;
}
