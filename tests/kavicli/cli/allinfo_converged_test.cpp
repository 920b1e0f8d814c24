// The all-information report of converged ports on simulated boards: the
// converged-adapter section by chip family and format, and the MPI table's
// version in it. One host a process (the simulator composes a board's flash
// once per process): one test whose steps run in turn.
#include "../mfgcfg/mpi_hosts.h"
#include "cli/request.h"
#include "fcmodel/engine/allinfo.h"
#include "scripted_console.h"
#include "xml/allinfo.h"
#include "xml_check.h"

namespace {

using namespace mpitest;
using ::testing::Not;

// The driver's flash read, and the status it answers when made to fail.
constexpr std::uint64_t kFlashRead = 21;
constexpr std::uint32_t kInvalidRequest = 20;

class AllInfoConverged : public MpiHost {
 protected:
  void TearDown() override {
    bXmlOutPut = bXmlOutPut2 = 0;
    MpiHost::TearDown();
  }
  static std::string xml(SDMDevice* port, int second) {
    bXmlOutPut = 1;
    bXmlOutPut2 = second;
    zvtest::ScriptedConsole console("");
    XML_EmitAllInfo(port, 1);
    bXmlOutPut = bXmlOutPut2 = 0;
    return console.output();
  }
  static std::string text(SDMDevice* port) {
    zvtest::ScriptedConsole console("");
    AllInfoForThisOneDevice(port);
    return console.output();
  }

  void ConvergedSectionByFamilyAndFormat() {
    const struct {
      const char* port;
      bool mpi;
    } cases[] = {{kChip15a0, true}, {kBirch0, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.port);
      SDMDevice* port = listed(c.port);
      ASSERT_NE(port, nullptr);
      const std::string first = xml(port, 0);
      EXPECT_EQ(zvtest::xml_error(first), "") << first;
      EXPECT_THAT(first, HasSubstr("<CNAInfo>"));
      EXPECT_THAT(first, HasSubstr("</CNAInfo>"));
      EXPECT_EQ(first.find("<MPI>") != std::string::npos, c.mpi) << first;
      if (c.mpi) EXPECT_THAT(first, HasSubstr("<MPI>\n\t\t<MPIConfigTable Version=\"v5.3\" />\n</MPI>\n"));
      const std::string second = xml(port, 1);
      EXPECT_EQ(zvtest::xml_error(second), "") << second;
      EXPECT_THAT(second, Not(HasSubstr("CNAInfo")));
      EXPECT_THAT(second, Not(HasSubstr("MPIConfigTable")));
      const std::string shown = text(port);
      EXPECT_THAT(shown, HasSubstr("\nCNA FCoE Information \n"));
      EXPECT_EQ(shown.find("MPI Config TableVersion        : v05.03\n") != std::string::npos, c.mpi) << shown;
    }
  }

  // A table that cannot be read leaves the MPI element empty and the report
  // goes on with the next section.
  void AnUnreadableTableLeavesTheMpiElementEmpty() {
    SDMDevice* port = listed(kChip15a0);
    zvsim::Faults::set(zvsim::Channel::fc, kFlashRead, {.status = kInvalidRequest});
    const std::string first = xml(port, 0);
    const std::string shown = text(port);
    zvsim::Faults::clear(zvsim::Channel::fc, kFlashRead);
    EXPECT_EQ(zvtest::xml_error(first), "") << first;
    EXPECT_THAT(first, HasSubstr("<MPI>\n</MPI>\n"));
    EXPECT_THAT(first, HasSubstr("</CNAInfo>"));
    EXPECT_THAT(shown, Not(HasSubstr("MPI Config TableVersion")));
    EXPECT_THAT(shown, HasSubstr("Finish in 0 second(s)..."));
  }
};

TEST_F(AllInfoConverged, ConvergedSectionsAndTheMpiVersion) {
  ConvergedSectionByFamilyAndFormat();
  if (HasFatalFailure()) return;
  AnUnreadableTableLeavesTheMpiElementEmpty();
}

}  // namespace
