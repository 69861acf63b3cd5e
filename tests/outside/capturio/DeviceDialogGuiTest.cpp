// The crossbar dialog on a fake card: the inputs in order with the current one chosen, a choice
// applied at once, a refused one undone, Cancel putting back the input found.
#include "outside/capturio/DeviceDialog.h"
#include "tests/outside/capturio/CapturioTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>

using namespace capturio::test;
using Strings = std::vector<std::string>;

namespace {

std::unique_ptr<capturio::CVideoSource> OpenFirst() {
    std::vector<capturio::DeviceEntry> devices = capturio::EnumerateDevices();
    return devices.empty() ? nullptr : capturio::OpenDevice(devices[0]);
}

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST(DeviceDialogGui, CrossbarFollowsTheDevice) {
    UseFakeCards("card Card\npath fake:1\ninput camera A\ninput camera B\ninput tuner C\ncurrent 1\n"
                 "refuse S_INPUT 2 EBUSY\n");
    auto card = OpenFirst();
    ASSERT_TRUE(card);
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        capturio::CDeviceDialog dialog(capturio::CDeviceDialog::Crossbar, *card, "Card", nullptr);
        ASSERT_TRUE(dialog.HasContent());
        auto* box = dialog.findChild<QComboBox*>("input");
        ASSERT_TRUE(box);
        EXPECT_EQ(Items(box), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(box->currentIndex(), 1);

        box->setCurrentIndex(0);
        EXPECT_EQ(card->Input(), 0);
        box->setCurrentIndex(2); // refused: the list shows the input the card kept
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(card->Input(), 0);
        accept ? dialog.accept() : dialog.reject();
        EXPECT_EQ(card->Input(), accept ? 0 : 1);
    }
    EXPECT_EQ(FakeLog("S_INPUT"),
              (Strings{"S_INPUT\t/dev/video0\tfake:1\t0\tok", "S_INPUT\t/dev/video0\tfake:1\t2\tEBUSY",
                       "S_INPUT\t/dev/video0\tfake:1\t1\tok", // Cancel
                       "S_INPUT\t/dev/video0\tfake:1\t0\tok", "S_INPUT\t/dev/video0\tfake:1\t2\tEBUSY"}));

    // A card of one input has no choice to offer.
    UseFakeCards("card Single\npath fake:2\ninput camera A\n");
    auto single = OpenFirst();
    ASSERT_TRUE(single);
    EXPECT_FALSE(
        capturio::CDeviceDialog(capturio::CDeviceDialog::Crossbar, *single, "Single", nullptr).HasContent());
}
