// The MPI configuration table's updates on simulated converged boards: the
// refusals that leave flash alone, the busy adapter waited out on the
// virtual clock and the update of every board (one host a process, as the
// save test).
#include "mpi_hosts.h"
#include "core/frontend.h"
#include "held_adapters.h"
#include "sim_boards.h"
#include "sysv_sets.h"

namespace {

using namespace mpitest;

// What the XML emitters were asked, one line a call.
std::vector<std::string> g_xml;
// A null message is recorded as "-", so a status sent without text stays distinct from one with
// text. The header and footer flags are joined without a space: "11" means both were asked for,
// "00" neither.
int status_call(int status, const char* message, int reboot, int header, int footer) {
  g_xml.push_back("status " + std::to_string(status) + " " + (message != nullptr ? message : "-") + " reboot " +
                  std::to_string(reboot) + " " + std::to_string(header) + std::to_string(footer));
  return 0;
}
// Keeps only whether a device was passed, not which one. The last two digits are the open and
// close flags, so "hba - 10" is an opening without a device and "hba - 01" its closing.
int hba_call(SDMDevice* device, int open, int close) {
  g_xml.push_back(std::string("hba ") + (device != nullptr ? "port" : "-") + " " + std::to_string(open) +
                  std::to_string(close));
  return 0;
}
// The comma operator records the call first and then yields the 0 that is returned.
int header_call() { return g_xml.push_back("header"), 0; }
int footer_call() { return g_xml.push_back("footer"), 0; }

// One board's table that the driver will not read.
const zv::optrom::SdFlashCalls* g_driver = nullptr;
// Compared with the device argument of the region read, so it holds a DeviceHandle; -1 means that
// no board is singled out.
int g_unreadable = -1;
// Refuses just the pair of the chosen board and MPI_CFG_REGION. Every other read goes on through
// g_driver, which must therefore be set before this function is installed.
SDMGT_STATUS unreadable_table(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t region) {
  if (device == g_unreadable && region == MPI_CFG_REGION) return SDMGT_INVALID_PARAMETER;
  return g_driver->get_region(device, port, buffer, size, region);
}

// The steps are plain methods that one test runs in turn on the same simulated host, so flash
// contents, driver log and files carry over from one step to the next. A step that installs
// faults, driver calls or emitters has to take them out again.
class MpiTableUpdate : public MpiHost {
 protected:
  // Starts from a file saved off the adapter itself and spoils one thing per case, so each return
  // code can be put down to that one difference.
  void RefusedUpdatesLeaveTheFlashAlone() {
    SDMDevice* port = listed(kChip15a0);
    const std::string saved = dir_.file("saved.dat");
    {
      Capture quiet;
      ASSERT_EQ(SaveMpiDataToFile(port, saved.c_str()), 0);
    }
    const std::string text = zvtest::read_file(saved);
    const Bytes before = region(port, MPI_CFG_REGION);
    const std::string other = dir_.file("other.dat");
    zvtest::write_file(other, with_value(text, "Subsystem Vendor ID", "1234"));
    const std::string unsigned_file = dir_.file("unsigned.dat");
    zvtest::write_file(unsigned_file, without_line(text, "Signature"));
    const std::string empty = dir_.file("empty.dat");
    zvtest::write_file(empty, "");
    // Works on a copy, so changing the interface type leaves the listed port as it is for the
    // other cases and the later steps.
    SDMDevice virtual_port = *port;
    virtual_port.DeviceNodeProperty.InterfaceType = 3;
    const std::string n = std::to_string(port->DeviceNumber);
    struct Case {
      SDMDevice* device;
      std::string file;
      int rc;
      std::string message;
    } const cases[] = {
        {port, other, 11, "Incorrect file for HBA instance " + n + " - ZV8242 (ssvid or ssvid)!"},
        {port, unsigned_file, 35, "Incorrect MPI config file for HBA instance " + n + " - ZV8242!"},
        {port, empty, 13, "Selected file (" + empty + ") appears to be corrupted!"},
        {port, dir_.file("missing.dat"), 1, "Unable to open file '" + dir_.file("missing.dat") + "' for reading!"},
        {listed(kK7x0), saved, 121, "This feature is not supported on this HBA (Instance"},
        {&virtual_port, saved, 286, "Option is not available with virtual port HBA (21-00-02-5A-1E-61-00-00)!"},
        {nullptr, saved, 8, "Unable to locate the specified HBA!"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      Capture out;
      EXPECT_EQ(UpdateAdapterMpiCfgFromDatFile(c.device, c.file.c_str()), c.rc);
      EXPECT_THAT(out.take(), HasSubstr(c.message));
    }
    // Checked in two ways: the log shows that no write was issued, and the region's bytes still
    // equal those read before the first case.
    EXPECT_EQ(flash_writes(), 0u);
    EXPECT_EQ(region(port, MPI_CFG_REGION), before);
  }

  void ABusyAdapterIsWaitedOutAndEveryBoardIsUpdatedOnce() {
    SDMDevice* port = listed(kChip15a0);
    const std::string saved = dir_.file("saved.dat");
    {
      Capture quiet;
      ASSERT_EQ(SaveMpiDataToFile(port, saved.c_str()), 0);
    }
    // The leading 2 is the number of busy answers given before the adapter accepts, which makes
    // the wait below 2 x 10 = 20 seconds.
    zvsim::Faults::set(zvsim::Channel::fc, 22, {2, {}, {}, 0});
    {
      Capture quiet;
      ASSERT_EQ(UpdateAdapterMpiCfgFromDatFile(port, saved.c_str()), 0);
    }
    EXPECT_EQ(seconds_waited(), 20u) << "two busy answers, 10 seconds each";
    // The busy attempts do not count as writes. The log is not cleared earlier in this step, so
    // the exact count also relies on the refused updates having written nothing.
    EXPECT_EQ(flash_writes(), 1u);
    zvsim::Faults::reset();
    zvsim::DriverLog::clear();

    Capture out;
    EXPECT_EQ(UpdateAllAdaptersWithMpiCfgFile(MPI_CFG_REGION, saved.c_str()), 0);
    const std::string t = out.take();
    std::set<std::string> written;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      if (c.write) written.insert(c.adapter);
    // A set hides repeated writes to one board, so the count that follows is needed too: two
    // serials and two writes mean one write each.
    EXPECT_EQ(written, (std::set<std::string>{"ZV61000001", "ZV62000001"}));
    EXPECT_EQ(flash_writes(), 2u) << "one port of the two-port board";
    // The unsupported board is named on the console, yet the run above still returned 0: such a
    // board is passed over and does not count as a failure.
    EXPECT_THAT(t, HasSubstr("This feature is not supported on this HBA (Instance " +
                             std::to_string(listed(kK7x0)->DeviceNumber) + " - ZV8262)!"));
    {
      // The first board stays busy through every attempt of its write, the
      // second takes it: the run reports the first board's failure.
      zvsim::Faults::set(zvsim::Channel::fc, 22, {30, {}, {}, 0});
      zvsim::DriverLog::clear();
      Capture failed;
      EXPECT_EQ(UpdateAllAdaptersWithMpiCfgFile(MPI_CFG_REGION, saved.c_str()), 470);
      zvsim::Faults::reset();
      EXPECT_THAT(failed.take(), HasSubstr("Unable to update Mpi Config Table of HBA"));
      std::set<std::string> written;
      for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
        if (c.write) written.insert(c.adapter);
      EXPECT_EQ(written, (std::set<std::string>{"ZV62000001"})) << "the second board written";
    }
    {
      // The second board's table cannot be read: the first, which would
      // take the file, is not written either.
      g_driver = &zv::optrom::sd_flash_calls();
      static zv::optrom::SdFlashCalls calls;
      // Copying the current calls keeps all the others working, so only the region read is
      // replaced.
      calls = *g_driver;
      calls.get_region = unreadable_table;
      // The driver call is given the handle, while the console message checked below names the
      // board by its DeviceNumber.
      g_unreadable = static_cast<int>(listed(kChip15b0)->DeviceHandle);
      zv::optrom::set_sd_flash_calls(&calls);
      zvsim::DriverLog::clear();
      Capture refused;
      EXPECT_NE(UpdateAllAdaptersWithMpiCfgFile(MPI_CFG_REGION, saved.c_str()), 0);
      // Put back before the results are checked, so the later blocks and steps read through the
      // normal calls again.
      zv::optrom::set_sd_flash_calls(nullptr);
      g_unreadable = -1;
      const std::string said = refused.take();
      EXPECT_THAT(said, HasSubstr("Unable to retrieve specified flash region area of this HBA (Instance " +
                                  std::to_string(listed(kChip15b0)->DeviceNumber)));
      // The total is 2 although three kinds of board are listed: the unsupported one is left out
      // of it.
      EXPECT_THAT(said, ::testing::EndsWith("Unable to update every adapter (0 of 2 updated)!\n"));
      EXPECT_EQ(flash_writes(), 0u);
    }
    {
      Capture quiet;
      EXPECT_EQ(UpdateAllAdaptersWithMpiCfgFile(MPI_CFG_REGION, dir_.file("missing.dat").c_str()), 1);
    }
  }

  // The table is merged into the region as the adapter holds it and the
  // whole region written back, so another writer of the adapter (the DCB
  // setter) is waited for before the read: each form waits with nothing of
  // the region read yet, then writes.
  void UpdatesReadTheTableUnderTheAdaptersLock() {
    SDMDevice* port = listed(kChip15a0);
    const std::string saved = dir_.file("saved.dat");
    {
      Capture quiet;
      ASSERT_EQ(SaveMpiDataToFile(port, saved.c_str()), 0);
    }
    const struct {
      const char* form;
      std::function<int()> update;
    } forms[] = {
        {"one adapter", [&] { return UpdateAdapterMpiCfgFromDatFile(port, saved.c_str()); }},
        {"every adapter", [&] { return UpdateAllAdaptersWithMpiCfgFile(MPI_CFG_REGION, saved.c_str()); }},
    };
    for (const auto& f : forms) {
      SCOPED_TRACE(f.form);
      // Starts at a value that is not success, so an update that never ran would fail the check
      // for 0.
      int rc = -1;
      HeldRun run;
      {
        // The console is the writer's until it has ended.
        Capture quiet;
        run = run_with_adapters_held(port, {MPI_CFG_REGION}, [&] { rc = f.update(); });
      }
      EXPECT_TRUE(run.waited) << "updated without the adapter's lock";
      EXPECT_EQ(run.read_first, std::set<std::uint32_t>{}) << "the table read before the lock";
      EXPECT_EQ(rc, 0);
      // Only a lower bound, because the two forms share this check and the second one goes over
      // every board.
      EXPECT_GE(flash_writes(), 1u);
    }
  }

  void XmlStatuses() {
    SDMDevice* port = listed(kChip15b0);
    const std::string saved = dir_.file("saved.dat");
    {
      Capture quiet;
      ASSERT_EQ(SaveMpiDataToFile(port, saved.c_str()), 0);
    }
    // Starts from the emitters in place and replaces four of them. The struct is local, so it has
    // to be uninstalled before this method returns.
    zvcli::XmlEmitters e = zvcli::xml_emitters();
    e.status_message = status_call;
    e.hba_header_footer = hba_call;
    e.main_header = header_call;
    e.main_footer = footer_call;
    zvcli::set_xml_emitters(&e);
    bXmlOutPut = 1;
    Capture out;
    EXPECT_EQ(UpdateAdapterMpiCfgFromDatFile(port, saved.c_str()), 0);
    EXPECT_EQ(UpdateAdapterMpiCfgFromDatFile(port, dir_.file("missing.dat").c_str()), 1);
    EXPECT_EQ(UpdateAllAdaptersWithMpiCfgFile(MPI_CFG_REGION, dir_.file("missing.dat").c_str()), 1);
    bXmlOutPut = 0;
    zvcli::set_xml_emitters(nullptr);
    EXPECT_EQ(out.take(), "") << "nothing on the console in XML mode";
    const std::string missing = dir_.file("missing.dat");
    // Alone, an update emits its status with header and footer, and only the success asks for a
    // reboot. In the run over all boards the outer calls supply the frame, so the same failure
    // comes with "00" between the opening and closing hba calls.
    EXPECT_EQ(g_xml, (std::vector<std::string>{
                         "status 0 - reboot 1 11",
                         "status 1 Unable to open file '" + missing + "' for reading! reboot 0 11",
                         "header", "hba - 10",
                         "status 1 Unable to open file '" + missing + "' for reading! reboot 0 00", "hba - 01",
                         "footer"}));
  }
};

// A failed ASSERT leaves only the method it stands in, so the test asks after each step whether to
// go on. The XML step compares the whole of g_xml, which is never cleared, so it can run only
// once.
TEST_F(MpiTableUpdate, RefusalsABusyAdapterEveryBoardAndXml) {
  RefusedUpdatesLeaveTheFlashAlone();
  if (HasFatalFailure()) return;
  ABusyAdapterIsWaitedOutAndEveryBoardIsUpdatedOnce();
  if (HasFatalFailure()) return;
  UpdatesReadTheTableUnderTheAdaptersLock();
  if (HasFatalFailure()) return;
  XmlStatuses();
}

}  // namespace
