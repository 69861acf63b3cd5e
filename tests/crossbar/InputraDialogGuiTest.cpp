// The crossbar pages of one device, shown by the tool's run in this process (offscreen): the
// card's inputs in order with the current one chosen, a choice applied at once, OK keeping it,
// Cancel switching back, a refused switch leaving the current input chosen; nothing on stdout.
#include "crossbar/Crossbar.h"
#include "crossbar/Inputra.h"
#include "outside/capturio/DeviceDialog.h"
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <sstream>
#include <unistd.h>

using capturio::test::FakeLog;
using capturio::test::UseFakeCards;
using Strings = std::vector<std::string>;

namespace {

// A file that cannot be opened gives "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// While the tool's run waits in its dialog: what the dialog showed, then the choice and the button.
struct DialogVisit {
    QString title;
    QStringList inputs;
    int current = -2;
    int afterChoice = -2;
    Strings logAfterChoice;
};

// Called from a zero-delay timer while the tool's run waits in its modal dialog; anything other
// than a CDeviceDialog leaves visit unchanged. The log is taken right after the choice to show
// that the switch happens before any button.
void VisitDialog(DialogVisit& visit, int choose, bool accept) {
    auto* dialog = qobject_cast<capturio::CDeviceDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    visit.title = dialog->windowTitle();
    if (auto* box = dialog->findChild<QComboBox*>("input")) {
        visit.inputs = Items(box);
        visit.current = box->currentIndex();
        box->setCurrentIndex(choose);
        visit.afterChoice = box->currentIndex();
        visit.logAfterChoice = FakeLog("S_INPUT");
    }
    accept ? dialog->accept() : dialog->reject();
}

} // namespace

TEST(InputraDialog, ShowsTheInputsOfTheCardAndFollowsTheChoice) {
    const std::string card = "card Hauppauge WinTV Capture\npath fake:bt&1\ninput camera Composite\n"
                             "input camera S-Video\ninput tuner Television\n";
    const std::string set = "S_INPUT\t/dev/video0\tfake:bt&1\t";
    struct Case {
        const char* commandLine;
        std::string script;
        bool accept;
        int shownAfterChoice;
        Strings log;
        int finalInput;
    };
    // Cancel after choosing 1 logs the switch to 1 and then back to 0; with S_INPUT 1 refused, the
    // box falls back to 0 and only the refused attempt is logged.
    const Case cases[] = {
        {"devicepath=fake:bt%1 hwnd=0", "", true, 1, {set + "1\tok"}, 1},
        {"x devicepath=fake:bt%1", "", false, 1, {set + "1\tok", set + "0\tok"}, 0},
        {"devicepath=fake:bt%1 hwnd=0", "refuse S_INPUT 1 EBUSY\n", false, 0, {set + "1\tEBUSY"}, 0},
        {"devicepath=fake:bt%1 hwnd=77", "current 2\n", true, 1, {set + "1\tok"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine + (" " + c.script));
        UseFakeCards(card + c.script);
        // The script line "current 2" makes the card start on input 2; otherwise it starts on 0.
        const int initial = c.script.find("current 2") != std::string::npos ? 2 : 0;
        // Only S_INPUT lines added during this run are compared, from this count on.
        const std::size_t before = FakeLog("S_INPUT").size();
        const std::string out = corvanta::test::DataRoot() + "/out",
                          err = corvanta::test::DataRoot() + "/err";
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        DialogVisit visit;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] { VisitDialog(visit, 1, c.accept); });
        // The timer fires only once WinMain's modal loop processes events, which happens while the
        // call below is blocked.
        timer.start(0);
        EXPECT_EQ(crossbar::WinMain(c.commandLine, outFd, errFd), 0);
        ::close(outFd);
        ::close(errFd);

        EXPECT_EQ(visit.title.toStdString(), "Hauppauge WinTV Capture - Video Crossbar");
        EXPECT_EQ(visit.inputs, (QStringList{"Composite", "S-Video", "Television"}));
        EXPECT_EQ(visit.current, initial);
        EXPECT_EQ(visit.afterChoice, c.shownAfterChoice);
        Strings log = FakeLog("S_INPUT");
        // At the moment of the choice the switch must already be in the log, as its last line.
        ASSERT_GE(visit.logAfterChoice.size(), before + 1);
        EXPECT_EQ(visit.logAfterChoice.back(), c.log.front());
        EXPECT_EQ(Strings(log.begin() + static_cast<long>(before), log.end()), c.log);
        // The device is opened again after the run to show whether the choice was kept or undone.
        auto devices = capturio::EnumerateDevices();
        ASSERT_FALSE(devices.empty());
        EXPECT_EQ(capturio::OpenDevice(devices[0])->Input(), c.finalInput);
        EXPECT_EQ(ReadFile(out), "");
        EXPECT_EQ(ReadFile(err), "");
    }
}

TEST(InputraDialog, ACardOfOneInputShowsNothing) {
    UseFakeCards("card Hauppauge WinTV Capture\npath fake:bt&1\ninput camera Composite\n");
    bool shown = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->reject();
        }
    });
    timer.start(0);
    // With a single input OpenCrossbar succeeds without a dialog, so the timer can fire only in
    // the processEvents below.
    EXPECT_TRUE(crossbar::OpenCrossbar("fake:bt&1", true, 0));
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(FakeLog("S_INPUT").empty());
}

TEST(InputraRealDevices, TheDialogListsTheDeviceInputs) {
    glob_t found{};
    bool any = ::glob("/dev/video*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
    globfree(&found);
    if (!any)
        GTEST_SKIP() << "no /dev/video* on this machine: the real devices are checked where there are some";
    // Unset before listing, since this test checks the machine's own V4L2 devices.
    unsetenv("CORVANTA_FAKE_V4L2");
    int checked = 0;
    for (const capturio::DeviceEntry& device : capturio::EnumerateDevices()) {
        if (device.kind != capturio::DeviceEntry::V4l2)
            continue;
        auto source = capturio::OpenDevice(device);
        if (!source || source->Inputs().empty())
            continue;
        SCOPED_TRACE(device.path);
        // Choosing the current input again is always taken.
        EXPECT_TRUE(source->SetInput(source->Input()));
        // With fewer than two inputs no dialog is shown, as the test above expects, so only the
        // SetInput check applies.
        if (source->Inputs().size() < 2)
            continue;
        QStringList expected;
        for (const std::string& name : source->Inputs())
            expected << QString::fromStdString(name);
        DialogVisit visit;
        QTimer timer;
        timer.setSingleShot(true);
        // The current input is chosen again; setCurrentIndex does not signal an unchanged index,
        // so Cancel leaves the real device as it was.
        QObject::connect(&timer, &QTimer::timeout, [&] { VisitDialog(visit, source->Input(), false); });
        timer.start(0);
        EXPECT_TRUE(crossbar::OpenCrossbar(device.path, true, 0));
        EXPECT_EQ(visit.inputs, expected);
        ++checked;
    }
    if (!checked)
        GTEST_SKIP() << "no V4L2 device here has inputs to choose from";
}
