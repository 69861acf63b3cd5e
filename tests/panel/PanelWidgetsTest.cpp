// The panel's widgets: bitmap buttons and their regions, the text box, the clock strip's growth, the
// bottom panel's open and collapsed forms, and the system settings page's rules.
#include "common/PropertySheet.h"
#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/MyButton.h"
#include "panel/MyCheckButton.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/SystemSettingPage.h"
#include "panel/TextWnd.h"
#include "panel/TimePanel.h"
#include "platform/MessageWindow.h"
#include "tests/panel/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <tuple>
#include <vector>

namespace {

// A parent window that records the messages its children post or send.
class RecordingParent : public QWidget {
public:
    RecordingParent() {
        resize(800, 400);
        // Every message posted or sent to this window is kept in arrival order and answered with
        // 0.
        m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            messages.emplace_back(message, wParam, lParam);
            return 0;
        });
    }
    HWND Id() const { return m_window.Id(); }
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> messages;
    // The wParams of WM_APP+3 received so far, after the queue was run.
    std::vector<WPARAM> Clicks() {
        // Posted messages arrive only when the queue runs, so the queue is run before the list is
        // read.
        QCoreApplication::processEvents();
        std::vector<WPARAM> out;
        for (const auto& [message, wParam, lParam] : messages)
            if (message == WM_APP_BUTTON)
                out.push_back(wParam);
        return out;
    }

private:
    platform::CMessageWindow m_window;
};

// wParam 1 is the press and 2 the release. A point on the black body gives both; a corner outside
// the rounded mask gives nothing unless the button is rectangular.
TEST(PanelButton, MaskDecidesWhereClicksCount) {
    // The System button's corners are outside its rounded mask; its black body is inside.
    // (QTest takes a null point for the centre, so the corner is (1, 1).)
    const struct {
        BOOL rectangular;
        QPoint at;
        std::vector<WPARAM> clicks;
    } cases[] = {
        {FALSE, QPoint(4, 40), {1, 2}},
        {FALSE, QPoint(1, 1), {}},
        {TRUE, QPoint(1, 1), {1, 2}},
    };
    for (const auto& c : cases) {
        RecordingParent parent;
        auto* button = new CMyButton("System");
        ASSERT_TRUE(button->Create(&parent, 182, 181, 183, 184, 10, 10, IDC_SYSTEM, c.rectangular));
        // 90 x 80 comes from the button's bitmaps, not from the 10, 10 passed as its place.
        EXPECT_EQ(button->size(), QSize(90, 80));
        QTest::mouseClick(button, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(parent.Clicks(), c.clicks) << c.rectangular << " " << c.at.x();
        // Every message carries the button's id as lParam.
        for (const auto& [message, wParam, lParam] : parent.messages)
            EXPECT_EQ(lParam, IDC_SYSTEM);
    }
}

// The expected clicks are 1 for the left press and 3 for the right press. Leaving the button
// resets its state to 0, so the release outside adds no 2.
TEST(PanelButton, PressDragOutReleaseIsNoClickAndRightClickAlwaysCounts) {
    RecordingParent parent;
    auto* button = new CMyButton("1 Video");
    ASSERT_TRUE(button->Create(&parent, 164, 163, 165, 164, 10, 10, IDC_1_VIDEO, FALSE));
    const QPoint inside(4, 17);
    const QPoint outside(1, 1);
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button->State(), 1);
    // The left button stays held in the event's buttons, as a drag would have it.
    QMouseEvent move(QEvent::MouseMove, QPointF(outside), button->mapToGlobal(QPointF(outside)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
    EXPECT_EQ(button->State(), 0);
    // A right click while the left button is held.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(outside), button->mapToGlobal(QPointF(outside)),
                      Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &right);
    QTest::mouseRelease(button, Qt::LeftButton, {}, outside);
    EXPECT_EQ(parent.Clicks(), (std::vector<WPARAM>{1, 3}));
}

TEST(PanelButton, CheckButtonTogglesUnlessDisabled) {
    RecordingParent parent;
    auto* check = new CMyCheckButton("Talk", "Stop talking");
    ASSERT_TRUE(check->Create(&parent, 164, 167, 164, 170, 0, 0, 2001, TRUE));
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(20, 17));
    EXPECT_EQ(check->GetCheck(), 1);
    EXPECT_EQ(check->toolTip(), "Stop talking");
    ASSERT_EQ(parent.messages.size(), 1u);
    // A click toggles the check, switches the tooltip to the second text, and posts exactly one
    // WM_CHECK_BUTTON with the id as lParam.
    EXPECT_EQ(parent.messages[0], std::make_tuple(WM_CHECK_BUTTON, WPARAM(0), LPARAM(2001)));
    // While disabled, a click neither toggles the check nor posts anything.
    check->m_disabled = true;
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(20, 17));
    EXPECT_EQ(check->GetCheck(), 1);
    EXPECT_EQ(parent.messages.size(), 1u);
    // SetCheck changes the tooltip at once and sends nothing.
    check->SetCheck(0);
    EXPECT_EQ(check->toolTip(), "Talk");
    EXPECT_EQ(parent.messages.size(), 1u);
    // Non-black pixels of the region bitmap are the button: the rounded face's black body is not.
    auto* shaped = new CMyCheckButton("a", "b");
    ASSERT_TRUE(shaped->Create(&parent, 164, 167, 164, 170, 0, 50, 2002, FALSE));
    // The region bitmap's top-left pixel is not black, so it lies inside; (2, 30) falls on the
    // black body, which lies outside.
    EXPECT_TRUE(shaped->HitRegion().contains(QPoint(0, 0)));
    EXPECT_FALSE(shaped->HitRegion().contains(QPoint(2, 30)));
}

TEST(PanelTextWnd, LeftAlignedTextStartsTwoPixelsInsideTheBorder) {
    QWidget parent;
    parent.resize(200, 40);
    auto* box = new CTextWnd;
    // The colours are navy background, white border, then yellow text, as the pixel checks below
    // read them.
    ASSERT_TRUE(box->Create(&parent, QRect(0, 0, 200, 20), 7, -1, QColor(0, 0, 128), QColor(255, 255, 255),
                            QColor(255, 255, 0)));
    box->SetText("IIII");
    const QImage image = box->grab().toImage();
    int first = -1;
    // Scans columns from 1 inward, skipping the border, and stops at the first one holding a
    // yellow text pixel (high red, low blue). The break ends the row scan, and the first < 0 test
    // ends the column scan.
    for (int x = 1; x < image.width() - 1 && first < 0; ++x)
        for (int y = 1; y < image.height() - 1; ++y)
            if (QColor(image.pixel(x, y)).red() > 128 && QColor(image.pixel(x, y)).blue() < 100) {
                first = x;
                break;
            }
    // The text starts two pixels inside the border, plus whatever blank the glyph keeps at its
    // left, so a start between 2 and 6 passes.
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 6);
    EXPECT_EQ(QColor(image.pixel(0, 10)), QColor(255, 255, 255));
    EXPECT_EQ(QColor(image.pixel(100, 1)).blue(), 128);
}

TEST(PanelClock, TooNarrowStripGrowsLeftwardsAndInModeOneUpwards) {
    for (int mode : {0, 1}) {
        QWidget parent;
        parent.resize(600, 400);
        auto* strip = new CTimePanel;
        strip->SetPosition(mode);
        strip->Create(&parent);
        parent.show();
        // The strip takes its final size only after the parent is shown, so the test waits for it
        // instead of reading it at once.
        ASSERT_TRUE(WaitUntil([&] { return strip->width() > 10 && strip->height() > 10; }));
        // Both modes keep the right edge on the parent's last column, 599 of 600. Mode 0 sits at
        // the top; mode 1 sits at the bottom, 399 of 400.
        EXPECT_EQ(strip->geometry().right(), 599);
        if (mode == 0)
            EXPECT_EQ(strip->y(), 0);
        else
            EXPECT_EQ(strip->geometry().bottom(), 399);
    }
}

struct BottomPanelRig {
    // Settings are registered in memory without loading, then overridden before the panel is
    // built, so the panel reads these values at Create. It fills the bottom 100 pixels of an 800 x
    // 600 window.
    explicit BottomPanelRig(DWORD fullScreen, DWORD dontBother = 0) {
        settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
        RegisterPanelSettings(settings);
        settings.SetDWord("FullScreenMode", fullScreen, 0);
        settings.SetDWord("DontBotherMe", dontBother, 0);
        main.resize(800, 600);
        panel = new CBottomPanel(&settings, main.Id());
        panel->Create(&main, QRect(0, 500, 800, 100));
        main.show();
    }
    bool Shown(int id) { return panel->Button(id)->isVisible(); }
    void Click(int id) {
        CMyButton* button = panel->Button(id);
        // A pixel of the black body, away from the label.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    CSettings settings;
    RecordingParent main;
    CBottomPanel* panel = nullptr;
};

TEST(PanelBottomPanel, CollapseLeavesATwentyPixelBoxAtTheBottomRight) {
    for (DWORD fullScreen : {0u, 1u}) {
        BottomPanelRig rig(fullScreen);
        rig.panel->Open();
        EXPECT_EQ(rig.Shown(IDC_MINIMIZE_WINDOW), fullScreen != 0);
        EXPECT_EQ(rig.Shown(IDC_WINDOWIZE), fullScreen != 0);
        rig.Click(IDC_MINIMIZE_CONTROL);
        const QRect box = rig.panel->geometry();
        EXPECT_EQ(box.height(), 20);
        EXPECT_EQ(box.bottom(), 599);
        EXPECT_EQ(box.right(), 799);
        // Full screen keeps three 35-pixel buttons, 35 * 3 + 5 = 110 wide; otherwise only the
        // restore button is kept, 35 + 5 = 40.
        EXPECT_EQ(box.width(), fullScreen ? 35 * 3 + 5 : 35 + 5);
        EXPECT_TRUE(rig.Shown(IDC_RESTORE_CONTROL));
        for (int id : {IDC_MINIMIZE_CONTROL, IDC_SYSTEM, IDC_1_VIDEO, IDC_1_N_VIDEOS, IDC_ADD_CAMERA,
                       IDC_RESUME_PASSWORD})
            EXPECT_FALSE(rig.Shown(id)) << id;
        EXPECT_EQ(rig.Shown(IDC_MINIMIZE_WINDOW), fullScreen != 0);
        EXPECT_EQ(rig.Shown(IDC_WINDOWIZE), fullScreen != 0);
        EXPECT_EQ(rig.settings.GetDWord("BottomPanelOpen"), 0u);
        // Collapsing stores BottomPanelOpen as 0 and ends by posting WM_APP_PANEL with wParam 4.
        EXPECT_EQ(rig.main.messages.back(), std::make_tuple(WM_APP_PANEL, WPARAM(4), LPARAM(0)));
        rig.Click(IDC_RESTORE_CONTROL);
        // Restoring brings back the exact rectangle from Create and stores BottomPanelOpen as 1.
        EXPECT_EQ(rig.panel->geometry(), QRect(0, 500, 800, 100));
        EXPECT_EQ(rig.settings.GetDWord("BottomPanelOpen"), 1u);
    }
}

TEST(PanelBottomPanel, ButtonsPostTheirMessages) {
    // DontBotherMe 1 makes the resume-password button show.
    BottomPanelRig rig(0, 1);
    rig.panel->Open();
    const struct {
        int id;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {IDC_1_VIDEO, WM_APP_LAYOUT, 0},      {IDC_4_VIDEOS, WM_APP_LAYOUT, 1},
        {IDC_9_VIDEOS, WM_APP_LAYOUT, 2},     {IDC_1_3_VIDEOS, WM_APP_LAYOUT, 3},
        {IDC_6_VIDEOS, WM_APP_LAYOUT, 4},     {IDC_8_VIDEOS, WM_APP_LAYOUT, 5},
        {IDC_ADD_CAMERA, WM_APP_LAYOUT, 200}, {IDC_RESUME_PASSWORD, WM_APP_LAYOUT, 201},
    };
    EXPECT_TRUE(rig.Shown(IDC_RESUME_PASSWORD));
    for (const auto& c : cases) {
        rig.main.messages.clear();
        rig.Click(c.id);
        ASSERT_FALSE(rig.main.messages.empty()) << c.id;
        EXPECT_EQ(rig.main.messages.back(), std::make_tuple(c.message, c.wParam, LPARAM(0))) << c.id;
    }
    // After its click, the resume-password button is hidden.
    EXPECT_FALSE(rig.Shown(IDC_RESUME_PASSWORD));
}

// The system page in a sheet, as the main window runs it.
struct PageRig {
    // Loads stored values, registers to add any missing ones, then overrides the given values in
    // memory only. The sheet is shown and the queue run, so the page fills its controls before the
    // test reads them.
    explicit PageRig(const std::vector<std::pair<std::string, DWORD>>& values) {
        settings.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
        settings.Load();
        RegisterPanelSettings(settings);
        for (const auto& [name, value] : values)
            settings.SetDWord(name, value, 0);
        sheet = std::make_unique<CPropertySheet>("Settings");
        sheet->AddPage(new CSystemSettingPage(&settings, main.Id()));
        sheet->show();
        QCoreApplication::processEvents();
    }
    // Controls are found by object name, and each is named by its numeric id.
    template <typename T> T* Control(const char* id) { return sheet->findChild<T*>(id); }
    CSettings settings;
    RecordingParent main;
    std::unique_ptr<CPropertySheet> sheet;
};

TEST(PanelSystemPage, ShowsAndStoresValuesAsTheyAre) {
    PageRig rig({{"RollingTimeInterval", 90},
                 {"IsRollingEnabled", 1},
                 {"SpanMultiple", 1},
                 {"DontBotherMe", 1},
                 {"RememberDontBother", 1}});
    // 90 is shown as stored even though the interval's arrow keeps values between 1 and 60.
    EXPECT_EQ(rig.Control<QLineEdit>("1017")->text(), "90");
    EXPECT_TRUE(rig.Control<QScrollBar>("1016")->isEnabled());
    // One screen: span is disabled but keeps its value.
    EXPECT_FALSE(rig.Control<QCheckBox>("1074")->isEnabled());
    EXPECT_TRUE(rig.Control<QCheckBox>("1074")->isChecked());
    EXPECT_FALSE(rig.Control<QCheckBox>("1072")->isChecked());
    // Unchecking 1046 disables 1069 and leaves its mark.
    rig.Control<QCheckBox>("1046")->setChecked(false);
    EXPECT_FALSE(rig.Control<QCheckBox>("1069")->isEnabled());
    EXPECT_TRUE(rig.Control<QCheckBox>("1069")->isChecked());
    rig.sheet->PressOk();
    // After OK, the interval is stored unchanged, DontBotherMe becomes 0, and RememberDontBother
    // and SpanMultiple keep 1.
    EXPECT_EQ(rig.settings.GetDWord("RollingTimeInterval"), 90u);
    EXPECT_EQ(rig.settings.GetDWord("DontBotherMe"), 0u);
    EXPECT_EQ(rig.settings.GetDWord("RememberDontBother"), 1u);
    EXPECT_EQ(rig.settings.GetDWord("SpanMultiple"), 1u);
    DWORD protect = 7;
    // The default of 7 would survive only if the option were missing; OK stores it as 0.
    EXPECT_TRUE(rig.settings.GetDWord("ProtectReplayo", protect, 0));
    EXPECT_EQ(protect, 0u);
    QCoreApplication::processEvents();
    // Exactly these two posts, in this order, reach the main window on OK.
    const std::vector<std::tuple<UINT, WPARAM, LPARAM>> posts{{WM_APP_SHOW_DATETIME, 1, 0},
                                                              {WM_APP_SHOW_FRAME, 1, 0}};
    EXPECT_EQ(rig.main.messages, posts);
}

TEST(PanelSystemPage, OneArrowClickBringsTheIntervalIntoRange) {
    PageRig rig({{"RollingTimeInterval", 90}, {"IsRollingEnabled", 1}});
    // One arrow step from 90 should give a value between 1 and 60, and OK stores the value shown.
    rig.Control<QScrollBar>("1016")->triggerAction(QAbstractSlider::SliderSingleStepSub);
    const int shown = rig.Control<QLineEdit>("1017")->text().toInt();
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 60);
    rig.sheet->PressOk();
    EXPECT_EQ(rig.settings.GetDWord("RollingTimeInterval"), static_cast<DWORD>(shown));
}

TEST(PanelSystemPage, AutoScanSwitchEnablesTheInterval) {
    // With AutoScan off, the interval box starts disabled; checking 1014 enables both the box and
    // its scroll bar.
    PageRig rig({{"IsRollingEnabled", 0}});
    EXPECT_FALSE(rig.Control<QLineEdit>("1017")->isEnabled());
    rig.Control<QCheckBox>("1014")->setChecked(true);
    EXPECT_TRUE(rig.Control<QLineEdit>("1017")->isEnabled());
    EXPECT_TRUE(rig.Control<QScrollBar>("1016")->isEnabled());
}

} // namespace
