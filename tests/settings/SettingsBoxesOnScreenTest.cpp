// A settings page's message box on a real X screen under a window manager (openbox), answered as a
// person answers it: by a click through the X server on what the screen shows.
#include "platform/ForeignOwner.h"
#include "settings/SettingsRemoteAccess.h"
#include "tests/settings/SettingsTestHost.h"
#include "tests/support/ScreenInput.h"
#include "tests/support/WaitFor.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <sstream>

using namespace corvanta::test;

namespace {

// The X window whose name is exactly title, as xwininfo lists it; 0 while there is none.
unsigned long WindowNamed(const std::string& title) {
    std::istringstream tree(RunProgram({"/usr/bin/xwininfo", "-root", "-tree"}).out);
    for (std::string line; std::getline(tree, line);) {
        if (line.find(" \"" + title + "\":") == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        return std::stoul(id, nullptr, 16);
    }
    return 0;
}

// The client windows as the window manager stacks them, bottom first.
std::vector<unsigned long> Stacking() {
    const std::string out = RunProgram({"/usr/bin/xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).out;
    std::vector<unsigned long> windows;
    const std::size_t start = out.find('#');
    if (start == std::string::npos)
        return windows;
    std::istringstream list(out.substr(start + 1));
    for (std::string word; std::getline(list, word, ',');)
        windows.push_back(std::stoul(word, nullptr, 16));
    return windows;
}

// The window's place in the stacking order (-1 while the manager does not list it).
int StackPlace(const std::vector<unsigned long>& stacking, const QWidget& window) {
    const auto at = std::find(stacking.begin(), stacking.end(), static_cast<unsigned long>(window.winId()));
    return at == stacking.end() ? -1 : static_cast<int>(at - stacking.begin());
}

// The window the X server names as the window's transient parent; 0 for none.
unsigned long TransientFor(const QWidget& window) {
    const std::string out =
        RunProgram({"/usr/bin/xprop", "-id", std::to_string(window.winId()), "WM_TRANSIENT_FOR"}).out;
    const std::size_t at = out.find("# ");
    return at == std::string::npos ? 0 : std::stoul(out.substr(at + 2), nullptr, 16);
}

// The window stands where the program thinks it does: the X server shows its corner there, so a
// click at a point of it lands on that point (the manager places and moves windows after they show).
bool Settled(const QWidget& window) {
    std::istringstream info(RunProgram({"/usr/bin/xwininfo", "-id", std::to_string(window.winId())}).out);
    QPoint corner(-1, -1);
    for (std::string line; std::getline(info, line);) {
        if (line.find("Absolute upper-left X:") != std::string::npos)
            corner.setX(std::stoi(line.substr(line.find(':') + 1)));
        if (line.find("Absolute upper-left Y:") != std::string::npos)
            corner.setY(std::stoi(line.substr(line.find(':') + 1)));
    }
    return corner == window.mapToGlobal(QPoint(0, 0));
}

// The screen as the X server shows it, kept in the data root under that name (for a look at it:
// CORVANTA_KEEP_TEST_ROOT keeps the root).
void Grab(const std::string& name) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QString::fromStdString(DataRoot() + "/" + name + ".png"));
}

// Runs act on the first message box that shows, from the event loop (the box's own modal loop runs
// then); a box act left open is rejected, so that loop ends.
void WhenBox(std::function<void(QMessageBox*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible())
                box = found;
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        QPointer<QMessageBox> open = box;
        act(box);
        if (open && open->isVisible())
            open->reject();
    });
    poll->start();
}

} // namespace

// The sheet as the camera runs it for a panel's cell: application-modal, owned through the window
// system by another program's window. "Port is NOT available." from its remote access page is the
// sheet's box (its transient window for the X server too), the manager stacks it above the sheet,
// a click on its OK answers it, and the sheet then takes clicks again.
TEST(SettingsBoxesOnScreen, APagesBoxIsTheSheetsShowsAboveItAndAClickAnswersIt) {
    ScreenInput input;
    if (!input.Available())
        GTEST_SKIP() << "needs an X server with the test extension (the tests' WM option)";
    ChildProcess cell;
    ASSERT_TRUE(
        cell.Start({"/usr/bin/xmessage", "-name", "cellstandin", "-geometry", "300x200+10+10", "cell"}));
    unsigned long cellWindow = 0;
    ASSERT_TRUE(WaitFor([&] { return (cellWindow = WindowNamed("cellstandin")) != 0; }));
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));

    RecordingHost host;
    SheetUnderTest s(host, RUNTIME_CLASS(CSettingsRemoteAccess));
    s.sheet.hide();
    s.sheet.setWindowModality(Qt::ApplicationModal);
    s.sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.sheet));
    ASSERT_TRUE(platform::SetForeignOwner(&s.sheet, static_cast<std::uint32_t>(cellWindow), QPoint(40, 40)));
    ASSERT_TRUE(WaitFor([&] { return Settled(s.sheet); }));
    auto* page = qobject_cast<CSettingsRemoteAccess*>(s.sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    page->Control<QComboBox>(1540)->setEditText(QString::number(listener.serverPort()));

    bool shown = false, answered = false;
    WhenBox([&](QMessageBox* box) {
        shown = true;
        EXPECT_EQ(box->text(), "Port is NOT available.");
        EXPECT_EQ(box->parentWidget(), &s.sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(TransientFor(*box), static_cast<unsigned long>(s.sheet.winId()));
        ASSERT_TRUE(WaitFor([&] { return StackPlace(Stacking(), *box) >= 0 && Settled(*box); }));
        const std::vector<unsigned long> stacking = Stacking();
        EXPECT_GT(StackPlace(stacking, *box), StackPlace(stacking, s.sheet));
        Grab("box-over-sheet");
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        input.SingleClick(ok);
        answered = WaitFor([&] { return !box->isVisible(); });
    });
    input.SingleClick(page->Control<QPushButton>(286));
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_TRUE(answered);

    // The sheet is free again: its Cancel closes it.
    input.SingleClick(s.sheet.CancelButton());
    EXPECT_TRUE(WaitFor([&] { return !s.sheet.isVisible(); }));
}
