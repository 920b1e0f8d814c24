// Calls the MD5 routines by name, as the switch library does, without
// linking anything: whichever definition the process finds first answers.
#include <cstdint>
#include <cstring>

extern "C" {
void MD5_Init(void* ctx);
void MD5_Update(void* ctx, const void* input, std::uint32_t length);
void MD5_Final(std::uint8_t* digest, void* ctx);

__attribute__((visibility("default"))) void md5_caller_digest(const char* text, std::uint8_t digest[16],
                                                              std::uint8_t* context, std::uint32_t context_size) {
  std::memset(context, 0xAA, context_size);
  MD5_Init(context);
  MD5_Update(context, text, static_cast<std::uint32_t>(std::strlen(text)));
  MD5_Final(digest, context);
}
}
