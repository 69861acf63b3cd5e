// The camera list page with a real local camera on a virtual X server: its row deleted and the
// sheet cancelled keeps the camera; deleted and applied (OK), its lumivue closes and its record goes.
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

} // namespace

TEST(GridvueListPageE2E, DeletingALocalCamerasRowEndsItsLumivueOnOkOnly) {
    HeadService head({"--heads", "1"});
    const int port = FreePorts(2);
    StoreLocalCamera("porch", 0, port);
    // The camera's message boxes are answered and written down, never shown.
    const std::string boxLog = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    CPanelApp app;
    CLayout* layout = nullptr;
    const std::string bin = std::filesystem::path(HelperPath("lumivue")).parent_path().string();
    app.SetGate(std::make_unique<CScriptedGate>(TRUE));
    app.SetToolFolder("");
    app.SetLayoutFactory([&](CSettings* settings) {
        auto made = std::make_unique<CLayout>(settings, bin);
        layout = made.get();
        return made;
    });
    // The camera writes its start-up trace to the standard output it inherits: a file here, until
    // it is up.
    const std::string trace = DataRoot() + "/lumivue.out";
    std::fflush(stdout);
    const int ownOut = dup(STDOUT_FILENO);
    const int traceFd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(traceFd, 0);
    dup2(traceFd, STDOUT_FILENO);
    close(traceFd);
    const bool initialised = app.InitInstance("") != FALSE;
    CLocalVideoWnd* cell =
        layout && layout->GetCellCount() == 1 ? dynamic_cast<CLocalVideoWnd*>(layout->GetCell(0)) : nullptr;
    // Up: the buttons made after it greeted the cell and gave its port, from when it takes the
    // panel's blocks.
    const bool up = cell && Eventually(
                                [&] {
                                    return cell->CameraWindow() != 0 && Accepts(port) &&
                                           ReadText(trace).find("CTransparentWnd::CreateButtons(): Done") !=
                                               std::string::npos;
                                },
                                120000);
    std::fflush(stdout);
    dup2(ownOut, STDOUT_FILENO);
    close(ownOut);
    ASSERT_TRUE(initialised);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(up) << ReadText(trace);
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

    platform::SendMessage(app.MainWindow()->GetSafeHwnd(), WM_CLOSE, 1, 2);
    app.ExitInstance();
}
