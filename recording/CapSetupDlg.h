#pragma once
// CCapSetupDlg: "Capture Video Sequence", the settings of one video clip (frame rate, time limit,
// audio, the file), loaded from and stored to "Capture\Video" and "Capture\Audio". OK fills a
// CaptureSetupRecord. The ranges are checked before anything is asked or stored.

#include <QDialog>

#include <string>

class CSettings;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct CaptureSetupRecord {
    int captureAudio = 0;
    int channels = 2;
    int sampleBits = 16;
    int frequencyCode = 44;
    int timeLimitSeconds = 0;
    int frameRate = 0;
    int unused = 0;
    int saveToDisk = 0;
    char fileName[256] = {};
    int freeMB = 0;
};

// A stored frequency (a code, or hertz) as its code: 11, 22 or 44.
int FrequencyCode(unsigned value);

class CCapSetupDlg : public QDialog {
    Q_OBJECT
public:
    // settings: the camera's settings root; audioAvailable: an audio capture device exists.
    CCapSetupDlg(CSettings* settings, QWidget* parent, bool audioAvailable, const std::string& instanceName);

    int DoModal() { return exec(); }
    const CaptureSetupRecord& Record() const { return m_record; }
    // The entered values the clip command reads after OK.
    int FrameRate() const { return m_frameRate; }
    int TimeLimitSeconds() const { return m_seconds; }
    bool TimeLimit() const { return m_timeLimit; }
    bool CaptureAudio() const { return m_captureAudio; }

    static constexpr int kMinFrameRate = 1;
    static constexpr int kMaxFrameRate = 100;
    static constexpr int kMaxSeconds = 9999;

public slots:
    void accept() override;

private:
    void OnInitDialog();
    void OnTimeLimit();
    void OnCaptureAudio();
    void OnAudioFormat();
    void OnDirectToDisk();
    void OnCaptureToMemory();
    void OnBrowse();
    void ShowFreeSpace();
    // A whole number in range from an edit; false (with the range box shown) otherwise.
    bool ReadNumber(QLineEdit* edit, int low, int high, int& value);

    CSettings* m_settings;
    bool m_audioAvailable;
    std::string m_instanceName;
    CaptureSetupRecord m_record;

    int m_frameRate = 30;
    int m_seconds = 30;
    bool m_timeLimit = false;
    bool m_captureAudio = false;
    bool m_saveToDisk = true;
    int m_sampleBits = 16;
    int m_frequencyCode = 44;
    int m_channels = 2;
    int m_freeMB = 0;

    QLineEdit* m_frameRateEdit = nullptr;
    QLineEdit* m_secondsEdit = nullptr;
    QCheckBox* m_timeLimitCheck = nullptr;
    QCheckBox* m_audioCheck = nullptr;
    QCheckBox* m_yieldCheck = nullptr;
    QCheckBox* m_mciCheck = nullptr;
    QPushButton* m_audioButton = nullptr;
    QPushButton* m_browseButton = nullptr;
    QRadioButton* m_diskRadio = nullptr;
    QRadioButton* m_memoryRadio = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QLineEdit* m_freeEdit = nullptr;
};
