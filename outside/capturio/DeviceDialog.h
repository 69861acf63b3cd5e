#pragma once
// The device dialogs: modal Qt dialogs over a device's controls, inputs and tuner. Every change
// reaches the device at once; Cancel puts back what the dialog found. An input the device refuses
// is not left shown as chosen: the list goes back to the input the device has.

#include "outside/capturio/VideoSource.h"

#include <QDialog>

#include <vector>

namespace capturio {

class CDeviceDialog : public QDialog {
    Q_OBJECT
public:
    enum Kind { VideoSource, VideoFilter, Crossbar, Tuner };

    CDeviceDialog(Kind kind, CVideoSource& source, const QString& deviceName, QWidget* owner);
    // False when the device has nothing of this kind to set.
    bool HasContent() const { return m_hasContent; }

    void reject() override;

private:
    void AddControls(ControlInfo::Page page);

    CVideoSource& m_source;
    bool m_hasContent = false;
    std::vector<std::pair<DWORD, long>> m_initialControls;
    int m_initialInput = -1;
    double m_initialFrequency = 0.0;
    bool m_hasFrequency = false;
};

} // namespace capturio
