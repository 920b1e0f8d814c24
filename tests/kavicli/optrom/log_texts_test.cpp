// The engine-log lines of the image checks that readers of the log look
// for, written while debug messages are on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "image_support.h"
#include "optrom/bootcheck.h"
#include "optrom/cardtype.h"
#include "optrom/components.h"
#include "optrom/ilt.h"
#include "optrom/pcichain.h"
#include "zv/clock.h"
#include "zvsim/flash_files.h"

namespace {

using namespace optromtest;
namespace fx = zvsim::fixtures;

// The engine writes its log to the file named in the global messagesfile, so SetUp points that
// name at a file under ZV_SYSROOT, removes a leftover one and turns debug lines on. Both settings
// are process-wide, so TearDown undoes them for later tests. log() rereads the whole file on each
// call.
class OptromLogTexts : public testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("ZV_SYSROOT");
    ASSERT_NE(root, nullptr);
    path_ = std::string(root) + "/optrom-engine.log";
    std::snprintf(messagesfile, sizeof messagesfile, "%s", path_.c_str());
    std::remove(path_.c_str());
    SetCoreEnableDebugMessage(1);
  }
  void TearDown() override {
    SetCoreEnableDebugMessage(0);
    messagesfile[0] = '\0';
  }
  std::string log() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path_;
};

TEST_F(OptromLogTexts, LinesReadersLookFor) {
  auto rom = [](std::uint16_t device, bool pcir = true) {
    fx::RomImage im = fx::RomImage::of(fx::kCodeBios, 0x0102);
    im.vendor_id = kMaker;
    im.device_id = device;
    im.pcir = pcir;
    return im;
  };
  const Image nic = fx::rom_chain({rom(0x8020)});
  const Image broken = fx::rom_chain({rom(0x8020, false)});
  const Image crb(0x4000, 0);
  // The first two entries match although the call passes subsystem ids 1 and 2, so 0xFFFF stands
  // for any id there. The third needs its exact pair, which the entry holds in the opposite order
  // to the call's arguments.
  ILT_CardTypeList_Entry_t ebbard{kMaker, 0x8000, 0xFFFF, 0xFFFF}, k7x{kMaker, 0x8021, 0xFFFF, 0xFFFF},
      other{0x1077, 0x1234, kSsvid, kSsdid};
  zv::VirtualClock clock(1750000000);
  zv::set_clock(&clock);
  // The copy starts as zeros of the same length. The last row stamps it, and the date check after
  // the loop reads that stamp, so that row must have run.
  Image src = table({{0x70}}).bytes(), copy(src.size());
  struct Row {
    const char* text;
    std::function<void()> run;
  } rows[] = {
      {"ValidateNICPciHeaders: Invalid SSID\n", [&] { ValidateNICPciHeaders(nic.data(), 512, 0x8021); }},
      {"ValidateNICPciHeaders: [ERROR] Invalid PCI Image...\n",
       [&] { ValidateNICPciHeaders(broken.data(), 512, 0x8020); }},
      {"IsThisPciImage: 0x55aa\n", [&] { IsThisPciImage(nic.data(), 512); }},
      {"CRBinit Image validation failed!\n", [&] { GetAdapterCRBinitVersion(crb.data(), 0x4000, nullptr, 0); }},
      {"Matched Ebbard card type\n", [&] { ILT_CardTypeList_CompareSignature(&ebbard, 1, 2); }},
      {"Matched K7X card type\n", [&] { ILT_CardTypeList_CompareSignature(&k7x, 1, 2); }},
      {"Matched card type\n", [&] { ILT_CardTypeList_CompareSignature(&other, kSsdid, kSsvid); }},
      {"UdpateTimeStamp: ", [&] { UdpateTimeStamp(copy.data(), size_of_image(copy), src.data(), size_of_image(src)); }},
  };
  for (const Row& r : rows) {
    // An empty log for each row, so a line left by an earlier row cannot satisfy this one.
    std::remove(path_.c_str());
    r.run();
    EXPECT_NE(log().find(r.text), std::string::npos) << r.text << " not in:\n" << log();
  }
  // The clock is a local object, so the global pointer to it must go before the test returns. The
  // date read below therefore comes from the stamp in the copy.
  zv::set_clock(nullptr);
  // The stamp's date and time as "%02d/%02d/%04d %02d:%02d".
  std::remove(path_.c_str());
  GetImageTimeStamp(copy.data());
  std::time_t now = 1750000000;
  std::tm tm{};
  // The stamp is in local time, so the expected text follows the time zone of the machine running
  // the test.
  localtime_r(&now, &tm);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%02d/%02d/%04d %02d:%02d\n", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  EXPECT_NE(log().find(expected), std::string::npos) << expected << " not in:\n" << log();
}

}  // namespace
