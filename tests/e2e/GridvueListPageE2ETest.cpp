// The panel in this process with a real local camera on a virtual X server. The camera list page:
// its row deleted and the sheet cancelled keeps the camera; deleted and applied (OK), its lumivue
// closes and its record goes. The camera's own quit: its cell does not start it again.
#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "panel/Layout.h"
#include "panel/LocalVideoWnd.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/MyGridCtrl.h"
#include "panel/RVideoListPage.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/e2e/GridvueSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace corvanta::test;

namespace {

std::size_t Count(const std::string& text, const std::string& word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
        ++count;
    return count;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ProcessRuns(std::int32_t pid) {
    // A child that ended but is not reaped yet counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The panel with the one local camera "porch" on the synthetic camera, started and up: its cell
// greeted, its buttons made and its port served.
class LocalCameraPanel {
public:
    LocalCameraPanel() {
        StoreLocalCamera("porch", 0, port);
        // The camera's message boxes are answered and written down, never shown.
        setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
        const std::string bin = std::filesystem::path(HelperPath("lumivue")).parent_path().string();
        app.SetGate(std::make_unique<CScriptedGate>(TRUE));
        app.SetToolFolder("");
        app.SetLayoutFactory([this, bin](CSettings* settings) {
            auto made = std::make_unique<CLayout>(settings, bin);
            layout = made.get();
            return made;
        });
    }
    ~LocalCameraPanel() {
        if (started) {
            platform::SendMessage(app.MainWindow()->GetSafeHwnd(), WM_CLOSE, 1, 2);
            app.ExitInstance();
        }
    }
    // Starts the panel and waits (2 minutes at most) for its camera to be up; the failure's text
    // in why.
    bool Start(std::string& why) {
        // The camera writes its start-up trace to the standard output it inherits: a file here,
        // until it is up.
        const std::string trace = DataRoot() + "/lumivue.out";
        std::fflush(stdout);
        const int ownOut = dup(STDOUT_FILENO);
        const int traceFd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (traceFd < 0) {
            why = "no trace file";
            return false;
        }
        dup2(traceFd, STDOUT_FILENO);
        close(traceFd);
        started = app.InitInstance("") != FALSE;
        cell = layout && layout->GetCellCount() == 1 ? dynamic_cast<CLocalVideoWnd*>(layout->GetCell(0))
                                                     : nullptr;
        // Up: the buttons made after it greeted the cell and gave its port, from when it takes the
        // panel's blocks.
        const bool up =
            cell && Eventually(
                        [&] {
                            return cell->CameraWindow() != 0 && Accepts(port) &&
                                   ReadText(trace).find("CTransparentWnd::CreateButtons(): Done") !=
                                       std::string::npos;
                        },
                        120000);
        std::fflush(stdout);
        dup2(ownOut, STDOUT_FILENO);
        close(ownOut);
        why = !started ? "not initialised" : !cell ? "no local cell" : ReadText(trace);
        return started && up;
    }

    HeadService head{{"--heads", "1"}};
    const int port = FreePorts(2);
    const std::string boxLog = DataRoot() + "/boxes.log";
    CPanelApp app;
    CLayout* layout = nullptr;
    CLocalVideoWnd* cell = nullptr;
    bool started = false;
};

} // namespace

TEST(GridvueListPageE2E, DeletingALocalCamerasRowEndsItsLumivueOnOkOnly) {
    LocalCameraPanel panel;
    std::string why;
    ASSERT_TRUE(panel.Start(why)) << why;
    CLayout* layout = panel.layout;
    CLocalVideoWnd* cell = panel.cell;
    const std::string& boxLog = panel.boxLog;
    const std::int32_t pid = cell->ChildPid();
    const std::string log = CSkeyraLog().GetPath();
    const std::size_t closed = Count(ReadText(log), "Skeyra Closed");

    {
        // Deleted, the sheet cancelled (the page never applied): the camera runs on.
        CRVideoListPage page(layout);
        page.OnInitDialog();
        page.Grid()->selectRow(0);
        platform::CMessageBoxRecorder boxes;
        boxes.SetAnswer(IDYES);
        page.OnDeleteKey();
        EXPECT_EQ(page.Grid()->rowCount(), 0);
    }
    EXPECT_EQ(layout->GetCellCount(), 1);
    EXPECT_TRUE(ProcessRuns(pid));
    platform::CRegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kLocalCameraRecords + "porch"), ERROR_SUCCESS);
    key.Close();

    CRVideoListPage page(layout);
    page.OnInitDialog();
    page.Grid()->selectRow(0);
    platform::CMessageBoxRecorder boxes;
    boxes.SetAnswer(IDYES);
    page.OnDeleteKey();
    ASSERT_TRUE(page.ApplyList());
    EXPECT_EQ(layout->GetCellCount(), 0);
    EXPECT_TRUE(Eventually([&] { return !ProcessRuns(pid); }, 30000));
    EXPECT_EQ(Count(ReadText(log), "Skeyra Closed"), closed + 1) << ReadText(log) << ReadText(boxLog);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kLocalCameraRecords + "porch"), ERROR_FILE_NOT_FOUND);
}

// The camera's user quits it (its close request, as its close button or its display window where
// it stands on its own sends it): the camera shuts down as asked and its cell says so instead of
// starting it again. A SIGTERM from outside ends it the same clean way, yet is no quit of its user:
// that camera is started again.
TEST(GridvueLocalCameraE2E, ACameraItsUserQuitsIsNotStartedAgain) {
    LocalCameraPanel panel;
    std::string why;
    ASSERT_TRUE(panel.Start(why)) << why;
    CLocalVideoWnd* cell = panel.cell;
    const std::string log = CSkeyraLog().GetPath();

    const std::int32_t terminated = cell->ChildPid();
    ASSERT_EQ(kill(terminated, SIGTERM), 0);
    ASSERT_TRUE(Eventually([&] { return !cell->EndText().isEmpty(); }, 60000));
    EXPECT_EQ(cell->EndText().toStdString(),
              "The camera ended with exit status 0.\n\nStarted again (1 of 3 within 10 minutes).");
    ASSERT_TRUE(Eventually(
        [&] { return cell->EndText().isEmpty() && cell->CameraWindow() != 0 && Accepts(panel.port); },
        120000));
    const std::int32_t pid = cell->ChildPid();
    ASSERT_NE(pid, terminated);

    const std::size_t closed = Count(ReadText(log), "Skeyra Closed");
    ASSERT_TRUE(platform::PostMessage(cell->CameraWindow(),
                                      platform::RegisterWindowMessage("XBUTTON_CLICKED"), 0, 0));
    ASSERT_TRUE(Eventually([&] { return !cell->EndText().isEmpty(); }, 60000));
    EXPECT_EQ(cell->EndText().toStdString(), "The camera was closed by its user: it is not started again.");
    EXPECT_EQ(cell->ChildPid(), 0);
    EXPECT_FALSE(ProcessRuns(pid));
    EXPECT_EQ(Count(ReadText(log), "Skeyra Closed"), closed + 1);
}
