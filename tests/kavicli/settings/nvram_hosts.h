/*
 * Gives NVRAM tests a simulated host with three ports and the means to run the image builders on
 * it. A test calls three() first, which fills the device list and finds the port and the places of
 * its subsystem IDs; layout() then describes an image, and build() writes it as a template and
 * runs a builder on it. The program's option table, flags and hooks are global, so SetUp() and
 * TearDown() put them back between tests.
 */
#pragma once
// The hosts of the NVRAM settings tests: the engine's device list on a
// simulated host, templates written into its installation directory, and
// the builders run over them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/frontend.h"
#include "core/print.h"
#include "dat_builder.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace settingstest {

using namespace enginetest;
using namespace fcmodeltest;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;
using zvsim::Channel;
using zvsim::Faults;


inline const std::uint16_t kSubsystem = ThreePorts::kSubsystem[0];

// The engine's debug lines go to a message file of the test.
class DebugLog {
 public:
  explicit DebugLog(const std::string& path) : path_(path) {
    std::snprintf(messagesfile, sizeof messagesfile, "%s", path.c_str());
    g_CoreEnableDebugMessage = 1;
  }
  ~DebugLog() {
    g_CoreEnableDebugMessage = 0;
    messagesfile[0] = '\0';
  }
  // Removes the file after reading it, so the next call returns just the lines logged since.
  std::string take() {
    std::string text = zvtest::read_file(path_);
    std::remove(path_.c_str());
    return text;
  }

 private:
  std::string path_;
};

// Adds little-endian 32-bit words modulo 2^32, the sum that a valid 512-byte image brings to 0. Up
// to three bytes left over at the end are ignored.
inline std::uint32_t word_sum(const std::uint8_t* image, int size) {
  std::uint32_t sum = 0;
  for (int i = 0; i + 4 <= size; i += 4)
    sum += image[i] | image[i + 1] << 8 | image[i + 2] << 16 | static_cast<std::uint32_t>(image[i + 3]) << 24;
  return sum;
}

class NvramHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    NOVRAMProgOptionTable[1].value = 0;
    NOVRAMProgOptionTable[2].value = 0;
  }
  void TearDown() override {
    bUpdateGlobalNVRAM = 0;
    bXmlOutPut = 0;
    bMenu = 0;
    zvcli::set_enter_keystroke(nullptr);
    zvsettings::set_save_xml_calls(nullptr);
    zvfcmodel::set_vpd_field_read(nullptr);
    EngineHosts::TearDown();
  }
  // The board rows must be in place before rebuild(), which makes the device list from them. A
  // failed ASSERT leaves just this function, not the calling test.
  void three() {
    use(three_ports());
    // Both boards enabled, so the engine supports their ports.
    properties(board_row(ThreePorts::kSubsystem[0], kMaker) + board_row(ThreePorts::kSubsystem[2], kMaker));
    rebuild();
    port_ = listed(text(wwn(ThreePorts::kWwpn[0]).data()));
    ASSERT_NE(port_, nullptr);
    places_ = id_places(static_cast<int>(port_->DeviceHandle));
    ASSERT_GE(places_.vendor, 0);
    ASSERT_GE(places_.device, 0);
  }
  // Needs three() first, since the ID places come from there.
  NvramLayout layout(std::uint16_t vendor = kMaker, std::uint16_t device = kSubsystem) const {
    NvramLayout l;
    l.ids = places_;
    l.vendor = vendor;
    l.device = device;
    return l;
  }
  std::string install() const { return dir_.file("install"); }
  std::string write_template(const std::string& relative, const std::vector<Row>& rows) {
    const std::string path = install() + "/nvramdefs/" + relative;
    zvtest::make_dirs(std::filesystem::path(path).parent_path().string());
    zvtest::write_file(path, dat_text(rows));
    return path;
  }
  // Each call replaces the same template file and starts from a zeroed image of the layout's size.
  // The serial text is passed as a local copy of at most 31 characters, so what a builder writes
  // into it is lost to the caller.
  int build(const NvramLayout& l, const char* serial, int updateSerial, int ignoreIds, Bytes& image,
            bool global = false, const std::uint8_t* values = nullptr) {
    const std::string path = write_template("t/nvram.dat", nvram_rows(l, values));
    image.assign(static_cast<std::size_t>(l.size), 0);
    char text[32] = "";
    std::snprintf(text, sizeof text, "%s", serial);
    return global ? updateGlobalNvramBuffer(port_, path.c_str(), text, image.data(), l.size, updateSerial, ignoreIds)
                  : updateNvramBuffer(port_, path.c_str(), text, image.data(), l.size, updateSerial, ignoreIds);
  }

  // Points into the engine's device list and is null until three() has run.
  SDMDevice* port_ = nullptr;
  IdPlaces places_;
};

}  // namespace settingstest
