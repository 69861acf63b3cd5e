// The zoom device page over a recording host with a zoom manager of its own.
#include "head/Zoom35xOptical.h"
#include "head/ZoomCapture.h"
#include "head/ZoomDigital.h"
#include "settings/SettingsHardwareZoomsource.h"
#include "tests/settings/SettingsTestHost.h"

#include <QCheckBox>
#include <QListWidget>

using namespace corvanta::test;

namespace {

// Capture devices, some with a camcorder zoom; the one in use may be a camcorder.
class FakeDevices : public IZoomCapture {
public:
    // Driver and display sizes are both a fixed 640 by 480.
    void GetVideoDriverSize(int& width, int& height) override { width = 640, height = 480; }
    void GetVideoDisplaySize(int& width, int& height) override { width = 640, height = 480; }
    void RegisterDigitalZoomHook(bool) override {}
    BOOL QC3000_SetZoom(int) override { return FALSE; }
    // The number of devices is the length of zoom, so {true, false, true} gives devices 0, 1 and
    // 2.
    int GetVideoDeviceCount() override { return static_cast<int>(zoom.size()); }
    // An index outside the vector reports no zoom rather than reading past its end.
    BOOL is_camcorder_zoom_supported(int index) override {
        return index >= 0 && index < static_cast<int>(zoom.size()) && zoom[static_cast<std::size_t>(index)];
    }
    std::string GetVideoDeviceName(int index) override { return "Camcorder " + std::to_string(index); }
    std::string GetVideoDevicePath(int index) override { return "/dev/video" + std::to_string(index); }
    std::unique_ptr<ICamcorder> OpenCamcorder(int) override { return nullptr; }
    BOOL is_camcorder() override { return camcorder; }
    int GetVideoDriverIndex() override { return inUse; }

    std::vector<bool> zoom;
    bool camcorder = false;
    int inUse = 0;
};

// Reads the rows of list control 1394 in display order.
std::vector<std::string> Names(CSettingsHardwareZoomsource* page) {
    std::vector<std::string> names;
    auto* list = page->Control<QListWidget>(1394);
    for (int i = 0; i < list->count(); ++i)
        names.push_back(list->item(i)->text().toStdString());
    return names;
}

} // namespace

// The expected offers, case by case, for zoom {true, false, true}. If the host is not a camcorder,
// devices 0 and 2 are offered. If it is a camcorder and device 2 is in use, only 2 is offered. If
// it is a camcorder and device 1, which has no zoom, is in use, nothing is offered.
TEST(ZoomPage, OffersACamcorderZoomForTheRightDevices) {
    const struct {
        std::vector<bool> zoom;
        bool camcorder;
        int inUse;
        std::vector<std::string> offered;
    } cases[] = {
        {{true, false, true}, false, 1, {"Firewire Zoom: Camcorder 0", "Firewire Zoom: Camcorder 2"}},
        {{true, false, true}, true, 2, {"Firewire Zoom: Camcorder 2"}},
        {{true, false, true}, true, 1, {}},
    };
    for (const auto& c : cases) {
        // The traced sizes 2, 1 and 0 tell the three cases apart in a failure.
        SCOPED_TRACE(c.offered.size());
        // Locals are destroyed in reverse order, so host goes before devices.
        FakeDevices devices; // outlives the manager's providers
        RecordingHost host;
        devices.zoom = c.zoom;
        devices.camcorder = c.camcorder;
        devices.inUse = c.inUse;
        host.crossbar.SetCapture(&devices);
        host.crossbar.AddZoom(new CZoomDigital);
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsHardwareZoomsource>("Zoom Device");
        ASSERT_TRUE(page);
        // The manager's digital zoom always comes first, and the offered candidates follow it.
        std::vector<std::string> expected{"Digital Zoom"};
        expected.insert(expected.end(), c.offered.begin(), c.offered.end());
        EXPECT_EQ(Names(page), expected);
        // Counts only the offered candidates, not the providers the manager already holds.
        EXPECT_EQ(page->GetCandidateCount(), c.offered.size());
        // Detaches the fake before it and the host are destroyed.
        host.crossbar.SetCapture(nullptr);
    }
}

TEST(ZoomPage, TheChoiceGoesToTheManager) {
    FakeDevices devices; // outlives the manager's providers
    RecordingHost host;
    devices.zoom = {true};
    host.crossbar.SetCapture(&devices);
    host.crossbar.AddZoom(new CZoomDigital);
    host.crossbar.AddZoom(new CZoom35xOptical(&host.head));
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsHardwareZoomsource>("Zoom Device");
    auto* list = page->Control<QListWidget>(1394);
    // Two providers cover 101 % and none is stored: nothing is selected, and Apply refuses.
    EXPECT_EQ(list->currentRow(), -1);
    // With no row selected, Apply shows the error balloon and does not store anything.
    s.sheet.PressApply();
    EXPECT_EQ(page->LastBalloon().toStdString(),
              "<font color=red>SELECTION ERROR</font><br><hr><br>Please select a valid Zoom Device");
    // The 35x block has a step size, the digital zoom neither list.
    list->setCurrentRow(0);
    // Row 0 is the digital zoom, which has neither the step list 1570 nor list 1571.
    EXPECT_FALSE(page->Control<QWidget>(1570)->isEnabled());
    EXPECT_FALSE(page->Control<QWidget>(1571)->isEnabled());
    list->setCurrentRow(1);
    EXPECT_TRUE(page->Control<QWidget>(1570)->isEnabled());
    // Picks step size 4 in the 35x block's list.
    Choose(page->Control<QComboBox>(1570), page->Control<QComboBox>(1570)->findText("4"));
    EXPECT_TRUE(s.ApplyOn());
    s.sheet.PressApply();
    // Index 1 is the optical provider, added second.
    const std::string chosen = host.crossbar.GetZoomAt(1)->GetIdentifier();
    EXPECT_EQ(host.crossbar.LoadZoomSource(), chosen);
    EXPECT_EQ(host.crossbar.GetZoomAt(1)->GetStepSize(), 4);
    // The camcorder's candidate, applied, becomes the manager's and is chosen on reopening.
    list->setCurrentRow(2);
    s.sheet.PressApply();
    // Applying the candidate moves it into the manager, so the count goes from 2 to 3 and no
    // candidates remain.
    EXPECT_EQ(host.crossbar.GetZoomCount(), 3);
    EXPECT_EQ(page->GetCandidateCount(), 0u);
    // A fresh sheet over the same host reads the stored source back and selects row 2.
    SheetUnderTest again(host);
    auto* reopened = again.Select<CSettingsHardwareZoomsource>("Zoom Device");
    EXPECT_EQ(reopened->Control<QListWidget>(1394)->currentRow(), 2);
    EXPECT_EQ(reopened->GetCandidateCount(), 0u);
    host.crossbar.SetCapture(nullptr);
}

// Clicking 1558 turns digital zoom off: DigitalEnabled is stored as 0, list 1560 is disabled, and
// the host logs "video size -1". Clicking only 1560 stores AutoAdjust as 1 and logs nothing.
TEST(ZoomPage, DigitalZoomOffAppliesTheVideoSizeAgain) {
    const struct {
        bool digital;
        bool autoAdjust;
        std::vector<std::string> log;
    } cases[] = {{true, false, {"video size -1"}}, {false, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digital);
        RecordingHost host;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsHardwareZoomsource>("Zoom Device");
        if (c.digital)
            page->Control<QCheckBox>(1558)->click();
        if (c.autoAdjust)
            page->Control<QCheckBox>(1560)->click();
        EXPECT_EQ(page->Control<QWidget>(1560)->isEnabled(), !c.digital);
        s.sheet.PressApply();
        // Take returns the host's log of calls made since the last Take.
        EXPECT_EQ(host.Take(), c.log);
        EXPECT_EQ(host.root.GetDWord("Zoom\\DigitalEnabled"), c.digital ? 0u : 1u);
        EXPECT_EQ(host.root.GetDWord("Zoom\\AutoAdjust"), c.autoAdjust ? 1u : 0u);
    }
}
