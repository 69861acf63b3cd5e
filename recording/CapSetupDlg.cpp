/*
 * Builds the capture setup dialog's widgets in code, loads their state from the settings tree, and
 * on OK checks the numeric fields, fills a CaptureSetupRecord and writes the values back. The
 * constructor lays out the grid and connects the buttons, then OnInitDialog reads "Capture\Video"
 * and "Capture\Audio" and sets the widgets from the members. The checkbox and radio slots keep the
 * members in step with the widgets. The audio format lives in three members that OnAudioFormat
 * refreshes from the settings after the audio dialog has stored it. Record and the getters hold
 * the entered values only once accept has finished.
 */
#include "recording/CapSetupDlg.h"

#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "recording/AudioFormatDlg.h"
#include "recording/ClipFile.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Converts through QString::fromStdString, so the bytes are read as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Sets the object name to "c" followed by id, so id "29" gives "c29", and returns the same widget.
// This lets a widget be named inside the expression that creates it.
template <typename Widget> Widget* Named(Widget* widget, const char* id) {
    widget->setObjectName(QString("c") + id);
    return widget;
}

} // namespace

// Accepts either hertz or a code. 11025 and 11 give 11, and 22050 and 22 give 22. Everything else,
// including 44100, 44, 0 or any unknown number, gives 44.
int FrequencyCode(unsigned value) {
    switch (value) {
    case 11025:
    case 11:
        return 11;
    case 22050:
    case 22:
        return 22;
    default:
        return 44;
    }
}

CCapSetupDlg::CCapSetupDlg(CSettings* settings, QWidget* parent, bool audioAvailable,
                           const std::string& instanceName)
    : QDialog(parent), m_settings(settings), m_audioAvailable(audioAvailable), m_instanceName(instanceName) {
    setWindowTitle("Lumivue: Capture Video Sequence");
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The labels' keys go to their fields (and the "&" shows as the key's underline).
    auto* frameRate = new QLabel("&Frame rate:");
    grid->addWidget(frameRate, row, 0);
    m_frameRateEdit = Named(new QLineEdit, "29");
    frameRate->setBuddy(m_frameRateEdit);
    grid->addWidget(m_frameRateEdit, row++, 1);
    m_timeLimitCheck = Named(new QCheckBox("&Enable capture time limit"), "10");
    grid->addWidget(m_timeLimitCheck, row++, 0, 1, 2);
    auto* seconds = new QLabel("&Seconds:");
    grid->addWidget(seconds, row, 0);
    m_secondsEdit = Named(new QLineEdit, "405");
    seconds->setBuddy(m_secondsEdit);
    // Starts disabled. OnInitDialog and OnTimeLimit enable it only while the time limit is on.
    m_secondsEdit->setEnabled(false);
    grid->addWidget(m_secondsEdit, row++, 1);
    m_audioCheck = Named(new QCheckBox("&Capture audio"), "407");
    grid->addWidget(m_audioCheck, row, 0);
    m_audioButton = Named(new QPushButton("&Audio..."), "408");
    // Enabled only while audio capture is on, by OnInitDialog or OnCaptureAudio.
    m_audioButton->setEnabled(false);
    grid->addWidget(m_audioButton, row++, 1);
    m_yieldCheck = Named(new QCheckBox("&Yield"), "416");
    grid->addWidget(m_yieldCheck, row++, 0);
    // The video, compression and MCI controls are created disabled, and no slot is connected to
    // any of them here.
    auto* video = Named(new QPushButton("&Video..."), "411");
    video->setEnabled(false);
    auto* compress = Named(new QPushButton("Com&press..."), "412");
    compress->setEnabled(false);
    grid->addWidget(video, row, 0);
    grid->addWidget(compress, row++, 1);
    m_diskRadio = Named(new QRadioButton("&Directly to disk"), "409");
    m_memoryRadio = Named(new QRadioButton("Capture &to memory"), "410");
    // The memory choice is disabled, but OnInitDialog still checks it when the stored SaveToDisk
    // is 0.
    m_memoryRadio->setEnabled(false);
    grid->addWidget(m_diskRadio, row, 0);
    grid->addWidget(m_memoryRadio, row++, 1);
    grid->addWidget(new QLabel("File to save video:"), row++, 0, 1, 2);
    m_fileEdit = Named(new QLineEdit, "208");
    // The file edit, the free-space field and the browse button start disabled; OnDirectToDisk
    // enables all three.
    m_fileEdit->setEnabled(false);
    grid->addWidget(m_fileEdit, row, 0);
    m_browseButton = Named(new QPushButton("&Browse"), "415");
    m_browseButton->setEnabled(false);
    grid->addWidget(m_browseButton, row++, 1);
    grid->addWidget(new QLabel("Free/Total space on the drive :"), row, 0);
    m_freeEdit = Named(new QLineEdit, "1011");
    m_freeEdit->setReadOnly(true);
    m_freeEdit->setEnabled(false);
    grid->addWidget(m_freeEdit, row++, 1);
    m_mciCheck = Named(new QCheckBox("&MCI control of source video"), "413");
    m_mciCheck->setEnabled(false);
    auto* mci = Named(new QPushButton("MC&I..."), "414");
    mci->setEnabled(false);
    grid->addWidget(m_mciCheck, row, 0);
    grid->addWidget(mci, row++, 1);
    auto* buttons = new QDialogButtonBox;
    auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("c1");
    ok->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole)->setObjectName("c2");
    grid->addWidget(buttons, row++, 0, 1, 2);
    // The slots listen to clicked rather than toggled, and they flip members instead of reading
    // the boxes. The setChecked calls in OnInitDialog emit no clicked signal, so loading does not
    // flip the members a second time.
    connect(buttons, &QDialogButtonBox::accepted, this, &CCapSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCapSetupDlg::reject);
    connect(m_timeLimitCheck, &QCheckBox::clicked, this, &CCapSetupDlg::OnTimeLimit);
    connect(m_audioCheck, &QCheckBox::clicked, this, &CCapSetupDlg::OnCaptureAudio);
    connect(m_audioButton, &QPushButton::clicked, this, &CCapSetupDlg::OnAudioFormat);
    connect(m_diskRadio, &QRadioButton::clicked, this, &CCapSetupDlg::OnDirectToDisk);
    connect(m_memoryRadio, &QRadioButton::clicked, this, &CCapSetupDlg::OnCaptureToMemory);
    connect(m_browseButton, &QPushButton::clicked, this, &CCapSetupDlg::OnBrowse);
    // Runs after every widget exists, because it sets their texts and their enabled states.
    OnInitDialog();
}

void CCapSetupDlg::OnInitDialog() {
    // The default name is set first, so it stays when the settings lack either node.
    m_fileEdit->setText(Q(LocalClipPath("C:\\CAPTURE.AVI")));
    m_saveToDisk = true;
    // Both nodes must exist, or nothing is read. In that case the member defaults stay: 30 fps, 30
    // seconds, no time limit, audio off, to disk, 16-bit stereo at code 44.
    if (m_settings && m_settings->FindNode("Capture\\Video") && m_settings->FindNode("Capture\\Audio")) {
        CSettings& s = *m_settings;
        m_saveToDisk = s.GetDWord("Capture\\Video\\SaveToDisk") != 0;
        m_fileEdit->setText(Q(LocalClipPath(s.GetString("Capture\\Video\\Filename"))));
        m_timeLimit = s.GetDWord("Capture\\Video\\TimeLimit") != 0;
        m_seconds = static_cast<int>(s.GetDWord("Capture\\Video\\Time"));
        m_frameRate = static_cast<int>(s.GetDWord("Capture\\Video\\FrameRate"));
        m_captureAudio = s.GetDWord("Capture\\Audio\\Enable") != 0;
        m_sampleBits = static_cast<int>(s.GetDWord("Capture\\Audio\\Sample"));
        // Freq may be stored either as hertz or as a code; FrequencyCode maps both forms.
        m_frequencyCode = FrequencyCode(s.GetDWord("Capture\\Audio\\Freq"));
        m_channels = static_cast<int>(s.GetDWord("Capture\\Audio\\Channels"));
        // Only the audio sizes fall back here: a stored Sample of 12 becomes 16, and Channels of 0
        // becomes 2. Frame rate and seconds are left unchecked until accept.
        if (m_sampleBits != 8 && m_sampleBits != 16)
            m_sampleBits = 16;
        if (m_channels != 1 && m_channels != 2)
            m_channels = 2;
    }
    // The yield box is hidden, and its state is never read.
    m_yieldCheck->hide();
    m_frameRateEdit->setText(QString::number(m_frameRate));
    m_secondsEdit->setText(QString::number(m_seconds));
    if (m_timeLimit) {
        m_timeLimitCheck->setChecked(true);
        m_secondsEdit->setEnabled(true);
    }
    // Without an audio device, audio is forced off and its box disabled, even when the settings
    // enable it. A later OK then stores Enable as 0.
    if (!m_audioAvailable) {
        m_captureAudio = false;
        m_audioCheck->setEnabled(false);
    }
    if (m_captureAudio) {
        m_audioCheck->setChecked(true);
        m_audioButton->setEnabled(true);
    }
    // Calls OnDirectToDisk for the widgets it enables; checking the radio with setChecked does not
    // run the slot.
    if (m_saveToDisk) {
        m_diskRadio->setChecked(true);
        OnDirectToDisk();
    } else {
        m_memoryRadio->setChecked(true);
    }
    // Runs after the file name is final, because the drive is found from that name.
    ShowFreeSpace();
    // Replaces the title set in the constructor with one that carries the instance name.
    setWindowTitle(Q("Lumivue: " + m_instanceName + " - Capture Video"));
}

void CCapSetupDlg::ShowFreeSpace() {
    // Measures the file system of the nearest existing folder of whatever file name the edit holds
    // when this is called.
    const ClipDriveSpace space = GetClipDriveSpace(m_fileEdit->text().toStdString());
    // m_freeMB is the value accept copies into the record.
    m_freeMB = static_cast<int>(space.freeMB);
    char text[64];
    // For example, letter 'C' with 10240 free and 51200 total gives "C: 10240M / 51200M".
    std::snprintf(text, sizeof text, "%c: %dM / %dM", space.letter, static_cast<int>(space.freeMB),
                  static_cast<int>(space.totalMB));
    m_freeEdit->setText(text);
    // Read only, the field is read as a label: wide enough for all of its text, shown from its start.
    QStyleOptionFrame frame;
    // The frame width comes from the style, so sizeFromContents adds the same border the edit
    // draws.
    frame.initFrom(m_freeEdit);
    frame.lineWidth = m_freeEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, m_freeEdit);
    const QFontMetrics metrics = m_freeEdit->fontMetrics();
    // The field keeps 2 pixels on either side of its text.
    const QSize content(metrics.horizontalAdvance(m_freeEdit->text()) + 4, metrics.height());
    // Sets a minimum only, so the layout may still make the field wider.
    m_freeEdit->setMinimumWidth(
        m_freeEdit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, content, m_freeEdit).width());
    // Cursor at 0 keeps the start of the text in view when the field is narrower than the text.
    m_freeEdit->setCursorPosition(0);
}

// Flips the member instead of reading the box. The two stay in step because OnInitDialog set the
// box from the member and each click changes both once.
void CCapSetupDlg::OnTimeLimit() {
    m_timeLimit = !m_timeLimit;
    m_secondsEdit->setEnabled(m_timeLimit);
}

// Flips the member in the same way as OnTimeLimit, and ties the format button to it.
void CCapSetupDlg::OnCaptureAudio() {
    m_captureAudio = !m_captureAudio;
    m_audioButton->setEnabled(m_captureAudio);
}

void CCapSetupDlg::OnAudioFormat() {
    // The audio dialog writes its choices to "Capture\Audio" itself, so on OK they are read back
    // from there, with Freq mapped as in OnInitDialog. On Cancel, or without settings, the held
    // values stay.
    CAudioFormatDlg dialog(m_settings, this, m_instanceName);
    if (dialog.DoModal() != QDialog::Accepted || !m_settings)
        return;
    m_sampleBits = static_cast<int>(m_settings->GetDWord("Capture\\Audio\\Sample"));
    m_frequencyCode = FrequencyCode(m_settings->GetDWord("Capture\\Audio\\Freq"));
    m_channels = static_cast<int>(m_settings->GetDWord("Capture\\Audio\\Channels"));
}

void CCapSetupDlg::OnDirectToDisk() {
    m_saveToDisk = true;
    m_fileEdit->setEnabled(true);
    m_freeEdit->setEnabled(true);
    m_browseButton->setEnabled(true);
}

void CCapSetupDlg::OnCaptureToMemory() {
    m_saveToDisk = false;
    m_fileEdit->setEnabled(false);
    m_freeEdit->setEnabled(false);
    m_browseButton->setEnabled(false);
}

// The file box opens at the current name. An empty result means it was cancelled, and the edit
// keeps its text.
void CCapSetupDlg::OnBrowse() {
    const QString path = QFileDialog::getSaveFileName(this, QString(), m_fileEdit->text());
    if (!path.isEmpty())
        m_fileEdit->setText(path);
}

// The trimmed text must parse wholly as an int: "12" and " 12 " pass, while "12a" and "" fail. On
// failure the message names the range, focus returns to the edit, and value is left as it was.
bool CCapSetupDlg::ReadNumber(QLineEdit* edit, int low, int high, int& value) {
    bool ok = false;
    const int number = edit->text().trimmed().toInt(&ok);
    if (ok && number >= low && number <= high) {
        value = number;
        return true;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", low, high);
    platform::MessageBox(0, text, "", MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    return false;
}

void CCapSetupDlg::accept() {
    // The ranges first: a value out of range keeps the dialog open, asking and storing nothing.
    int frameRate = 0, seconds = 0;
    // Frame rate is checked first, so when both fields are bad only its message shows. Seconds are
    // checked even when the time limit is off.
    if (!ReadNumber(m_frameRateEdit, kMinFrameRate, kMaxFrameRate, frameRate) ||
        !ReadNumber(m_secondsEdit, 1, kMaxSeconds, seconds))
        return;
    const std::string file = m_fileEdit->text().toStdString();
    CaptureSetupRecord record;
    record.saveToDisk = m_saveToDisk ? 1 : 0;
    // The record is new and zero-filled, so copying at most 255 bytes leaves a terminating zero. A
    // longer name is cut.
    std::strncpy(record.fileName, file.c_str(), sizeof record.fileName - 1);
    record.freeMB = m_freeMB;
    record.timeLimitSeconds = seconds;
    record.frameRate = frameRate;
    record.captureAudio = m_captureAudio ? 1 : 0;
    record.channels = m_channels;
    record.frequencyCode = m_frequencyCode;
    record.sampleBits = m_sampleBits;
    std::error_code error;
    // The error-code form of exists does not throw, and a failed check counts as no file. Any
    // answer but Yes keeps the dialog open with nothing stored.
    if (m_saveToDisk && std::filesystem::exists(record.fileName, error)) {
        const std::string question = std::string("File '") + record.fileName + "' already exists. Overwrite?";
        if (platform::MessageBox(0, question, "Confirmation", MB_YESNO) != IDYES)
            return;
    }
    // The record and members change only after every check and question has passed, so a refusal
    // leaves the previous record.
    m_record = record;
    m_frameRate = frameRate;
    m_seconds = seconds;
    // Writes happen under the same both-nodes condition as loading. Without the nodes, OK still
    // fills the record and closes.
    if (m_settings && m_settings->FindNode("Capture\\Video") && m_settings->FindNode("Capture\\Audio")) {
        CSettings& s = *m_settings;
        s.SetDWord("Capture\\Video\\SaveToDisk", m_saveToDisk ? 1 : 0, 0);
        s.SetString("Capture\\Video\\Filename", file, 0);
        s.SetDWord("Capture\\Video\\TimeLimit", m_timeLimit ? 1 : 0, 0);
        s.SetDWord("Capture\\Video\\Time", static_cast<DWORD>(seconds), 0);
        s.SetDWord("Capture\\Video\\FrameRate", static_cast<DWORD>(frameRate), 0);
        s.SetDWord("Capture\\Audio\\Enable", m_captureAudio ? 1 : 0, 0);
        s.SetDWord("Capture\\Audio\\Sample", static_cast<DWORD>(m_sampleBits), 0);
        // Freq is written as the code (11, 22 or 44), never as hertz.
        s.SetDWord("Capture\\Audio\\Freq", static_cast<DWORD>(m_frequencyCode), 0);
        s.SetDWord("Capture\\Audio\\Channels", static_cast<DWORD>(m_channels), 0);
    }
    QDialog::accept();
}
