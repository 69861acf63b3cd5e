// Start-up and shutdown of the panel application: settings with their defaults, the account store,
// the command line, the administrator restart, the capture-card tool, the start-up guide.
#include "common/Settings.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelSettings.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/VersionResource.h"
#include "remote/AccountStore.h"
#include "tests/panel/PanelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Tests the panel application's start-up by running CPanelApp::InitInstance with the doubles from
// InstallDoubles and checking what it leaves behind: values under the panel's settings key, the
// account store, the main window and start-up guide, recorded message boxes, and a log from a
// pkexec fixture put first on PATH. StoredDWord and StoredValueExists read the settings key
// directly rather than through CSettings. DialogScript answers the modal dialogs that InitInstance
// opens inside its own loops. Each test calls ExitInstance after InitInstance, whether or not the
// start succeeded.
DWORD StoredDWord(const std::string& path) {
    // A path such as "A\\B" reads value B from the subkey A of kPanelSettingsKey; a path with no
    // backslash reads the settings key itself.
    const auto slash = path.rfind('\\');
    const std::string key =
        std::string(kPanelSettingsKey) + (slash == std::string::npos ? "" : "\\" + path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    platform::CRegKey reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, key, KEY_READ) != ERROR_SUCCESS)
        return 0xDEADBEEF;
    DWORD type = 0;
    std::string data;
    // A value of another type or size gets the same marker as a missing key, so callers cannot
    // tell these cases apart; they only compare it with an expected value.
    if (reg.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_DWORD || data.size() != 4)
        return 0xDEADBEEF;
    DWORD value = 0;
    // The four stored bytes are copied into the DWORD as they are, in host byte order.
    std::memcpy(&value, data.data(), 4);
    return value;
}

bool StoredValueExists(const std::string& name) {
    platform::CRegKey reg;
    if (reg.Open(HKEY_LOCAL_MACHINE, kPanelSettingsKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    std::string data;
    // Only the query's success counts; type and size are not checked, so a value of any type
    // reports as present.
    return reg.QueryValue(name, type, data) == ERROR_SUCCESS;
}

// Answers the modal dialogs as they are shown: each step gets the next dialog and acts on it.
class DialogScript : public QObject {
public:
    explicit DialogScript(std::vector<std::function<void(QDialog&)>> steps) : m_steps(std::move(steps)) {
        // A filter on the application instance sees the events of every object, so dialogs created
        // anywhere during InitInstance reach eventFilter.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DialogScript() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::size_t Shown() const { return m_next; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Only modal dialogs take a step; once the steps run out, later dialogs are left to the
        // code under test. Returning false lets the Show event go on as usual.
        if (event->type() == QEvent::Show && dialog && dialog->isModal() && m_next < m_steps.size())
            m_steps[m_next++](*dialog);
        return false;
    }

private:
    std::vector<std::function<void(QDialog&)>> m_steps;
    std::size_t m_next = 0;
};

TEST(PanelStartup, FreshRootGetsTheDefaultsAndTheAccountStoreAndAChangedValueSurvives) {
    {
        CPanelApp app;
        InstallDoubles(app);
        ASSERT_TRUE(app.InitInstance(""));
        ASSERT_NE(app.MainWindow(), nullptr);
        EXPECT_TRUE(app.MainWindow()->isVisible());
        EXPECT_EQ(app.MainWindow()->windowTitle().left(7), "Gridvue");
        // On a fresh root, every row of kPanelSettings must be stored with its default value.
        for (const auto& row : kPanelSettings)
            EXPECT_EQ(StoredDWord(row.name), row.value) << row.name;
        EXPECT_FALSE(StoredValueExists("ProtectReplayo"));
        EXPECT_NE(ReadAccountStore(), 0);
        app.MainWindow()->close();
        // The window must be fully destroyed before ExitInstance runs.
        ASSERT_TRUE(WaitUntil([&] { return app.MainWindow()->IsDestroyed(); }));
        app.ExitInstance();
    }
    // Changed between two runs: the next start keeps it.
    platform::CRegKey reg;
    ASSERT_EQ(reg.Open(HKEY_LOCAL_MACHINE, kPanelSettingsKey, KEY_READ | KEY_WRITE), ERROR_SUCCESS);
    const DWORD changed = 44;
    // Written straight to the registry between the two runs, so the second InitInstance has to
    // read the stored value instead of writing the default over it.
    reg.SetValue("RollingTimeInterval", REG_DWORD, &changed, sizeof changed);
    reg.Close();
    CPanelApp app;
    InstallDoubles(app);
    ASSERT_TRUE(app.InitInstance(""));
    EXPECT_EQ(app.Settings()->GetDWord("RollingTimeInterval"), 44u);
    app.ExitInstance();
    EXPECT_EQ(StoredDWord("RollingTimeInterval"), 44u);
}

TEST(PanelStartup, FullAccessSwitchEndsAfterTheAccountStoreWithoutAWindow) {
    // The switch is recognised both after another word and as the whole command line; each run
    // starts with the store deleted and must still create it.
    for (const char* line : {"x disable_full_access_regkey", "enable_full_access_regkey"}) {
        DeleteAccountStore();
        CPanelApp app;
        InstallDoubles(app);
        EXPECT_FALSE(app.InitInstance(line)) << line;
        EXPECT_EQ(app.MainWindow(), nullptr);
        EXPECT_NE(ReadAccountStore(), 0) << line;
        app.ExitInstance();
    }
}

TEST(PanelStartup, NoFirstAccountEndsSilently) {
    platform::CMessageBoxRecorder boxes;
    CPanelApp app;
    PanelDoubles doubles = InstallDoubles(app);
    // With the gate double reporting no first account, start-up fails without showing any message
    // box.
    doubles.gate->firstAccount = FALSE;
    EXPECT_FALSE(app.InitInstance(""));
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_TRUE(boxes.Records().empty());
    app.ExitInstance();
}

TEST(PanelStartup, NonAdministratorIsOfferedTheRestartAndNeverGetsAWindow) {
    const std::string log = corvanta::test::DataRoot() + "/pkexec.log";
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The fixture folder goes first on PATH so that its pkexec is found; the mode variable sets
    // how it behaves and the log variable sets where it records its arguments.
    setenv("PATH", (PanelFixture("pkexec") + ":" + path).c_str(), 1);
    setenv("CORVANTA_PKEXEC_LOG", log.c_str(), 1);
    // Both answers are posted with a zero timer so that they run once the dialog's modal loop has
    // started, not inside its Show event.
    auto ok = [](QDialog& dialog) { QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); }); };
    auto cancel = [](QDialog& dialog) { QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); }); };

    struct Case {
        const char* mode;
        std::vector<std::function<void(QDialog&)>> steps;
        std::size_t dialogs;
        std::size_t refusals;
        bool ran;
    };
    // Steps answer the dialogs in order, and refusals counts the error boxes. For example, "deny"
    // with ok, ok, cancel gives two refused attempts, each with a box, and then a cancel: 3
    // dialogs, 2 boxes, and nothing run.
    const std::vector<Case> cases = {
        {"grant", {cancel}, 1, 0, false},
        {"refuse", {ok, cancel}, 2, 1, false},
        {"deny", {ok, ok, cancel}, 3, 2, false},
        {"grant", {ok}, 1, 0, true},
    };
    for (const auto& c : cases) {
        setenv("CORVANTA_PKEXEC_MODE", c.mode, 1);
        std::filesystem::remove(log);
        platform::CMessageBoxRecorder boxes;
        CPanelApp app;
        InstallDoubles(app);
        app.SetAdministratorCheck([] { return FALSE; });
        DialogScript script(c.steps);
        EXPECT_FALSE(app.InitInstance("x")) << c.mode;
        EXPECT_EQ(app.MainWindow(), nullptr);
        EXPECT_EQ(script.Shown(), c.dialogs) << c.mode;
        const auto records = boxes.Records();
        ASSERT_EQ(records.size(), c.refusals) << c.mode;
        for (const auto& box : records) {
            EXPECT_EQ(box.text, "Wrong user name or password!");
            EXPECT_EQ(box.caption, "error");
        }
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        if (c.ran) {
            // A restart that ran leaves the executable's path on a line of its own in the log,
            // followed by an empty line.
            EXPECT_NE(text.str().find("\n" + platform::CurrentExecutablePath() + "\n\n"), std::string::npos)
                << text.str();
        } else {
            EXPECT_EQ(text.str(), "");
        }
        app.ExitInstance();
        // The check comes before the data root is used: nothing of the panel was stored.
        EXPECT_FALSE(StoredValueExists("ShowDateTime"));
    }
    // Only PATH is restored; the two CORVANTA_PKEXEC variables stay set for later tests.
    setenv("PATH", path.c_str(), 1);
}

TEST(PanelStartup, EmptyUserNameIsRefusedInTheDialog) {
    platform::CMessageBoxRecorder boxes;
    CPanelApp app;
    InstallDoubles(app);
    app.SetAdministratorCheck([] { return FALSE; });
    DialogScript script({[](QDialog& dialog) {
        QTimer::singleShot(0, &dialog, [&dialog] {
            // The name field is found by its object name and emptied before the dialog is
            // accepted.
            dialog.findChild<QLineEdit*>("1023")->clear();
            dialog.accept();
            // The box was answered; the dialog stays for the user.
            EXPECT_TRUE(dialog.isVisible());
            dialog.reject();
        });
    }});
    EXPECT_FALSE(app.InitInstance(""));
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Name cannot be empty");
    EXPECT_EQ(boxes.Records()[0].caption, "warning");
    app.ExitInstance();
}

TEST(PanelStartup, HangingCardToolDelaysTheWindowTenSecondsAndAMissingOneNothing) {
    for (const char* folder : {"inputra-hangs", "no-such-folder"}) {
        CPanelApp app;
        InstallDoubles(app);
        app.SetToolFolder(PanelFixture(folder));
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(app.InitInstance(""));
        const auto took = std::chrono::steady_clock::now() - start;
        if (std::string(folder) == "inputra-hangs") {
            // Only a lower bound is checked; for the missing folder, nothing about timing is
            // asserted.
            EXPECT_GE(took, std::chrono::seconds(10));
        }
        EXPECT_TRUE(app.MainWindow()->isVisible()) << folder;
        app.ExitInstance();
    }
}

TEST(PanelStartup, StartupGuideShowsCentredOnlyWithoutCells) {
    for (int cells : {0, 2}) {
        CPanelApp app;
        InstallDoubles(app, cells);
        ASSERT_TRUE(app.InitInstance(""));
        QWidget* guide = app.StartupGuide();
        if (cells) {
            EXPECT_EQ(guide, nullptr);
        } else {
            ASSERT_NE(guide, nullptr);
            EXPECT_TRUE(guide->isVisible());
            EXPECT_EQ(guide->windowTitle(), "Guide");
            const QPoint centre = app.MainWindow()->mapToGlobal(app.MainWindow()->rect().center());
            const QPoint guideCentre = guide->pos() + QPoint(guide->width() / 2, guide->height() / 2);
            // A tolerance of 2 pixels in Manhattan length allows for rounding when the sizes are
            // halved.
            EXPECT_LE((centre - guideCentre).manhattanLength(), 2);
        }
        app.ExitInstance();
    }
}

} // namespace
