// The factory-defaults restore: the masks the letters and the ACB form give,
// and the ports it refuses before anything is sent.
#include <gtest/gtest.h>

#include <cstring>

#include "peers.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"

namespace {

// Checks the mask getters as plain functions of the letters and the ACB flag, then the refusals of
// the restore by their return codes. The first test walks a table of expected masks and needs no
// port. The second builds one zeroed port on the stack and changes it between calls, so its order
// counts: each call sees the model, firmware text and holder that the lines before it left.
TEST(Restore, MasksByLettersAndAcb) {
  struct Case {
    const char* letters;
    int acb;
    std::uint32_t region, detail, detail2;
  } cases[] = {
      {"a", 1, 0x76, 0xFFFFFFFF, 0xFFFFFFFF},
      {"a", 0, 0x17, 0xFFFFFFFF, 0},
      {"F", 0, 0x2000000, 0x3D1F060, 0},
      {"FN", 0, 0x2000000, 0x2100000, 0},
      {"FNI", 0, 0x2000000, 0x100000, 0},
      {"nif", 0, 0x2000000, 0x100000, 0},
      {"F", 1, 0x60, 0x2E0F9F, 0x1E7D87FF},
      {"FN", 1, 0x60, 0x2E0F9F | 0x1C1F060, 0x1E7D87FF | 0x1A27800},
      {"FNI", 1, 0x60, 0x2E0F9F | 0x1C1F060 | 0x2000000, 0x1E7D87FF | 0x1A27800},
      {"N", 0, 0x1, 0x1C1F060, 0},
      {"N", 1, 0x60, 0x1C1F060, 0x1A27800},
      {"I", 0, 0x1, 0x2000000, 0},
      {"TC", 0, 0x6, 0, 0},
      {"TC", 1, 0x6, 0, 0},
      {"V", 1, 0x10, 0, 0},
      {"B", 1, 0, 0, 0},
      {"", 1, 0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.letters) + (c.acb != 0 ? " with ACB" : " without ACB"));
    EXPECT_EQ(getRestoreDefaultRegionMask(c.letters, c.acb), c.region);
    EXPECT_EQ(getRestoreDefaultDetailMask(c.letters, c.acb), c.detail);
    EXPECT_EQ(getRestoreDefaultDetailMask2(c.letters, c.acb), c.detail2);
  }
  EXPECT_EQ(getRestoreDefaultRegionMask(nullptr, 1), 0u);
  // The letter may stand anywhere and in either case: the b of "xb" is found behind the x.
  EXPECT_EQ(restoreBIOS("xb"), 1);
  EXPECT_EQ(restoreCHAP("FNI"), 0);
}

TEST(Restore, RefusedPortsSendNothing) {
  tcixtest::reset_trace();
  hbaEntry_t h{};
  hbaIFW_t ifw{};
  // The holder is set first, so the 131 answers below come from the model and firmware and not
  // from a missing holder, which gives 113.
  h.IFW = &ifw;
  h.hbaModel = 0x4022;
  std::snprintf(h.PortalInfo.FWVersion, sizeof h.PortalInfo.FWVersion, "2.0.0.5");
  EXPECT_EQ(restoreDefaults_Implemention(nullptr, "A"), 113);
  EXPECT_EQ(restoreDefaults_Implemention(&h, ""), 100);
  EXPECT_EQ(restoreDefaults_Implemention(&h, nullptr), 100);
  EXPECT_EQ(restoreDefaults_Implemention(&h, "A"), 131);
  h.hbaModel = 0x4010;
  EXPECT_EQ(restoreDefaults_Implemention(&h, "F"), 131);
  // A port whose settings holder is not loaded cannot say which form to send.
  h.hbaModel = 0x4032;
  h.IFW = nullptr;
  EXPECT_EQ(restoreDefaults_Implemention(&h, "F"), 113);
}

}  // namespace
