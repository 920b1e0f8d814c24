#include <gtest/gtest.h>

#include <climits>

#include "zsw_tls.h"

namespace {

TEST(TlsStub, ReportsTlsUnavailableAndRefusesEveryOperation) {
  EXPECT_EQ(zsw_sslEnabled(), 0);
  ZSW_LIB_INITSSL_T opts{"/nonexistent/seed"};
  EXPECT_EQ(zsw_sslInitialize(&opts), ZSW_ERR_SSL_NOT_INITIALIZED);
  EXPECT_EQ(zsw_sslEnabled(), 0) << "initialising does not turn TLS on";

  // A made-up address that points at no object: the calls taking it must refuse without following
  // it.
  void* ctx = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(zsw_sslConnect(3, &ctx, nullptr, "10.0.0.1"), ZSW_ERR_SSL_NOT_INITIALIZED);
  EXPECT_EQ(ctx, reinterpret_cast<void*>(0x1234)) << "the context is left untouched";

  char buf[8] = {};
  // Neither 0 nor 8, so a count cleared or set to the buffer's size would show.
  int count = 99;
  EXPECT_EQ(zsw_sslRecv(ctx, buf, sizeof buf, &count), ZSW_ERR_SSL_NOT_INITIALIZED);
  EXPECT_EQ(count, 99);
  EXPECT_EQ(zsw_sslSend(ctx, buf, sizeof buf, &count), ZSW_ERR_SSL_NOT_INITIALIZED);
  EXPECT_EQ(count, 99);
  EXPECT_EQ(zsw_sslDisconnect(ctx), ZSW_ERR_SSL_NOT_INITIALIZED);
  EXPECT_EQ(zsw_sslFinalize(), ZSW_ERR_SSL_NOT_INITIALIZED);
}

// Buffer sizes beyond the caller's eight bytes, or none at all: each still
// 241, the count and the buffer as the caller left them.
TEST(TlsStub, RefusesEveryBufferSizeWithoutTouchingTheBuffer) {
  void* ctx = reinterpret_cast<void*>(0x1234);
  for (int size : {-1, 9, 256, INT_MAX}) {
    SCOPED_TRACE(size);
    // The zero bytes after the text keep it a terminated string for EXPECT_STREQ below.
    char buf[8] = {'k', 'e', 'p', 't', 0, 0, 0, 0};
    int count = 99;
    EXPECT_EQ(zsw_sslRecv(ctx, buf, size, &count), ZSW_ERR_SSL_NOT_INITIALIZED);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(zsw_sslSend(ctx, buf, size, &count), ZSW_ERR_SSL_NOT_INITIALIZED);
    EXPECT_EQ(count, 99);
    EXPECT_STREQ(buf, "kept");
  }
}

}  // namespace
