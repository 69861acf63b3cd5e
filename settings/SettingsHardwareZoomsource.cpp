/*
 * Chooses the zoom provider that the host's PTZ crossbar uses, along with its speed and step size,
 * and stores the software digital-zoom and auto-adjust flags. OnInitDialog lists the crossbar's
 * registered providers, then firewire candidates built from capture devices the crossbar does not
 * yet hold; m_ids matches each list row to a provider identifier. m_candidates owns the
 * unregistered candidates until OnOK hands the chosen one to the crossbar. OnSelectionChange fills
 * the speed and step combos from the provider found by ProviderOf. OnApply only checks that a row
 * is selected, and OnOK writes the choices.
 */
#include "settings/SettingsHardwareZoomsource.h"

#include "common/Settings.h"
#include "head/PTZCrossbar.h"
#include "head/Zoom.h"
#include "head/ZoomFirewire.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <mutex>

CSettingsHardwareZoomsource::CSettingsHardwareZoomsource(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsHardwareZoomsource), "Hardware::Zoom Device", host) {}

CSettingsHardwareZoomsource::~CSettingsHardwareZoomsource() = default;

BOOL CSettingsHardwareZoomsource::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Please select the device you'd like to use when Zoom exceeds 100%", this));
    auto* list = Named(new QListWidget(this), 1394);
    layout->addWidget(list);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Step Size", this));
    auto* step = Named(new QComboBox(this), 1570);
    step->setEnabled(false);
    row->addWidget(step);
    row->addWidget(new QLabel("Speed", this));
    auto* speed = Named(new QComboBox(this), 1571);
    speed->setEnabled(false);
    row->addWidget(speed);
    layout->addLayout(row);
    auto* digital = Named(new QCheckBox("Enable Software Digital Zoom", this), 1558);
    layout->addWidget(digital);
    auto* autoAdjust = Named(
        new QCheckBox("Auto-adjust video window to be fully visible if shown in small window", this), 1560);
    layout->addWidget(autoAdjust);
    layout->addStretch(1);

    // currentRowChanged also fires for the setCurrentRow call during init, so OnSelectionChange
    // runs then; the SetModified(FALSE) at the end of init undoes its flag.
    connect(list, &QListWidget::currentRowChanged, this, [this] { OnSelectionChange(); });
    // The auto-adjust box is usable only while digital zoom is checked.
    connect(digital, &QCheckBox::clicked, this, [this](bool on) {
        Control<QWidget>(1560)->setEnabled(on);
        SetModified(TRUE);
    });
    connect(autoAdjust, &QCheckBox::clicked, this, [this] { SetModified(TRUE); });
    connect(step, &QComboBox::activated, this, [this] { SetModified(TRUE); });
    connect(speed, &QComboBox::activated, this, [this] { SetModified(TRUE); });

    CPTZCrossbar* crossbar = GetHost() ? GetHost()->GetPTZCrossbar() : nullptr;
    if (crossbar) {
        // No provider may come or go while the list is read.
        std::lock_guard hold(crossbar->GetLock());
        for (int i = 0; i < crossbar->GetZoomCount(); ++i) {
            CZoom* zoom = crossbar->GetZoomAt(i);
            m_ids.push_back(zoom->GetIdentifier());
            list->addItem(QString::fromStdString(zoom->GetDisplayName()));
        }
        if (IZoomCapture* capture = crossbar->GetCapture()) {
            bool camcorder = false, noZoom = false;
            int inUse = -1;
            // For a camcorder, only the device in use is considered, and only if it supports
            // camcorder zoom; otherwise every device that supports it is a candidate. For example,
            // in-use index 2 without zoom support adds nothing.
            if (capture->is_camcorder()) {
                inUse = capture->GetVideoDriverIndex();
                camcorder = true;
                noZoom = !capture->is_camcorder_zoom_supported(inUse);
            }
            for (int j = 0; j < capture->GetVideoDeviceCount(); ++j) {
                if (!capture->is_camcorder_zoom_supported(j) || (camcorder && j != inUse) ||
                    (noZoom && j == inUse))
                    continue;
                // A candidate whose identifier the crossbar already holds is skipped, and its
                // unique_ptr deletes it at the end of the iteration.
                auto candidate = std::make_unique<CZoomFirewire>(j, *capture);
                if (crossbar->FindZoomById(candidate->GetIdentifier()))
                    continue;
                m_ids.push_back(candidate->GetIdentifier());
                list->addItem(QString::fromStdString(candidate->GetDisplayName()));
                m_candidates.push_back(std::move(candidate));
            }
        }
        int code = 0;
        // The row holding the identifier returned by ChooseZoom is selected (the last one if
        // several match), and OnSelectionChange is called directly so the combos are filled even
        // when the row did not change.
        if (CZoom* chosen = crossbar->ChooseZoom(101.0f, code, false)) {
            const std::string id = chosen->GetIdentifier();
            for (std::size_t i = 0; i < m_ids.size(); ++i)
                if (m_ids[i] == id)
                    list->setCurrentRow(static_cast<int>(i));
            OnSelectionChange();
        }
    }
    CSettings* root = GetHost() ? GetHost()->GetSettings() : nullptr;
    if (root) {
        digital->setChecked(root->GetDWord("Zoom\\DigitalEnabled") != 0);
        autoAdjust->setChecked(root->GetDWord("Zoom\\AutoAdjust") != 0);
    }
    autoAdjust->setEnabled(digital->isChecked());
    // This clears the modified flag that OnSelectionChange set during init.
    SetModified(FALSE);
    return TRUE;
}

// A registered provider is found first; the page's own candidates are searched only when the
// crossbar has none with that identifier.
CZoom* CSettingsHardwareZoomsource::ProviderOf(const std::string& id) const {
    CPTZCrossbar* crossbar = GetHost() ? GetHost()->GetPTZCrossbar() : nullptr;
    if (crossbar)
        if (CZoom* zoom = crossbar->FindZoomById(id))
            return zoom;
    for (const auto& candidate : m_candidates)
        if (candidate->GetIdentifier() == id)
            return candidate.get();
    return nullptr;
}

void CSettingsHardwareZoomsource::OnSelectionChange() {
    const int row = Control<QListWidget>(1394)->currentRow();
    CZoom* zoom = row >= 0 && row < static_cast<int>(m_ids.size())
                      ? ProviderOf(m_ids[static_cast<std::size_t>(row)])
                      : nullptr;
    auto* speed = Control<QComboBox>(1571);
    auto* step = Control<QComboBox>(1570);
    speed->clear();
    step->clear();
    speed->setEnabled(false);
    step->setEnabled(false);
    if (zoom && zoom->HasZoomSpeed()) {
        for (int i = 1; i <= 6; ++i)
            speed->addItem(QString::number(i));
        // The speed combo offers 1 to 6 and the step combo 1 to 10; a provider value outside that
        // range makes findText return -1 and leaves no current item.
        speed->setCurrentIndex(speed->findText(QString::number(zoom->GetSpeed())));
        speed->setEnabled(true);
    }
    if (zoom && zoom->IsHeadZoom()) {
        for (int i = 1; i <= 10; ++i)
            step->addItem(QString::number(i));
        step->setCurrentIndex(step->findText(QString::number(zoom->GetStepSize())));
        step->setEnabled(true);
    }
    // Every call marks the page modified, including the call made during init.
    SetModified(TRUE);
}

BOOL CSettingsHardwareZoomsource::OnApply() {
    auto* list = Control<QListWidget>(1394);
    // An empty list passes; a list with entries needs a selected row.
    if (list->count() > 0 && list->currentRow() < 0) {
        ShowErrorBalloon(
            list, "<font color=red>SELECTION ERROR</font><br><hr><br>Please select a valid Zoom Device");
        return FALSE;
    }
    return CSettingsTreePropPage::OnApply();
}

void CSettingsHardwareZoomsource::OnOK() {
    ISettingsHost* host = GetHost();
    CPTZCrossbar* crossbar = host ? host->GetPTZCrossbar() : nullptr;
    const int row = Control<QListWidget>(1394)->currentRow();
    if (crossbar && row >= 0 && row < static_cast<int>(m_ids.size())) {
        const std::string id = m_ids[static_cast<std::size_t>(row)];
        CZoom* zoom = crossbar->FindZoomById(id);
        if (!zoom) {
            // The chosen candidate is released and erased from m_candidates so the page does not
            // delete it once the crossbar holds it.
            for (auto it = m_candidates.begin(); it != m_candidates.end(); ++it) {
                if ((*it)->GetIdentifier() != id)
                    continue;
                zoom = it->release();
                m_candidates.erase(it);
                crossbar->AddZoom(zoom); // the manager owns it from here
                break;
            }
        }
        if (zoom) {
            // Only the combos enabled for the provider's abilities are read back, matching how
            // OnSelectionChange filled them.
            if (zoom->HasZoomSpeed())
                zoom->SetSpeed(PageNumber(Control<QComboBox>(1571)->currentText().toStdString()));
            if (zoom->IsHeadZoom())
                zoom->SetStepSize(PageNumber(Control<QComboBox>(1570)->currentText().toStdString()));
        }
        // The identifier is saved even when no provider with that identifier was found.
        crossbar->SaveZoomSource(id);
    }
    if (CSettings* root = host ? host->GetSettings() : nullptr) {
        const DWORD digital = Control<QCheckBox>(1558)->isChecked() ? 1 : 0;
        // The video size is reset through SetVideoSize(-1) only when the stored digital-zoom flag
        // actually changes.
        if (root->GetDWord("Zoom\\DigitalEnabled") != digital) {
            root->SetDWord("Zoom\\DigitalEnabled", digital, 0);
            host->SetVideoSize(-1);
        }
        // The auto-adjust flag is written on every OK, whether or not it changed.
        root->SetDWord("Zoom\\AutoAdjust", Control<QCheckBox>(1560)->isChecked() ? 1 : 0, 0);
    }
    CSettingsTreePropPage::OnOK();
}
