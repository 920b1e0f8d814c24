// The versions of a port's two firmware images, from their download headers.
#include <cstring>

#include "iscsi_host.h"
#include "sdprops.h"
#include "zvsim/iscsi.h"

namespace {

using iscsitest::IscsiHost;
namespace fx = zvsim::fixtures;

constexpr SDMGT_HANDLE kOlder = 4;
constexpr std::uint32_t kFirstImage = 0xC0000, kSecondImage = 0x140000;  // a 4022 board's map

// A download header: "ZLVR" at 16, the model number at 20, the version text from 97.
std::vector<std::uint8_t> header(const char* cookie, std::uint32_t model, const char* version) {
  std::vector<std::uint8_t> h(256, 0);
  std::memcpy(&h[16], cookie, 4);
  std::memcpy(&h[20], &model, 4);
  std::memcpy(&h[97], version, std::strlen(version));
  return h;
}

class FwProp : public IscsiHost {
 protected:
  void SetUp() override {
    take_access_set();
    IscsiHost::SetUp();
    open(kOlder, "zva4022", 1, isdm::kModel4022, 1);
  }
  void TearDown() override {
    IscsiHost::TearDown();
    drop_access_set();
  }
};

TEST_F(FwProp, BothImagesBrokenHeaderAndFailedRead) {
  put_flash("ZV4022", kFirstImage, header("ZLVR", 4022, "3.00.01.49"));
  put_flash("ZV4022", kSecondImage, header("ZLVR", 4022, "3.00.01.24"));
  FWPROPERTYISCSI fw;
  std::memset(&fw, 0xEE, sizeof fw);
  ASSERT_EQ(SDGetHbaDeviceFirmwarePropertyiSCSI(kOlder, &fw), 0u);
  EXPECT_STREQ(fw.FWVersion, "3.00.01.49");
  EXPECT_STREQ(fw.FWVersion2, "3.00.01.24");
  EXPECT_EQ(fw.FWAttr, 0u);
  EXPECT_EQ(fw.FWAttr2, 0u);

  // A header that fails its check reads as unknown; the call still succeeds.
  put_flash("ZV4022", kSecondImage, header("ZLVX", 4022, "3.00.01.24"));
  ASSERT_EQ(SDGetHbaDeviceFirmwarePropertyiSCSI(kOlder, &fw), 0u);
  EXPECT_STREQ(fw.FWVersion, "3.00.01.49");
  EXPECT_STREQ(fw.FWVersion2, "Unknown");

  // A version text that fills its field is cut to it.
  put_flash("ZV4022", kFirstImage, header("ZLVR", 4022, std::string(60, '7').c_str()));
  ASSERT_EQ(SDGetHbaDeviceFirmwarePropertyiSCSI(kOlder, &fw), 0u);
  EXPECT_EQ(std::string(fw.FWVersion), std::string(31, '7'));

  // A flash read that fails is the call's status.
  zvsim::IscsiDriver::set_fault(0x10, 1, {.status = 6});
  EXPECT_NE(SDGetHbaDeviceFirmwarePropertyiSCSI(kOlder, &fw), 0u);
  zvsim::IscsiDriver::reset_faults();
  EXPECT_EQ(SDGetHbaDeviceFirmwarePropertyiSCSI(kOlder, nullptr), SDMGT_INVALID_PARAMETER);
}

// A board of the older chips composed from its profile carries both
// headers; a knob spoils the second.
TEST_F(FwProp, ComposedBoard) {
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    fx::HostDescription h;
    fx::Adapter a(broken ? "ZVPROFB" : "ZVPROFA", "ZV4062");
    a.device(0x4032).pci("0000:0f:00").set("profile", "iscsi40xx");
    a.add(iscsitest::port("02:5a:1e:00:50:00", 0, "zva4032").set("broken_second_image", broken));
    h.add(a);
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file(broken ? "broken.json" : "whole.json")).c_str(), 1);
    zvsim::current_host();
    constexpr SDMGT_HANDLE kPort = 6;
    open(kPort, "zva4032", 0, isdm::kModel4032);
    FWPROPERTYISCSI fw{};
    ASSERT_EQ(SDGetHbaDeviceFirmwarePropertyiSCSI(kPort, &fw), 0u);
    EXPECT_STREQ(fw.FWVersion, "3.0.2");
    EXPECT_STREQ(fw.FWVersion2, broken ? "Unknown" : "3.0.2");
  }
}

}  // namespace
