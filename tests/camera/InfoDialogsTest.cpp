/*
 * Drives the camera's small dialogs under a real event loop and checks what they return, show and
 * post. Each modal case schedules its actions with Soon before DoModal, because DoModal blocks
 * until the dialog's loop ends. Button finds a push button by its exact text, ampersand included.
 * The info dialog is checked for its countdown result in each mode and for lines shown whole. The
 * FTP error dialog and the motion-threshold hint are checked for what they post to a
 * RecordingWindow owner, and the no-space dialog for hiding and for its destruction callback.
 */
#include "camera/FtpErrDlg.h"
#include "camera/InfoDlg.h"
#include "camera/MotionThresholdSettingEnableDlg.h"
#include "camera/NoSpaceDlg.h"
#include "camera/RegisteredMessages.h"
#include "platform/MessageBox.h"
#include "tests/camera/CameraTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

using namespace corvanta::test;

namespace {

// Runs fn on the dialog that is about to run modally, once its loop runs.
template <typename Dialog> void Soon(Dialog& dialog, std::function<void(Dialog&)> fn, int ms = 0) {
    // The timer is parented to the dialog, so it fires inside that dialog's modal loop and is
    // dropped with it. fn is captured by value because Soon returns before it runs, while dialog
    // is captured by reference and must outlive the timer.
    QTimer::singleShot(ms, &dialog, [&dialog, fn] { fn(dialog); });
}

// Returns the first push button whose text equals text exactly, mnemonic ampersand included, or
// nullptr; callers dereference the result without a check.
QPushButton* Button(QWidget& dialog, const QString& text) {
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// Each case runs with nothing scheduled, so only the countdown can end it: mode 0 gives IDOK, mode
// 1 IDCANCEL and mode 2 kCountdownEnded, and a label reading "00" shows it counted down to zero.
TEST(InfoDlg, CountdownAnswersByItsModeAndAClickStopsIt) {
    // The tick interval is set before any dialog is built, so every case below counts at it.
    CInfoDlg::SetTickInterval(5);
    struct Case {
        int mode;
        int result;
    } cases[] = {{0, IDOK}, {1, IDCANCEL}, {2, CInfoDlg::kCountdownEnded}};
    for (const auto& c : cases) {
        CInfoDlg dialog;
        dialog.m_text1 = "No camera answered.";
        // Empty button texts; only the mode differs between the cases.
        dialog.SetInfo("", "", c.mode);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.mode;
        EXPECT_TRUE(dialog.findChildren<QLabel*>().size() >= 3);
        bool sawZero = false;
        for (auto* label : dialog.findChildren<QLabel*>())
            sawZero |= label->text() == "00";
        EXPECT_TRUE(sawZero);
    }

    // A click on the dialog body at (2, 2) comes first and is expected to stop the countdown and
    // blank every label; the Quit press 400 ms later then decides the result, IDCANCEL.
    CInfoDlg clicked;
    clicked.SetInfo("Retry", "Quit", 0);
    Soon<CInfoDlg>(clicked, [](CInfoDlg& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(2, 2)); });
    // Long after the countdown would have ended, only a button ends the dialog.
    Soon<CInfoDlg>(
        clicked, [](CInfoDlg& d) { Button(d, "Quit")->click(); }, 400);
    EXPECT_EQ(clicked.DoModal(), IDCANCEL);
    for (auto* label : clicked.findChildren<QLabel*>())
        EXPECT_TRUE(label->text().isEmpty());
}

// The lines are shown whole, each as wide as its text, however long.
TEST(InfoDlg, EveryLineShowsWhole) {
    CInfoDlg dialog;
    dialog.m_text1 = "The selected camera cannot be used!";
    dialog.m_text2 = "Please re-Select a camera or Continue without one.";
    dialog.m_text3 = "Your camera may be in use by another application.";
    dialog.SetInfo("&Select", "&Continue", 1);
    // Texts of visible labels at least as wide as their text's horizontal advance, collected
    // inside the modal loop while the dialog is shown.
    std::vector<std::string> whole;
    Soon<CInfoDlg>(dialog, [&](CInfoDlg& d) {
        for (auto* label : d.findChildren<QLabel*>())
            if (label->isVisible() && label->width() >= label->fontMetrics().horizontalAdvance(label->text()))
                whole.push_back(label->text().toStdString());
        Button(d, "&Continue")->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Each of the three lines must be among the whole labels by its exact text.
    for (const std::string* line : {&dialog.m_text1, &dialog.m_text2, &dialog.m_text3})
        EXPECT_NE(std::find(whole.begin(), whole.end(), *line), whole.end()) << *line;
}

// Two OK presses, with the box checked and then unchecked, then one close: the owner must get
// exactly two FTP_DONE posts, the first with wParam 1024 and lParam 1, the second with lParam 0,
// and none from the close.
TEST(FtpErrDlg, OkPostsTheCheckBoxAndTheCloseBoxPostsNothing) {
    RegisterMessages();
    RecordingWindow owner;
    UINT ftpDone = RegMsg("FTP_DONE");
    for (bool checked : {true, false}) {
        CFtpErrDlg dialog("Incorrect DNS/port num/userid/password of Host 1!", ftpDone, owner.Id());
        Soon<CFtpErrDlg>(dialog, [checked](CFtpErrDlg& d) {
            d.findChild<QCheckBox*>()->setChecked(checked);
            Button(d, "OK")->click();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
    CFtpErrDlg closed("error", ftpDone, owner.Id());
    Soon<CFtpErrDlg>(closed, [](CFtpErrDlg& d) { d.close(); });
    closed.DoModal();
    // Posts arrive asynchronously: WaitFor until two are in, then one more event pass lets a stray
    // third post land before the exact count is asserted.
    WaitFor([&] { return owner.received.size() >= 2; });
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.received.size(), 2u);
    EXPECT_EQ(owner.received[0].message, ftpDone);
    EXPECT_EQ(owner.received[0].wParam, 1024u);
    EXPECT_EQ(owner.received[0].lParam, 1);
    EXPECT_EQ(owner.received[1].lParam, 0);
}

// Two Done presses and a close request must produce one CLOSE_MTSED post in all.
TEST(MotionThresholdHint, PostsCloseOnlyOnce) {
    RegisterMessages();
    RecordingWindow owner;
    CMotionThresholdSettingEnableDlg hint;
    hint.SetOwner(owner.Id());
    hint.show();
    Button(hint, "Done")->click();
    Button(hint, "Done")->click();
    hint.close();
    EXPECT_TRUE(hint.isVisible()); // the owner ends it, not the dialog itself
    WaitFor([&] { return !owner.received.empty(); });
    // As above, the extra event pass gives a second post a chance to arrive before the count of
    // one is asserted.
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].message, RegMsg("CLOSE_MTSED"));
}

// The constructor's callback nulls the test's pointer; it must run on destruction and not when OK
// hides the dialog, which the non-null check between the click and the delete confirms.
TEST(NoSpaceDlg, OkHidesAndDestructionClearsTheOwnersReference) {
    CNoSpaceDlg* dialog = nullptr;
    dialog = new CNoSpaceDlg([&dialog] { dialog = nullptr; });
    dialog->show();
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    Button(*dialog, "OK")->click();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_NE(dialog, nullptr);
    delete dialog;
    EXPECT_EQ(dialog, nullptr);
}
