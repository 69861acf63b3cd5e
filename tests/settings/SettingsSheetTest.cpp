// The settings sheet, its page base, the delay selector and the motion and capture pages, over a
// recording host.
#include "platform/MessageBox.h"
#include "scheduler/PrPgDateRecurBasic.h"
#include "scheduler/PrShtDateRecur.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/DelaySelector.h"
#include "settings/SettingsSurveillanceCapture.h"
#include "settings/SettingsSurveillanceMotion.h"
#include "tests/settings/SettingsTestHost.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

using namespace corvanta::test;

namespace {

std::string TreeText(QTreeWidget* tree) {
    std::string text;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() +
                (item->isSelected() ? "*" : "") + "\n";
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return text;
}

std::string TreeWithSelection(const char* selected) {
    std::string text =
        "Surveillance\n  Motion\n  Capture\n  Alarms\n    E-mail\n    FTP\n    Sound\n    Pager\n"
        "  Guard Tour\nHardware\n  Tiltrax\n  Camera\n  Zoom Device\n  System Info\n"
        "Remote Access\n  Skeyra Live Cams\n";
    const std::string item = std::string(selected) + "\n";
    text.insert(text.find(item) + item.size() - 1, "*");
    return text;
}

} // namespace

// Each case opens a fresh sheet. A null page falls back to Motion because SheetUnderTest makes
// Motion active before applying the asked page.
TEST(SettingsSheet, OpensOnTheAskedPageWithItsItemSelected) {
    const struct {
        const CRuntimeClass* asked;
        const char* item;
    } cases[] = {
        {nullptr, "Motion"},
        {RUNTIME_CLASS(CSettingsHardwareZoomsource), "Zoom Device"},
        {RUNTIME_CLASS(CSettingsSurveillanceAlarmsFTP), "FTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        RecordingHost host;
        SheetUnderTest s(host, c.asked);
        EXPECT_EQ(s.sheet.windowTitle(), "Lumivue: cam1 - Settings");
        // The whole tree is compared as one string, so a wrong selection, a missing item or a
        // misplaced item all fail here.
        EXPECT_EQ(TreeText(s.sheet.Tree()), TreeWithSelection(c.item));
        EXPECT_EQ(s.sheet.GetActivePageClass(),
                  c.asked ? c.asked : RUNTIME_CLASS(CSettingsSurveillanceMotion));
        // Only the page shown was built.
        int built = 0;
        // Exactly one page is created: the one shown. The other pages are built only when they are
        // first shown.
        for (int i = 0; i < s.sheet.GetPageCount(); ++i)
            built += s.sheet.GetPage(i)->IsCreated() ? 1 : 0;
        EXPECT_EQ(built, 1);
    }
}

// DoModal records each run. A runner set beforehand gets the sheet once it is visible. A non-zero
// recorded answer makes DoModal return that answer at once, without showing anything.
TEST(SettingsSheet, RunsAreRecordedAndARunnerDrivesTheShownSheet) {
    RecordingHost host;
    // With 0 the sheet is really shown and the runner below drives it. Compare the IDCANCEL run
    // further down, which shows nothing.
    CSettingsTreePropSheet::SetRecordedAnswer(0);
    // The runner and the recorded answer are static, so they outlive this test. Both are put back
    // (nullptr, 0) before the test ends so that later tests show their sheets normally.
    CSettingsTreePropSheet::SetRunner([](CSettingsTreePropSheet& sheet) {
        EXPECT_TRUE(sheet.isVisible());
        sheet.PressOk();
    });
    CSettingsTreePropSheet sheet("Lumivue: cam1 - Settings", 0, 0, &host);
    for (const CRuntimeClass* pageClass : kSettingsPageClasses)
        sheet.AddPage(pageClass);
    sheet.SetActivePage(RUNTIME_CLASS(CSettingsHardwareCamera));
    EXPECT_EQ(sheet.DoModal(), IDOK);
    CSettingsTreePropSheet::SetRunner(nullptr);
    // Requests() keeps every run in order, so back() is the run just made.
    const SettingsSheetRequest request = CSettingsTreePropSheet::Requests().back();
    EXPECT_EQ(request.caption, "Lumivue: cam1 - Settings");
    EXPECT_EQ(request.activePage, RUNTIME_CLASS(CSettingsHardwareCamera));
    EXPECT_EQ(request.pages, std::vector<const CRuntimeClass*>(std::begin(kSettingsPageClasses),
                                                               std::end(kSettingsPageClasses)));
    // A recorded answer shows nothing.
    CSettingsTreePropSheet::SetRecordedAnswer(IDCANCEL);
    CSettingsTreePropSheet quiet("Quiet", 0, 0, &host);
    quiet.AddPage(RUNTIME_CLASS(CSettingsSurveillanceMotion));
    EXPECT_EQ(quiet.DoModal(), IDCANCEL);
    EXPECT_FALSE(quiet.GetPage(0)->IsCreated());
    // Put back so that later sheets are shown, not answered from the record.
    CSettingsTreePropSheet::SetRecordedAnswer(0);
}

// Apply is enabled by the modified state of the page now shown, not of any page. Pressing it
// applies only that page.
TEST(SettingsSheet, ApplyFollowsTheShownPageAndAppliesItAlone) {
    RecordingHost host;
    SheetUnderTest s(host);
    // The plain parents show the empty-page text and never enable Apply.
    for (const char* parent : {"Surveillance", "Alarms", "Hardware"}) {
        CSettingsTreePropPage* page = s.Select(parent);
        ASSERT_NE(page, nullptr) << parent;
        EXPECT_EQ(page->findChild<QLabel*>("emptyPageText")->text().toStdString(),
                  std::string("Please select a child item of '") + parent + "'.");
        EXPECT_FALSE(s.ApplyOn()) << parent;
    }
    // An edit, a switch away and back.
    auto* email = s.Select("E-mail");
    // The clicks and typing below mark the E-mail page as modified.
    email->Control<QCheckBox>(297)->click();
    Type(email->Control<QLineEdit>(1018), "a@x.org");
    Type(email->Control<QLineEdit>(232), "smtp.x.org");
    Type(email->Control<QLineEdit>(234), "Seen");
    EXPECT_TRUE(s.ApplyOn());
    auto* threshold = s.Select("Motion")->Control<QComboBox>(293);
    // Motion is unmodified, so Apply goes off even though E-mail still holds edits.
    EXPECT_FALSE(s.ApplyOn());
    // Choose also emits activated, so the page reacts as it would to a user's pick. Motion now
    // holds 45 but is never applied, so the tree keeps the default 20.
    Choose(threshold, threshold->findText("45"));
    s.Select("E-mail");
    EXPECT_TRUE(s.ApplyOn());

    // Apply: the e-mail page only, into the tree, without its checks (the address is emptied).
    email->Control<QLineEdit>(1018)->clear();
    platform::CMessageBoxRecorder boxes;
    QTest::mouseClick(s.sheet.ApplyButton(), Qt::LeftButton);
    // No message box appears even with the address empty: Apply stores the page without running
    // its checks.
    EXPECT_TRUE(boxes.Records().empty());
    EXPECT_FALSE(s.ApplyOn());
    EXPECT_EQ(host.root.GetString("Alarms\\EmailAlarmSubject"), "Seen");
    EXPECT_EQ(host.root.GetDWord("Tracking\\DetectionThreshold"), 20u);
    // Applying E-mail only writes to the tree. None of the host's logged actions run, and Motion's
    // threshold is not sent.
    EXPECT_TRUE(host.Take().empty());
    email->Control<QLineEdit>(1018)->setText("a@x.org");
    s.Select("Motion");
    // Motion still holds its unapplied 45, so showing it turns Apply back on.
    EXPECT_TRUE(s.ApplyOn());
    // Cancel keeps what Apply put in the tree.
    s.sheet.PressCancel();
    EXPECT_EQ(host.root.GetString("Alarms\\EmailAlarmSubject"), "Seen");
    EXPECT_EQ(host.root.GetDWord("Tracking\\DetectionThreshold"), 20u);
}

// ShowErrorBalloon on a page that is not shown first switches the sheet to that page. It keeps the
// balloon's HTML as given.
TEST(SettingsSheet, AnErrorBalloonShowsItsPageFirst) {
    RecordingHost host;
    SheetUnderTest s(host);
    auto* capture = s.Select("Capture");
    s.Select("Motion");
    EXPECT_TRUE(
        capture->ShowErrorBalloon(capture->Control<QWidget>(1120), "<b>Invalid</b><br><hr><br>Too small"));
    EXPECT_EQ(s.sheet.GetActivePage(), capture);
    EXPECT_EQ(capture->LastBalloon(), "<b>Invalid</b><br><hr><br>Too small");
}

TEST(SettingsSheet, OkAppliesThePagesThatWereShownOnly) {
    RecordingHost host;
    SheetUnderTest s(host);
    // Only Motion was ever shown, because the sheet opens on it. OK therefore applies Motion
    // alone.
    s.sheet.PressOk();
    EXPECT_EQ(s.sheet.result(), QDialog::Accepted);
    // The motion page applied; the capture page, never shown, reopens nothing.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"threshold 20"}));
}

// Each schedule button knows its schedule name, its message number and its caption. The caption is
// reused in the editor's title.
TEST(SettingsSheet, ScheduleButtonsCarryTheirScheduleAndOpenItsEditor) {
    const struct {
        const char* item;
        int id;
        const char* name;
        int message;
        const char* caption;
    } cases[] = {
        {"Motion", 283, "SCHEDULE_MOTION_DETECTION", 1029, "Motion Detection"},
        {"Capture", 254, "SCHEDULE_STILLNESS_CAPTURE", 1030, "Stillness Capture"},
        {"Capture", 256, "SCHEDULE_MOTION_CAPTURE", 1031, "Motion Capture"},
        {"E-mail", 282, "SCHEDULE_EMAIL_ALARM", 1027, "E-mail Alarm"},
        {"FTP", 284, "SCHEDULE_FTP_ALARM", 1026, "FTP Alarm"},
        {"Sound", 1397, "SCHEDULE_SOUND_ALARM", 1025, "Sound Alarm"},
        {"Pager", 1399, "SCHEDULE_PAGER_ALARM", 1028, "Pager Alarm"},
    };
    // The clock outlives the host's scheduler thread, which waits on it.
    FixedNow now{Date(2009, 6, 10, 12)};
    // The host is declared after the clock, so it and its scheduler thread are destroyed before
    // the clock.
    RecordingHost host;
    SheetUnderTest s(host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        auto* button = s.Select(c.item)->Control<CScheduleButtonST>(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetScheduleName(), c.name);
        EXPECT_EQ(button->GetScheduleMessage(), c.message);
        EXPECT_EQ(button->GetScheduleCaption(), c.caption);
        // No schedule exists yet, so the summary tooltip gives the always-on text.
        button->RefreshSummary();
        EXPECT_EQ(button->toolTip().toStdString(), "No schedules defined, service is ON all day.");
        std::unique_ptr<CPrShtDateRecur> editor = button->CreateSheet();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle().toStdString(), std::string("Specify when ") + c.caption + " is ON");
    }
    // A schedule made on Motion reports to the main window with 1029.
    auto* page = s.Select("Motion");
    // Control 283 is enabled only in the 1552 and 1553 modes (see the motion tests). Without this
    // click, the press below would do nothing.
    page->Control<QRadioButton>(1553)->click();
    // This must be registered before the click, because the click blocks inside the editor's modal
    // loop until the handler closes it.
    WhenModal([](QDialog* dialog) {
        auto* editor = qobject_cast<CPrShtDateRecur*>(dialog);
        ASSERT_TRUE(editor);
        // The editor's pages appear after it opens, so the handler waits up to 10000 ms for both
        // of them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->GetPageCount() == 2; }, 10000));
        auto* first = qobject_cast<CPrPgDateRecurBasic*>(editor->GetActivePage());
        ASSERT_TRUE(first);
        QTest::mouseClick(static_cast<QCheckBox*>(first->Control(1555)), Qt::LeftButton);
        QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(page->Control<CScheduleButtonST>(283), Qt::LeftButton);
    // Exactly one schedule was stored by the editor's OK.
    ASSERT_EQ(host.scheduler->GetCount(), 1);
    // The scheduler was made paused, so the check runs only when called here, at the fixed time.
    host.scheduler->GetThread()->CheckSchedules();
    EXPECT_EQ(host.window.Take(), (std::vector<Post>{{host.window.Id(), 1029u, 1, 0}}));
}

// Load maps stored seconds to an entry position and a unit (0 seconds, 1 minutes, 2 hours). 20 s
// shows at position 19 in seconds, 300 s at 4 in minutes and 7200 s at 1 in hours. 1800 s is 30
// minutes, which has no entry, so it gives -1 in minutes.
TEST(DelaySelector, ShowsAndStoresByTheEntrysPosition) {
    const struct {
        DWORD stored;
        int position;
        int unit;
    } loads[] = {{20, 19, 0}, {300, 4, 1}, {7200, 1, 2}, {1800, -1, 1},
                 {0, -1, 0},  {59, -1, 0}, {3600, 0, 2}};
    for (const auto& c : loads) {
        const DelaySelector::Selection selection = DelaySelector::Load(c.stored);
        EXPECT_EQ(selection.position, c.position) << c.stored;
        EXPECT_EQ(selection.unit, c.unit) << c.stored;
    }
    const struct {
        int position;
        const char* unit;
        DWORD before;
        DWORD stored;
    } stores[] = {
        {20, "minute(s)", 0, 1260}, // "25" is the 21st entry
        {0, "second(s)", 5, 1},        {1, "hour(s)", 5, 7200}, {27, "", 5, 28},
        {-1, "minute(s)", 1800, 1800}, // no entry: the stored delay stays
    };
    // Store uses position + 1 times the unit, not the entry's text. Position 20 shows "25" but
    // stores 21 × 60 = 1260. Position 27 with no unit stores 28, and -1 returns the earlier value.
    for (const auto& c : stores)
        EXPECT_EQ(DelaySelector::Store(c.position, c.unit, c.before), c.stored) << c.position << c.unit;
    EXPECT_EQ(DelaySelector::NumberTexts()[20], "25");
    // 28 entries give positions 0 to 27.
    EXPECT_EQ(DelaySelector::NumberTexts().size(), 28u);
}

// A mode click marks the page as modified. OnApply then sends the threshold first and only
// afterwards switches tracking. The tracking calls therefore come from OnApply, after "threshold
// 20", and not from the click.
TEST(MotionPage, ModesSwitchTrackingAsTheirAnalysisBitAsks) {
    const struct {
        DWORD from;
        int button;
        std::vector<std::string> log;
        bool modified;
    } cases[] = {
        {1, 1551, {"tracking on"}, true},                 // None to Color Tracking
        {2, 1553, {"tracking off", "tracking on"}, true}, // Color Tracking to Motion Detection
        {6, 1550, {"tracking off"}, true},                // Motion Detection to None
        {14, 1552, {}, false},                            // the same mode again
        {0, 1551, {"tracking on"}, true},                 // the registered default shows "None"
        {0, 1550, {}, true},                              // from 0, "None" switches nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.button));
        RecordingHost host;
        host.root.SetDWord("Tracking\\TrackingMode", c.from, 0);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceMotion>("Motion");
        ASSERT_NE(page, nullptr);
        if (c.from == 0) {
            for (int id : {1550, 1551, 1552, 1553})
                EXPECT_EQ(page->Control<QRadioButton>(id)->isChecked(), id == 1550) << id;
        }
        page->Control<QRadioButton>(c.button)->click();
        EXPECT_EQ(page->IsModified() != FALSE, c.modified);
        // The Motion schedule button (283) is enabled only for the 1553 and 1552 modes.
        EXPECT_EQ(page->Control<QWidget>(283)->isEnabled(), c.button == 1553 || c.button == 1552);
        page->OnApply();
        std::vector<std::string> log = host.Take();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "threshold 20");
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.log);
    }
    // A threshold is in force at once, without a restart.
    RecordingHost host;
    host.root.SetDWord("Tracking\\TrackingMode", 6, 0);
    SheetUnderTest s(host);
    auto* threshold = s.Select("Motion")->Control<QComboBox>(293);
    Choose(threshold, threshold->findText("45"));
    EXPECT_TRUE(s.ApplyOn());
    QTest::mouseClick(s.sheet.ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"threshold 45"}));
    EXPECT_EQ(host.root.GetDWord("Tracking\\DetectionThreshold"), 45u);
}

// The shown button follows the stored bits. Extra bits such as 1 or 16 do not change it: 30 (16 +
// 8 + 4 + 2) shows the same button as 14.
TEST(MotionPage, EveryStoredModeShowsTheButtonOfWhatTheCameraRuns) {
    // The bits as the camera reads them: 2 runs the tracking engine, 4 detects motion, 8 follows it.
    const struct {
        DWORD stored;
        int shown;
    } cases[] = {{0, 1550},  {1, 1550}, {4, 1550}, {2, 1551},  {3, 1551},
                 {10, 1551}, {6, 1553}, {7, 1553}, {14, 1552}, {30, 1552}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RecordingHost host;
        host.root.SetDWord("Tracking\\TrackingMode", c.stored, 0);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceMotion>("Motion");
        ASSERT_NE(page, nullptr);
        for (int id : {1550, 1551, 1552, 1553})
            EXPECT_EQ(page->Control<QRadioButton>(id)->isChecked(), id == c.shown) << id;
        EXPECT_EQ(page->Control<QWidget>(283)->isEnabled(), c.shown == 1553 || c.shown == 1552);
        // Shown, not chosen: the stored mode stays until a button is clicked.
        EXPECT_FALSE(page->IsModified());
        page->OnApply();
        // Applying an unchanged page writes back the exact stored value, extra bits included.
        EXPECT_EQ(host.root.GetDWord("Tracking\\TrackingMode"), c.stored);
    }
}

// Leaving the page runs its checks. The disk limit is checked before the interval, so "0" with
// "49" reports only the limit. The sheet stays on the page, with focus in the rejected field.
TEST(CapturePage, ChecksTheLimitBeforeTheInterval) {
    const struct {
        const char* limit;
        const char* interval;
        const char* message; // null: accepted
        int focus;
    } cases[] = {
        {"600", "49", "Time interval should be at least 1/20 second (50 ms).", 1117},
        {"600", "50", nullptr, 0},
        {"0", "49", "Free disk space limit should be a positive number.", 1120},
        {"abc", "50", "Free disk space limit should be a positive number.", 1120},
        {"12MB", "75ms", nullptr, 0}, // the leading digits count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " " + c.interval);
        RecordingHost host;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceCapture>("Capture");
        page->Control<QCheckBox>(289)->click();
        Type(page->Control<QLineEdit>(1120), c.limit);
        Type(page->Control<QLineEdit>(1117), c.interval);
        platform::CMessageBoxRecorder boxes;
        // Selecting another item is what makes the capture page validate.
        s.Select("Motion");
        if (!c.message) {
            EXPECT_TRUE(boxes.Records().empty());
            EXPECT_EQ(s.sheet.GetActivePageClass(), RUNTIME_CLASS(CSettingsSurveillanceMotion));
            continue;
        }
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, c.message);
        EXPECT_EQ(boxes.Records()[0].caption, "Invalid Value");
        EXPECT_EQ(boxes.Records()[0].type, MB_ICONERROR);
        EXPECT_EQ(s.sheet.GetActivePage(), page);
        EXPECT_EQ(page->window()->focusWidget(), page->Control<QWidget>(c.focus));
    }
}

// Bytes become whole MB by dropping the lower 20 bits. The percent comes from the bytes, so a 512
// KB volume shows 0 / 0 MB yet 50 %, and a zero total shows 0 %. 3 << 40 bytes is 3 × 1048576 =
// 3145728 MB.
TEST(CapturePage, ShowsTheDiskAndFreeSpace) {
    const struct {
        std::uint64_t freeBytes, totalBytes;
        const char* text;
    } cases[] = {
        {2000ull << 20, 8000ull << 20, "2000 / 8000 MB (25 % Free)"},
        {256ull << 10, 512ull << 10, "0 / 0 MB (50 % Free)"}, // a 512 KB volume
        {0, 0, "0 / 0 MB (0 % Free)"},
        {3ull << 40, 4ull << 40, "3145728 / 4194304 MB (75 % Free)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSettingsSurveillanceCapture::FreeSpaceText(c.freeBytes, c.totalBytes), c.text);

    RecordingHost host;
    host.motionMB = 3;
    host.stillnessMB = 5;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsSurveillanceCapture>("Capture");
    // The folders differ, so both archives are summed: 3 + 5 = 8 MB.
    EXPECT_EQ(page->Control<QLineEdit>(1516)->text(), "8 MB");
    EXPECT_EQ(page->Control<QLineEdit>(1517)->text(), "2000 / 8000 MB (25 % Free)");
    // Free space is asked for the stillness directory.
    EXPECT_EQ(host.spaceAskedFor, host.root.GetString("Capture\\Stillness\\Directory"));
    // One folder counts once; a query that fails keeps the text.
    host.sameFolder = TRUE;
    host.spaceKnown = false;
    page->UpdateDiskDisplay();
    // With one folder, only archive 1's size (3 MB) is shown.
    EXPECT_EQ(page->Control<QLineEdit>(1516)->text(), "3 MB");
    EXPECT_EQ(page->Control<QLineEdit>(1517)->text(), "2000 / 8000 MB (25 % Free)");
}

// The chosen folder goes into the field without marking the page as modified. OK still applies the
// capture page, because it was shown.
TEST(CapturePage, ANewMotionFolderIsStoredAndReopened) {
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsSurveillanceCapture>("Capture");
    const QString chosen = QString::fromStdString(DataRoot()) + "/motion-elsewhere";
    // The folder must exist for the dialog to accept it as a selection.
    ASSERT_TRUE(QDir().mkpath(chosen));
    QString title;
    // This is registered before the click, since the click blocks in the dialog's modal loop.
    WhenModal([&](QDialog* dialog) {
        auto* picker = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(picker);
        title = picker->windowTitle();
        picker->selectFile(chosen);
        dialog->accept();
    });
    QTest::mouseClick(page->Control<QPushButton>(1546), Qt::LeftButton);
    EXPECT_EQ(title, "Please select the directory where Motion Capture should be stored.");
    EXPECT_EQ(page->Control<QLineEdit>(292)->text(), chosen);
    EXPECT_FALSE(page->IsModified()); // choosing a folder marks nothing
    s.sheet.PressOk();
    EXPECT_EQ(host.root.GetString("Capture\\Motion\\Directory"), chosen.toStdString());
    // "threshold 20" comes from Motion, shown when the sheet opened. The rest comes from applying
    // the capture page: the stillness thread, then reopening archives 0 and 1.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"threshold 20", "stillness 0", "reopen 0", "reopen 1"}));
}
