// The clip dialogs: the capture setup's loading, repairs, range checks and storing; the audio
// format's cards, sliders and storing over a fake mixer; the recording window's texts, its Stop and
// its close while the updater runs or is held at work.
#include "common/Settings.h"
#include "platform/FakeMixer.h"
#include "platform/MessageBox.h"
#include "recording/AudioFormatDlg.h"
#include "recording/CapSetupDlg.h"
#include "recording/ClipFile.h"
#include "recording/RecDlg.h"
#include "recording/RecordingOwner.h"
#include "tests/support/HeldClock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserSpace.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <fstream>

using namespace corvanta::test;

namespace {

// Looks up a dialog control by object name, "c" followed by its numeric id, so "405" finds "c405".
// The result is null when no child of type W has that name.
template <typename W> W* Control(QWidget& dialog, const char* id) {
    return dialog.findChild<W*>(QString("c") + id);
}

// Each test gets fresh settings holding the capture defaults, and a recorder that takes the
// dialogs' message boxes. The recorder keeps their texts and gives the answer set with SetAnswer.
class ClipDialogs : public ::testing::Test {
protected:
    // Registers every key the capture and audio dialogs read: 30 s time, 15 fps, audio on, 16-bit,
    // 11025 Hz, 2 channels, and a clip path under the data root.
    void SetUp() override {
        settings.RegisterDWord("Capture\\Video\\SaveToDisk", 1, 0);
        settings.RegisterString("Capture\\Video\\Filename", DataRoot() + "/clip.avi", 0);
        settings.RegisterDWord("Capture\\Video\\TimeLimit", 0, 0);
        settings.RegisterDWord("Capture\\Video\\Time", 30, 0);
        settings.RegisterDWord("Capture\\Video\\FrameRate", 15, 0);
        settings.RegisterDWord("Capture\\Audio\\Enable", 1, 0);
        settings.RegisterDWord("Capture\\Audio\\Sample", 16, 0);
        settings.RegisterDWord("Capture\\Audio\\Freq", 11025, 0);
        settings.RegisterDWord("Capture\\Audio\\Channels", 2, 0);
    }
    CSettings settings;
    platform::CMessageBoxRecorder boxes;
};

} // namespace

TEST_F(ClipDialogs, TheCaptureSetupLoadsRepairsChecksRangesAndStores) {
    // A stored frequency in hertz reads as its code; an unknown one as 44.
    for (const auto& [stored, code] : std::vector<std::pair<DWORD, int>>{{11025, 11}, {22, 22}, {8000, 44}}) {
        // The frequency can be stored either in hertz or as a code. Accepting with the other
        // defaults copies it into Record().frequencyCode: 11025 becomes 11, 22 stays 22, and 8000
        // falls back to 44.
        settings.SetDWord("Capture\\Audio\\Freq", stored, 0);
        CCapSetupDlg dialog(&settings, nullptr, true, "cam1");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << stored;
        EXPECT_EQ(dialog.Record().frequencyCode, code) << stored;
        EXPECT_EQ(dialog.windowTitle(), "Lumivue: cam1 - Capture Video");
    }

    // Out of range: the range box, the dialog stays, nothing stored.
    for (const char* rate : {"0", "101", "x"}) {
        CCapSetupDlg dialog(&settings, nullptr, true, "cam1");
        // Only c29 gets the bad value, and c405 gets a valid 120. Time still reading 30 afterwards
        // shows that a refused accept stores no field at all, not just the bad one.
        Control<QLineEdit>(dialog, "29")->setText(rate);
        Control<QLineEdit>(dialog, "405")->setText("120");
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << rate;
        // Zero, 101 and the non-number "x" all meet the same range box, which is the latest one
        // recorded.
        EXPECT_EQ(boxes.Records().back().text, "Please enter an integer between 1 and 100.");
        EXPECT_EQ(settings.GetDWord("Capture\\Video\\Time"), 30u);
    }

    // An existing file: No to the question leaves everything; Yes stores the values entered.
    std::ofstream(DataRoot() + "/clip.avi") << "old";
    {
        // The recorder answers No to the overwrite question, so the dialog stays open and Time
        // keeps its 30.
        boxes.SetAnswer(IDNO);
        CCapSetupDlg dialog(&settings, nullptr, true, "cam1");
        Control<QLineEdit>(dialog, "405")->setText("120");
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(boxes.Records().back().text,
                  "File '" + DataRoot() + "/clip.avi' already exists. Overwrite?");
        EXPECT_EQ(boxes.Records().back().caption, "Confirmation");
        EXPECT_EQ(settings.GetDWord("Capture\\Video\\Time"), 30u);
    }
    {
        boxes.SetAnswer(IDYES);
        CCapSetupDlg dialog(&settings, nullptr, true, "cam1");
        Control<QLineEdit>(dialog, "405")->setText("120");
        // The time limit starts at 0, and clicking c10 turns it on. With Time 120, the record
        // carries a 120-second limit and TimeLimit is stored as 1.
        Control<QCheckBox>(dialog, "10")->click();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(settings.GetDWord("Capture\\Video\\Time"), 120u);
        EXPECT_EQ(settings.GetDWord("Capture\\Video\\TimeLimit"), 1u);
        EXPECT_EQ(dialog.Record().timeLimitSeconds, 120);
        EXPECT_EQ(dialog.Record().saveToDisk, 1);
    }

    // Without an audio device the box is off and the record carries no sound.
    CCapSetupDlg dialog(&settings, nullptr, false, "cam1");
    EXPECT_FALSE(Control<QCheckBox>(dialog, "407")->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.Record().captureAudio, 0);
    EXPECT_EQ(settings.GetDWord("Capture\\Audio\\Enable"), 0u);
}

// The labels show their texts whole, and an "&" in them marks the key that reaches their field.
TEST_F(ClipDialogs, TheCaptureSetupLabelsShowWholeWithTheirKeys) {
    settings.SetDWord("Capture\\Video\\TimeLimit", 1, 0);
    CCapSetupDlg dialog(&settings, nullptr, true, "cam1");
    dialog.show();
    // Alt shortcuts reach only the active window, so the test waits until the dialog is active
    // before pressing keys.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(WaitFor([&] { return dialog.isActiveWindow(); }));
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        // A label with "&" but no buddy would draw the ampersand itself instead of underlining a
        // key.
        EXPECT_TRUE(!label->text().contains('&') || label->buddy()) << text << " shows its \"&\"";
        // A width below the size hint would clip the label's text.
        EXPECT_GE(label->width(), label->sizeHint().width()) << text;
    }
    // The free space is read like a label too.
    const QLineEdit* free = Control<QLineEdit>(dialog, "1011");
    const int frame = free->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The read-only field must fit its text's advance, plus the frame width on both sides, plus 4
    // pixels.
    EXPECT_GE(free->width(), free->fontMetrics().horizontalAdvance(free->text()) + 2 * frame + 4)
        << free->text().toStdString();
    // Alt+S must reach c405 and Alt+F must reach c29, through the labels' buddies.
    const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_S, "405"}, {Qt::Key_F, "29"}};
    for (const auto& [key, field] : keys) {
        QLineEdit* edit = Control<QLineEdit>(dialog, field);
        QTest::keyClick(&dialog, key, Qt::AltModifier);
        EXPECT_TRUE(WaitFor([edit] { return edit->hasFocus(); })) << field;
    }
}

TEST(FrequencyCode, StoredRatesAndCodesAndAnythingElseAsTheHighest) {
    // The codes 11, 22 and 44 map to themselves, and 11025 and 22050 map to 11 and 22. Everything
    // else falls to 44: 0, 12, 22051, 44100, 48, 48000 and the largest unsigned value.
    const std::pair<unsigned, int> cases[] = {{11, 11}, {11025, 11}, {22, 22},    {22050, 22},
                                              {44, 44}, {44100, 44}, {48, 44},    {48000, 44},
                                              {0, 44},  {12, 44},    {22051, 44}, {0xFFFFFFFFu, 44}};
    for (const auto& [stored, code] : cases)
        EXPECT_EQ(FrequencyCode(stored), code) << stored;
}

TEST_F(ClipDialogs, ADriveLetterNameLivesUnderTheDataRoot) {
    // A drive letter of either case is dropped, backslashes become slashes, and the rest goes
    // under the data root. A path already starting with "/" passes unchanged.
    EXPECT_EQ(LocalClipPath("C:\\CAPTURE.AVI"), DataRoot() + "/CAPTURE.AVI");
    EXPECT_EQ(LocalClipPath("d:\\Clips\\a.avi"), DataRoot() + "/Clips/a.avi");
    EXPECT_EQ(LocalClipPath("/tmp/a.avi"), "/tmp/a.avi");
    // A path whose folders do not exist yet still yields a drive letter other than '?' and a total
    // above zero.
    const ClipDriveSpace space = GetClipDriveSpace(DataRoot() + "/not/yet/there.avi");
    EXPECT_NE(space.letter, '?');
    EXPECT_GT(space.totalMB, 0u);
}

// The free space shown and handed on is what the user may write, as df and the capture page show
// it: not the file system's free blocks, which count those it keeps for root.
TEST_F(ClipDialogs, TheCaptureSetupShowsTheSpaceTheUserMayWrite) {
    std::string folder;
    // Takes the first of the data root and "/" where the free and available counts differ. Without
    // such a file system, the user's space cannot be told from the free blocks, so the test is
    // skipped.
    for (const std::string& candidate : {DataRoot(), std::string("/")}) {
        if (TellsFreeFromAvailable(SpaceOf(candidate))) {
            folder = candidate;
            break;
        }
    }
    if (folder.empty())
        GTEST_SKIP() << "no file system here keeps blocks for root";
    settings.SetString("Capture\\Video\\Filename", (std::filesystem::path(folder) / "clip.avi").string(), 0);
    // Space is sampled before and after the dialog reads it, and each figure is checked against
    // both samples, since other writers may change the disk in between.
    const UserSpace before = SpaceOf(folder);
    CCapSetupDlg dialog(&settings, nullptr, true, "cam1");
    const ClipDriveSpace space = GetClipDriveSpace((std::filesystem::path(folder) / "clip.avi").string());
    const UserSpace after = SpaceOf(folder);
    char letter = 0;
    unsigned long long shown = 0, total = 0;
    const std::string text = Control<QLineEdit>(dialog, "1011")->text().toStdString();
    // The field reads "<letter>: <free>M / <total>M", and all three parts must parse.
    ASSERT_EQ(std::sscanf(text.c_str(), "%c: %lluM / %lluM", &letter, &shown, &total), 3) << text;
    EXPECT_TRUE(IsUserSpace(shown, before, after))
        << text << ", the user may write " << before.availableMB << " to " << after.availableMB << " MB";
    EXPECT_TRUE(IsUserSpace(space.freeMB, before, after)) << space.freeMB;
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The same user-writable figure reaches Record().freeMB after OK.
    EXPECT_TRUE(IsUserSpace(static_cast<std::uint64_t>(dialog.Record().freeMB), before, after))
        << dialog.Record().freeMB;
}

TEST_F(ClipDialogs, TheAudioFormatListsCardsWithAMicrophoneAndMovesTheirVolumesLive) {
    {
        // No cards: an empty list, two disabled sliders at 0; OK stores the format and no name.
        auto none = std::make_shared<platform::CFakeMixerCards>(std::vector<platform::FakeMixerCard>{});
        // The fake mixer has no cards, so the list is empty and both sliders stay disabled at 0.
        platform::CMixerOverride mixer(platform::FakeMixerFactory(none));
        CAudioFormatDlg dialog(&settings, nullptr, "cam1");
        EXPECT_EQ(Control<QComboBox>(dialog, "1123")->count(), 0);
        for (const char* id : {"220", "1010"}) {
            EXPECT_FALSE(Control<QSlider>(dialog, id)->isEnabled()) << id;
            EXPECT_EQ(Control<QSlider>(dialog, id)->value(), 0) << id;
        }
        // The stored 11025 selects c427. Checking c421 is what makes OK store an 8-bit sample
        // size.
        EXPECT_TRUE(Control<QRadioButton>(dialog, "427")->isChecked()); // 11025 stored
        Control<QRadioButton>(dialog, "421")->setChecked(true);
        dialog.accept();
        EXPECT_EQ(settings.GetDWord("Capture\\Audio\\Sample"), 8u);
        EXPECT_EQ(settings.GetDWord("Capture\\Audio\\Channels"), 2u);
        EXPECT_EQ(settings.GetDWord("Capture\\Audio\\Freq"), 11025u);
        EXPECT_EQ(settings.GetString("Capture\\Audio\\Microphone"), "");
    }

    // Each card is given as its name, a microphone flag, the master level and the microphone
    // level. Card B has no microphone and is left out of the list.
    auto cards = std::make_shared<platform::CFakeMixerCards>(std::vector<platform::FakeMixerCard>{
        {"Card A", true, 40, 10}, {"Card B", false, 50, 0}, {"Card C", true, 60, 20}});
    platform::CMixerOverride mixer(platform::FakeMixerFactory(cards));
    // The stored code 22 selects c428.
    settings.SetDWord("Capture\\Audio\\Freq", 22, 0);
    {
        CAudioFormatDlg dialog(&settings, nullptr, "cam1");
        auto* list = Control<QComboBox>(dialog, "1123");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), "Card A");
        EXPECT_EQ(list->itemText(1), "Card C");
        EXPECT_TRUE(Control<QRadioButton>(dialog, "428")->isChecked());
        // MixerDevice counts every card, not just the listed ones: list item 1, Card C, is device
        // 2.
        EXPECT_EQ(dialog.MixerDevice(), 0);
        EXPECT_EQ(Control<QSlider>(dialog, "220")->value(), 40);

        list->setCurrentText("Card C");
        EXPECT_EQ(dialog.MixerDevice(), 2);
        EXPECT_EQ(Control<QSlider>(dialog, "1010")->value(), 20);
        // Moving the master slider c220 writes the card's level at once, before any OK.
        Control<QSlider>(dialog, "220")->setValue(70);
        EXPECT_EQ(cards->Card(2).master, 70);
        // A change made elsewhere moves the slider.
        cards->SetLevel(2, platform::MixerLine::Microphone, 33);
        EXPECT_TRUE(WaitFor([&] { return Control<QSlider>(dialog, "1010")->value() == 33; }));
        dialog.reject();
    }
    // Cancel stored nothing, the volume move stays, and the card was closed at the end.
    EXPECT_EQ(settings.GetString("Capture\\Audio\\Microphone"), "");
    EXPECT_EQ(cards->Card(2).master, 70);
    const auto log = cards->Log();
    EXPECT_EQ(log.back(), "close 2");
    // Each "open" adds 1 and each "close" subtracts 1. A net 0, with "close 2" last, means every
    // card opened was closed again.
    int open = 0;
    for (const std::string& line : log)
        open += line.rfind("open", 0) == 0 ? 1 : line.rfind("close", 0) == 0 ? -1 : 0;
    EXPECT_EQ(open, 0);
}

namespace {

// Keeps every end time the recording window hands its owner, so an empty list means Stop ended
// nothing.
struct EndRecorder : IRecordingOwner {
    void SetCaptureEndTime(std::int64_t endTime) override { ends.push_back(endTime); }
    std::vector<std::int64_t> ends;
};

} // namespace

TEST_F(ClipDialogs, TheRecordingWindowShowsSizeAndTimeAndStopOnlyAsks) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{1500000, "1 MB"}, {1048576, "1024 KB"}, {5000, "4 KB"}, {1024, "1024 B"}, {0, "0 B"}};
    for (const auto& c : cases)
        EXPECT_EQ(CRecDlgThread::SizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(CRecDlgThread::ElapsedText(3 * 3600 + 4 * 60 + 5), "03:04:05");
    // Hours wrap at 24, so one day and 61 seconds reads 00:01:01.
    EXPECT_EQ(CRecDlgThread::ElapsedText(86400 + 61), "00:01:01");

    EndRecorder owner;
    auto* window = new CRecDlg(&owner, nullptr, "cam1");
    const std::string file = DataRoot() + "/growing.avi";
    // OnInitDialog starts the updater that fills the time and size texts. Until the file exists
    // the size keeps "...", while the time moves on.
    window->OnInitDialog();
    window->SetFilePath(file);
    EXPECT_EQ(window->windowTitle(), "Lumivue: cam1 - Recording...");
    // No file yet: the size keeps its "..." while the time runs.
    EXPECT_TRUE(WaitFor([&] { return window->TimeText() != "..."; }));
    EXPECT_EQ(window->SizeText(), "...");
    std::ofstream(file) << std::string(5000, 'x');
    EXPECT_TRUE(WaitFor([&] { return window->SizeText() == "4 KB"; }));

    // No ends nothing. Yes hands the owner exactly one end time, but the window stays visible:
    // Stop only asks.
    boxes.SetAnswer(IDNO);
    window->reject();
    EXPECT_TRUE(owner.ends.empty());
    EXPECT_EQ(boxes.Records().back().text, "Stop Video Capture?");
    boxes.SetAnswer(IDYES);
    window->reject();
    EXPECT_EQ(owner.ends.size(), 1u);
    EXPECT_TRUE(window->isVisible());

    // Close while the updater keeps posting: it returns, and the window goes.
    QPointer<CRecDlg> watched(window);
    window->Close();
    EXPECT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
}

// The window closes while its updater is at work (held in its clock): Close waits for it, as it
// reads the updater's members, however long that takes; then the window goes.
TEST_F(ClipDialogs, ClosingTheRecordingWindowWaitsForItsUpdaterAtWork) {
    // The held clock stops the updater inside its clock. AdvanceUntilHeld moves time one update
    // period, kUpdateMs, so the updater is at work and held when Close runs.
    HeldClockScope time;
    EndRecorder owner;
    auto* window = new CRecDlg(&owner, nullptr, "cam1");
    QPointer<CRecDlg> watched(window);
    time.clock.HoldAnyOtherThread();
    window->OnInitDialog();
    window->SetFilePath(DataRoot() + "/held.avi");
    ASSERT_TRUE(time.clock.AdvanceUntilHeld(CRecDlgThread::kUpdateMs));
    // Expected to show that Close does not return while the held updater has not yet let go, since
    // Close reads the updater's members.
    EXPECT_TRUE(time.clock.EndWaitsForTheHeldThread([&] {
        window->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }));
    EXPECT_TRUE(WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
}
