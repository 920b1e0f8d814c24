// Capabilities by version text: one table per predicate, missing and empty
// texts, answers that stay the same under two threads, and the
// fabric-scanning option with its forced unload of the HBA API library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/coreutil.h"
#include "core/prefs.h"
#include "fabric/capabilities.h"
#include "fcmodel/engine/devicelist.h"
#include "tests/support/tempdir.h"

namespace {

// A row compares the exact int, so besides 0 and 1 a table can ask for a piece count such as 6 or
// for the third answer -1. The text may be null.
struct Row {
  const char* text;
  int answer;
};

using Predicate = int (*)(const char*);

// EXPECT_EQ records a mismatch and goes on, so one bad row does not hide the rows after it. The
// message carries the predicate's label and the text, which together identify the row.
void check(const char* name, Predicate p, std::initializer_list<Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(p(r.text), r.answer) << name << "(" << (r.text ? r.text : "null") << ")";
}

// Predicate takes nothing but the text, so these wrappers fix the remaining arguments. 0x101 and
// 0x100 differ in bit 0 alone, which makes that bit the one thing the two reset tables vary.
int fcoe_reset_set(const char* v) { return isWindowsFCoEDriverWithResetDisableSupport(v, 0x101); }
int fcoe_reset_clear(const char* v) { return isWindowsFCoEDriverWithResetDisableSupport(v, 0x100); }
// The size counts the terminator. A null text goes with size 0, because strlen must not be given
// null.
int server_fec(const char* v) { return isWindowsServerFECImplDriverVersion(v, v ? static_cast<int>(std::strlen(v)) + 1 : 0); }

TEST(CapabilityRules, DriverVersions) {
  check("linux speed", isLinuxDriverWithSupportedSpeed,
        {{"8.07.00.48-k", 1}, {"8.07.00.47-k", 0}, {"8.07", 0}, {"8.07.00", 1}, {"8.08", 1}, {"9", 1}, {"7.99", 0}});
  check("inbox phase 2", zvfabric::isImprovedInboxPhase2DriverVersion,
        {{"8.03.00.05.05.05-k", 1}, {"8.03.00.05.05.04-k", 0}, {"8.03.00.05.99", 1}, {"8.04", 1}, {"8.02.99", 0}});
  check("fcoe loopback", isLoopbackEnabledLinuxFCoEDriver,
        {{"8.04.00.05", 0}, {"8.03.00.07", 1}, {"8.03.00.06.05.04", 1}, {"8.03.00.06.05.03", 0}});
  check("esx speed", isEsxDriverWithSupportedSpeed, {{"2.1.56", 1}, {"2.1.55", 0}, {"2.2", 1}, {"1.9.99", 0}});
  check("sles stats", isSLESDrvWithStatsSupport, {{"8.05.00", 1}, {"8.01.00", 0}, {"8.01.01.11", 1}});
  check("rhel stats", isRHELDrvWithStatsSupport, {{"8.01.01.11", 0}, {"8.01.01.12", 1}, {"8.01.01.00.06", 1}});
  check("ioctl only", zvfabric::isLinuxIOCTLModuleOnlyDriverVersion, {{"8.02.ioctl", 1}, {"8.02.00", 0}});
  // The "-k" suffix does not count as a piece of its own, and dots with nothing between them count
  // as none.
  check("count", countTokenDriverVersion, {{"8.02.01.07.06.5-k", 6}, {"8.02", 2}, {"..", 0}});
  check("fcoe reset, flag set", fcoe_reset_set,
        {{"9.1.9.40", 1}, {"9.1.9.39", 1}, {"9.1.9.38", 0}, {"9.1.10", 1}, {"9.0.99", 0}});
  check("fcoe reset, flag clear", fcoe_reset_clear, {{"9.1.9.40", 0}, {"9.1.9.39", 1}, {"9.1.9.46", 1}});
  check("server fec", server_fec,
        {{"9.1.11.29", 0}, {"9.1.11", 1}, {"9.1.11.28.5", 1}, {"9.1.11.24", 1}, {"9.2", 0}, {nullptr, 1}});
  EXPECT_EQ(isWindowsServerFECImplDriverVersion("9.1.11.29", 0), 1);
  // A buffer shorter than the text cleans only what fits.
  EXPECT_EQ(isWindowsServerFECImplDriverVersion("9.1.11.29", 8), 1);
  // A missing fourth piece passes, an explicit 9 fails and 10 passes. Null gives -1, so a caller
  // must not test this answer for mere non-zero.
  check("legacy", isWindowsLegacyDriver,
        {{"9.1.4.10", 1}, {"9.1.4.9", 0}, {"9.1.4", 1}, {"8.1.4.15", 0}, {"9.1.4.15", 1}, {nullptr, -1}});
  EXPECT_EQ(isSolarisZVADriverWithNPIV("anything"), 0);
}

TEST(CapabilityRules, FirmwareVersions) {
  // "4.5" passes but "4.5.0" does not: the third piece is judged when it is there, and a written 0
  // differs from a missing one.
  check("edc", isFirmwareWithEdcUpdateSupport,
        {{"4.4.9", 1}, {"4.4.8", 0}, {"4.5", 1}, {"4.5.0", 0}, {"5.0.0", 1}, {"4", 0}});
  check("temperature", zvfabric::isFirmwareWithTemperatureReadSupport,
        {{"6.07", 1}, {"6.06", 0}, {"6.06.00", 1}, {"7", 1}, {"5.99", 0}});
  check("fcoe link stats", zvfabric::isFCoELinkStatsSupport, {{"5.02.01", 1}, {"5.01.99", 0}, {"5", 0}, {"6.00", 1}});
  // This table and the next two part at close versions: 8.00.00 passes FEC alone, 8.03.00 adds
  // D-Port, and 8.03.01 adds BBCR.
  check("fec", isFirmwareWithFECSupport, {{"8.00.00", 1}, {"8.03.00", 1}, {"7.99", 0}, {"8", 1}});
  check("bbcr", isFirmwareWithBBCRSupport, {{"8.00.00", 0}, {"8.03.00", 0}, {"8.03.01", 1}, {"8", 0}, {"7.99", 0},
                                            {"8.04", 1}, {"9", 1}});
  check("dport", isFirmwareWithDPortSupport, {{"8.00.00", 0}, {"8.03.00", 1}, {"8.03.01", 1}, {"7.99", 0}, {"8", 0}});
}

TEST(CapabilityRules, KernelAndApiVersions) {
  check("bidi", zvfabric::isMaxBiDiSupportedKernelRelease,
        {{"2.6.32-5", 1}, {"2.6.31", 0}, {"3.0.0", 1}, {"2.7", 1}, {"2.6", 0}, {"1.9", 0}});
  check("2.4", zvfabric::isLinux24KernelRelease, {{"2.4.21-4", 1}, {"2.6.18", 0}, {"2", 0}, {"3.4.1", 1}});
  // A release longer than the kernel's copy is cut, not overrun.
  const std::string longRelease = "2.4." + std::string(300, '9');
  EXPECT_EQ(zvfabric::isLinux24KernelRelease(longRelease.c_str()), 1);
  // The hypervisor's library numbers its versions from 1: by this rule, the
  // only one the EDC download knows, none of them is new enough.
  check("sdm api", isLinuxSdmApiWithEdcUpdateSupport,
        {{"v1.03 build11", 0}, {"v4.00 build26", 1}, {"v4.00 build25", 0}, {"v4.00 build25-3", 1},
         {"v5.00 build1", 1}, {"v4.00 b", 0}, {"v4.00 bui-9", 0}, {"", 0}, {nullptr, 0}, {"v1.04 build30", 0},
         {"v2.00 build99", 0}, {"v3.99 build99-9", 0}, {"v4.00 build26-0", 1}});
}

// Every predicate that answers no without a text, given none or an empty one.
TEST(CapabilityRules, MissingAndEmptyTexts) {
  // isWindowsServerFECImplDriverVersion and isWindowsLegacyDriver stay out of this list because
  // null gives them 1 and -1. A new predicate belongs here if both null and "" give 0.
  const Predicate noWithoutText[] = {
      isFirmwareWithFECSupport, isFirmwareWithBBCRSupport, isFirmwareWithDPortSupport,
      isFirmwareWithEdcUpdateSupport, zvfabric::isFirmwareWithTemperatureReadSupport,
      zvfabric::isFCoELinkStatsSupport, zvfabric::isImprovedInboxPhase2DriverVersion,
      isLoopbackEnabledLinuxFCoEDriver, isLinuxDriverWithSupportedSpeed, isEsxDriverWithSupportedSpeed,
      isSLESDrvWithStatsSupport, isRHELDrvWithStatsSupport, zvfabric::isLinuxIOCTLModuleOnlyDriverVersion,
      countTokenDriverVersion, fcoe_reset_set, isLinuxSdmApiWithEdcUpdateSupport};
  for (Predicate p : noWithoutText) {
    EXPECT_EQ(p(nullptr), 0);
    EXPECT_EQ(p(""), 0);
  }
  EXPECT_EQ(isDriverWithSupportedSpeed(nullptr), 0);
  EXPECT_EQ(isStorPortDriverSpecificHBA(nullptr), -1);
  EXPECT_EQ(GetHBADriverType(), -1);
}

// Walks on two threads at once give the answers of one thread alone.
TEST(CapabilityRules, TwoThreadsAgree) {
  // Each thread counts into its own int, and the counts are read after the joins, so they need no
  // lock. The threads use texts with opposite answers, so that walking state shared between them
  // would show up as wrong counts.
  const auto run = [](const char* a, const char* b, int expectA, int expectB, int* wrong) {
    for (int i = 0; i < 2000; ++i) {
      if (isLinuxDriverWithSupportedSpeed(a) != expectA) ++*wrong;
      if (isLoopbackEnabledLinuxFCoEDriver(b) != expectB) ++*wrong;
    }
  };
  int wrong1 = 0, wrong2 = 0;
  std::thread t1(run, "8.07.00.48-k", "8.03.00.06.05.03", 1, 0, &wrong1);
  std::thread t2(run, "8.07.00.47-k", "8.03.00.07", 0, 1, &wrong2);
  t1.join();
  t2.join();
  EXPECT_EQ(wrong1, 0);
  EXPECT_EQ(wrong2, 0);
}

// The engine's device list with ports of given driver versions; the test's
// ports replace the list for its duration.
class CapabilityDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    // This copies the list head by value, pointers included; the devices it leads to are not
    // copied.
    saved_ = *GetMyDeviceList();
    *GetMyDeviceList() = SDMDeviceList{};
    // The file does not exist until a test writes it, which is how the tests get their "preference
    // absent" cases.
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", config().c_str());
  }
  // The saved head must be back before ports_ is destroyed, or the engine's list would keep
  // pointers into freed vector storage.
  void TearDown() override {
    *GetMyDeviceList() = saved_;
    g_TCLIConfigFileName[0] = '\0';
  }
  void port(const char* driver) {
    ports_.emplace_back();
    SDMDevice& d = ports_.back();
    // Zeroing first also ends the driver text, since the copy below leaves out the terminator. The
    // text must therefore be shorter than the field.
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.DeviceNodeProperty.DriverVersion, driver, std::strlen(driver));
  }
  // Call this after the last port(): adding to the vector can move its elements, so the links are
  // taken from their final addresses. An empty vector gives a count of 0 and null ends.
  void link() {
    SDMDeviceList* list = GetMyDeviceList();
    for (std::size_t i = 0; i < ports_.size(); ++i) {
      ports_[i].next = i + 1 < ports_.size() ? &ports_[i + 1] : nullptr;
      ports_[i].prev = i > 0 ? &ports_[i - 1] : nullptr;
    }
    list->count = static_cast<std::uint32_t>(ports_.size());
    list->firstDevice = ports_.empty() ? nullptr : &ports_.front();
    list->lastDevice = ports_.empty() ? nullptr : &ports_.back();
  }
  std::string config() const { return dir_.file("fctcli.properties"); }

  zvtest::TempDir dir_{"caps"};
  std::vector<SDMDevice> ports_;
  SDMDeviceList saved_{};
};

TEST_F(CapabilityDevices, VirtualPortDriverNeedsThePreference) {
  ports_.reserve(4);
  port("8.01.00");
  port("8.02.01.07.06.5-k");  // six pieces
  link();
  EXPECT_EQ(IsLinuxVPortSupportsDriver(), 0) << "no preference file";
  zvtest::write_file(config(), "node.hba.virtual.vport.enable=1\n");
  EXPECT_EQ(IsLinuxVPortSupportsDriver(), 1);
  EXPECT_EQ(IsLinuxSysfsWithStatsSupportsDriver(), 1);
  EXPECT_EQ(DetectSolarisZVADriverWithNPIV(), 0);
  EXPECT_EQ(isDriverWithSupportedSpeed(&ports_[0]), 0);

  // The preference file stays in place, so the 0 answers below come from the ports. The list must
  // be linked again because it still describes two ports.
  ports_.clear();
  port("8.01.00");
  link();
  EXPECT_EQ(IsLinuxVPortSupportsDriver(), 0) << "no qualifying port";
  EXPECT_EQ(IsLinuxSysfsWithStatsSupportsDriver(), 0);
}

TEST_F(CapabilityDevices, FabricScanningOption) {
  // 7 is neither of the option's answers, so finding 0 afterwards proves that the getter stores
  // what it read.
  g_coreFabricScanningEnable = 7;
  EXPECT_EQ(TCLIGetFabricScanningOption(), 0) << "preference absent";
  EXPECT_EQ(g_coreFabricScanningEnable, 0);
  zvtest::write_file(config(), "node.agent.fabric.scanning.enable=1\n");
  EXPECT_EQ(TCLIGetFabricScanningOption(), 1);
  // Setting succeeds, so the switch commands go on to refresh with it.
  EXPECT_EQ(TCLISetFabricScanningOption(0), 0);
  EXPECT_EQ(g_coreFabricScanningEnable, 0);
  EXPECT_EQ(TCLISetFabricScanningOption(1), 0);
  EXPECT_EQ(g_coreFabricScanningEnable, 1);
}

// Forcing scanning on marks the virtual driver; forcing it off then leaves
// the HBA API library loaded. Without the mark, forcing off unloads it,
// which an unloaded library survives.
TEST(CapabilityScanning, ForceMarksTheVirtualDriver) {
  g_RunWithVirtualDriver = 0;
  g_coreFabricScanningEnable = 0;
  EXPECT_EQ(TCLIForceFabricScanningOption(0), 0);
  EXPECT_EQ(TCLIGetVirtualDriverRunStatus(), 0);
  EXPECT_EQ(g_coreFabricScanningEnable, 0);
  EXPECT_EQ(TCLIForceFabricScanningOption(2), 0);
  EXPECT_EQ(TCLIGetVirtualDriverRunStatus(), 1);
  EXPECT_EQ(g_coreFabricScanningEnable, 2);
  EXPECT_EQ(TCLIForceFabricScanningOption(0), 0);
  // The 2 stays because the mark set by the forced 2 is still there; the same call with 0 did
  // store 0 before the mark.
  EXPECT_EQ(g_coreFabricScanningEnable, 2);
  EXPECT_EQ(TCLIGetVirtualDriverRunStatus(), 1);
  // Forcing scanning off does not clear the mark, so the test clears it by hand for whatever runs
  // next.
  g_RunWithVirtualDriver = 0;
  g_coreFabricScanningEnable = 0;
}

}  // namespace
