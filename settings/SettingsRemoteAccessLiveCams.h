#pragma once
// The page "Remote Access::Skeyra Live Cams": whether and how this camera is listed in the maker's
// public camera directory, and its thumbnail. A listing must be complete before the page can be
// left. Typing stops at 255 characters in each text; a longer stored text shows whole and is refused
// when the page is left. Capture and Undo change the thumbnail files at once (Cancel keeps them); apply
// stores the listing and switches the online listing when the flag changed.

#include "settings/SettingsTreePropPage.h"

#include <string>

class CSettings;

class CSettingsRemoteAccessLiveCams : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsRemoteAccessLiveCams(ISettingsHost* host);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;

    // Shows the thumbnail file on the picture button; TRUE when it was shown.
    BOOL ShowThumbnail();
    bool IsThumbnailShown() const { return m_shown; }
    void OnCapture();
    void OnUndo();

private:
    void OnListing();
    void OnDescriptionChanged();

    CSettings* m_section = nullptr;
    std::string m_thumbnail;
    std::string m_thumbnail32;
    bool m_shown = false;
    // What the description may hold: 255 characters, or the longer stored text until it is cut.
    int m_descriptionLimit = 255;
};
