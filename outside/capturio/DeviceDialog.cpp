/*
 * Builds the four device dialogs over a CVideoSource. The constructor picks what to show by kind:
 * one editor per control of a page, an input list, or a frequency box. Each editor is wired so
 * that every change goes to the device at once. While building, it records the values it found
 * (controls, input, frequency), and reject sends them back before closing. HasContent stays false
 * when nothing was added.
 */
#include "outside/capturio/DeviceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace capturio {

CDeviceDialog::CDeviceDialog(Kind kind, CVideoSource& source, const QString& deviceName, QWidget* owner)
    : QDialog(owner), m_source(source) {
    // Indexed by kind, so the order must follow the Kind enum (VideoSource, VideoFilter, Crossbar,
    // Tuner). The untranslated title also becomes the object name.
    static const char* const kTitles[] = {"Video Source", "Video Filter", "Video Crossbar", "TV Tuner"};
    setWindowTitle(QStringLiteral("%1 - %2").arg(deviceName, QString::fromLatin1(kTitles[kind])));
    setObjectName(QString::fromLatin1(kTitles[kind]));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    switch (kind) {
    case VideoSource:
        AddControls(ControlInfo::SourcePage);
        break;
    case VideoFilter:
        AddControls(ControlInfo::FilterPage);
        break;
    case Crossbar: {
        std::vector<std::string> inputs = source.Inputs();
        m_initialInput = source.Input();
        // The input is recorded even when there is no list to show. reject only sets it again if
        // the device's input differs from it.
        if (inputs.size() < 2)
            break;
        auto* box = new QComboBox(this);
        box->setObjectName("input");
        for (const std::string& name : inputs)
            box->addItem(QString::fromStdString(name));
        box->setCurrentIndex(m_initialInput);
        connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
            // An index below zero comes from an emptied box and is ignored. A non-zero SetInput
            // result means the device took the input.
            if (index < 0 || m_source.SetInput(index))
                return;
            // Refused (busy, or no such input): show the input the device really has.
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(m_source.Input());
        });
        form->addRow(tr("Input"), box);
        m_hasContent = true;
        break;
    }
    case Tuner: {
        // There is no content unless the device has a tuner and reports its frequency.
        // m_hasFrequency then lets reject restore that frequency.
        if (!source.HasTuner() || !source.GetFrequency(m_initialFrequency))
            break;
        m_hasFrequency = true;
        auto* spin = new QDoubleSpinBox(this);
        spin->setObjectName("frequency");
        spin->setRange(40.0, 1000.0);
        spin->setDecimals(3);
        spin->setSuffix(" MHz");
        // The value is set before connect, so filling in the box sends nothing to the device.
        spin->setValue(m_initialFrequency);
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [this](double mhz) { m_source.SetFrequency(mhz); });
        form->addRow(tr("Frequency"), spin);
        m_hasContent = true;
        break;
    }
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CDeviceDialog::AddControls(ControlInfo::Page page) {
    // This relies on the form being the first item of the dialog's layout, as the constructor adds
    // it before calling here.
    auto* form = static_cast<QFormLayout*>(layout()->itemAt(0)->layout());
    for (const ControlInfo& c : m_source.Controls()) {
        if (c.page != page)
            continue;
        // The control's default stands when GetControl does not fill value in. Whatever is shown
        // is also what Cancel restores.
        long value = c.defaultValue;
        m_source.GetControl(c.id, value);
        m_initialControls.emplace_back(c.id, value);
        const DWORD id = c.id;
        QWidget* editor = nullptr;
        if (c.kind == ControlInfo::Boolean) {
            auto* check = new QCheckBox(this);
            check->setChecked(value != 0);
            connect(check, &QCheckBox::toggled, this,
                    [this, id](bool on) { m_source.SetControl(id, on ? 1 : 0); });
            editor = check;
        } else if (c.kind == ControlInfo::Menu) {
            auto* box = new QComboBox(this);
            for (const std::string& item : c.items)
                box->addItem(QString::fromStdString(item));
            // Menu items are counted from the control's minimum. With minimum 1 and value 3 the
            // third item (index 2) is selected, and the handler sends back minimum + index.
            box->setCurrentIndex(static_cast<int>(value - c.minimum));
            const long minimum = c.minimum;
            connect(box, &QComboBox::currentIndexChanged, this,
                    [this, id, minimum](int index) { m_source.SetControl(id, minimum + index); });
            editor = box;
        } else {
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setRange(static_cast<int>(c.minimum), static_cast<int>(c.maximum));
            slider->setSingleStep(static_cast<int>(c.step));
            slider->setValue(static_cast<int>(value));
            connect(slider, &QSlider::valueChanged, this, [this, id](int v) { m_source.SetControl(id, v); });
            editor = slider;
        }
        editor->setObjectName(QString::fromStdString(c.name));
        form->addRow(QString::fromStdString(c.name), editor);
        m_hasContent = true;
    }
}

// Reached by Cancel, and also by Escape or closing the window, since QDialog routes those through
// reject. Controls are restored first, then the input (only if it changed), then the frequency.
void CDeviceDialog::reject() {
    for (const auto& [id, value] : m_initialControls)
        m_source.SetControl(id, value);
    if (m_initialInput >= 0 && m_source.Input() != m_initialInput)
        m_source.SetInput(m_initialInput);
    if (m_hasFrequency)
        m_source.SetFrequency(m_initialFrequency);
    QDialog::reject();
}

} // namespace capturio
