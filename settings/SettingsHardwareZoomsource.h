#pragma once
// The page "Hardware::Zoom Device": which zoom provider the zoom manager uses above 100 %, its step
// size and speed where it has them, and the software digital zoom. Besides the manager's providers
// it offers a camcorder zoom for each capture device that has one and is not yet known; the chosen
// one is handed to the manager on apply, the others are deleted with the page.

#include "settings/SettingsTreePropPage.h"

#include <memory>
#include <string>
#include <vector>

class CZoom;

class CSettingsHardwareZoomsource : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsHardwareZoomsource(ISettingsHost* host);
    ~CSettingsHardwareZoomsource() override;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void OnOK() override;

    void OnSelectionChange();
    // The identifiers of the list's entries, in order.
    const std::vector<std::string>& GetIdentifiers() const { return m_ids; }
    std::size_t GetCandidateCount() const { return m_candidates.size(); }

private:
    CZoom* ProviderOf(const std::string& id) const;

    std::vector<std::string> m_ids;
    std::vector<std::unique_ptr<CZoom>> m_candidates;
};
