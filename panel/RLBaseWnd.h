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
    virtual void SetVoiceCall(IVoiceCall*) {}

    QRect GetVideoRect() const;
    void DrawFrame(QPainter& painter, const QString& caption, const QColor& colorA, const QColor& colorB,
                   UINT bitmapId);
    void ShowBalloon(const QString& html);
    void HideBalloon();
    QPoint GetBalloonPoint() const;

    QString m_displayName;
    QString m_comments;
    int m_cellType = 0;
    int m_bottomStart = 0;
    QColor m_frameColor = Qt::black;
    int m_cellId = -1;
    bool m_frameHidden = false;
    // Shared with a cell's worker thread, which may outlive the window by a bounded wait.
    std::shared_ptr<CTalk2Vrel> m_talk = std::make_shared<CTalk2Vrel>();

protected:
    void moveEvent(QMoveEvent* event) override;
    void DrawDecorations(QPainter& painter, const QColor& colorA, const QColor& colorB, UINT bitmapId);
    static void FillGradientH(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to);
    static void FillGradientV(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to);
};
