#pragma once
// The page "Hardware::Camera": the capture device of this camera, its frame rate and the smallest
// size used for full screen. The devices are listed in a tree by driver kind ("WDM": every V4L2
// and synthetic device; "VFW" stays empty on Linux), a chosen device can be previewed in the page
// with a capture object of the page's own, and apply stores the "VideoDriver" values and has the
// main window reopen (or close) the camera with CAMERA_FINISH. A failed reopen keeps the stored
// values as written and the page modified.

#include "settings/SettingsTreePropPage.h"

#include <memory>
#include <string>
#include <vector>

class CCapvid;
class CSettings;
class QTreeWidgetItem;

class CSettingsHardwareCamera : public CSettingsTreePropPage {
    Q_OBJECT
public:
    static constexpr int kMaxDevices = 30;

    struct Device {
        int index = -1;
        std::string name = "No Camera";
        std::string path = "NO_CAMERA";
        bool wdm = false;
    };

    explicit CSettingsHardwareCamera(ISettingsHost* host);
    ~CSettingsHardwareCamera() override;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    void OnTest();
    void OnTreeSelection();
    bool IsTestRunning() const { return m_testing; }
    const Device& GetCurrentDevice() const { return m_current; }
    QTreeWidgetItem* GetChosenItem() const { return m_chosen; }

private:
    void RefreshDeviceControls();
    void FillTree();
    void StopTest();
    const Device* RecordOf(QTreeWidgetItem* item) const;
    void MarkGroup();

    std::unique_ptr<CCapvid> m_capvid;
    std::vector<Device> m_devices;
    Device m_current;
    QTreeWidgetItem* m_noCamera = nullptr;
    QTreeWidgetItem* m_wdm = nullptr;
    QTreeWidgetItem* m_vfw = nullptr;
    QTreeWidgetItem* m_chosen = nullptr;
    bool m_testing = false;
    int m_loadedFrameRate = 0;
    std::vector<std::pair<int, int>> m_fullScreenSizes;
};
