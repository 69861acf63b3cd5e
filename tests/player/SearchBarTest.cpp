// The search bar: roots from the registry, the command line and the user's list, scans and play lists
// on its worker, and the refusals of what cannot be played.
#include "player/SearchBar.h"
#include "player/PlayPanel.h"
#include "player/ScrubviewDlg.h"

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace corvanta::test;

namespace {

class SearchBarTest : public ::testing::Test {
protected:
    // TZ is set to UTC so that frame times turn into dates and hours the same way on every
    // machine. Deleting the user and machine registry trees and the roots directory removes any
    // remembered paths, camera roots and archives an earlier test left behind.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        platform::CRegKey hkcu, hklm;
        if (hkcu.Open(HKEY_CURRENT_USER, "Software\\Corvanta", KEY_ALL_ACCESS) == ERROR_SUCCESS)
            hkcu.DeleteTree("Replayo");
        if (hklm.Open(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS) == ERROR_SUCCESS)
            hklm.DeleteTree("Corvanta");
        std::filesystem::remove_all(DataRoot() + "/roots");
    }
    // A root with one hour folder of 10 frames, one every second from midnight, on that day.
    std::string Root(const std::string& name, const std::string& day = "20240501") {
        const std::string root = DataRoot() + "/roots/" + name;
        GenFolder f;
        // The folder name is the day followed by hour 00, so all ten frames fall in the first hour
        // of that day.
        f.name = day + "_00";
        f.frames = EverySeconds(0, 1, 10);
        f.width = 64;
        f.height = 48;
        std::string why;
        EXPECT_TRUE(WriteArchiveFolder(root, f, why)) << why;
        return root;
    }
    static void SetText(HKEY root, const std::string& path, const char* name, const std::string& value) {
        platform::CRegKey key;
        ASSERT_EQ(key.Create(root, path), ERROR_SUCCESS);
        // The size passed includes the terminating NUL of the REG_SZ string.
        ASSERT_EQ(key.SetValue(name, REG_SZ, value.c_str(), value.size() + 1), ERROR_SUCCESS);
    }
    // Runs events until the bar is idle and playing, or has given up.
    static bool Settle(CSearchBar& bar, CPlayPanel& panel) {
        // The wait gives up after 20 seconds of wall time. Settled means: no scan or list is
        // running, the path list is enabled again, and the panel either plays or shows the search
        // bar's failure text.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!bar.Busy() && bar.PathList()->isEnabled() &&
                (panel.IsReady() || Status(panel) == CSearchBar::kFailText)) {
                // A few extra event passes let signals queued by the final step be delivered
                // before the test inspects the widgets.
                for (int i = 0; i < 5; ++i)
                    QApplication::processEvents();
                return true;
            }
        }
        return false;
    }
    static std::string Status(CPlayPanel& panel) { return panel.PlayList().Player().GetStatusText(); }

    // Player is heap-allocated by Open, so its address stays fixed; the search bar factory and the
    // browse callback keep a raw pointer to it. browsed is what the browse callback returns in
    // place of a folder dialog.
    struct Player {
        CCommandLineOptions options;
        std::unique_ptr<CScrubviewDlg> dialog;
        CSearchBar* bar = nullptr;
        CPlayPanel* panel = nullptr;
        std::string browsed;
        int asked = 0; // folders asked for
    };
    // The program name is prepended as argv[0] before parsing. Options are parsed before the
    // dialog is built because the factory hands them to the search bar.
    std::unique_ptr<Player> Open(std::vector<const char*> args) {
        auto p = std::make_unique<Player>();
        args.insert(args.begin(), "replayo");
        p->options.Parse(static_cast<int>(args.size()), args.data());
        PlayerParts parts;
        Player* raw = p.get();
        // The dialog calls this factory to create its search bar and takes ownership of it;
        // raw->bar keeps only a non-owning pointer, which is valid while the dialog lives.
        parts.searchBar = [raw](QWidget* parent, CPlayPanel& panel) -> std::unique_ptr<ISearchBar> {
            auto bar = std::make_unique<CSearchBar>(parent, panel, raw->options,
                                                    [raw](QWidget*, const std::string&, const std::string&) {
                                                        ++raw->asked;
                                                        return raw->browsed;
                                                    });
            raw->bar = bar.get();
            return bar;
        };
        p->dialog = std::make_unique<CScrubviewDlg>("", std::move(parts));
        p->panel = p->dialog->PlayPanel();
        return p;
    }
    static std::vector<std::string> Items(QComboBox* box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemText(i).toStdString());
        return items;
    }
    // Returns "absent" when either the key or the "PathList" value is missing, so a deleted list
    // can be told apart from an empty one.
    static std::string PathList() {
        platform::CRegKey key;
        if (key.Open(HKEY_CURRENT_USER, CSearchBar::kKey) != ERROR_SUCCESS)
            return "absent";
        DWORD type = 0;
        std::string data;
        return key.QueryValue("PathList", type, data) == ERROR_SUCCESS ? data : "absent";
    }
};

// The texts a widget of the window shows cut short (a label narrower or lower than its text, a
// field or button narrower than an entry or its caption), one line each; empty when none is. The
// path list is left out: a root may be longer than any field.
std::string CutTexts(const QWidget& window) {
    // A label counts as cut when it is narrower or lower than its size hint. A button counts as
    // cut when it is narrower than its caption's advance plus 4 pixels.
    std::string cut;
    auto report = [&](const char* kind, const QString& text, int width, int needed) {
        cut += std::string(kind) + " \"" + text.toStdString() + "\" " + std::to_string(width) +
               " wide, needs " + std::to_string(needed) + "\n";
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        const QSize needed = label->sizeHint();
        if (label->width() < needed.width() || label->height() < needed.height())
            report("label", label->text(), label->width(), needed.width());
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 4;
        if (button->width() < needed)
            report("button", button->text(), button->width(), needed);
    }
    for (const QComboBox* box : window.findChildren<QComboBox*>()) {
        // The path list is recognised by an object name equal to the decimal form of kPathId.
        if (box->objectName() == QString::number(CSearchBar::kPathId))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        // An editable box is measured by its line edit; otherwise the style's edit-field rectangle
        // gives the room available for the text. An item 60 pixels wide therefore needs a field of
        // at least 65.
        const int field = box->isEditable() ? box->lineEdit()->width()
                                            : box->style()
                                                  ->subControlRect(QStyle::CC_ComboBox, &option,
                                                                   QStyle::SC_ComboBoxEditField, box)
                                                  .width();
        for (int i = 0; i < box->count(); ++i) {
            // A line edit keeps 2 pixels each side and one for the cursor.
            const int needed = box->fontMetrics().horizontalAdvance(box->itemText(i)) + 5;
            if (field < needed)
                report("field", box->itemText(i), field, needed);
        }
    }
    return cut;
}

} // namespace

TEST_F(SearchBarTest, EveryLabelFieldAndButtonShowsItsWholeText) {
    // The root is scanned first, so the date list holds a real day and the layout is checked with
    // real texts in it.
    const std::string root = Root("texts");
    auto p = Open({});
    p->dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p->dialog.get()));
    p->bar->PathList()->setEditText(QString::fromStdString(root));
    p->bar->StartScan(root);
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    ASSERT_EQ(Items(p->bar->DateList()), std::vector<std::string>{"2024/05/01"});
    // At the smallest size a person can drag it to, and wider.
    for (const QSize size : {p->dialog->minimumSize(), QSize(900, 600)}) {
        // processEvents lets the layout react to the resize before the widths are measured.
        p->dialog->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(CutTexts(*p->dialog), "") << size.width() << "x" << size.height();
    }
}

TEST_F(SearchBarTest, SearchesLeaveTheWindowWhereItIs) {
    // Passing "-path" makes the first search run on its own; the later three are started through
    // RequestPlayList.
    const std::string root = Root("still");
    auto p = Open({"-path", root.c_str()});
    p->dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p->dialog.get()));
    // The window is moved to a known place, and its geometry after each search must match this one
    // exactly.
    p->dialog->move(300, 200);
    const QRect where = p->dialog->geometry();
    for (int search = 0; search < 4; ++search) {
        SCOPED_TRACE(search);
        if (search > 0)
            p->bar->RequestPlayList();
        ASSERT_TRUE(Settle(*p->bar, *p->panel));
        // The first frame drawn tells the dialog its size, which fits it already.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->panel->Shown() >= 0; }, 20000));
        // Shown() being at least 0 is taken as a frame having been drawn. This extra pass delivers
        // any resize that drawing would request.
        QApplication::processEvents();
        const QRect now = p->dialog->geometry();
        EXPECT_EQ(now, where) << now.x() << "," << now.y() << " " << now.width() << "x" << now.height()
                              << " was " << where.x() << "," << where.y() << " " << where.width() << "x"
                              << where.height();
    }
}

TEST_F(SearchBarTest, PausedRightAfterASearchTheViewShowsTheListBuilt) {
    const std::string root = Root("paused");
    auto p = Open({"-path", root.c_str()});
    p->dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p->dialog.get()));
    // One tick a second: the pause comes before the first tick.
    p->panel->findChild<QComboBox*>("speed")->setCurrentText("1");
    // The panel must be playing the list before play is clicked, so that the click pauses it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->panel->IsReady(); }, 20000));
    // Clicking play while playing pauses it, and this happens before the first one-second tick
    // moves to another frame.
    p->panel->findChild<QPushButton*>("play")->click();
    ASSERT_FALSE(p->panel->IsPlaying());
    // The view leaves the wait text for the list's first frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->panel->Shown() == 0; }, 20000)) << p->panel->Shown();
}

TEST_F(SearchBarTest, RegistryRootsComeProductsFirstEachOnce) {
    // "/a/still" is written under two different sources, and each registry root must appear only
    // once in the result.
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Lumivue\\Surveillance", "SurveillanceDir", "/a/still");
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Lumivue\\Surveillance", "MotionDir", "/a/motion");
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\Door\\Capture\\Stillness",
            "Directory", "/a/still");
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\Door\\Capture\\Motion", "Directory",
            "/b/motion");
    // Lumivue's two directories come first, then the Gridvue camera's, labelled with the camera
    // name "Door". The repeated "/a/still" keeps only its first, Lumivue, entry.
    const auto roots = CSearchBar::RegistryRoots();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/a/still", "Lumivue"}, {"/a/motion", "Lumivue"}, {"/b/motion", "Door"}};
    EXPECT_EQ(roots, expected);
}

TEST_F(SearchBarTest, TypedRootIsRememberedBrowsedOneIsNot) {
    // The two roots lie on different days, so the date list shows which root was scanned last.
    const std::string typed = Root("typed");
    const std::string browsed = Root("browsed", "20240502");
    {
        auto p = Open({});
        p->bar->PathList()->setEditText(QString::fromStdString(typed));
        p->bar->StartScan(typed);
        ASSERT_TRUE(Settle(*p->bar, *p->panel));
        EXPECT_EQ(Items(p->bar->DateList()), std::vector<std::string>{"2024/05/01"});
        // Remove is enabled only for a root in the user's own list; the typed root has just joined
        // it.
        EXPECT_TRUE(p->bar->RemoveButton()->isEnabled());
        // The first hour of the day plays.
        EXPECT_EQ(p->panel->Count(), 10);
        EXPECT_TRUE(p->panel->IsReady());

        // The browse callback returns this root without asking. Scanning it must not add it to the
        // user's list, so Remove is disabled while it is selected.
        p->browsed = browsed;
        p->bar->BrowseButton()->click();
        ASSERT_TRUE(Settle(*p->bar, *p->panel));
        EXPECT_EQ(Items(p->bar->DateList()), std::vector<std::string>{"2024/05/02"});
        EXPECT_FALSE(p->bar->RemoveButton()->isEnabled());
    }
    // The list is read after the window is gone. It is one fixed 260-byte record, NUL-padded,
    // holding the typed root; EXPECT_STREQ compares only up to the first NUL.
    const std::string list = PathList();
    ASSERT_EQ(list.size(), 260u);
    EXPECT_STREQ(list.c_str(), typed.c_str());

    // Next time the remembered root is listed, and "-path" with a trailing blank selects it.
    const std::string withBlank = typed + " ";
    // The trailing blank is trimmed before "-path" is matched against the remembered list, so the
    // existing entry is selected and not added a second time.
    auto p = Open({"-path", withBlank.c_str()});
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    EXPECT_EQ(Items(p->bar->PathList()), std::vector<std::string>{typed});
    EXPECT_EQ(p->bar->PathList()->currentText().toStdString(), typed);
    EXPECT_EQ(p->panel->Count(), 10);

    // Removed, it is forgotten: no user root leaves no "PathList".
    ASSERT_TRUE(p->bar->RemoveButton()->isEnabled());
    // Removing the only user root empties the list. Once the window is destroyed, the registry
    // must hold no "PathList" value at all.
    p->bar->RemoveButton()->click();
    EXPECT_TRUE(Items(p->bar->PathList()).empty());
    p.reset();
    EXPECT_EQ(PathList(), "absent");
}

TEST_F(SearchBarTest, DamagedPathListGivesItsWholeRecordsOnly) {
    // The data is one whole 260-byte record starting "/one", followed by 100 stray bytes. Only the
    // whole record may become an item; the partial tail is dropped.
    std::string data(260, '\0');
    std::memcpy(data.data(), "/one", 4);
    data += std::string(100, 'x');
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, CSearchBar::kKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("PathList", REG_BINARY, data.data(), data.size()), ERROR_SUCCESS);
    auto p = Open({});
    EXPECT_EQ(Items(p->bar->PathList()), std::vector<std::string>{"/one"});
}

TEST_F(SearchBarTest, RefusedTimesAndDates) {
    const std::string root = Root("times");
    // 2023/01/01 has no frames under the root, yet "-date" still adds it to the date list.
    auto p = Open({"-path", root.c_str(), "-date", "2023/01/01"});
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    // "-date" is listed, the newest scanned day selected.
    EXPECT_EQ(Items(p->bar->DateList()), (std::vector<std::string>{"2023/01/01", "2024/05/01"}));
    // The newest scanned day is selected rather than the date given on the command line, so the
    // ten frames of 2024/05/01 play.
    EXPECT_EQ(p->bar->DateList()->currentText().toStdString(), "2024/05/01");
    EXPECT_EQ(p->panel->Count(), 10);

    platform::CMessageBoxRecorder boxes;
    // "13 pm" is rejected by the time parser. Exactly one box must appear, and no worker may
    // start.
    p->bar->TimeList()->setEditText("13 pm");
    p->bar->RequestPlayList();
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Invalid start time format");
    EXPECT_EQ(boxes.Records()[0].caption, "Invalid Input");
    EXPECT_FALSE(p->bar->Busy());

    // A 7-digit date starts nothing.
    p->bar->TimeList()->setEditText("0 am");
    // Without a valid date nothing is started, so no scan locks the path list.
    p->bar->DateList()->setEditText("2024/05/0");
    p->bar->RequestPlayList();
    EXPECT_FALSE(p->bar->Busy());
    EXPECT_TRUE(p->bar->PathList()->isEnabled());

    // Hour 25 is read as written and the play list refuses it, never another day.
    p->bar->DateList()->setEditText("2024/04/30");
    // Hour 25 is passed to the play list as it stands. The search ends in the failure text, with
    // no list ready to play.
    p->bar->TimeList()->setEditText("25");
    p->bar->RequestPlayList();
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    EXPECT_EQ(Status(*p->panel), CSearchBar::kFailText);
    EXPECT_FALSE(p->panel->IsReady());
}

TEST_F(SearchBarTest, ManyPathChangesEndOnTheLastRoot) {
    // Root r<i> holds the single day 2024050<i+1>, so each root can be recognised by its date.
    std::vector<std::string> roots;
    for (int i = 0; i < 5; ++i)
        roots.push_back(Root("r" + std::to_string(i), "2024050" + std::to_string(i + 1)));
    auto p = Open({});
    // Fifty scans are started back to back with only one event pass between them. The last, i =
    // 49, uses roots[49 % 5] = r4, whose day is 2024/05/05; only that result may remain.
    for (int i = 0; i < 50; ++i) {
        p->bar->PathList()->setEditText(QString::fromStdString(roots[i % 5]));
        p->bar->StartScan(roots[i % 5]);
        QApplication::processEvents();
    }
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    EXPECT_EQ(Items(p->bar->DateList()), std::vector<std::string>{"2024/05/05"});
    EXPECT_EQ(p->panel->Count(), 10);
}

TEST_F(SearchBarTest, AnAddedStartTimeTakesItsPlaceInTheSortedTimeList) {
    const std::string root = Root("sorted");
    // "-time" adds a time typed as "00:00:05" to the list and selects it.
    auto p = Open({"-path", root.c_str(), "-time", "00:00:05"});
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    const auto items = Items(p->bar->TimeList());
    // The list holds 24 hourly entries plus the added one. The added time sorts between 00 : 00 :
    // 00 and 01 : 00 : 00, so it lands at index 1.
    ASSERT_EQ(items.size(), 25u);
    EXPECT_EQ(items[0], "00 : 00 : 00");
    EXPECT_EQ(items[1], "00:00:05");
    EXPECT_EQ(items[2], "01 : 00 : 00");
    EXPECT_EQ(items[24], "23 : 00 : 00");
    EXPECT_EQ(p->bar->TimeList()->currentText().toStdString(), "00:00:05");
    EXPECT_EQ(p->panel->Count(), 5); // frames 5 to 9
}

TEST_F(SearchBarTest, ThePathListDrawsEachLabelAtTheRightOfItsItem) {
    // Camera roots carry the camera's name; the user's own root has no label. The long root is cut
    // short of its label.
    const std::string longRoot = "/cams/" + std::string(200, 'w');
    // Three camera roots come from the registry, one with a 200-character folder name. The user's
    // list holds one 260-byte record, "/mine".
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\Door\\Capture\\Stillness",
            "Directory", longRoot);
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\Yard\\Capture\\Stillness",
            "Directory", "/cams/yard");
    SetText(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\Yard\\Capture\\Motion", "Directory",
            "/cams/yard-motion");
    std::string records(260, '\0');
    std::memcpy(records.data(), "/mine", 5);
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, CSearchBar::kKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("PathList", REG_BINARY, records.data(), records.size()), ERROR_SUCCESS);
    auto p = Open({});
    ASSERT_TRUE(Settle(*p->bar, *p->panel));
    auto* box = qobject_cast<CComboBoxSuper*>(p->bar->PathList());
    ASSERT_NE(box, nullptr);
    // Registry roots are listed first, in registry order, then the user's root.
    ASSERT_EQ(Items(box), (std::vector<std::string>{longRoot, "/cams/yard", "/cams/yard-motion", "/mine"}));

    p->dialog->show();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    QApplication::processEvents();
    // The popup is captured as RGB32 so that pixel colours can be compared directly.
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shot.width(), 450);
    // Pixels darker than mid-grey in columns [from, to] of the row.
    auto dark = [&](const QRect& row, int from, int to) {
        // Counts pixels with a grey level under 128 in the row, with the columns clamped to the
        // image.
        int n = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = std::max(from, 0); x <= std::min(to, shot.width() - 1); ++x)
                n += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    int checked = 0;
    for (int row = 0; row < box->count(); ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = box->model()->index(row, 0);
        // The selected row is painted in highlight colours, so its background would not match
        // either row colour.
        if (view->selectionModel()->isSelected(index))
            continue; // drawn in the highlight colours
        const QRect rect = view->visualRect(index);
        ASSERT_GE(rect.height(), box->fontMetrics().height() + 4);
        const QRect inner = rect.adjusted(1, 1, -1, -1);
        // The root is drawn in the first four fifths of the row and the label after that. For an
        // inner rectangle starting at x 1 and 500 wide, split is 401: the root lies in 1..401, the
        // gap 402..410 must stay clear, and the label begins at 411.
        const int split = inner.left() + inner.width() * 4 / 5;
        EXPECT_GT(dark(inner, inner.left(), split), 0);  // the root
        EXPECT_EQ(dark(inner, split + 1, split + 9), 0); // nothing between root and label
        // The first three rows are camera roots and carry a label; "/mine" carries none.
        const bool labelled = row < 3;
        EXPECT_EQ(dark(inner, split + 10, inner.right()) > 0, labelled);
        // Even rows have the kEvenRow background and odd rows the palette's Base colour. Masking
        // with 0xFFFFFF drops the alpha byte before comparing.
        const QRgb between = shot.pixel(split + 5, inner.center().y());
        if (row % 2 == 0)
            EXPECT_EQ(between & 0xFFFFFF, CComboBoxSuper::kEvenRow & 0xFFFFFF);
        else
            EXPECT_EQ(between & 0xFFFFFF, view->palette().color(QPalette::Base).rgb() & 0xFFFFFF);
        ++checked;
    }
    // At least three rows must have been checked, so skipping the selected row cannot hide a
    // failure.
    EXPECT_GE(checked, 3);
    box->hidePopup();
}

TEST_F(SearchBarTest, EnterTypedInAFieldSearchesAndPressesNoButtonOfTheDialog) {
    // A person clicks into a field, types and presses Enter: the keys go to the focused window. The
    // dialog's default button (play/pause, or "...") must not see the Enter.
    const std::string root = Root("enter", "20240502");
    {
        // A second, older day with 20 frames is added to the same root, so a typed date selects a
        // list whose length differs from the newest day's.
        GenFolder older;
        older.name = "20240501_00";
        older.frames = EverySeconds(0, 1, 20);
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(root, older, why)) << why;
    }
    // A separate root with three frames, so a typed path can be recognised by its frame count.
    const std::string other = DataRoot() + "/roots/other";
    {
        GenFolder f;
        f.name = "20240503_00";
        f.frames = EverySeconds(0, 1, 3);
        std::string why;
        ASSERT_TRUE(WriteArchiveFolder(other, f, why)) << why;
    }
    // field is a pointer to one of the search bar's box accessors, called on each new bar. frames
    // is the count the search must end with.
    struct Case {
        const char* what;
        QComboBox* (CSearchBar::*field)() const;
        std::string typed;
        int frames; // of the play list searched
    };
    // 00:00:05 on the newest day leaves frames 5 to 9, i.e. 5 frames. "5 sec" from midnight is
    // expected to give 6 frames.
    const Case cases[] = {
        {"path", &CSearchBar::PathList, other, 3},
        {"date", &CSearchBar::DateList, "2024/05/01", 20},
        {"time", &CSearchBar::TimeList, "00:00:05", 5},
        {"duration", &CSearchBar::DurationList, "5 sec", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a fresh window, so a search in one case cannot affect the next.
        auto p = Open({"-path", root.c_str()});
        p->dialog->show();
        p->dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p->dialog.get()));
        ASSERT_TRUE(Settle(*p->bar, *p->panel));
        ASSERT_EQ(p->panel->Count(), 10); // the newest day, 2024/05/02
        ASSERT_TRUE(p->panel->IsPlaying());
        QWindow* window = p->dialog->windowHandle();
        QComboBox* box = (p->bar->*c.field)();
        // The click goes through the dialog's native window at the field's centre, mapped into
        // dialog coordinates, so it takes the same path as a real click and moves focus into the
        // field.
        const QPoint inField = box->lineEdit()->mapTo(p->dialog.get(), box->lineEdit()->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, inField);
        ASSERT_TRUE(box->hasFocus());
        // Ctrl+A selects the current text, so the typed characters replace it.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char ch : c.typed)
            QTest::keyClick(window, ch);
        ASSERT_EQ(box->currentText().toStdString(), c.typed);
        QTest::keyClick(window, Qt::Key_Return);
        // Return must run the search the field implies and keep the panel playing. If asked were
        // above zero, the Enter would have reached the "..." button and opened the browse
        // callback.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !p->bar->Busy() && p->panel->IsReady() && p->panel->Count() == c.frames; }, 20000))
            << p->panel->Count();
        EXPECT_TRUE(p->panel->IsPlaying());
        EXPECT_EQ(p->asked, 0);
    }
}
