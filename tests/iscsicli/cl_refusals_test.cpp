// Refusals of the command line on the demo host: every one says why, with
// its own words where the command has them and with its result's message
// where it has none; and a persistent target added with its options, or
// without its port, shows among the port's persistent targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl_cmd_fixture.h"

namespace {

class Refusals : public clcmd::CmdLine {
 protected:
  void SetUp() override {
    CmdLine::SetUp();
    ASSERT_EQ(load(), 0);
  }
};

// Each of these printed nothing at all before it failed.
TEST_F(Refusals, EveryRefusalSaysWhy) {
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* said;
  } cases[] = {
      // Ports the table lacks, wherever a command takes one.
      {{"-binfo", "x"}, 100, "Specified Port index: \"x\" is invalid. Expected values: 0..5"},
      {{"-ps", "9"}, 100, "Specified Port index: \"9\" is invalid."},
      {{"-stdsp", "7"}, 100, "Specified Port index: \"7\" is invalid."},
      {{"-pbootcode", "9", "0", "0"}, 113, "Specified Port index: \"9\" is invalid."},
      // Words missing or too many.
      {{"-pa", "1", "192.168.40.77", "3260"}, 100,
       "Number of parameters (3) out of range.\nUsage: [-PORT <port>] [-INAME <iscsi_name>] -pa <hba_port_inst> "
       "<tgt_ip>\n"},
      {{"-pa", "1"}, 100, "No IPAddress was specified.\n"},
      {{"-pa"}, 100, "No HBA was specified.\n"},
      {{"-dumpcore", "1"}, 108, "No file name was specified.\n"},
      {{"-dumpnvram"}, 103, "No HBA was specified.\n"},
      {{"-minidump", "1", "f", "g"}, 108, "Number of parameters (3) out of range.\n"},
      // Refusals with no words of their own: their result's message.
      {{"-f", "1"}, 108, "A required parameter was missing.\n"},
      {{"-l", "1"}, 114, "No TGT to operate on was specified.\n"},
      {{"-n", "1"}, 116, "A key and value pair is required to perform this operation.\n"},
      {{"-tc", "1"}, 116, "A key and value pair is required to perform this operation.\n"},
      {{"-pb", "1"}, 100, "A parameter was invalid."},
      {{"-edchap", "1"}, 116, "A key and value pair is required to perform this operation.\n"},
      {{"-rdf"}, 103, "HBA instance specified is invalid.\n"},
      {{"-beacon"}, 100, "A parameter was invalid."},
      {{"-netconf6", "1"}, 131, "Function not supported.\n"},
      {{"-sbootcodevid", "1"}, 100, "A parameter was invalid."},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << "\n" << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << joined(c.words) << "\n" << out;
  }
}

// The TCP port and the name come as options; the port 1 of the demo host
// has room, and the target shows with -ps.
TEST_F(Refusals, APersistentTargetAddedWithItsOptionsShows) {
  std::string out;
  ASSERT_EQ(line({"-pa", "1", "192.168.40.77", "-PORT", "3260", "-INAME", "iqn.2026-12.demo:added"}, &out), 0)
      << out;
  EXPECT_EQ(line({"-ps", "1"}, &out), 0) << out;
  EXPECT_NE(out.find("IP: 192.168.40.77    Port: 3260"), std::string::npos) << out;
  EXPECT_NE(out.find("ISCSI Name: iqn.2026-12.demo:added\n"), std::string::npos) << out;
}

// Without "-PORT" the target takes the port the adapter's default target
// entry carries, the standard one, and keeps that entry's session settings;
// they read back from what the adapter saved.
TEST_F(Refusals, APersistentTargetAddedWithoutItsPortTakesTheStandardOne) {
  std::string out;
  ASSERT_EQ(line({"-pa", "1", "192.168.40.77", "-INAME", "iqn.2026-12.demo:defaults"}, &out), 0) << out;
  EXPECT_EQ(line({"-ps", "1"}, &out), 0) << out;
  EXPECT_NE(out.find("IP: 192.168.40.77    Port: 3260"), std::string::npos) << out;
  EXPECT_EQ(line({"-tp", "1", "2"}, &out), 0) << out;
  for (const char* row : {"TGT_Port                            :  3260\n",
                          "TGT_DefaultTimeout                  :  2\n",
                          "TGT_DefaultTime2Retain              :  20(*)\n",
                          "TGT_MaxOutstandingR2T               :  1\n",
                          "TGTISCSIO_Immediate_Data            :  on\n",
                          "TGTISCSIO_Initial_R2T               :  on\n"})
    EXPECT_NE(out.find(row), std::string::npos) << row << out;
}

}  // namespace
