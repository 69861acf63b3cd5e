// The camera page over a recording host, with the capture library's synthetic cameras.
#include "outside/capturio/Capvid.h"
#include "platform/Registry.h"
#include "settings/SettingsHardwareCamera.h"
#include "tests/settings/SettingsTestHost.h"

#include <QTreeWidget>

using namespace corvanta::test;

namespace {

// Writes a DWORD under HKEY_LOCAL_MACHINE\Software\Corvanta\Capturio, or under its subkey when one
// is given; these tests set up the synthetic cameras there. A key that cannot be created or a
// value that cannot be set fails the test.
void SetCapturio(const std::string& subkey, const std::string& name, DWORD value) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE,
                         "Software\\Corvanta\\Capturio" + (subkey.empty() ? "" : "\\" + subkey)),
              ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

void SetCapturio(const std::string& subkey, const std::string& name, const std::string& text) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Capturio\\" + subkey), ERROR_SUCCESS);
    // The byte count includes the terminating null of the text.
    ASSERT_EQ(key.SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)), ERROR_SUCCESS);
}

// Three synthetic cameras: "Skeyra Capture 2" (never listed), "Cam B" and "Cam C".
struct ThreeCameras {
    // Cameras are set up by index, and camera 2's Lost flag is cleared so it starts working
    // whatever was stored before.
    ThreeCameras() {
        SetCapturio("", "SyntheticCameras", 3);
        SetCapturio("Synthetic\\0", "Name", "Skeyra Capture 2");
        SetCapturio("Synthetic\\1", "Name", "Cam B");
        SetCapturio("Synthetic\\2", "Name", "Cam C");
        SetCapturio("Synthetic\\2", "Lost", 0);
    }
    // Puts the count back to one camera for the tests that follow.
    ~ThreeCameras() { SetCapturio("", "SyntheticCameras", 1); }
};

// First item in tree 305 whose text is exactly text, searched at every depth; null if there is
// none.
QTreeWidgetItem* Item(CSettingsHardwareCamera* page, const QString& text) {
    const auto found =
        page->Control<QTreeWidget>(305)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// Texts of a group's direct children, in tree order.
std::vector<std::string> Children(QTreeWidgetItem* group) {
    std::vector<std::string> names;
    for (int i = 0; i < group->childCount(); ++i)
        names.push_back(group->child(i)->text(0).toStdString());
    return names;
}

} // namespace

// The stored path picks the device: "synthetic:2" chooses Cam C, while NO_CAMERA and a path no
// camera has both fall back to No Camera. The chosen item must be the tree's current item, its
// name fills 306, and only the entry holding it (WDM or No Camera) is bold.
TEST(CameraPage, ListsTheDevicesByKindAndChoosesTheStoredOne) {
    ThreeCameras cameras;
    const struct {
        const char* storedPath;
        const char* chosen;
    } cases[] = {{"synthetic:2", "Cam C"}, {"NO_CAMERA", "No Camera"}, {"/dev/video9", "No Camera"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedPath);
        // A fresh host per row keeps one stored path out of the next row.
        RecordingHost host;
        host.root.SetString("VideoDriver\\DevicePath", c.storedPath, 0);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsHardwareCamera>("Camera");
        ASSERT_TRUE(page);
        EXPECT_EQ(Children(Item(page, "WDM")), (std::vector<std::string>{"Cam B", "Cam C"}));
        EXPECT_EQ(Item(page, "VFW")->childCount(), 0);
        EXPECT_EQ(page->GetChosenItem()->text(0).toStdString(), c.chosen);
        EXPECT_EQ(page->Control<QTreeWidget>(305)->currentItem(), page->GetChosenItem());
        EXPECT_EQ(page->Control<QLineEdit>(306)->text().toStdString(), c.chosen);
        const bool wdmBold = std::string(c.chosen) != "No Camera";
        EXPECT_EQ(Item(page, "WDM")->font(0).bold(), wdmBold);
        EXPECT_EQ(Item(page, "No Camera")->font(0).bold(), !wdmBold);
        // Without a camera open, the device buttons and lists are off.
        for (int id : {1557, 1583, 1554, 253, 1175})
            EXPECT_FALSE(page->Control<QWidget>(id)->isEnabled()) << id;
        // Selecting a group snaps back to the chosen device.
        page->Control<QTreeWidget>(305)->setCurrentItem(Item(page, "WDM"));
        EXPECT_EQ(page->Control<QTreeWidget>(305)->currentItem(), page->GetChosenItem());
        // Nothing has been changed yet, so Apply stays off.
        EXPECT_FALSE(s.ApplyOn());
    }
}

// Test starts nothing while No Camera is selected; selecting Cam B enables it and turns Apply on.
// A running test relabels the button &Stop and disables the tree until a second click stops it.
TEST(CameraPage, TestPreviewsTheSelectedDeviceAndReportsFailures) {
    ThreeCameras cameras;
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareCamera>("Camera");
    auto* tree = page->Control<QTreeWidget>(305);
    auto* test = page->Control<QPushButton>(1047);
    // "No Camera": the selection balloon.
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_FALSE(page->IsTestRunning());
    tree->setCurrentItem(Item(page, "Cam B"));
    EXPECT_TRUE(test->isEnabled());
    EXPECT_TRUE(s.ApplyOn());
    QTest::mouseClick(test, Qt::LeftButton);
    ASSERT_TRUE(page->IsTestRunning()) << page->LastBalloon().toStdString();
    EXPECT_EQ(test->text(), "&Stop");
    EXPECT_FALSE(tree->isEnabled());
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_FALSE(page->IsTestRunning());
    EXPECT_EQ(test->text(), "&Test");
    EXPECT_TRUE(tree->isEnabled());
    // Each failure of the preview ends the test with its balloon at the preview area.
    const struct {
        const char* setting;
        const char* value;
        const char* balloon;
    } failures[] = {
        {"Lost", "", "<font color=red>INITIALIZATION ERROR</font><br><hr><br>Could not initialize video"},
        {"FailPreview", "build",
         "<font color=red>INITIALIZATION ERROR</font><br><hr><br>Could not <i>build</i> preview"},
        {"FailPreview", "open",
         "<font color=red>INITIALIZATION ERROR</font><br><hr><br>Could not <i>open</i> preview"},
    };
    // Each row breaks camera 2 in one way, runs Test on it and expects the balloon. It then undoes
    // the setting so the next row starts from a working device.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.balloon);
        // An empty value means the DWORD flag Lost; the other rows set the text setting
        // FailPreview.
        if (*f.value)
            SetCapturio("Synthetic\\2", f.setting, f.value);
        else
            SetCapturio("Synthetic\\2", f.setting, 1);
        tree->setCurrentItem(Item(page, "Cam C"));
        QTest::mouseClick(test, Qt::LeftButton);
        EXPECT_FALSE(page->IsTestRunning());
        EXPECT_TRUE(tree->isEnabled());
        EXPECT_EQ(test->text(), "&Test");
        EXPECT_EQ(page->LastBalloon().toStdString(), f.balloon);
        if (*f.value)
            SetCapturio("Synthetic\\2", f.setting, "");
        else
            SetCapturio("Synthetic\\2", f.setting, 0);
    }
    // With the device well again the test runs.
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_TRUE(page->IsTestRunning()) << page->LastBalloon().toStdString();
    QTest::mouseClick(test, Qt::LeftButton);
}

// With finishAnswer 0 the apply takes effect; with 1 it fails. Either way the host sees one
// camera_finish, and the path, name and Update flag are stored. A failure keeps Apply on, keeps
// the old device current and puts "could not be initialized" in the balloon.
TEST(CameraPage, ApplyStoresTheDeviceAndReopensTheCamera) {
    ThreeCameras cameras;
    const struct {
        LRESULT answer;
        bool applied;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        RecordingHost host;
        host.finishAnswer = c.answer;
        host.root.SetString("VideoDriver\\DevicePath", "synthetic:1", 0);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsHardwareCamera>("Camera");
        page->Control<QTreeWidget>(305)->setCurrentItem(Item(page, "Cam C"));
        s.sheet.PressApply();
        EXPECT_EQ(host.Take(), std::vector<std::string>{"camera_finish 1,0"});
        // The values are stored either way; a failed reopen keeps the page modified.
        EXPECT_EQ(host.root.GetString("VideoDriver\\DevicePath"), "synthetic:2");
        EXPECT_EQ(host.root.GetString("VideoDriver\\DeviceName"), "Cam C");
        EXPECT_EQ(host.root.GetDWord("VideoDriver\\Update"), 1u);
        EXPECT_EQ(s.ApplyOn(), !c.applied);
        // The current device moves to synthetic:2 only when the apply succeeds.
        EXPECT_EQ(page->GetCurrentDevice().path, c.applied ? "synthetic:2" : "synthetic:1");
        EXPECT_EQ(page->LastBalloon().indexOf("could not be initialized") != -1, !c.applied);
    }
}

// No Camera disables Test. Apply must send camera_finish 0,0 rather than 1,0 and store NO_CAMERA
// as the path.
TEST(CameraPage, NoCameraClosesTheCameraWithoutReopening) {
    ThreeCameras cameras;
    RecordingHost host;
    host.root.SetString("VideoDriver\\DevicePath", "synthetic:1", 0);
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareCamera>("Camera");
    page->Control<QTreeWidget>(305)->setCurrentItem(Item(page, "No Camera"));
    EXPECT_FALSE(page->Control<QWidget>(1047)->isEnabled());
    s.sheet.PressApply();
    EXPECT_EQ(host.Take(), std::vector<std::string>{"camera_finish 0,0"});
    EXPECT_EQ(host.root.GetString("VideoDriver\\DevicePath"), "NO_CAMERA");
    EXPECT_EQ(host.root.GetString("VideoDriver\\DeviceName"), "No Camera");
}
