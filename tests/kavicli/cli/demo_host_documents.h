#pragma once
// The demo host as an installed system has it, for whole command lines in
// their three forms (text, -x, -x2) through the built-in routine tables:
// each XML document one document that says nothing against itself or its
// exit code, which the three forms share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "built.h"
#include "text_words.h"
#include "cli/clparser.h"
#include "cli/request.h"
#include "engine_hosts.h"
#include "load/zv_api.h"
#include "xml_check.h"

namespace demodocs {

using namespace enginetest;

using Outcome = fcmodeltest::CommandOutcome;

using zvtest::count;
using zvtest::joined;

// The demo host as an installed system has it: the installation's files
// (every gate and feature switch on, the engine's messages off the console)
// and its template tree.
class DemoDocuments : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zvengine::set_engine_calls(nullptr);
    namespace fs = std::filesystem;
    const fs::path install = dir_.file("install");
    for (const char* name : {"adapters_adapter_provider.properties", "agent.properties", "fctcli-exitcodes.txt",
                             "flashcfg.properties", "menu.properties", "tfcli.properties"})
      install_file(name, zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/" + name));
    for (const std::string& tree : {std::string(ZV_INSTALL_SOURCE) + "/nvramdefs", std::string(ZV_BUILT_NVRAMDEFS)}) {
      std::error_code ec;
      fs::copy(tree, install / "nvramdefs", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << tree << ": " << ec.message();
    }
    rebuild();
    engine_ = std::to_string(listed("21:00:02:5a:1e:f6:00:00")->DeviceNumber);
  }
  void TearDown() override {
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    EngineHosts::TearDown();
    // The semaphores went with the test's keys: the next flash access makes
    // them anew.
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
  }

  // One command line as the outside program hands it over, from no engine
  // lists as in a new process.
  static Outcome command(const std::vector<std::string>& words) { return run_command_line(words); }
  // The command's text form and its two XML forms; each document is one
  // document that says nothing against itself or the exit code, which all
  // three forms share.
  static std::vector<Outcome> forms(const std::vector<std::string>& words, int expected) {
    std::vector<Outcome> runs;
    for (const char* format : {"", "-x", "-x2"}) {
      std::vector<std::string> with = words;
      if (*format != '\0') with.insert(with.begin(), format);
      runs.push_back(command(with));
      const Outcome& r = runs.back();
      EXPECT_EQ(r.rc, expected) << joined(with) << "\n" << r.out;
      if (*format == '\0') continue;
      EXPECT_EQ(zvtest::xml_error(r.out), "") << joined(with) << "\n" << r.out;
      EXPECT_EQ(zvtest::xml_document_fault(r.out, r.rc), "") << joined(with) << "\n" << r.out;
    }
    return runs;
  }
  // The attribute of the first element of that name, or "" when none.
  static std::string attribute(const std::string& xml, const std::string& element, const std::string& name) {
    for (const zvtest::XmlElement& e : zvtest::xml_elements(xml))
      if (e.name == element && e.attributes.count(name) != 0) return e.attributes.at(name);
    return "";
  }
  static std::string element_text(const std::string& xml, const std::string& element) {
    for (const zvtest::XmlElement& e : zvtest::xml_elements(xml))
      if (e.name == element) return e.text;
    return "";
  }
  // The value of a "Label  : value" line of a text report.
  static std::string text_value(const std::string& out, const std::string& label) {
    const std::regex line("(^|\n)" + label + " *: *([^\n]*)");
    std::smatch m;
    return std::regex_search(out, m, line) ? m[2].str() : "";
  }
  // The value of a "  Label: value" line of the media summary.
  static std::string media_value(const std::string& out, const std::string& label) {
    const std::regex line("\n +" + label + ": ([^\n]*)");
    std::smatch m;
    return std::regex_search(out, m, line) ? m[1].str() : "";
  }
  // The port elements of a document that name instance n.
  static int port_elements(const std::string& xml, const std::string& n) {
    int found = 0;
    for (const zvtest::XmlElement& e : zvtest::xml_elements(xml))
      if (zvtest::xml_port_instance(e) == n) ++found;
    return found;
  }

  std::string engine_;  // the FCoE engine adapter's port
};

}  // namespace demodocs
