#pragma once
// What the panel's tests on a real X server share: camera records as the panel keeps them,
// lumivue-stub placed as the panel's camera program, the panel application with its real layout
// (driven by the pointer where a case needs it), and looks at the screen.

#include "common/Settings.h"
#include "panel/Layout.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "platform/DataRoot.h"
#include "platform/Registry.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/panel/PanelWithLayout.h"
#include "tests/support/ScreenInput.h"
#include "tests/support/SubjectPixels.h"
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

using corvanta::test::SubjectPixels;

// The panel with its real layout on the stored records, the cameras started from folder
// (lumivue-stub by default), shown on the screen.
class PanelOnScreen : public PanelWithLayout {
protected:
    void Start(const std::string& folder = "") {
        m_folder = folder.empty() ? StubProgramFolder() : folder;
        StartPanel(m_folder);
        if (HasFatalFailure())
            return;
        ASSERT_NE(m_layout, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return Main()->windowHandle() && Main()->windowHandle()->isExposed(); }));
    }
    CMyFullScreenWindow* Main() { return m_app.MainWindow(); }
    // A widget's rectangle on the screen.
    static QRect OnScreen(const QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }

    std::string m_folder;
};

// The same driven by the pointer through the X server, as a person's hand drives it.
class PanelUnderPointer : public PanelOnScreen {
protected:
    void SetUp() override { ASSERT_TRUE(m_input.Available()) << "runs under an X server with XTest"; }

    corvanta::test::ScreenInput m_input;
};
