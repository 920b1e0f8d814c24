// VPD reads against a driver that answers more bytes than it was asked for.
// The driver here stands in for the platform's invocation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdmapi.h"
#include "ports/zv_api_records.h"
#include "nvram/zv_api_vpd.h"
#include "standin_driver.h"

namespace {

// Differs from the fill byte, so a copied byte and an untouched one cannot be mistaken for each
// other.
constexpr std::uint8_t kVpdByte = 0xAB;
constexpr std::uint8_t kUntouched = 0xEE;

}  // namespace

// Defined outside the unnamed namespaces, which gives it external linkage so that code in another
// source can call it. For any other callback it returns false and leaves the record alone.
bool standin_answer(std::uint64_t callbackId, void* record) {
  if (callbackId != ZV_READ_VPD) return false;
  auto* r = static_cast<zv_vpd_cb*>(record);
  r->vpd.len = sizeof r->vpd.data;  // the whole record, whatever was asked
  std::memset(r->vpd.data, kVpdByte, sizeof r->vpd.data);
  return true;
}

namespace {

class VpdAnswers : public testing::Test {
 protected:
  // The hardware record is linked before the adapter is opened. Its device ID selects a chip whose
  // VPD is read through the driver.
  void SetUp() override {
    pdb_ = zvfcapi_alloc_pdb();
    zv_hw_info* hw = zvfcapi_alloc_hw_info();
    ASSERT_TRUE(pdb_ != nullptr && hw != nullptr);
    hw->device_id = 0x2532;
    pdb_->hw_info = hw;
    pdb_->interface_type = EXT_DEF_FC_INTF_TYPE;
    ASSERT_EQ(zvfcapi_open_adapter(pdb_, 0, &handle_), 0u);
  }
  // Frees all records, so pdb_ must not be used after this.
  void TearDown() override {
    zvfcapi_free_all_pdb();
    zvfcapi_free_all_hw_info();
  }
  zv_priv_db* pdb_ = nullptr;
  std::uint32_t handle_ = 0;
};

TEST_F(VpdAnswers, ACountLargerThanAskedForIsCutToIt) {
  std::vector<std::uint8_t> buf(600, kUntouched);
  // The driver fills its whole record, but byte 100 of the buffer must stay as it was.
  std::uint32_t size = 100;
  ASSERT_EQ(zvfcapi_get_vpd(pdb_, buf.data(), &size), 0u);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 100), std::vector<std::uint8_t>(100, kVpdByte));
  EXPECT_EQ(buf[100], kUntouched);

  std::fill(buf.begin(), buf.end(), kUntouched);
  // Through the entry point the limit is the 512-byte VPD, which leaves 600 - 512 = 88 bytes
  // untouched.
  size = 600;
  ASSERT_EQ(SDGetVpd(static_cast<int>(handle_), 0, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 512), std::vector<std::uint8_t>(512, kVpdByte));
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + 512, buf.end()), std::vector<std::uint8_t>(88, kUntouched))
      << "the entry point asks for its 512 bytes and copies no more";
}

}  // namespace
