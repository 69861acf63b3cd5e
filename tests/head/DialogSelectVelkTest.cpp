/*
 * Checks the head chooser dialog against a test head service and a real client. The list offers
 * "No Tiltrax" followed by one entry per handle the service reports, and it preselects the head
 * the client uses. Pressing Select switches the client, which the service sees in the next
 * register_client and move_to. Running use_device with the choose value shows the dialog modally
 * and takes its choice.
 */
#include "head/DialogSelectVelk.h"
#include "head/TiltraxSvcSvrClient.h"

#include "head/HeadWindowLink.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using namespace corvanta::test;

namespace {

// Item texts of the list, in order.
QStringList Entries(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

} // namespace

TEST(HeadChooser, ListsEveryHeadPreselectsTheOneInUseAndSwitchesToTheChosenOne) {
    // Handles 0 and 3 on offer; the client's window 7 and message 1034 are where the service posts
    // its notifications.
    HeadService service({"--handles", "0,3", "--speed", "0"});
    platform::CMessageRecorder posts;
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("Lumivue: cam1", false));
    ASSERT_TRUE(client.register_window(7, 1034, 0));
    ASSERT_TRUE(client.use_device(3, true));
    ASSERT_TRUE(posts.WaitFor({7, 1034, HEAD_DEVICE_INITIALIZED, 3}));
    service.Idle();
    ASSERT_EQ(client.get_device_handle(), 3);

    CDialogSelectVelk dialog;
    EXPECT_EQ(dialog.windowTitle(), "Please Select a Velk");
    dialog.SetClient(&client);
    dialog.OnInitDialog();
    EXPECT_EQ(Entries(dialog.List()),
              QStringList({"No Tiltrax", "Plug_0: Tiltrax Velk 0", "Plug_3: Tiltrax Velk 3"}));
    // Index 2 is "Plug_3", the head chosen by use_device(3); item 0 carries -1 for no head.
    EXPECT_EQ(dialog.List()->currentIndex(), 2);
    EXPECT_EQ(dialog.List()->itemData(0).toInt(), -1);

    // Head 0: the service announces it for this client, which then moves head 0 only.
    posts.Clear();
    dialog.List()->setCurrentIndex(1);
    dialog.SelectButton()->click();
    ASSERT_TRUE(posts.WaitFor({7, 1034, HEAD_DEVICE_INITIALIZED, 0}));
    service.Idle();
    EXPECT_EQ(client.get_device_handle(), 0);
    // The text after the first "&" of the last register_client parameter names the chosen handle.
    EXPECT_EQ(service.Last("register_client").param.substr(service.Last("register_client").param.find('&')),
              "&device_handle=0");
    ASSERT_TRUE(client.move_to(4.0f, 4.0f));
    EXPECT_EQ(service.Last("move_to").channel, "_0");

    // "No Tiltrax": no head moves any more.
    dialog.OnInitDialog();
    // Reopening the dialog now preselects head 0 at index 1.
    EXPECT_EQ(dialog.List()->currentIndex(), 1);
    dialog.List()->setCurrentIndex(0);
    dialog.SelectButton()->click();
    service.Idle();
    EXPECT_EQ(client.get_device_handle(), -1);
    EXPECT_FALSE(client.move_to(5.0f, 5.0f));
    // The last move_to is still the earlier one, so the refused move sent no request.
    EXPECT_EQ(service.Last("move_to").param, "4.000000,4.000000");
}

// Without a client the list stays empty; with a client but no reachable service only "No Tiltrax"
// is listed and selected.
TEST(HeadChooser, WithoutServiceOnlyNoTiltraxAndWithoutClientNothing) {
    CTiltraxSvcSvrClient client;
    CDialogSelectVelk dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.List()->count(), 0);
    dialog.SetClient(&client);
    dialog.OnInitDialog();
    EXPECT_EQ(Entries(dialog.List()), QStringList({"No Tiltrax"}));
    EXPECT_EQ(dialog.List()->currentIndex(), 0);
}

TEST(HeadChooser, UseDeviceMinusFourRunsTheDialogModally) {
    HeadService service({"--handles", "0,3"});
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    service.Idle();
    InstallHeadChooserDialog();
    bool shown = false;
    // Runs once the modal dialog's own event loop is running inside use_device, picks handle 3 at
    // index 2 and presses Select.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDialogSelectVelk*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->isModal();
        dialog->List()->setCurrentIndex(2);
        dialog->SelectButton()->click();
    });
    EXPECT_TRUE(client.use_device(kHeadChooseDevice, true));
    // Clears the chooser installed above.
    SetHeadChooser(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(client.get_device_handle(), 3);
    service.Idle();
    EXPECT_NE(service.Last("register_client").param.find("&device_handle=3"), std::string::npos);
}
