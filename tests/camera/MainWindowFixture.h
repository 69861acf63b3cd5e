#pragma once
// The main camera window in the test's own process: started by the application object under a
// cell window of the test, on the synthetic camera, with ports of its own. The cell answers each
// record by a handler the test may set, and sends records to the camera as the panel's cell does.

#include "camera/CommandLine.h"
#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
#include "common/PanelCommandBlock.h"
#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "platform/NamedEvent.h"
#include "settings/SettingsTreePropSheet.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvanta::test {

// What the camera's keys ask of the zoom manager (the camera has one); the rest as a camera
// without one.
class HeadFeatureCalls : public IHeadFeatures {
public:
    std::vector<std::string> calls;
    BOOL HasZoomManager() override { return TRUE; }
    void OnHeadVersion(int, const std::string&, int) override {}
    void SetZoomLimits(DWORD, DWORD, DWORD, BOOL) override {}
    BOOL CanZoomContinuously(double) override { return FALSE; }
    void StopZoom(double) override {}
    void ZoomSteps(double steps) override { calls.push_back("zoom steps " + std::to_string(steps)); }
    void ResetZoom() override { calls.push_back("reset zoom"); }
    void ZoomIn() override {}
    void ZoomOut() override {}
    void FocusFar() override {}
    void FocusNear() override {}
    void FocusStop() override {}
    void ArmGuardTourTimeout() override {}
    BOOL HasCameraProps() override { return FALSE; }
    void SFCSetFrameRate(int) override {}
    int SFCGetFrameRate() override { return 30; }
    void ShowPanoramaDialog(HWND) override {}
    void ShowMainMenu(QPoint) override {}
};

// A cell that keeps the camera's records and answers each by `handler` (1 when none is set).
class PanelCell {
public:
    PanelCell() {
        m_window.Attach(&m_widget, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message != WM_COPYDATA)
                return 0;
            const PanelRecord record = ReadPanelRecord(wParam, lParam);
            records.push_back(record);
            return handler ? handler(record) : 1;
        });
    }
    HWND Id() const { return m_window.Id(); }
    std::vector<PanelRecord> Of(int code) const {
        std::vector<PanelRecord> out;
        for (const auto& r : records)
            if (r.code == code)
                out.push_back(r);
        return out;
    }

    std::vector<PanelRecord> records;
    std::function<LRESULT(const PanelRecord&)> handler;

private:
    QWidget m_widget;
    platform::CMessageWindow m_window;
};

// A record as the cell sends it: the code, the tag, the text (code 16: the 4-byte owner).
inline PanelCommandBlock CellRecord(int code, const std::string& text = "") {
    PanelCommandBlock block;
    InitPanelCommandBlock(block);
    block.code = code;
    SetPanelText(block, text);
    return block;
}

inline PanelCommandBlock OwnerRecord(HWND owner) {
    PanelCommandBlock block = CellRecord(CTransparentWnd::kPanelSettings);
    std::memcpy(block.text, &owner, sizeof owner);
    return block;
}

// Sends the first `size` bytes of the record to the window, naming `from` as the sender.
inline LRESULT SendRecord(HWND to, HWND from, const PanelCommandBlock& block,
                          DWORD size = sizeof(PanelCommandBlock)) {
    COPYDATASTRUCT data{kPanelCommandData, size, const_cast<PanelCommandBlock*>(&block)};
    return platform::SendMessage(to, WM_COPYDATA, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&data));
}

// True once the window's camera has a frame.
inline bool HasFrame(CTransparentWnd* window) {
    return window->FrameSource().CurrentFrame().Bytes() > 0;
}

class MainWindowFixture : public ::testing::Test {
protected:
    // The settings sheet answers Cancel without showing itself unless a test drives it.
    MainWindowFixture() { CSettingsTreePropSheet::SetRecordedAnswer(IDCANCEL); }
    ~MainWindowFixture() override {
        CSettingsTreePropSheet::SetRunner(nullptr);
        CSettingsTreePropSheet::SetRecordedAnswer(IDCANCEL);
    }
    void Start(const std::string& extra = "") {
        SetCommandLine("ph=" + std::to_string(cell.Id()) + " ini=cam1.ini" + extra);
        app = std::make_unique<COcelApp>();
        ASSERT_EQ(app->InitInstance(), COcelApp::StartResult::Running);
        window = app->MainWindow();
        ASSERT_NE(window, nullptr);
    }
    void Stop() {
        if (!app)
            return;
        if (window)
            window->SetFeatures(nullptr);
        app->ExitInstance();
        app.reset();
        window = nullptr;
    }
    void TearDown() override { Stop(); }

    // A record from the cell to the camera.
    LRESULT FromCell(const PanelCommandBlock& block) {
        return SendRecord(window->GetSafeHwnd(), cell.Id(), block);
    }

    // Code 16 from the cell, the settings sheet driven by `act` in place of the user.
    void OpenFromCell(std::function<void(CSettingsTreePropSheet&)> act) {
        bool ran = false;
        CSettingsTreePropSheet::SetRunner([&](CSettingsTreePropSheet& sheet) {
            ran = true;
            act(sheet);
        });
        EXPECT_EQ(FromCell(OwnerRecord(cell.Id())), 1);
        CSettingsTreePropSheet::SetRunner(nullptr);
        EXPECT_TRUE(ran);
    }

    // From now on the cell grants every rights request, as a panel whose user may do everything.
    void GrantRights() {
        if (!m_granted.IsOpen())
            m_granted.Create("F58F50E1-76DA-4b0b-9FE7-8E235AA287EE", true, false);
        cell.handler = [this](const PanelRecord& record) -> LRESULT {
            if (record.code != CTransparentWnd::kPanelRights)
                return 1;
            QTimer::singleShot(0, &m_calls, [this] { m_granted.Set(); });
            return 100;
        };
    }

    std::string Text(const std::string& path) { return app->Settings()->GetString(path); }
    DWORD Number(const std::string& path) { return app->Settings()->GetDWord(path); }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Records())
            texts.push_back(box.text);
        return texts;
    }

    HeadService service;
    PanelCell cell;
    platform::CMessageBoxRecorder boxes;
    std::unique_ptr<COcelApp> app;
    CTransparentWnd* window = nullptr;
    const int port = FreePorts(2);

private:
    platform::CNamedEvent m_granted;
    // Context of the calls the fixture queues: they are dropped when the fixture goes first.
    QObject m_calls;
};

} // namespace corvanta::test
