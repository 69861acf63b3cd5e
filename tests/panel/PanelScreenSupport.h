#pragma once
// What the panel's tests on a real X server share: camera records as the panel keeps them,
// lumivue-stub placed as the panel's camera program, the panel application with its real layout,
// and looks at the screen.

#include "common/Settings.h"
#include "panel/Layout.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "platform/DataRoot.h"
#include "platform/Registry.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cctype>
#include <filesystem>
#include <string>

inline const std::string kCameraRecords = "Software\\Corvanta\\Gridvue\\Lumivues\\";

// A folder with lumivue-stub as "lumivue", for the layout's camera program.
inline std::string StubProgramFolder() {
    const std::string folder = platform::DataRoot() + "/program";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(corvanta::test::HelperPath("lumivue-stub"), folder + "/lumivue",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
}

// A camera's record: type 1 local, 0 remote (at address:port).
inline void StoreCamera(const std::string& name, DWORD type, DWORD index, DWORD port = 0,
                        const std::string& address = "") {
    platform::CRegKey key;
    std::string normal = name;
    for (char& c : normal)
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kCameraRecords + normal), ERROR_SUCCESS);
    key.SetValue("CameraType", REG_DWORD, &type, 4);
    key.SetValue("LayoutIndex", REG_DWORD, &index, 4);
    key.SetValue("CameraName", REG_SZ, name.c_str(), name.size() + 1);
    if (!address.empty())
        key.SetValue("IP", REG_SZ, address.c_str(), address.size() + 1);
    if (port) {
        platform::CRegKey http;
        ASSERT_EQ(http.Create(key, "HttpSvr"), ERROR_SUCCESS);
        http.SetValue("Port", REG_DWORD, &port, 4);
    }
}

inline void StoreLocal(const std::string& name, DWORD index, DWORD port = 0) {
    StoreCamera(name, 1, index, port);
}

// One of the panel's settings, stored before it starts.
inline void StorePanelSetting(const std::string& name, DWORD value) {
    std::string key = kPanelSettingsKey;
    std::string leaf = name;
    if (const auto slash = name.find('\\'); slash != std::string::npos) {
        key += "\\" + name.substr(0, slash);
        leaf = name.substr(slash + 1);
    }
    platform::CRegKey reg;
    ASSERT_EQ(reg.Create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    ASSERT_EQ(reg.SetValue(leaf.c_str(), REG_DWORD, &value, 4), ERROR_SUCCESS);
}

// The screen as a person sees it, in screen coordinates.
inline QImage GrabScreen(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// Pixels of the test subject's colour (hue 205 +- 5, well saturated) in the image.
inline int SubjectPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.hsvHue() - 205) <= 5 && c.hsvSaturation() > 100 && c.value() > 60 ? 1 : 0;
        }
    return count;
}

// The panel with its real layout on the stored records, the cameras started from folder
// (lumivue-stub by default), shown on the screen.
class PanelOnScreen : public ::testing::Test {
protected:
    void Start(const std::string& folder = "") {
        m_folder = folder.empty() ? StubProgramFolder() : folder;
        m_app.SetGate(std::make_unique<CScriptedGate>(TRUE));
        m_app.SetToolFolder(PanelFixture("inputra-exits"));
        m_app.SetLayoutFactory([this](CSettings* settings) {
            auto layout = std::make_unique<CLayout>(settings, m_folder);
            m_layout = layout.get();
            return layout;
        });
        ASSERT_TRUE(m_app.InitInstance(""));
        ASSERT_NE(m_layout, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Main()->windowHandle() && Main()->windowHandle()->isExposed(); }));
    }
    void TearDown() override {
        if (m_app.MainWindow() && !m_app.MainWindow()->IsDestroyed())
            platform::SendMessage(m_app.MainWindow()->GetSafeHwnd(), WM_CLOSE, 1, 2);
        m_app.ExitInstance();
    }
    CMyFullScreenWindow* Main() { return m_app.MainWindow(); }
    // A widget's rectangle on the screen.
    static QRect OnScreen(const QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }

    std::string m_folder;
    CPanelApp m_app;
    CLayout* m_layout = nullptr;
};
