/*
 * Drives CFolderPicker's modal folder dialog from inside its own event loop, covering a cancel, a
 * chosen folder and a null buffer. It also round-trips a widget's placement through the registry.
 * WhenDialogShows queues the action before Browse is called, and Browse's modal loop then runs it.
 */
#include "common/FolderPicker.h"
#include "common/WidgetPlacement.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>

namespace {

// Acts on the folder dialog once it is up.
void WhenDialogShows(std::function<void(QFileDialog*)> act) {
    // The zero-delay timer fires once the event loop runs. If the modal dialog is not up yet, it
    // queues itself again until it is.
    QTimer::singleShot(0, [act] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            act(dialog);
        else
            WhenDialogShows(act);
    });
}

} // namespace

TEST(FolderPicker, CancelLeavesTheBufferAndAChoiceFillsIt) {
    CFolderPicker picker;
    // SetFlags returns the resulting flags: adding 2 to 65 and removing 1 gives 66.
    EXPECT_EQ(picker.SetFlags(64 | 1, 0), 65u);
    EXPECT_EQ(picker.SetFlags(2, 1), 66u);
    picker.SetTitle("Please select the directory where Snapshots should be stored.");
    char path[CFolderPicker::kPathChars];
    std::strcpy(path, "before");

    QString title;
    WhenDialogShows([&title](QFileDialog* dialog) {
        title = dialog->windowTitle();
        dialog->reject();
    });
    // Cancelling returns 0 and leaves the buffer untouched.
    EXPECT_EQ(picker.Browse(nullptr, path), 0);
    EXPECT_STREQ(path, "before");
    EXPECT_EQ(title, "Please select the directory where Snapshots should be stored.");

    const QString chosen = QString::fromStdString(corvanta::test::DataRoot()) + "/x";
    ASSERT_TRUE(QDir().mkpath(chosen));
    picker.SetInitialFolder(corvanta::test::DataRoot().c_str());
    QString opened;
    WhenDialogShows([&](QFileDialog* dialog) {
        opened = dialog->directory().absolutePath();
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog keeps its override protected
    });
    // A choice returns 2 and writes the chosen path, and the dialog opened at the initial folder.
    EXPECT_EQ(picker.Browse(nullptr, path), 2);
    EXPECT_EQ(QString::fromLocal8Bit(path), chosen);
    EXPECT_EQ(opened, QString::fromStdString(corvanta::test::DataRoot()));

    // A null buffer returns 1.
    EXPECT_EQ(picker.Browse(nullptr, nullptr), 1);
}

TEST(FolderPicker, WidgetPlacementRoundTrip) {
    QWidget widget;
    widget.setGeometry(40, 50, 300, 200);
    widget.show();
    WindowPlacement placement = GetWidgetPlacement(&widget);
    EXPECT_EQ(placement.showCmd, 1u);
    EXPECT_EQ(placement.right - placement.left, 300);
    EXPECT_EQ(placement.bottom - placement.top, 200);

    CRegistryEx reg;
    ASSERT_TRUE(reg.Create(HKEY_CURRENT_USER, "Software\\Placement"));
    ASSERT_TRUE(reg.SaveWindowPlacement("Main", placement));
    WindowPlacement loaded;
    ASSERT_TRUE(reg.LoadWindowPlacement("Main", loaded));

    QWidget other;
    // Applying the loaded placement shows the widget and restores its size and top-left corner.
    SetWidgetPlacement(&other, loaded);
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(other.geometry().size(), QSize(300, 200));
    EXPECT_EQ(other.geometry().topLeft(), widget.geometry().topLeft());
}
