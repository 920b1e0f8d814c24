// The exported MD5 calls are the common digest under their reference names;
// the context records have the same layout.
#include "cna/md5.h"

#include "zv/export.h"
#include "zv/md5.h"

static_assert(sizeof(MD5_CTX) == sizeof(zv::Md5Context));

namespace {
zv::Md5Context* as_common(MD5_CTX* ctx) { return reinterpret_cast<zv::Md5Context*>(ctx); }
}  // namespace

ZV_API void MD5_Init(MD5_CTX* ctx) { zv::md5_init(as_common(ctx)); }

ZV_API void MD5_Update(MD5_CTX* ctx, const std::uint8_t* input, std::uint32_t length) {
  zv::md5_update(as_common(ctx), input, length);
}

ZV_API void MD5_Final(std::uint8_t digest[16], MD5_CTX* ctx) { zv::md5_final(digest, as_common(ctx)); }
