#pragma once
// CAudioFormatDlg: "Audio Format", the sound format of video clips (sample size, channels,
// frequency) stored under "Capture\Audio", the mixer card whose microphone is recorded, and that
// card's master and microphone volumes, moved live. Only cards with a microphone line are listed.
// The sliders follow changes made elsewhere: the mixer is looked at every kPollMs. The open card is
// closed before another opens and when the dialog goes. Cancel stores nothing; volume moves stay.

#include "platform/Mixer.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

class CSettings;
class QComboBox;
class QRadioButton;
class QSlider;

class CAudioFormatDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollMs = 250;

    CAudioFormatDlg(CSettings* settings, QWidget* parent, const std::string& instanceName);
    ~CAudioFormatDlg() override;

    int DoModal() { return exec(); }
    // The card the sliders act on, -1 when none is open.
    int MixerDevice() const { return m_mixer && m_mixer->IsOpen() ? m_device : -1; }

public slots:
    void accept() override;

private:
    void OnInitDialog();
    void OnMixerDeviceChanged();
    void OnSliderMoved(QSlider* slider);
    void OnMixerPoll();
    bool OpenMixer(int device);
    void CloseMixer();
    void BindSliders();
    void BindSlider(QSlider* slider, platform::MixerLine line, bool& bound);
    int DeviceNamed(const std::string& name) const;

    CSettings* m_settings;
    std::string m_instanceName;
    std::string m_deviceName;
    int m_sampleBits = 16;
    int m_frequencyCode = 44;
    int m_channels = 2;
    int m_device = 0;
    std::unique_ptr<platform::IMixer> m_mixer;
    bool m_masterBound = false;
    bool m_microphoneBound = false;
    long m_lastMaster = -1;
    long m_lastMicrophone = -1;
    QTimer m_poll;

    QComboBox* m_devices = nullptr;
    QSlider* m_master = nullptr;
    QSlider* m_microphone = nullptr;
    QRadioButton* m_bits8 = nullptr;
    QRadioButton* m_bits16 = nullptr;
    QRadioButton* m_mono = nullptr;
    QRadioButton* m_stereo = nullptr;
    QRadioButton* m_khz11 = nullptr;
    QRadioButton* m_khz22 = nullptr;
    QRadioButton* m_khz44 = nullptr;
};
