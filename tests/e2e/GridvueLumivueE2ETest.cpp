// gridvue with two real local cameras on a virtual X server, "back" a slave of "front": back's
// lumivue finds its master in the relations table the panel wrote and records while front's status
// byte says front does.
#include "camera/Relations.h"
#include "remote/AccountStore.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/e2e/GridvueSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <filesystem>

using namespace corvanta::test;

namespace {

// Bytes of every file under folder (0 while it does not exist).
std::uintmax_t FolderBytes(const std::string& folder) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec))
            total += it->file_size(ec);
    return total;
}

} // namespace

TEST(GridvueLumivueE2E, TheSlaveRecordsWhileItsMastersStatusByteIsSet) {
    HeadService head({"--heads", "1"});
    const int frontPort = FreePorts(4);
    const int backPort = frontPort + 2;
    StoreLocalCamera("front", 0, frontPort);
    StoreLocalCamera("back", 1, backPort);
    StoreString(kLocalCameraRecords + "front\\Slaves", "0", "back");
    StoreDword(kLocalCameraRecords + "back", "IsSlave", 1);
    // The panel's own account, which a first start asks for in a dialog.
    ASSERT_EQ(CreateAccountStore(), 1);
    ASSERT_EQ(AddAccount("gridvue", "admin", "q", "a", "tune"), 0);
    ChildProcess panel;
    ASSERT_TRUE(panel.Start({HelperPath("gridvue")}));
    ASSERT_TRUE(Eventually([&] { return Accepts(frontPort) && Accepts(backPort); }, 120000));

    // The slave's motion archive (its default folder), still while no master records: back's own
    // motion capture is off (the default).
    const std::string archive = DataRoot() + "/HTTPRoot/Motion_back";
    std::uintmax_t before = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            before = FolderBytes(archive);
            QThread::msleep(2000);
            return std::filesystem::exists(archive) && FolderBytes(archive) == before;
        },
        60000));

    // Front's entry, as front finds it: a master. Its status byte raised as a recording master
    // does; front's own lumivue writes it back to 0 when it reads the table again (it does not
    // record), so it is raised again at every poll.
    CRelationsReader front;
    front.SetName("front");
    front.Update(TRUE);
    ASSERT_GE(front.OwnRole(), 1);
    const bool grew = Eventually(
        [&] {
            front.SetOwnStatus(1);
            return FolderBytes(archive) > before + 1000;
        },
        90000);
    EXPECT_TRUE(grew) << "the slave's archive " << archive << " stayed at " << before << " bytes";

    // Left alone, front's lumivue puts its byte back to 0, and the slave stops recording.
    EXPECT_TRUE(Eventually([&] { return front.OwnStatus() == 0; }, 30000));
    std::uintmax_t last = FolderBytes(archive);
    EXPECT_TRUE(Eventually(
        [&] {
            QThread::msleep(1500);
            const std::uintmax_t now = FolderBytes(archive);
            const bool still = now == last;
            last = now;
            return still;
        },
        60000));

    panel.Kill(SIGTERM);
    EXPECT_TRUE(panel.Wait(std::chrono::seconds(90)).has_value());
}
