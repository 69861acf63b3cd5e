#pragma once
// The common base of the grid's camera cells: the fields the layout reads and writes, the cell's
// frame (caption strip, side borders, bottom strip, gradients, corner bitmaps), the video area and
// the balloons at the cell's corner.

#include "panel/Talk2Vrel.h"
#include "panel/VoiceCall.h"
#include "platform/WinTypes.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CVoIpSocket;
class QPainter;

// A camera host's text for a message box, shown as it stands: a text that a box would take for
// HTML goes in escaped.
std::string PlainBoxText(const std::string& text);

class CRLBaseWnd : public QWidget {
public:
    static constexpr int kCaptionHeight = 14;
    static constexpr int kBottomHeight = 14;
    static constexpr int kBorderWidth = 2;
    static constexpr int kCaptionStart = 14;
    static inline const QColor kSelectedColor = QColor(0, 132, 255);

    explicit CRLBaseWnd(QWidget* parent = nullptr);
    ~CRLBaseWnd() override;

    virtual void SetFrameHidden(BOOL hidden) = 0;
    virtual void EnableVoiceButton(BOOL allowed) = 0;
    virtual void SetTalking(BOOL on) = 0;
    // The panel's voice-call object (null: none), made after the cells on the first voice command.
    void SetVoiceCall(IVoiceCall* voice) { m_voice = voice; }
    // The main window's id, which gets the cell's selection and talk messages.
    void SetParentWindow(HWND window) { m_parentWindow = window; }
    // A caption or bottom-strip control by id (null when the cell has not made it).
    QWidget* Control(int id) const;
    // The head's position as the bottom strip shows it ("N/A" without a head).
    const QString& PanText() const { return m_panText; }
    const QString& TiltText() const { return m_tiltText; }
    const QString& ZoomText() const { return m_zoomText; }

    QRect GetVideoRect() const;
    void DrawFrame(QPainter& painter, const QString& caption, const QColor& colorA, const QColor& colorB,
                   UINT bitmapId);
    // A message in the video area in place of the picture: red Arial 10 point, centred (flags: Qt's
    // text flags beside the alignment).
    void DrawStatusText(QPainter& painter, const QString& text, int flags = 0) const;
    void ShowBalloon(const QString& html);
    void HideBalloon();
    QPoint GetBalloonPoint() const;

    // The name in the caption, the record's comments, 0 remote or 1 local, the id the main window
    // knows the cell by.
    const QString& DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString& name) { m_displayName = name; }
    const QString& Comments() const { return m_comments; }
    void SetComments(const QString& comments) { m_comments = comments; }
    int CellType() const { return m_cellType; }
    int CellId() const { return m_cellId; }
    void SetFrameColor(const QColor& color) { m_frameColor = color; }
    // The camera host's protocol object as the cell was made with it.
    const CTalk2Vrel& Talk() const { return *m_talk; }

protected:
    QString m_displayName;
    QString m_comments;
    int m_cellType = 0;
    int m_bottomStart = 0;
    QColor m_frameColor = Qt::black;
    int m_cellId = -1;
    bool m_frameHidden = false;
    // Shared with a cell's worker thread, which may outlive the window by a bounded wait.
    std::shared_ptr<CTalk2Vrel> m_talk = std::make_shared<CTalk2Vrel>();

    void moveEvent(QMoveEvent* event) override;
    void DrawDecorations(QPainter& painter, const QColor& colorA, const QColor& colorB, UINT bitmapId);
    static void FillGradientH(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to);
    static void FillGradientV(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to);
    // The bottom strip's controls, children of the cell found by id: a button (bitmap normal, the
    // other for its other states), the talk check button (2006), and the position labels and texts
    // (2041-2046).
    QWidget* AddButton(int id, const QString& tip, UINT normal, UINT other);
    QWidget* AddTalkButton();
    void AddPositionTexts(const QColor& labels, const QColor& values);
    // Takes a head position a camera replied.
    void TakePosition(const ControlReply& reply);
    // Redraws the position texts (controls 2044-2046) where the position changed since last shown.
    void UpdatePositionTexts();
    // Reads a voice request's reply off the socket. A finished stop request hangs the call up; a
    // finished start request gives TRUE with its reply in lower case.
    bool ReadVoiceStartReply(CVoIpSocket& voip, WPARAM wParam, LPARAM lParam, std::string& reply);
    // A status reply's talk state, acted on where it changed: the talk button (-1 disabled, 0 talking,
    // 1 free) and the host's request (1 talk, -1 stop, 0 none).
    void TakeTalkStatus(int talkButton, int talkToMe);
    // The talk button turned disabled.
    virtual void OnTalkDisabled() {}
    // The host asked this machine to start (1) or stop (-1) talking.
    virtual void OnTalkRequest(int /*talkToMe*/) {}

    IVoiceCall* m_voice = nullptr;
    HWND m_parentWindow = 0;
    std::vector<QWidget*> m_controls; // children of the cell, by creation
    int m_x = 0, m_y = 0, m_zoom = 0, m_headMissing = 1;
    int m_shownX = 0, m_shownY = 0, m_shownZoom = 0, m_shownHeadMissing = -1;
    QString m_panText, m_tiltText, m_zoomText;
    // The talk state as last acted on.
    int m_lastTalkButton = 0, m_lastTalkToMe = -1;
};
