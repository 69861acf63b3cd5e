/*
 * Lets the user pick this page's capture device, preview it, and set the frame rate and the
 * smallest full-screen size, all kept under the "VideoDriver" settings. OnInitDialog builds the
 * widgets and reads the stored device path and frame rate. It matches that path against the
 * devices listed by the page's own CCapvid to set m_current, then fills the size list from the
 * host's capture state (RefreshDeviceControls) and the device tree (FillTree). Tree clicks keep
 * m_chosen on a device or "No Camera". Test previews the chosen device through the page's CCapvid,
 * with m_testing shared by OnTest, StopTest, OnApply and the destructor. OnApply writes the
 * settings and asks the host to reopen the camera through SendCameraFinish; if that fails it puts
 * m_current back and returns FALSE.
 */
#include "settings/SettingsHardwareCamera.h"

#include "common/Settings.h"
#include "outside/capturio/Capvid.h"
#include "settings/SettingsHost.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Rich-text messages for the error balloons; kReopenError is shown only when apply's reopen
// request reports a nonzero result.
const char* const kNoCameraSelected =
    "<font color=red>SELECTION ERROR</font><br><hr><br>No Camera is Selected";
const char* const kInitError =
    "<font color=red>INITIALIZATION ERROR</font><br><hr><br>Could not initialize video";
const char* const kBuildError =
    "<font color=red>INITIALIZATION ERROR</font><br><hr><br>Could not <i>build</i> preview";
const char* const kOpenError =
    "<font color=red>INITIALIZATION ERROR</font><br><hr><br>Could not <i>open</i> preview";
const char* const kReopenError =
    "<font color=red>INITIALIZATION ERROR</font><br><hr><br>The selected video device could not be "
    "initialized.<br>Please try to reconnect the device and then choose it again from settings.";

// Changes only the font of column 0, the one column the tree shows; MarkGroup uses it to bold
// exactly one top-level item.
void SetBold(QTreeWidgetItem* item, bool bold) {
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

} // namespace

// The page owns a CCapvid separate from the host's capture object; it lists the devices in
// OnInitDialog and FillTree and drives the test preview.
CSettingsHardwareCamera::CSettingsHardwareCamera(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsHardwareCamera), "Hardware::Camera", host),
      m_capvid(std::make_unique<CCapvid>(0, 0)) {}

// Release is called only while a test runs, matching what StopTest does, so a page closed mid-test
// frees its preview.
CSettingsHardwareCamera::~CSettingsHardwareCamera() {
    if (m_testing)
        m_capvid->Release();
}

BOOL CSettingsHardwareCamera::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("The camera being used:", this));
    // The numbers given to Named are the ids that Control<T>(id) later uses to find the same
    // widget, for example 306 in RefreshDeviceControls.
    auto* inUse = Named(new QLineEdit(this), 306);
    inUse->setReadOnly(true);
    top->addWidget(inUse, 1);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    // These three host-dialog buttons start disabled; RefreshDeviceControls enables them from the
    // host's capture object and its tuner and crossbar checks.
    for (auto [id, text] :
         {std::pair{1175, "Video Crossbar"}, {253, "TV Tuner"}, {1554, "Camera Settings"}}) {
        auto* button = Named(new QPushButton(text, this), id);
        button->setEnabled(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    auto* group = new QGroupBox("New Camera", this);
    auto* grid = new QGridLayout(group);
    auto* tree = Named(new QTreeWidget(group), 305);
    tree->setHeaderHidden(true);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Text, QColor(0, 128, 0));
    tree->setPalette(palette);
    grid->addWidget(tree, 0, 0, 2, 1);
    auto* preview = Named(new QLabel(group), 309);
    preview->setMinimumSize(176, 144);
    grid->addWidget(preview, 0, 1);
    auto* test = Named(new QPushButton("&Test", group), 1047);
    test->setEnabled(false);
    grid->addWidget(test, 1, 1);
    layout->addWidget(group);
    layout->addWidget(
        new QLabel("If you are selecting the camera for the first time, please click Apply BEFORE "
                   "selecting framerate or resolution",
                   this));
    auto* rates = new QHBoxLayout;
    rates->addWidget(new QLabel("Set Framerate", this));
    auto* rate = Named(new QComboBox(this), 1557);
    // The items are the texts "1" to "30", so the stored rate is selected by its text; a stored
    // rate outside that range makes findText return -1 and leaves no current item.
    for (int i = 1; i <= 30; ++i)
        rate->addItem(QString::number(i));
    rates->addWidget(rate);
    rates->addWidget(new QLabel("Min. Resolution for Full-Screen", this));
    auto* sizes = Named(new QComboBox(this), 1583);
    rates->addWidget(sizes);
    layout->addLayout(rates);
    layout->addStretch(1);

    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnTreeSelection(); });
    connect(test, &QPushButton::clicked, this, [this] { OnTest(); });
    // Each dialog is opened through the host and does nothing when the page has no host.
    connect(Control<QPushButton>(1554), &QPushButton::clicked, this, [this] {
        if (GetHost())
            GetHost()->ShowVideoSourceDialog(this);
    });
    connect(Control<QPushButton>(1175), &QPushButton::clicked, this, [this] {
        if (GetHost())
            GetHost()->ShowCrossbarDialog(0);
    });
    connect(Control<QPushButton>(253), &QPushButton::clicked, this, [this] {
        if (GetHost())
            GetHost()->ShowTVTunerDialog(0);
    });
    // Only a user's activation marks the page modified; the setCurrentIndex calls made during init
    // and refresh do not emit activated.
    connect(rate, &QComboBox::activated, this, [this] { SetModified(TRUE); });
    connect(sizes, &QComboBox::activated, this, [this] { SetModified(TRUE); });

    // With no host or no settings, the stored path is taken as "NO_CAMERA" and the frame rate as
    // 30.
    CSettings* root = GetHost() ? GetHost()->GetSettings() : nullptr;
    const std::string path = root ? root->GetString("VideoDriver\\DevicePath") : std::string("NO_CAMERA");
    m_loadedFrameRate = root ? static_cast<int>(root->GetDWord("VideoDriver\\FrameRate")) : 30;
    rate->setCurrentIndex(rate->findText(QString::number(m_loadedFrameRate)));
    // If no enumerated path equals the stored one, m_current keeps its defaults: index -1, name
    // "No Camera" and path "NO_CAMERA".
    m_capvid->GetDeviceInfo();
    for (int i = 0; i < m_capvid->GetVideoDeviceCount(); ++i) {
        if (path == m_capvid->GetVideoDevicePath(i)) {
            m_current = Device{i, m_capvid->GetVideoDeviceName(i), path, true};
            break;
        }
    }
    // The field first shows the stored device's name; RefreshDeviceControls then replaces it with
    // the host's active device name whenever the host has a capture object.
    inUse->setText(QString::fromStdString(m_current.name));
    RefreshDeviceControls();
    FillTree();
    SetModified(FALSE);
    return TRUE;
}

void CSettingsHardwareCamera::RefreshDeviceControls() {
    ISettingsHost* host = GetHost();
    CCapvid* camera = host ? host->GetCapvid() : nullptr;
    for (int id : {1557, 1583, 1554})
        Control<QWidget>(id)->setEnabled(camera != nullptr);
    Control<QWidget>(253)->setEnabled(camera && camera->IsThereTVTuner());
    Control<QWidget>(1175)->setEnabled(camera && camera->IsThereCrossBar());
    if (camera) {
        const char* name = camera->GetVideoDeviceName(camera->GetVideoDriverIndex());
        Control<QLineEdit>(306)->setText(name ? QString(name) : QString());
    }
    auto* sizes = Control<QComboBox>(1583);
    sizes->clear();
    // m_fullScreenSizes is kept parallel to the combo items, so OnApply can map the combo index
    // back to a width and height.
    m_fullScreenSizes.clear();
    // The sizes are listed only when the host reports its video as ready; otherwise the combo
    // stays empty and apply writes no resolution.
    if (host && host->IsVideoReady()) {
        CSettings* root = host->GetSettings();
        const int wantX =
            root ? static_cast<int>(root->GetDWord("VideoDriver\\MinFullScreenResolutionX")) : 0;
        const int wantY =
            root ? static_cast<int>(root->GetDWord("VideoDriver\\MinFullScreenResolutionY")) : 0;
        for (const SettingsVideoSize& size : host->GetVideoSizeList()) {
            QString text = QString("%1 x %2").arg(size.displayWidth).arg(size.displayHeight);
            // A trailing " *" marks a size shown at its capture size; for example, 640 by 480
            // captured at 640 by 480 is listed as "640 x 480 *".
            if (size.displayWidth == size.captureWidth && size.displayHeight == size.captureHeight)
                text += " *";
            sizes->addItem(text);
            m_fullScreenSizes.push_back({size.displayWidth, size.displayHeight});
            // If several entries match the stored X and Y, the last one wins; with no match, the
            // first item added stays current, and apply then stores that size.
            if (size.displayWidth == wantX && size.displayHeight == wantY)
                sizes->setCurrentIndex(sizes->count() - 1);
        }
    }
}

void CSettingsHardwareCamera::FillTree() {
    auto* tree = Control<QTreeWidget>(305);
    // Signals are blocked so that clear() and setCurrentItem do not run OnTreeSelection while
    // m_chosen still points at items that clear() has deleted.
    const QSignalBlocker quiet(tree);
    m_capvid->GetDeviceInfo();
    tree->clear();
    m_devices.clear();
    m_noCamera = new QTreeWidgetItem(tree, {"No Camera"});
    m_wdm = new QTreeWidgetItem(tree, {"WDM"});
    m_vfw = new QTreeWidgetItem(tree, {"VFW"});
    m_chosen = nullptr;
    // At most kMaxDevices (30) capture indices are examined; devices beyond that are not listed.
    const int count = std::min(m_capvid->GetVideoDeviceCount(), kMaxDevices);
    m_devices.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Device device{i, m_capvid->GetVideoDeviceName(i), m_capvid->GetVideoDevicePath(i), true};
        const int type = m_capvid->GetVideoDriverType(i);
        // A driver type of 0 or -1 puts the device under "WDM"; any other value puts it under
        // "VFW".
        device.wdm = type == 0 || type == -1;
        // Skipping a device leaves the positions in m_devices out of step with the capture
        // indices, so Device.index keeps the CCapvid index for later comparisons.
        if (device.wdm && device.name.find("Skeyra Capture") != std::string::npos)
            continue;
        m_devices.push_back(device);
    }
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const Device& device = m_devices[i];
        auto* item = new QTreeWidgetItem(device.wdm ? m_wdm : m_vfw, {QString::fromStdString(device.name)});
        // The item's UserRole holds its position in m_devices; group items and "No Camera" carry
        // no data, which is how RecordOf tells them apart.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        if (device.path == m_current.path)
            m_chosen = item;
    }
    // When no listed path equals m_current.path (including the "NO_CAMERA" default), "No Camera"
    // becomes the chosen item.
    if (!m_chosen)
        m_chosen = m_noCamera;
    m_wdm->setExpanded(true);
    m_vfw->setExpanded(true);
    tree->setCurrentItem(m_chosen);
    MarkGroup();
}

// The returned pointer points into m_devices and stays valid only until the next FillTree clears
// that vector.
const CSettingsHardwareCamera::Device* CSettingsHardwareCamera::RecordOf(QTreeWidgetItem* item) const {
    if (!item || !item->data(0, Qt::UserRole).isValid())
        return nullptr;
    return &m_devices[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())];
}

void CSettingsHardwareCamera::MarkGroup() {
    // The bold group is "No Camera" itself or the parent of the chosen device ("WDM" or "VFW");
    // m_chosen must be set, so this runs only after FillTree.
    QTreeWidgetItem* group = m_chosen == m_noCamera ? m_noCamera : m_chosen->parent();
    for (QTreeWidgetItem* root : {m_noCamera, m_wdm, m_vfw})
        SetBold(root, root == group);
}

// Only device items and "No Camera" can become m_chosen; a click on "WDM" or "VFW" is undone by
// moving the selection back.
void CSettingsHardwareCamera::OnTreeSelection() {
    auto* tree = Control<QTreeWidget>(305);
    QTreeWidgetItem* selected = tree->currentItem();
    if (!selected)
        return;
    QTreeWidgetItem* parent = selected->parent();
    QTreeWidgetItem* before = m_chosen;
    if (selected != m_chosen && (parent == m_wdm || parent == m_vfw || selected == m_noCamera))
        m_chosen = selected;
    // Signals are blocked during the snap back so setCurrentItem does not re-enter this handler.
    if (tree->currentItem() != m_chosen) {
        const QSignalBlocker quiet(tree);
        tree->setCurrentItem(m_chosen); // a group item snaps back
    }
    if (m_chosen == before)
        return;
    const Device* device = RecordOf(m_chosen);
    auto* test = Control<QPushButton>(1047);
    // The page counts as changed when the chosen device's index differs from m_current's or "No
    // Camera" is picked. For example, with current index 2, choosing index 2 again clears the
    // modified flag and disables Test.
    if ((device && device->index != m_current.index) || m_chosen == m_noCamera) {
        test->setEnabled(m_chosen != m_noCamera);
        SetModified(TRUE);
    } else {
        test->setEnabled(false);
        SetModified(FALSE);
    }
    MarkGroup();
}

void CSettingsHardwareCamera::OnTest() {
    if (m_testing) {
        StopTest();
        return;
    }
    auto* tree = Control<QTreeWidget>(305);
    QTreeWidgetItem* selected = tree->currentItem();
    // The tree is disabled while a test runs, so its current item is the device being previewed.
    if (!selected || selected == m_noCamera) {
        ShowErrorBalloon(tree, kNoCameraSelected);
        return;
    }
    const Device* device = RecordOf(selected);
    if (!device)
        return;
    auto* preview = Control<QWidget>(309);
    m_capvid->SetWnd(preview);
    m_testing = true; // the failures below stop the test as the stop routine does
    // Because m_testing is already true, the StopTest call in each failure branch really releases
    // the capture object instead of returning early.
    if (m_capvid->InitVideo(device->index) < 0) {
        StopTest();
        ShowErrorBalloon(preview, kInitError);
        return;
    }
    // A 176 by 144 capture and display size matches the preview label's minimum size.
    VIDEORECT rect;
    rect.nCaptureWidth = rect.nDisplayWidth = 176;
    rect.nCaptureHeight = rect.nDisplayHeight = 144;
    CAPPARAM param;
    if (!m_capvid->BuildPreview(&rect, &param, nullptr, 0, 0, 1)) {
        StopTest();
        ShowErrorBalloon(preview, kBuildError);
        return;
    }
    if (!m_capvid->OpenPreview()) {
        StopTest();
        ShowErrorBalloon(preview, kOpenError);
        return;
    }
    // From here the same button stops the test, through the m_testing branch at the top.
    Control<QPushButton>(1047)->setText("&Stop");
    tree->setEnabled(false);
}

// Does nothing when no test runs, so OnApply and other callers can call it at any time; it
// releases only the page's own CCapvid, never the host's.
void CSettingsHardwareCamera::StopTest() {
    if (!m_testing)
        return;
    m_capvid->Release();
    Control<QWidget>(305)->setEnabled(true);
    Control<QPushButton>(1047)->setText("&Test");
    m_testing = false;
}

// The test is stopped first, so the page's CCapvid no longer holds a device when the host is asked
// to reopen the camera.
BOOL CSettingsHardwareCamera::OnApply() {
    StopTest();
    ISettingsHost* host = GetHost();
    CSettings* root = host ? host->GetSettings() : nullptr;
    if (!root)
        return CSettingsTreePropPage::OnApply();
    QTreeWidgetItem* selected = Control<QTreeWidget>(305)->currentItem();
    const Device* device = RecordOf(selected);
    // This copy lets a failed reopen put m_current back; the settings already written stay as they
    // are.
    const Device kept = m_current;
    bool changed = false, noCamera = false, refresh = false;
    if ((device && device->index != m_current.index) || m_chosen == m_noCamera) {
        root->SetDWord("VideoDriver\\Update", 1, 0);
        refresh = true;
        // The "No Camera" path sends SendCameraFinish(0, 0) right away and sets noCamera, which
        // skips the reopen call at the end.
        if (!device || selected == m_noCamera) {
            root->SetString("VideoDriver\\DevicePath", "NO_CAMERA", 0);
            root->SetString("VideoDriver\\DeviceName", "No Camera", 0);
            SendCameraFinish(*host, 0, 0);
            m_current = Device{};
            noCamera = true;
        } else {
            root->SetString("VideoDriver\\DevicePath", device->path, 0);
            root->SetString("VideoDriver\\DeviceName", device->name, 0);
            m_current = *device;
            changed = true;
        }
        Control<QWidget>(1047)->setEnabled(false);
    }
    // PageNumber turns the combo's text into the rate, which is compared with the rate read at
    // init or saved by the last apply.
    const int rate = PageNumber(Control<QComboBox>(1557)->currentText().toStdString());
    if (rate != m_loadedFrameRate) {
        // The new rate goes to the host's capture object only when one exists; the setting is
        // stored either way.
        if (host->GetCapvid())
            host->SFCSetFrameRate(rate);
        root->SetDWord("VideoDriver\\FrameRate", static_cast<DWORD>(rate), 0);
        m_loadedFrameRate = rate;
        changed = true;
    }
    const int size = Control<QComboBox>(1583)->currentIndex();
    // Index -1 (an empty list) writes nothing; any valid index writes both values and counts as a
    // change, even if they are unchanged.
    if (size >= 0 && size < static_cast<int>(m_fullScreenSizes.size())) {
        root->SetDWord("VideoDriver\\MinFullScreenResolutionX",
                       static_cast<DWORD>(m_fullScreenSizes[static_cast<std::size_t>(size)].first), 0);
        root->SetDWord("VideoDriver\\MinFullScreenResolutionY",
                       static_cast<DWORD>(m_fullScreenSizes[static_cast<std::size_t>(size)].second), 0);
        changed = true;
    }
    // Example: after a switch to path P, the reopen call returns 1, so the settings hold P,
    // m_current goes back to the old device, and the base apply is skipped, leaving the page
    // modified.
    if (changed && !noCamera && SendCameraFinish(*host, 1, 0) != 0) {
        ShowErrorBalloon(Control<QWidget>(305), kReopenError);
        m_current = kept;
        return FALSE;
    }
    // The controls are refreshed only after a device change, once the host has acted on the new
    // device.
    if (refresh)
        RefreshDeviceControls();
    return CSettingsTreePropPage::OnApply();
}
