// Full screen over two screens (the offscreen platform configured with two, see CMakeLists.txt).
#include "common/Settings.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "tests/panel/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

// Reads through a fresh CSettings, so it sees only what was saved to the store, not the app's
// in-memory values; a failed Load is not checked.
DWORD Stored(const std::string& name) {
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    settings.Load();
    return settings.GetDWord(name);
}

// An ASSERT in this void helper ends only the helper, not the calling test.
void Store(const std::string& name, DWORD value) {
    CSettings settings;
    settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    ASSERT_EQ(settings.Load(), ERROR_SUCCESS);
    settings.SetDWord(name, value, 0);
    ASSERT_EQ(settings.Save(3), ERROR_SUCCESS);
}

// Span 1 should store mode 2 and cover the whole virtual desktop; span 0 should store mode 1 and
// cover only the primary screen. FullScreenMode is reset to 0 first, so the stored value comes
// from the maximise itself.
TEST(PanelTwoScreens, MaximiseWithSpanMultipleCoversTheVirtualDesktopAndStoresModeTwo) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The two configured screens together make a 1440 x 600 desktop, with the primary at its
    // origin.
    ASSERT_EQ(desktop, QRect(0, 0, 1440, 600));
    const struct {
        DWORD span;
        DWORD mode;
        QRect covered;
    } cases[] = {{1, 2, desktop}, {0, 1, QGuiApplication::primaryScreen()->geometry()}};
    for (const auto& c : cases) {
        Store("SpanMultiple", c.span);
        Store("FullScreenMode", 0);
        // Each case builds, closes and exits its own app, so no window or setting is carried
        // between cases.
        CPanelApp app;
        InstallDoubles(app);
        ASSERT_TRUE(app.InitInstance(""));
        platform::SendMessage(app.MainWindow()->GetSafeHwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        // Stored at once, not only at exit.
        EXPECT_EQ(Stored("FullScreenMode"), c.mode);
        EXPECT_EQ(app.MainWindow()->geometry(), c.covered);
        app.MainWindow()->close();
        app.ExitInstance();
    }
}

// Mode 2 is read at start, covers the virtual desktop, and is still stored after exit.
TEST(PanelTwoScreens, StoredModeTwoStartsOverTheVirtualDesktop) {
    Store("FullScreenMode", 2);
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    EXPECT_EQ(app.Settings()->GetDWord("FullScreenMode"), 2u);
    EXPECT_EQ(app.MainWindow()->geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    app.MainWindow()->close();
    app.ExitInstance();
    EXPECT_EQ(Stored("FullScreenMode"), 2u);
}

} // namespace
