#pragma once
// The panel application with its real layout over the stored camera records, as a case starts it
// and as the user closes it when the case ends.

#include "common/Settings.h"
#include "panel/Layout.h"
#include "panel/MyFullScreenWindow.h"
#include "platform/DataRoot.h"
#include "tests/panel/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class PanelWithLayout : public ::testing::Test {
protected:
    // Starts the panel with the cameras' program looked for in folder; configure (when given) sets
    // the panel's settings before the layout reads them.
    void StartPanel(const std::string& folder, const std::function<void(CSettings*)>& configure = {}) {
        m_app.SetGate(std::make_unique<CScriptedGate>(TRUE));
        m_app.SetToolFolder(PanelFixture("inputra-exits"));
        m_app.SetLayoutFactory([this, folder, configure](CSettings* settings) {
            if (configure)
                configure(settings);
            auto layout = std::make_unique<CLayout>(settings, folder);
            m_layout = layout.get();
            return layout;
        });
        ASSERT_TRUE(m_app.InitInstance(""));
    }
    void TearDown() override {
        if (m_app.MainWindow() && !m_app.MainWindow()->IsDestroyed())
            platform::SendMessage(m_app.MainWindow()->GetSafeHwnd(), WM_CLOSE, 1, 2);
        m_app.ExitInstance();
    }
    // A folder without the cameras' program: a local camera's start fails quietly.
    static std::string EmptyProgramFolder() {
        const std::string folder = platform::DataRoot() + "/empty";
        std::filesystem::create_directories(folder);
        return folder;
    }

    CPanelApp m_app;
    CLayout* m_layout = nullptr;
};
