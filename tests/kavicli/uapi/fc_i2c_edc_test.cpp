// The layer's EDC chip reads and its answers for ports without the I2C VPD
// device, on a one-port host whose board carries (or lacks) the chip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../diag/diag_hosts.h"
#include "core/corestruc.h"
#include "fcmodel/engine/devicelist.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

namespace {

using namespace diagtest;

// Each test describes one board through copy(), which rebuilds the engine's list and fills the
// single copy_. The texts and buffers the layer hands out go to keep(), so a failing expectation
// doesn't leak them.
class FcEdc : public DiagHost {
 protected:
  // The engine's list is freed before the base class takes the simulated host away.
  void TearDown() override {
    for (void* p : owned_) CoreFree(p);
    FreeTargetList(&copy_.TargetList);
    FreeMyDeviceList(0);
    DiagHost::TearDown();
  }
  // Returns the address of copy_, so a later call overwrites the earlier port. A test calling it
  // twice must first free the target list and the engine's list. The default subsystem is a board
  // with the chip; 0x0141 is one without.
  ZUAPI_SDMDevice* copy(nlohmann::json edc, std::uint16_t subsystem = 0x0176) {
    PortSpec spec;
    spec.adapter_subsystem = subsystem;
    spec.edc = std::move(edc);
    EXPECT_NE(build(spec), nullptr);
    // The layer looks ports up in the engine's list.
    {
      fcmodeltest::Capture quiet;
      EXPECT_EQ(TCLIReinitializeDevices(), 0);
    }
    const SDMDeviceList* list = GetMyDeviceList();
    SDMDevice* d = list != nullptr ? list->firstDevice : nullptr;
    EXPECT_NE(d, nullptr);
    if (d != nullptr) CopyToZUAPISDMDevice(d, &copy_);
    return &copy_;
  }
  // Takes ownership of a block the layer allocated; TearDown gives it to CoreFree. The pointer
  // comes back unchanged.
  template <typename T>
  T* keep(T* p) {
    owned_.push_back(p);
    return p;
  }
  ZUAPI_SDMDevice copy_{};
  std::vector<void*> owned_;
};

TEST_F(FcEdc, VersionReadsBothTextsFromTheChip) {
  ZUAPI_SDMDevice* c = copy({{"address", "0xE8"}, {"version_a", "01.05"}, {"version_b", "02.1a"}});
  char *a = nullptr, *b = nullptr;
  std::uint32_t sa = 0, sb = 0;
  ASSERT_EQ(FC_GetEDCChipsetVersion(c, 0xE8, &a, &sa, &b, &sb), 0);
  keep(a);
  keep(b);
  EXPECT_STREQ(a, "01.05");
  EXPECT_STREQ(b, "02.1a");
  // The sizes are those of the blocks, not of the texts: "01.05" has five characters, yet 64 is
  // reported.
  EXPECT_EQ(sa, 64u);
  EXPECT_EQ(sb, 64u);
}

TEST_F(FcEdc, StatusReadsAgainOnceAfterAnErrorCount) {
  // With {3, 1} the first read finds 3 errors, the layer waits 100 ms, the second read still finds
  // 1, and the answer is 435. With {1, 0} the second read is clean and gives 0.
  struct Case {
    std::vector<int> counts;
    int rc;
    std::int64_t waited_ms;
  } cases[] = {{{0}, 0, 0}, {{1, 0}, 0, 100}, {{3, 1}, 435, 100}};
  for (const Case& k : cases) {
    ZUAPI_SDMDevice* c = copy({{"address", "0xE8"}, {"error_counts", k.counts}});
    std::uint8_t* buffer = nullptr;
    std::uint32_t size = 0;
    const std::uint64_t start = zv::monotonic_ms();
    EXPECT_EQ(FC_GetAdapterEDCChipsetStatus(c, 0xE8, &buffer, &size), k.rc);
    keep(buffer);
    // An exact match needs a clock that moves only by the layer's own wait.
    EXPECT_EQ(static_cast<std::int64_t>(zv::monotonic_ms() - start), k.waited_ms);
    EXPECT_EQ(size, 68u);
    FreeTargetList(&copy_.TargetList);
    FreeMyDeviceList(0);
  }
}

TEST_F(FcEdc, ABoardWithoutTheChipOrAPortNoneKnowsIsRefused) {
  ZUAPI_SDMDevice* c = copy({{"address", "0xE8"}}, 0x0141);
  char *a = nullptr, *b = nullptr;
  std::uint32_t sa = 0, sb = 0;
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  // The texts and the buffer are the host's whatever the answer.
  EXPECT_EQ(FC_GetEDCChipsetVersion(c, 0xE8, &a, &sa, &b, &sb), 434);
  EXPECT_EQ(FC_GetAdapterEDCChipsetStatus(c, 0xE8, &buffer, &size), 434);
  keep(a);
  keep(b);
  keep(buffer);
  // A plain struct copy shares the target list with copy_, so only copy_'s is freed.
  ZUAPI_SDMDevice other = copy_;
  other.DevicePortProperty.WWN[7] ^= 0x5A;
  char *a2 = nullptr, *b2 = nullptr;
  EXPECT_EQ(FC_GetEDCChipsetVersion(&other, 0xE8, &a2, &sa, &b2, &sb), 8);
  keep(a2);
  keep(b2);
  // This board would give 434, so the 2 shows that arguments are checked before the board.
  EXPECT_EQ(FC_GetEDCChipsetVersion(c, 0xE8, nullptr, &sa, &b2, &sb), 2);
}

TEST_F(FcEdc, VpdTextsAreOnlyForTheTwoFamilies) {
  ZUAPI_SDMDevice* c = copy({{"address", "0xE8"}});
  char* text = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(FC_GetUUIDFromI2CVPD(c, &text, &size), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_GetMBIVersionString(c, &text, &size), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(FC_GetMBIVersionString(c, nullptr, &size), 2);
  EXPECT_EQ(FC_GetUUIDFromI2CVPD(c, &text, nullptr), 2);
  // FEC and BB credit belong to the 16 and 32 Gb chips.
  std::uint32_t fec = 7;
  std::uint8_t option = 7, configured = 7;
  EXPECT_EQ(FC_GetFECSupportInfo(c, &fec), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_SetFECSupportInfo(c, 1), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_GetBBCSupportInfo(c, &option, &configured), ZUAPI_FUNCTION_NOT_APPLICABLE);
  EXPECT_EQ(FC_SetBBCSupportInfo(c, 1, 2), ZUAPI_FUNCTION_NOT_APPLICABLE);
  // Still 7: a refused read leaves the caller's values alone.
  EXPECT_EQ(fec, 7u);
  EXPECT_EQ(option, 7);
}

TEST(FcHexValue, DigitPairsBecomeBytesWithinTheLimit) {
  std::uint8_t out[8] = {};
  int at = 0;
  EXPECT_EQ(fillHexValue(2, "AB0f", out, &at, 4), 1);
  EXPECT_EQ(out[0], 0xAB);
  EXPECT_EQ(out[1], 0x0F);
  EXPECT_EQ(at, 2);
  // at is 2 here and two more bytes would just reach the limit of 4, so only the bad digits can
  // cause the refusal.
  EXPECT_EQ(fillHexValue(2, "12zz", out, &at, 4), 0);  // the second pair is no number
  at = 3;
  EXPECT_EQ(fillHexValue(2, "0102", out, &at, 4), 0);  // runs past the limit
}

}  // namespace
