// The FCoE engine adapter's port in every list of ports of the demo host,
// in the text and both XML forms.
#include "demo_host_documents.h"

namespace demodocs {

// The fixture under a name of its own: these lists run as a test of their
// own beside the reports.
class DemoPortLists : public DemoDocuments {};

// The FCoE engine adapter's port is in the engine's list twice (the port and
// the engine behind it): every list of ports names it once, and the counts
// say what the text's list says.
TEST_F(DemoPortLists, TheEngineAdaptersPortIsOnePortOfEveryList) {
  const std::vector<Outcome> host = forms({"-g"}, 0);
  const std::string total = text_value(host[0].out, "Total Zelvor HBA\\(s\\)");
  ASSERT_FALSE(total.empty()) << host[0].out;
  // Format 1 counts the ports the list names, format 2 the adapters, as the
  // text's total does.
  const int ports = count(host[1].out, "\t\t<HBA Port=");
  EXPECT_EQ(element_text(host[1].out, "NumOfHBA"), std::to_string(ports));
  EXPECT_EQ(ports, count(host[0].out, " WWPN ")) << host[0].out;
  EXPECT_EQ(element_text(host[2].out, "NumOfHBA"), total);
  for (const Outcome& r : {host[1], host[2]}) EXPECT_EQ(port_elements(r.out, engine_), 1) << r.out;

  const std::vector<Outcome> vpd = forms({"-i", "all", "vpd"}, 0);
  EXPECT_EQ(port_elements(vpd[1].out, engine_), 1) << vpd[1].out;
  EXPECT_EQ(port_elements(vpd[2].out, engine_), 1) << vpd[2].out;

  // Restored once, not twice: the text and both documents.
  const std::vector<Outcome> restore = forms({"-n", "all", "default"}, 63);
  EXPECT_EQ(count(restore[0].out, "Restoring default settings on HBA instance  " + engine_ + " "), 1)
      << restore[0].out;
  EXPECT_EQ(port_elements(restore[1].out, engine_), 1) << restore[1].out;
  EXPECT_EQ(port_elements(restore[2].out, engine_), 1) << restore[2].out;

  const std::vector<Outcome> transceivers = forms({"-dm", "all", "det"}, 0);
  EXPECT_EQ(count(transceivers[0].out, "HBA Instance " + engine_ + ":"), 1) << transceivers[0].out;
  EXPECT_EQ(port_elements(transceivers[1].out, engine_), 1) << transceivers[1].out;
}

}  // namespace demodocs
