// The camera's settings sheet on a real X screen, used as a person uses it: pages chosen by clicks on
// the tree, fields clicked into, keys typed to the window that has the focus and buttons clicked,
// all through the X server. The camera runs in this process on the synthetic camera, with its real
// store, servers and head service.
#include "camera/LumivueWnd.h"
#include "head/Tiltrax.h"
#include "settings/SettingsRemoteAccess.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/camera/ProgramFolderStandIn.h"
#include "tests/scheduler/EditorTestSupport.h"
#include "tests/support/ScreenInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

#include <X11/keysym.h>

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace corvanta::test;

namespace {

// The stored value as another program reads it ("<missing>" when it is not stored).
std::string Query(const std::string& section, const std::string& name) {
    auto r = RunProgram(
        {HelperPath("corvanta-reg"), "query", "HKLM\\" + CameraKey("cam1") + "\\" + section, name});
    return r.status == 0 ? r.out : "<missing>";
}

// The window made active as the window system makes it on a click; true once it is.
bool Activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    return WaitFor([window] { return QApplication::activeWindow() == window; });
}

// The screen as the X server shows it once the window has painted what it shows now, kept in the
// data root under that name (for a look at it: CORVANTA_KEEP_TEST_ROOT keeps the root).
void Grab(QWidget* window, const std::string& name) {
    window->repaint();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QString::fromStdString(DataRoot() + "/" + name + ".png"));
}

// Someone listens on the port: it cannot be bound (asked without connecting, so the camera's server
// has no connection of the test's still to close when it stops).
bool Held(int port) {
    const int fd = ListenOn(port);
    if (fd >= 0)
        close(fd);
    return fd < 0;
}

// A click on the page's item in the tree; the item (null when there is none).
QTreeWidgetItem* ClickItem(ScreenInput& input, CSettingsTreePropSheet& sheet, const QString& item) {
    const auto found = sheet.Tree()->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(found.size(), 1) << item.toStdString();
    if (found.isEmpty())
        return nullptr;
    input.SingleClick(sheet.Tree()->viewport(), sheet.Tree()->visualItemRect(found.front()).center());
    return found.front();
}

// The page of that item, shown by a click; null when it does not show.
template <typename P = CSettingsTreePropPage>
P* ClickPage(ScreenInput& input, CSettingsTreePropSheet& sheet, const QString& item) {
    QTreeWidgetItem* clicked = ClickItem(input, sheet, item);
    if (!clicked || !WaitFor([&] { return sheet.Tree()->currentItem() == clicked; }))
        return nullptr;
    return qobject_cast<P*>(sheet.GetActivePage());
}

// A click into the field; true once it has the focus. Without a window manager a click does not
// activate a window: its window is made active as a manager would on that click (after a dialog
// closed, say).
bool ClickInto(ScreenInput& input, QWidget* field) {
    input.SingleClick(field);
    if (!WaitFor([field] { return field->window()->isActiveWindow(); }, 1000))
        Activate(field->window());
    return WaitFor([field] { return field->hasFocus(); });
}

// Replaces the text of the field that has the focus, by keys.
void RetypeFocused(ScreenInput& input, const std::string& text) {
    input.Key(XK_a, ScreenInput::kControl);
    input.Type(text);
}

class SettingsSheetOnScreen : public MainWindowFixture {
protected:
    void SetUp() override {
        if (!input.Available())
            GTEST_SKIP() << "needs an X server with the test extension (the tests' XVFB option)";
        PrepareCamera("cam1", port);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 160);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 120);
        CSettingsTreePropSheet::SetRecordedAnswer(0);
    }
    // Each sheet that opens: the first is driven by act, the others are cancelled.
    int Sheets(std::function<void(CSettingsTreePropSheet&)> act) {
        int sheets = 0;
        CSettingsTreePropSheet::SetRunner([&](CSettingsTreePropSheet& sheet) {
            if (++sheets > 1)
                return;
            EXPECT_TRUE(Activate(&sheet));
            act(sheet);
        });
        EXPECT_EQ(FromCell(OwnerRecord(cell.Id())), 1);
        CSettingsTreePropSheet::SetRunner(nullptr);
        return sheets;
    }

    ScreenInput input;
};

class CameraKeysOnScreen : public SettingsSheetOnScreen {
protected:
    void TearDown() override {
        if (window)
            window->SetHeadFeatures(nullptr);
        SettingsSheetOnScreen::TearDown();
    }
    // The head moves the service was asked for ("pan,tilt"), and the moves home.
    std::vector<std::string> Moves(const std::string& command = "move_by") const {
        std::vector<std::string> moves;
        for (const auto& line : service.Log())
            if (line.command == command)
                moves.push_back(line.param);
        return moves;
    }

    HeadFeatureCalls zoom;
};

} // namespace

TEST_F(CameraKeysOnScreen, KeysTypedIntoTheSheetStayThereWhileTheCameraWindowTakesItsOwn) {
    if (!InProgramFolderWithStandIn("replayo"))
        return;
    Start();
    window->SetHeadFeatures(&zoom);
    ASSERT_TRUE(WaitFor([&] { return app->HeadClient()->get_device_handle() == 0; }, 20000));

    // The camera's video window, where a person types (the panel's cell shows it): Left looks left,
    // Backspace replays the last seconds, End resets the zoom.
    QWidget* video = window->GetDisplayWindow();
    ASSERT_TRUE(Activate(video));
    input.Key(XK_Left);
    ASSERT_TRUE(WaitFor([&] { return Moves().size() == 1; }, 20000));
    input.Key(XK_BackSpace);
    ASSERT_TRUE(WaitFor([] { return PlayerStarts().size() == 1; }, 20000));
    input.Key(XK_End);
    ASSERT_TRUE(WaitFor([&] { return !zoom.calls.empty(); }));
    EXPECT_EQ(zoom.calls, std::vector<std::string>{"reset zoom"});
    zoom.calls.clear();
    const std::size_t homes = Moves("move_to").size();

    // The same keys in a field of the sheet edit the field, and only the field.
    Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* capture = ClickPage(input, sheet, "Capture");
        ASSERT_NE(capture, nullptr);
        QLineEdit* field = capture->Control<QLineEdit>(1120);
        ASSERT_TRUE(ClickInto(input, field));
        const QString text = field->text();
        input.Key(XK_End);
        ASSERT_TRUE(WaitFor([&] { return field->cursorPosition() == text.size(); }));
        for (int i = 1; i <= 3; ++i) {
            input.Key(XK_Left);
            ASSERT_TRUE(WaitFor([&] { return field->cursorPosition() == text.size() - i; }));
        }
        input.Key(XK_Home);
        ASSERT_TRUE(WaitFor([&] { return field->cursorPosition() == 0; }));
        input.Type("1");
        ASSERT_TRUE(WaitFor([&] { return field->text() == "1" + text; }));
        input.Key(XK_BackSpace);
        ASSERT_TRUE(WaitFor([&] { return field->text() == text; }));
        Grab(&sheet, "keys-in-the-sheet");
        input.SingleClick(sheet.CancelButton());
        WaitFor([&] { return !sheet.isVisible(); });
    });

    // Right in the video window again: its move comes after anything the sheet's keys had asked.
    ASSERT_TRUE(Activate(video));
    input.Key(XK_Right);
    ASSERT_TRUE(WaitFor([&] { return !Moves().empty() && Moves().back().front() == '-'; }, 20000));
    EXPECT_EQ(Moves().size(), 2u) << ::testing::PrintToString(Moves());
    EXPECT_EQ(Moves("move_to").size(), homes);
    EXPECT_TRUE(zoom.calls.empty()) << ::testing::PrintToString(zoom.calls);
    EXPECT_EQ(PlayerStarts().size(), 1u);
}

TEST_F(SettingsSheetOnScreen, APickerOverTheDataRootLeavesTheStoreWholeForEveryProgram) {
    // The stillness folder's picker opens on the data root itself.
    StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", DataRoot());
    Start();
    const std::string reg = HelperPath("corvanta-reg");
    const std::string other = "HKLM\\Software\\Corvanta\\AnotherProgram";
    Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* capture = ClickPage(input, sheet, "Capture");
        ASSERT_NE(capture, nullptr);
        bool listed = false;
        WhenModal([&](QDialog* dialog) {
            auto* picker = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(picker, nullptr);
            auto* model = picker->findChild<QFileSystemModel*>();
            ASSERT_NE(model, nullptr);
            // A folder this small comes from the model's reader in one batch, each entry with its
            // picture and type already made: once rows show, the reader has looked at every file.
            listed = WaitFor(
                [&] {
                    const QModelIndex root = model->index(QString::fromStdString(DataRoot()));
                    return root.isValid() && model->rowCount(root) > 0;
                },
                20000);
            input.SingleClick(picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
            WaitFor([&] { return !dialog->isVisible(); });
        });
        input.SingleClick(capture->Control<QPushButton>(1547));
        ASSERT_TRUE(WaitFor([&] { return listed; }, 30000));

        // Another program writes, then the camera saves with OK.
        ASSERT_EQ(RunProgram({reg, "set", other, "Written", "dword", "7"}).status, 0);
        input.SingleClick(capture->Control<QWidget>(289));
        ASSERT_TRUE(WaitFor([&] { return capture->Control<QWidget>(1117)->isEnabled(); }));
        ASSERT_TRUE(ClickInto(input, capture->Control<QLineEdit>(1117)));
        RetypeFocused(input, "3300");
        ASSERT_TRUE(WaitFor([&] { return capture->Control<QLineEdit>(1117)->text() == "3300"; }));
        input.SingleClick(sheet.OkButton());
        WaitFor([&] { return !sheet.isVisible(); });
    });
    EXPECT_EQ(Query("Capture\\Stillness", "TimeInterval"), "3300\n");
    EXPECT_EQ(RunProgram({reg, "query", other, "Written"}).out, "7\n");
    Stop();
    EXPECT_EQ(Query("Capture\\Stillness", "TimeInterval"), "3300\n");
    EXPECT_EQ(RunProgram({reg, "query", other, "Written"}).out, "7\n");
}

TEST_F(SettingsSheetOnScreen, AStillnessIntervalThatIsNoNumberIsRefusedByApplyAsByOk) {
    Start();
    const DWORD before = Number("Capture\\Stillness\\TimeInterval");
    Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* capture = ClickPage(input, sheet, "Capture");
        ASSERT_NE(capture, nullptr);
        input.SingleClick(capture->Control<QWidget>(289)); // the interval is typed with stillness capture on
        ASSERT_TRUE(WaitFor([&] { return capture->Control<QWidget>(1117)->isEnabled(); }));
        for (const char* typed : {"abc", "49"}) {
            SCOPED_TRACE(typed);
            ASSERT_TRUE(ClickInto(input, capture->Control<QLineEdit>(1117)));
            RetypeFocused(input, typed);
            ASSERT_TRUE(WaitFor([&] { return capture->Control<QLineEdit>(1117)->text() == typed; }));
            ASSERT_TRUE(sheet.ApplyButton()->isEnabled());
            const std::size_t shown = boxes.Records().size();
            input.SingleClick(sheet.ApplyButton());
            ASSERT_TRUE(WaitFor([&] { return boxes.Records().size() > shown; }));
            EXPECT_EQ(boxes.Records().back().text, "Time interval should be at least 1/20 second (50 ms).");
            EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
            EXPECT_EQ(Number("Capture\\Stillness\\TimeInterval"), before);
        }
        ASSERT_TRUE(ClickInto(input, capture->Control<QLineEdit>(1117)));
        RetypeFocused(input, "750");
        ASSERT_TRUE(WaitFor([&] { return capture->Control<QLineEdit>(1117)->text() == "750"; }));
        input.SingleClick(sheet.ApplyButton());
        ASSERT_TRUE(WaitFor([&] { return Number("Capture\\Stillness\\TimeInterval") == 750; }));
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    });
}

TEST_F(SettingsSheetOnScreen, AStoredIntervalBelowTheShortestShowsAsTheShortest) {
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "TimeInterval", 0);
    Start();
    Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* capture = ClickPage(input, sheet, "Capture");
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->Control<QLineEdit>(1117)->text(), "50");
        input.SingleClick(sheet.OkButton());
        WaitFor([&] { return !sheet.isVisible(); });
    });
    EXPECT_EQ(Query("Capture\\Stillness", "TimeInterval"), "50\n");
}

TEST_F(SettingsSheetOnScreen, ApplyOrOkOfAPortAnotherProgramHoldsKeepsTheServersWhereTheyListen) {
    GrantRights();
    Start();
    ASSERT_TRUE(WaitFor([&] { return Held(port) && Held(port + 1); }));
    const std::size_t told = cell.Of(CTransparentWnd::kPanelPort).size();
    const int sheets = Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* remote = ClickPage<CSettingsRemoteAccess>(input, sheet, "Remote Access");
        ASSERT_NE(remote, nullptr);
        for (const PortHolder& holder : kPortHolders) {
            const int taken = FreePorts(1);
            const int held = HoldPort(taken, holder.address, holder.listening);
            ASSERT_GE(held, 0);
            ASSERT_TRUE(ClickInto(input, remote->Control<QComboBox>(1540)->lineEdit()));
            RetypeFocused(input, std::to_string(taken));
            ASSERT_TRUE(WaitFor([&] { return sheet.ApplyButton()->isEnabled(); }));
            for (QPushButton* button : {sheet.ApplyButton(), sheet.OkButton()}) {
                SCOPED_TRACE(std::string(holder.what) + ", " + button->text().toStdString());
                const std::size_t shown = boxes.Records().size();
                input.SingleClick(button);
                ASSERT_TRUE(WaitFor([&] { return boxes.Records().size() > shown; }));
                EXPECT_EQ(boxes.Records().back().text, "Port is NOT available.");
                EXPECT_TRUE(sheet.isVisible());
                EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
                EXPECT_EQ(Number("HttpSvr\\Port"), static_cast<DWORD>(port));
                EXPECT_TRUE(Held(port));
                EXPECT_TRUE(Held(port + 1));
            }
            close(held);
        }
        input.SingleClick(sheet.CancelButton());
        WaitFor([&] { return !sheet.isVisible(); });
    });
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(Number("HttpSvr\\Port"), static_cast<DWORD>(port));
    EXPECT_EQ(Query("HttpSvr", "Port"), std::to_string(port) + "\n");
    EXPECT_TRUE(Held(port));
    EXPECT_TRUE(Held(port + 1));
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelPort).size(), told);
}

namespace {

// Sets or clears the immutable attribute of a folder; false where the file system has none.
bool SetImmutable(const std::string& folder, bool on) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

// A folder that is immutable while this lives, so that the data root can go after the test.
class ImmutableFolder {
public:
    explicit ImmutableFolder(std::string folder) : m_folder(std::move(folder)) {
        m_set = SetImmutable(m_folder, true);
    }
    ~ImmutableFolder() {
        if (m_set)
            SetImmutable(m_folder, false);
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool IsSet() const { return m_set; }

private:
    std::string m_folder;
    bool m_set = false;
};

} // namespace

TEST_F(SettingsSheetOnScreen, AFolderThatCannotBeWrittenIsSaidWhenThePageIsLeft) {
    namespace fs = std::filesystem;
    const std::string immutable = DataRoot() + "/immutable";
    const std::string readOnly = DataRoot() + "/read-only";
    const std::string file = DataRoot() + "/a-file";
    fs::create_directories(immutable);
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(file) << "x";
    struct Case {
        std::string folder;
        const char* setting;
        int button;
    };
    std::vector<Case> cases = {{file + "/motion", "Capture\\Motion\\Directory", 1546}};
    const ImmutableFolder held(immutable);
    if (held.IsSet())
        cases.push_back({immutable, "Capture\\Stillness\\Directory", 1547});
    if (geteuid() != 0) // root writes into a folder whatever its mode
        cases.push_back({readOnly, "Capture\\Motion\\Directory", 1546});
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string before = Text(c.setting);
        ASSERT_TRUE(app->Settings()->SetString(c.setting, c.folder, 0));
        Sheets([&](CSettingsTreePropSheet& sheet) {
            auto* capture = ClickPage(input, sheet, "Capture");
            ASSERT_NE(capture, nullptr);
            const std::size_t shown = boxes.Records().size();
            ClickItem(input, sheet, "Motion");
            ASSERT_TRUE(WaitFor([&] { return boxes.Records().size() > shown; }));
            const std::string said = boxes.Records().back().text;
            EXPECT_NE(said.find("\"" + c.folder + "\" cannot be written"), std::string::npos) << said;
            EXPECT_EQ(sheet.GetActivePage(), capture);
            EXPECT_TRUE(capture->Control<QWidget>(c.button)->hasFocus());
        });
        ASSERT_TRUE(app->Settings()->SetString(c.setting, before, 0));
    }
}

TEST_F(SettingsSheetOnScreen, LongStoredListingTextsShowWholeAndAreRefusedWhenThePageIsLeft) {
    const std::string name(300, 'n'), description(280, 'd');
    StoreDword(CameraKey("cam1") + "\\LiveCams", "ListCamera", 1);
    StoreString(CameraKey("cam1") + "\\LiveCams", "Name", name);
    StoreString(CameraKey("cam1") + "\\LiveCams", "Description", description);
    Start();
    Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* page = ClickPage(input, sheet, "Skeyra Live Cams");
        ASSERT_NE(page, nullptr);
        auto* nameEdit = page->Control<QLineEdit>(1562);
        auto* describe = page->Control<QPlainTextEdit>(1572);
        EXPECT_EQ(nameEdit->text().toStdString(), name);
        EXPECT_EQ(describe->toPlainText().toStdString(), description);

        // Typing at the end of a text that is already too long adds nothing.
        ASSERT_TRUE(ClickInto(input, nameEdit));
        input.Key(XK_End);
        input.Type("x");
        input.Key(XK_Left);
        ASSERT_TRUE(WaitFor([&] { return nameEdit->cursorPosition() == 299; }));
        EXPECT_EQ(nameEdit->text().toStdString(), name);

        const std::size_t shown = boxes.Records().size();
        ClickItem(input, sheet, "Motion");
        ASSERT_TRUE(WaitFor([&] { return boxes.Records().size() > shown; }));
        EXPECT_EQ(boxes.Records().back().text, "Please enter no more than 255 characters.");
        EXPECT_EQ(sheet.GetActivePage(), page);
        EXPECT_TRUE(nameEdit->hasFocus());

        // Cut to 255 characters the name may go; the description is still too long.
        input.Key(XK_End);
        for (int i = 0; i < 45; ++i)
            input.Key(XK_BackSpace);
        ASSERT_TRUE(WaitFor([&] { return nameEdit->text().size() == 255; }));
        ClickItem(input, sheet, "Motion");
        ASSERT_TRUE(WaitFor([&] { return boxes.Records().size() > shown + 1; }));
        EXPECT_TRUE(describe->hasFocus());
        EXPECT_EQ(sheet.GetActivePage(), page);
    });
    EXPECT_EQ(Text("LiveCams\\Name"), name);
}

TEST_F(SettingsSheetOnScreen, TheMotionPageShowsTheModeTheCameraRuns) {
    // A camera's first start stores the registered default, 0: tracking and detection off.
    Start();
    ASSERT_EQ(Number("Tracking\\TrackingMode"), 0u);
    Sheets([&](CSettingsTreePropSheet& sheet) {
        auto* motion = ClickPage(input, sheet, "Motion");
        ASSERT_NE(motion, nullptr);
        Grab(&sheet, "motion-page");
        EXPECT_TRUE(motion->Control<QRadioButton>(1550)->isChecked());
        EXPECT_FALSE(motion->Control<QWidget>(283)->isEnabled());
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    });
}

TEST_F(SettingsSheetOnScreen, TheTreeKeepsItsWidthWhenAWidePageShows) {
    Start();
    Sheets([&](CSettingsTreePropSheet& sheet) {
        QTreeWidget* tree = sheet.Tree();
        // Each name from its place in the tree, after its picture, with the margins of its cell.
        auto namesWhole = [tree] {
            const int picture = tree->style()->pixelMetric(QStyle::PM_SmallIconSize) + 4;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                const QRect cell = tree->visualItemRect(*it);
                const int needed = cell.left() + ((*it)->icon(0).isNull() ? 0 : picture) + 6 +
                                   tree->fontMetrics().horizontalAdvance((*it)->text(0));
                if (needed > tree->viewport()->width())
                    return testing::AssertionFailure() << (*it)->text(0).toStdString() << " needs " << needed
                                                       << " px of " << tree->viewport()->width();
            }
            return testing::AssertionSuccess();
        };
        EXPECT_TRUE(namesWhole());
        const int width = tree->width();
        for (const char* wide : {"Capture", "Camera", "Skeyra Live Cams", "Motion"}) {
            SCOPED_TRACE(wide);
            QWidget* page = ClickPage(input, sheet, wide);
            ASSERT_NE(page, nullptr);
            // The sheet grows to hold the page (the window system answers the resize in its time).
            WaitFor([&] { return page->width() >= page->minimumSizeHint().width(); });
            Grab(&sheet, std::string("tree-") + wide);
            EXPECT_GE(page->width(), page->minimumSizeHint().width());
            EXPECT_GE(tree->width(), width);
            EXPECT_TRUE(namesWhole());
        }
    });
}
