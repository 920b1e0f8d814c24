// The demo host's command lines in their three forms (text, -x, -x2),
// through the built-in routine tables: what each XML document says is what
// the text says.
#include "demo_host_documents.h"


namespace demodocs {

using ::testing::HasSubstr;
using ::testing::Not;

// The converged port's FCoE information in XML is the text's: one document
// with the port's values.
TEST_F(DemoDocuments, FcoeInformationSaysWhatTheTextSays) {
  const std::vector<Outcome> runs = forms({"-cna", "5", "--geninfo"}, 0);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    EXPECT_EQ(attribute(runs[i].out, "GenenalInfo", "VNPortMacAddress"),
              text_value(runs[0].out, "VN Port MAC Address"));
    EXPECT_EQ(attribute(runs[i].out, "GenenalInfo", "VLANId"), text_value(runs[0].out, "VLAN ID"));
    EXPECT_EQ(attribute(runs[i].out, "GenenalInfo", "AddressingMode"), text_value(runs[0].out, "Addressing Mode"));
  }
}

// A target's device ID follows one rule in every form: an online target's
// loop ID, and none for the offline one, whose stored loop ID is stale.
TEST_F(DemoDocuments, TargetDeviceIdSaysWhatTheTextSays) {
  for (const auto& [target, id] :
       {std::pair<const char*, const char*>{"21-00-02-5A-1E-10-00-00", "0x81"}, {"21-00-02-5A-1E-30-00-00", "N/A"}}) {
    SCOPED_TRACE(target);
    const std::vector<Outcome> runs = forms({"-t", "0", target}, 0);
    EXPECT_EQ(text_value(runs[0].out, "Device ID"), id) << runs[0].out;
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(attribute(runs[i].out, "Info", "DeviceID"), id);
  }
}

// The transceiver's media summary in XML is the text's, also where the
// module names no Fibre Channel codes beyond the speed (its type code ends
// in empty codes, and it names no Ethernet type either): the same codes,
// the XML keeping each code's blank.
TEST_F(DemoDocuments, MediaSummarySaysWhatTheTextSays) {
  const std::vector<Outcome> runs = forms({"-dm", "0", "gen"}, 0);
  const std::string type = media_value(runs[0].out, "Type"), speed = media_value(runs[0].out, "Speed");
  ASSERT_EQ(type, "200---") << runs[0].out;
  ASSERT_FALSE(speed.empty()) << runs[0].out;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    EXPECT_EQ(element_text(runs[i].out, "Type"), "200 ---");
    EXPECT_EQ(element_text(runs[i].out, "Speed") + " ", speed) << "the text keeps the list's closing blank";
  }
}

// The EDC chip's version and status in XML: the values the text shows, no
// dump lines, and no reboot asked for a query; every port's update refused,
// the document's one summary counts the ports asked and asks no reboot.
TEST_F(DemoDocuments, EdcQueriesSayWhatTheTextSays) {
  const std::string edc = std::to_string(listed("21:00:02:5a:1e:e7:00:00")->DeviceNumber);
  const std::vector<Outcome> version = forms({"-sfp", edc, "--info", "version"}, 0);
  const std::regex read("Version -> ([AB]): ([0-9a-f.]+)");
  std::map<std::string, std::string> shown;
  for (auto m = std::sregex_iterator(version[0].out.begin(), version[0].out.end(), read); m != std::sregex_iterator(); ++m)
    shown[(*m)[1].str()] = (*m)[2].str();
  ASSERT_EQ(shown.size(), 2u) << version[0].out;
  const std::vector<Outcome> status = forms({"-sfp", edc, "--info", "status"}, 0);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(attribute(version[i].out, "EDCFirmwareVersion", "VersionA"), shown["A"]);
    EXPECT_EQ(attribute(version[i].out, "EDCFirmwareVersion", "VersionB"), shown["B"]);
    EXPECT_EQ(attribute(status[i].out, "EDCFirmwareStatus", "ErrorCount"), "0");
    for (const Outcome* r : {&version[i], &status[i]}) {
      EXPECT_THAT(r->out, Not(HasSubstr("00000000"))) << "a dump line\n" << r->out;
      EXPECT_EQ(element_text(r->out, "Reboot"), "0") << r->out;
    }
  }
  const std::string hex = dir_.file("edc.hex");
  zvtest::write_file(hex, ":20400000" + std::string(64, '0') + "A0\n:00000001FF\n");
  const std::vector<Outcome> load = forms({"-sfp", "all", "--load", hex}, 34);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_THAT(load[i].out, HasSubstr("Unable to update edc firmware to all HBAs (0 of 1 completed)!"));
    EXPECT_EQ(count(load[i].out, "<Reboot>"), 1) << load[i].out;
    EXPECT_THAT(load[i].out, HasSubstr("<Reboot> 0 </Reboot>"));
  }
}

// The D-Port setting of each port of the adapter in XML, as the text lists
// it; a refused test gives its reason in XML as in text.
TEST_F(DemoDocuments, DPortSettingAndRefusalSayWhatTheTextSays) {
  ASSERT_EQ(command({"-dport", "3", "--enable"}).rc, 0);
  const std::vector<Outcome> ports = forms({"-dport", "3", "--info", "--ports"}, 0);
  EXPECT_THAT(ports[0].out, HasSubstr("Port 1: \n=======\nDPort  : Enable\n"));
  EXPECT_THAT(ports[0].out, HasSubstr("Port 2: \n=======\nDPort  : Disable\n"));
  for (std::size_t i = 1; i < 3; ++i) {
    std::vector<std::string> settings;
    for (const zvtest::XmlElement& e : zvtest::xml_elements(ports[i].out))
      if (e.name == "DPort") settings.push_back(e.text);
    EXPECT_EQ(settings, (std::vector<std::string>{"Enable", "Disable"})) << ports[i].out;
    EXPECT_EQ(port_elements(ports[i].out, "3"), 1);
    EXPECT_EQ(port_elements(ports[i].out, "4"), 1);
  }
  ASSERT_EQ(command({"-dport", "3", "--disable"}).rc, 0);
  const std::vector<Outcome> show = forms({"-dport", "3", "--show"}, 70);
  const std::string reason = "D-Port diagnostic mode of HBA 3 (ZV2772) is currently disable!";
  EXPECT_THAT(show[0].out, HasSubstr(reason));
  for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(element_text(show[i].out, "ErrorMsg"), reason);
}

// The temperature of every adapter in XML: each row the text shows. The
// demo's boards without a sensor (their general information shows N/A) show
// N/A for both temperature and status, and no failure of the run in any form.
TEST_F(DemoDocuments, AllAdaptersTemperatureSaysWhatTheTextSays) {
  const std::vector<Outcome> runs = forms({"-tm", "AP", "1"}, 0);
  const std::regex row("(ZV[0-9A-Z]+) +(ZV[0-9A-Z]+) +(-?[0-9]+|N/A) +([0-9]+) ([^\n]+)");
  std::vector<std::vector<std::string>> shown;
  for (auto m = std::sregex_iterator(runs[0].out.begin(), runs[0].out.end(), row); m != std::sregex_iterator(); ++m)
    shown.push_back({(*m)[1].str(), (*m)[2].str(), (*m)[3].str(), (*m)[4].str(), (*m)[5].str()});
  ASSERT_FALSE(shown.empty()) << runs[0].out;
  for (std::size_t i = 1; i < 3; ++i) {
    std::vector<std::vector<std::string>> read;
    for (const zvtest::XmlElement& e : zvtest::xml_elements(runs[i].out))
      if (e.name == "Adapter")
        read.push_back({e.attributes.at("Model"), e.attributes.at("SerialNumber"), e.attributes.at("Temperature"),
                        e.attributes.at("Threshold"), e.attributes.at("Status")});
    EXPECT_EQ(read, shown) << runs[i].out;
  }
  for (const std::vector<std::string>& r : shown) EXPECT_EQ(r[2] == "N/A", r[4] == "N/A") << r[0] << " " << r[4];
}

// The VPD keeps each flash image version the board carries, each in an
// attribute of its own, with the value the text shows.
TEST_F(DemoDocuments, VpdKeepsEachFlashImageVersion) {
  const std::vector<Outcome> runs = forms({"-i", "3", "vpd"}, 0);
  const std::string rm = text_value(runs[0].out, "Flash Image Version");
  const std::string vv = text_value(runs[0].out, "Flash Image Version \\(Vura\\)");
  ASSERT_FALSE(rm.empty()) << runs[0].out;
  ASSERT_FALSE(vv.empty()) << runs[0].out;
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(attribute(runs[i].out, "VPD", "FlashImageVersion"), rm) << runs[i].out;
    EXPECT_EQ(attribute(runs[i].out, "VPD", "FlashImageVersionVura"), vv) << runs[i].out;
  }
}

// The boot settings of a port in XML: the three alternate boot devices the
// text lists, in both formats, and the document's status.
TEST_F(DemoDocuments, BootSettingsListTheAlternatesInBothFormats) {
  const std::vector<Outcome> runs = forms({"-e", "0", "view"}, 0);
  EXPECT_THAT(runs[0].out, HasSubstr("(Alternate 3) Boot Port Name"));
  for (std::size_t i = 1; i < 3; ++i)
    for (const char* alt : {"Alt1BootDevice", "Alt2BootDevice", "Alt3BootDevice"})
      EXPECT_EQ(attribute(runs[i].out, alt, "TargetWWPN"), "00-00-00-00-00-00-00-00") << alt << "\n" << runs[i].out;
}

// One build stamp for the version in every form.
TEST_F(DemoDocuments, VersionNamesOneBuildStamp) {
  const std::vector<Outcome> runs = forms({"-v"}, 0);
  const std::string stamp = text_value(runs[0].out, "Build Date");
  ASSERT_FALSE(stamp.empty()) << runs[0].out;
  EXPECT_EQ(element_text(runs[1].out, "BuildDate"), stamp);
  EXPECT_EQ(element_text(runs[2].out, "BuildDate"), stamp);
}

// An adapter alias typed in UTF-8 reads back from the document as the same
// characters: the document writes what its declaration says.
TEST_F(DemoDocuments, AnAliasReadsBackAsTyped) {
  ASSERT_EQ(command({"-ha", "0", "Caf\xC3\xA9 \xE2\x82\xAC"}).rc, 0);
  const std::vector<Outcome> runs = forms({"-ha", "0", "view"}, 0);
  EXPECT_THAT(runs[0].out, HasSubstr("is Caf\xC3\xA9 \xE2\x82\xAC"));
  for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(attribute(runs[i].out, "Alias", "Name"), "Caf\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace demodocs
