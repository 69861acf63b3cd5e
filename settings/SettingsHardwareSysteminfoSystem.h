#pragma once
// The page "Hardware::System Info": processor, operating system, memory, browser, colour depth and
// the space of every drive, read-only, built once. The drives are the local file systems of the
// mount table in its order, the first 26 named A to Z (the mount point as the tooltip); one whose
// space cannot be read is left out.

#include "settings/SettingsTreePropPage.h"

class CSettingsHardwareSysteminfoSystem : public CSettingsTreePropPage {
    Q_OBJECT
public:
    explicit CSettingsHardwareSysteminfoSystem(ISettingsHost* host);

    BOOL OnInitDialog() override;
};
