/*
 * The audio capture format dialog. Radio groups for sample size, channels and frequency are loaded
 * from the Capture\Audio settings and saved there. Two sliders drive a mixer card's master and
 * microphone volume directly as they move. The constructor runs OnInitDialog, which lists the
 * cards that have a microphone volume control, picks the stored or first one and binds the sliders
 * to it. A timer polls the bound controls so a change made elsewhere moves the slider, and a
 * QSignalBlocker around each slider change made by code keeps OnSliderMoved from writing that
 * value back. Settings are written only by accept.
 */
#include "recording/AudioFormatDlg.h"

#include "common/Settings.h"
#include "recording/CapSetupDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Each button joins an exclusive QButtonGroup, so checking one clears its siblings; the object
// name is "c" followed by id, e.g. "c421".
QRadioButton* Radio(const char* text, const char* id, QLayout* layout, QButtonGroup* group) {
    auto* radio = new QRadioButton(text);
    radio->setObjectName(QString("c") + id);
    layout->addWidget(radio);
    group->addButton(radio);
    return radio;
}

} // namespace

CAudioFormatDlg::CAudioFormatDlg(CSettings* settings, QWidget* parent, const std::string& instanceName)
    : QDialog(parent), m_settings(settings), m_instanceName(instanceName) {
    setWindowTitle("Audio Format");
    auto* layout = new QVBoxLayout(this);
    // Each call adds a titled group box to the dialog's column and answers its row, into which the
    // radios go.
    auto group = [&](const char* title) {
        auto* box = new QGroupBox(title);
        auto* row = new QHBoxLayout(box);
        layout->addWidget(box);
        return row;
    };
    QHBoxLayout* sample = group("Sample size");
    auto* sampleGroup = new QButtonGroup(this);
    m_bits8 = Radio("&8 bit", "421", sample, sampleGroup);
    m_bits16 = Radio("1&6 bit", "422", sample, sampleGroup);
    QHBoxLayout* channels = group("Channels");
    auto* channelGroup = new QButtonGroup(this);
    m_mono = Radio("&Mono", "424", channels, channelGroup);
    m_stereo = Radio("&Stereo", "425", channels, channelGroup);
    QHBoxLayout* frequency = group("Frequency");
    auto* frequencyGroup = new QButtonGroup(this);
    m_khz11 = Radio("&11 kHz", "427", frequency, frequencyGroup);
    m_khz22 = Radio("&22 kHz", "428", frequency, frequencyGroup);
    m_khz44 = Radio("&44 kHz", "429", frequency, frequencyGroup);
    auto* volumeBox = new QGroupBox("Volume");
    auto* volume = new QFormLayout(volumeBox);
    m_microphone = new QSlider(Qt::Horizontal);
    m_microphone->setObjectName("c1010");
    m_master = new QSlider(Qt::Horizontal);
    m_master->setObjectName("c220");
    volume->addRow("Microphone:", m_microphone);
    volume->addRow("Master volume:", m_master);
    layout->addWidget(volumeBox);
    auto* mixerBox = new QGroupBox("Mixer device");
    auto* mixerRow = new QHBoxLayout(mixerBox);
    m_devices = new QComboBox;
    m_devices->setObjectName("c1123");
    mixerRow->addWidget(m_devices);
    layout->addWidget(mixerBox);
    // The template's sliders: disabled at 0 until a card binds them.
    for (QSlider* slider : {m_master, m_microphone}) {
        slider->setEnabled(false);
        slider->setValue(0);
    }
    auto* buttons = new QDialogButtonBox;
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("c1");
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("c2");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAudioFormatDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAudioFormatDlg::reject);
    // Connected before OnInitDialog binds the sliders; BindSlider blocks signals so that setting
    // range and value does not come through here.
    connect(m_master, &QSlider::valueChanged, this, [this] { OnSliderMoved(m_master); });
    connect(m_microphone, &QSlider::valueChanged, this, [this] { OnSliderMoved(m_microphone); });
    connect(&m_poll, &QTimer::timeout, this, &CAudioFormatDlg::OnMixerPoll);
    // Runs before the combo box's change signal is connected, so filling the list and selecting
    // the stored name do not call OnMixerDeviceChanged.
    OnInitDialog();
    connect(m_devices, &QComboBox::currentTextChanged, this, &CAudioFormatDlg::OnMixerDeviceChanged);
    // Each tick does nothing while no mixer is open.
    m_poll.start(kPollMs);
}

CAudioFormatDlg::~CAudioFormatDlg() {
    CloseMixer();
}

void CAudioFormatDlg::OnInitDialog() {
    // Without the settings node the dialog keeps its template state: no radio checked, no card
    // listed, no mixer created.
    if (!m_settings || !m_settings->FindNode("Capture\\Audio"))
        return;
    CSettings& s = *m_settings;
    m_sampleBits = static_cast<int>(s.GetDWord("Capture\\Audio\\Sample"));
    m_frequencyCode = FrequencyCode(s.GetDWord("Capture\\Audio\\Freq"));
    m_channels = static_cast<int>(s.GetDWord("Capture\\Audio\\Channels"));
    m_deviceName = s.GetString("Capture\\Audio\\Microphone");
    // Out-of-range stored values fall back to 16 bit and stereo; e.g. a stored 12 checks 16 bit.
    if (m_sampleBits != 8 && m_sampleBits != 16)
        m_sampleBits = 16;
    if (m_channels != 1 && m_channels != 2)
        m_channels = 2;

    // The cards with a microphone line; the first card's name is taken when none is stored.
    m_mixer = platform::CreateMixer();
    const int count = m_mixer->GetDeviceCount();
    for (int device = 0; device < count; ++device) {
        // Cards that cannot be opened are left out of the list.
        if (!m_mixer->Open(device))
            continue;
        long low = 0, high = 0;
        if (m_mixer->GetVolumeControl(platform::MixerLine::Microphone, low, high)) {
            const std::string name = m_mixer->GetProductName(device);
            m_devices->addItem(QString::fromStdString(name));
            // Only card 0 supplies the default name: when it lacks a microphone control and
            // nothing is stored, the name stays empty and no slider is bound.
            if (device == 0 && m_deviceName.empty())
                m_deviceName = name;
        }
        m_mixer->Close();
    }
    // A name not in the list leaves the selection unchanged, and DeviceNamed then answers -1.
    if (!m_deviceName.empty())
        m_devices->setCurrentText(QString::fromStdString(m_deviceName));
    m_device = DeviceNamed(m_deviceName);

    (m_sampleBits == 8 ? m_bits8 : m_bits16)->setChecked(true);
    (m_channels == 1 ? m_mono : m_stereo)->setChecked(true);
    (m_frequencyCode == 11 ? m_khz11 : m_frequencyCode == 22 ? m_khz22 : m_khz44)->setChecked(true);

    // Makes sure the mixer is closed before the chosen card is opened.
    CloseMixer();
    if (m_device >= 0 && OpenMixer(m_device))
        BindSliders();
    setWindowTitle(QString::fromStdString("Lumivue: " + m_instanceName + " - Audio Format"));
}

int CAudioFormatDlg::DeviceNamed(const std::string& name) const {
    // A name must be in the list first, so only a card with a microphone control can be chosen;
    // among cards with the same product name the lowest number wins.
    if (name.empty() || m_devices->findText(QString::fromStdString(name)) < 0)
        return -1;
    const int count = m_mixer->GetDeviceCount();
    for (int device = 0; device < count; ++device)
        if (m_mixer->GetProductName(device) == name)
            return device;
    return -1;
}

bool CAudioFormatDlg::OpenMixer(int device) {
    // The mixer object is created once and reused across cards; only Open and Close change which
    // card it talks to.
    if (!m_mixer)
        m_mixer = platform::CreateMixer();
    return m_mixer->Open(device);
}

void CAudioFormatDlg::CloseMixer() {
    if (m_mixer)
        m_mixer->Close();
}

void CAudioFormatDlg::BindSlider(QSlider* slider, platform::MixerLine line, bool& bound) {
    long low = 0, high = 0, value = 0;
    // Blocks valueChanged while range and value are set, so binding does not write the card's own
    // value back to it.
    const QSignalBlocker quiet(slider);
    // A slider is bound only when both the control's range and its current value can be read; e.g.
    // a readable range with an unreadable value leaves it disabled at 0.
    bound = m_mixer->GetVolumeControl(line, low, high) && m_mixer->GetValue(line, value);
    if (bound) {
        slider->setEnabled(true);
        slider->setRange(static_cast<int>(low), static_cast<int>(high));
        slider->setValue(static_cast<int>(value));
    } else {
        slider->setValue(0);
        slider->setEnabled(false);
    }
    (line == platform::MixerLine::Master ? m_lastMaster : m_lastMicrophone) = bound ? value : -1;
}

void CAudioFormatDlg::BindSliders() {
    BindSlider(m_master, platform::MixerLine::Master, m_masterBound);
    BindSlider(m_microphone, platform::MixerLine::Microphone, m_microphoneBound);
}

void CAudioFormatDlg::OnSliderMoved(QSlider* slider) {
    if (!m_mixer || !m_mixer->IsOpen())
        return;
    const bool master = slider == m_master;
    // Moves of a line that failed to bind are not sent to the card.
    if (master ? !m_masterBound : !m_microphoneBound)
        return;
    const platform::MixerLine line = master ? platform::MixerLine::Master : platform::MixerLine::Microphone;
    m_mixer->SetValue(line, slider->value());
    (master ? m_lastMaster : m_lastMicrophone) = slider->value();
}

void CAudioFormatDlg::OnMixerPoll() {
    if (!m_mixer || !m_mixer->IsOpen())
        return;
    struct Line {
        platform::MixerLine line;
        QSlider* slider;
        bool bound;
        long* last;
    } lines[] = {{platform::MixerLine::Master, m_master, m_masterBound, &m_lastMaster},
                 {platform::MixerLine::Microphone, m_microphone, m_microphoneBound, &m_lastMicrophone}};
    for (const Line& l : lines) {
        long value = 0;
        // A slider moves only when the card's value differs from the last one seen, that is, when
        // something other than this dialog changed it.
        if (!l.bound || !m_mixer->GetValue(l.line, value) || value == *l.last)
            continue;
        *l.last = value;
        // Blocked so the polled value is not sent back to the card through OnSliderMoved.
        const QSignalBlocker quiet(l.slider);
        l.slider->setValue(static_cast<int>(value));
    }
}

void CAudioFormatDlg::OnMixerDeviceChanged() {
    const std::string name = m_devices->currentText().toStdString();
    // Selecting the current card again keeps its binding as it is.
    if (name == m_deviceName)
        return;
    m_deviceName = name;
    m_device = DeviceNamed(name);
    CloseMixer();
    if (m_device >= 0 && OpenMixer(m_device)) {
        BindSliders();
    } else {
        // With no card open both flags are false, so slider moves and polls do nothing; the
        // sliders keep their last state.
        m_masterBound = m_microphoneBound = false;
    }
}

void CAudioFormatDlg::accept() {
    // Without the node nothing is stored and the dialog still closes as accepted.
    if (m_settings && m_settings->FindNode("Capture\\Audio")) {
        CSettings& s = *m_settings;
        s.SetDWord("Capture\\Audio\\Sample", m_bits8->isChecked() ? 8 : 16, 0);
        // The sample rate is stored in hertz; OnInitDialog reads it back through FrequencyCode.
        s.SetDWord("Capture\\Audio\\Freq",
                   m_khz11->isChecked()   ? 11025
                   : m_khz22->isChecked() ? 22050
                                          : 44100,
                   0);
        s.SetDWord("Capture\\Audio\\Channels", m_mono->isChecked() ? 1 : 2, 0);
        // The name of the last card selected is stored, even when that card could not be opened.
        s.SetString("Capture\\Audio\\Microphone", m_deviceName, 0);
    }
    QDialog::accept();
}
