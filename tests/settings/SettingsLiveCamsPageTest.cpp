// The live cams page over a recording host that keeps the thumbnails in a web root of its own.
#include "platform/MessageBox.h"
#include "settings/SettingsRemoteAccessLiveCams.h"
#include "tests/settings/SettingsTestHost.h"

#include <QCheckBox>
#include <QPlainTextEdit>

using namespace corvanta::test;

namespace {

// Reads the whole file as bytes. A missing or unreadable file gives an empty string, because the
// failed stream yields no characters.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A host whose web root is a fresh folder.
struct LiveCamsHost : RecordingHost {
    LiveCamsHost() {
        // The static counter gives each host its own folder, livecams-1, livecams-2 and so on.
        // remove_all clears anything an earlier run left there.
        static int made = 0;
        const std::string home = DataRoot() + "/livecams-" + std::to_string(++made);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        root.SetString("HttpSvr\\Home", home, 0);
    }
};

// Each of the four line edits and the description gets "x" or "d", unless its id is in empty, in
// which case it is cleared.
void Fill(CSettingsRemoteAccessLiveCams* page, const std::vector<int>& empty) {
    for (int id : {1562, 1563, 1564, 1565})
        page->Control<QLineEdit>(id)->setText(std::count(empty.begin(), empty.end(), id) ? "" : "x");
    page->Control<QPlainTextEdit>(1572)->setPlainText(std::count(empty.begin(), empty.end(), 1572) ? ""
                                                                                                   : "d");
}

} // namespace

TEST(LiveCamsPage, AListingMustBeCompleteBeforeThePageIsLeft) {
    const struct {
        bool listed;
        std::vector<int> empty;
        bool thumbnail;
        const char* refusal;
        int focus;
    } cases[] = {
        {false, {1562, 1563, 1564, 1565, 1572}, false, nullptr, 0},
        {true, {1562, 1572}, true, "Please set the Name for your listing", 1562},
        {true, {1563}, true, "Please set the City Keywords for your listing", 1563},
        {true, {1564, 1565}, true, "Please set the Country Keywords for your listing", 1564},
        {true, {1565}, true, "Please set the Keywords for your listing", 1565},
        {true, {1572}, true, "Please set the Description for your listing", 1572},
        {true, {}, false, "Please choose the thumbnail for your camera", 0},
        {true, {}, true, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "passes");
        LiveCamsHost host;
        if (c.thumbnail) {
            std::string a, b;
            // Capturing through the host before the sheet opens writes the thumbnail files, which
            // the page then finds.
            host.CaptureLiveCamThumbnails(&a, &b, nullptr);
        }
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsRemoteAccessLiveCams>("Skeyra Live Cams");
        ASSERT_TRUE(page);
        EXPECT_TRUE(s.ApplyOn()); // modified from the start
        if (c.listed)
            page->Control<QCheckBox>(1561)->click();
        Fill(page, c.empty);
        platform::CMessageBoxRecorder boxes;
        // Switching pages is what runs the listing check, and a refusal keeps this page active.
        s.Select("Remote Access");
        if (!c.refusal) {
            EXPECT_TRUE(boxes.Records().empty());
            EXPECT_NE(s.sheet.GetActivePage(), page);
            continue;
        }
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, c.refusal);
        EXPECT_EQ(boxes.Records()[0].caption, "Invalid Input");
        EXPECT_EQ(s.sheet.GetActivePage(), page);
        if (c.focus) {
            EXPECT_EQ(page->window()->focusWidget(), page->Control<QWidget>(c.focus));
        }
    }
}

TEST(LiveCamsPage, CaptureAndUndoChangeTheFilesAtOnce) {
    LiveCamsHost host;
    std::string a, b;
    // Captures once so both thumbnail files exist, and keeps their bytes for comparison.
    host.CaptureLiveCamThumbnails(&a, &b, nullptr);
    const std::string first = Bytes(a), first32 = Bytes(b);
    {
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsRemoteAccessLiveCams>("Skeyra Live Cams");
        EXPECT_TRUE(page->IsThumbnailShown());
        page->Control<QCheckBox>(1561)->click();
        auto* undo = page->Control<QPushButton>(1569);
        EXPECT_FALSE(undo->isEnabled());
        // Capture (255) rewrites both files at once, without waiting for Apply, and enables Undo
        // (1569).
        QTest::mouseClick(page->Control<QPushButton>(255), Qt::LeftButton);
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_NE(Bytes(a), first);
        EXPECT_NE(Bytes(b), first32);
        // Undo puts back the earlier bytes of both files and disables itself again.
        QTest::mouseClick(undo, Qt::LeftButton);
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_EQ(Bytes(a), first);
        EXPECT_EQ(Bytes(b), first32);
        // Captured again and cancelled: the new files stay.
        QTest::mouseClick(page->Control<QPushButton>(255), Qt::LeftButton);
        // Cancel does not restore the files that capture has already written.
        s.sheet.PressCancel();
    }
    EXPECT_NE(Bytes(a), first);
    // Without video: the failure box, nothing changes.
    host.videoReady = false;
    const std::string now = Bytes(a);
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccessLiveCams>("Skeyra Live Cams");
    page->Control<QCheckBox>(1561)->click();
    platform::CMessageBoxRecorder boxes;
    // Without video the capture fails with a box, leaves the file as it was and keeps Undo
    // disabled.
    QTest::mouseClick(page->Control<QPushButton>(255), Qt::LeftButton);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Failed to capture a thumbnail.");
    EXPECT_EQ(boxes.Records()[0].caption, "Error");
    EXPECT_EQ(Bytes(a), now);
    EXPECT_FALSE(page->Control<QWidget>(1569)->isEnabled());
}

TEST(LiveCamsPage, ApplyStoresTheListingAndSwitchesThePublishingOnAChange) {
    LiveCamsHost host;
    std::string a, b;
    host.CaptureLiveCamThumbnails(&a, &b, nullptr);
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsRemoteAccessLiveCams>("Skeyra Live Cams");
    page->Control<QCheckBox>(1561)->click();
    Fill(page, {});
    page->Control<QLineEdit>(1566)->setText("http://x.org/");
    Choose(page->Control<QComboBox>(1568), 1);
    s.sheet.PressApply();
    // Apply after the change records one "online listing 1" call and stores the listing fields.
    // Row 1 of combo box 1568 is stored as Rating 1. A second apply with nothing changed records
    // no call.
    EXPECT_EQ(host.Take(), std::vector<std::string>{"online listing 1"});
    EXPECT_EQ(host.root.GetDWord("LiveCams\\ListCamera"), 1u);
    EXPECT_EQ(host.root.GetDWord("LiveCams\\Rating"), 1u);
    EXPECT_EQ(host.root.GetString("LiveCams\\Name"), "x");
    EXPECT_EQ(host.root.GetString("LiveCams\\Description"), "d");
    EXPECT_EQ(host.root.GetString("LiveCams\\ListingURL"), "http://x.org/");
    s.sheet.PressApply();
    EXPECT_TRUE(host.Take().empty());
}
