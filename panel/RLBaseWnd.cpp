/*
 * Gives the camera cells their common behaviour: it makes the bottom-strip controls and finds them
 * again by their "controlId" property, paints the frame and its gradients, and keeps the talk and
 * head-position state that status replies feed in. TakeTalkStatus and TakePosition take each
 * reply; TakeTalkStatus acts only on values that changed, and UpdatePositionTexts redraws the
 * value texts only when the stored position differs from what was last shown. Painting goes
 * through GetVideoRect, so with the frame hidden the whole client area is video.
 */
#include "panel/RLBaseWnd.h"

#include "panel/MyButton.h"
#include "panel/MyCheckButton.h"
#include "panel/PanelResources.h"
#include "panel/TextWnd.h"
#include "panel/VoIpSocket.h"

#include <QFont>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cctype>

namespace {

// Rectangles as (left, top, right, bottom), right and bottom exclusive as the cell's frame uses them.
QRect Edges(int left, int top, int right, int bottom) {
    // Edges(0, 0, 14, 14) is the QRect from (0, 0) to (13, 13): 14 pixels wide and high.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace

CRLBaseWnd::CRLBaseWnd(QWidget* parent) : QWidget(parent) {}

CRLBaseWnd::~CRLBaseWnd() = default;

// A linear search over the controls in creation order; the first one whose property matches is
// returned.
QWidget* CRLBaseWnd::Control(int id) const {
    for (QWidget* control : m_controls)
        if (control->property("controlId").toInt() == id)
            return control;
    return nullptr;
}

// The other bitmap is passed for all three remaining states. The control is a child of the cell
// and is also kept in m_controls so that Control can find it.
QWidget* CRLBaseWnd::AddButton(int id, const QString& tip, UINT normal, UINT other) {
    auto* control = new CMyButton(tip);
    control->setParent(this);
    control->setProperty("controlId", id);
    control->Create(this, normal, other, other, other, 0, 0, id, TRUE);
    m_controls.push_back(control);
    return control;
}

QWidget* CRLBaseWnd::AddTalkButton() {
    auto* talk = new CMyCheckButton("Click to talk", "Is talking");
    talk->setParent(this);
    talk->setProperty("controlId", 2006);
    // Bitmaps 287 and 289 are the normal and pressed "T" faces, and 313 is its disabled face.
    talk->Create(this, 287, 289, 289, 313, 0, 0, 2006, TRUE);
    m_controls.push_back(talk);
    return talk;
}

void CRLBaseWnd::AddPositionTexts(const QColor& labels, const QColor& values) {
    const struct {
        int id;
        const char* text;
    } texts[] = {{2041, "P"}, {2042, "T"}, {2043, "Z"}, {2044, ""}, {2045, ""}, {2046, ""}};
    // Ids 2041-2043 are the fixed labels P, T and Z in the labels colour; 2044-2046 start empty in
    // the values colour and are filled by UpdatePositionTexts. Each is 15 wide at the origin until
    // it is placed.
    for (const auto& t : texts) {
        auto* text = new CTextWnd;
        text->setParent(this);
        text->setProperty("controlId", t.id);
        text->Create(this, QRect(0, 0, 15, kBottomHeight), t.id, CTextWnd::kCentred, Qt::black, Qt::black,
                     t.id < 2044 ? labels : values);
        text->SetText(t.text);
        m_controls.push_back(text);
    }
}

void CRLBaseWnd::TakeTalkStatus(int talkButton, int talkToMe) {
    // m_lastTalkButton starts at 0, so a first reply of 0 changes nothing. A reply of 0 after 1
    // marks the cell as talking and posts its id to the main window.
    if (talkButton != m_lastTalkButton) {
        m_lastTalkButton = talkButton;
        if (talkButton == -1) {
            EnableVoiceButton(FALSE);
            OnTalkDisabled();
        } else {
            EnableVoiceButton(TRUE);
            if (talkButton == 1) {
                SetTalking(FALSE);
            } else {
                SetTalking(TRUE);
                platform::PostMessage(m_parentWindow, WM_APP_TALKING, 0, m_cellId);
            }
        }
    }
    // The host's request is acted on at each change, including a return to 0, which reaches
    // OnTalkRequest as well.
    if (talkToMe != m_lastTalkToMe) {
        m_lastTalkToMe = talkToMe;
        OnTalkRequest(talkToMe);
    }
}

void CRLBaseWnd::TakePosition(const ControlReply& reply) {
    m_x = reply.x;
    m_y = reply.y;
    m_zoom = reply.zoom;
    m_headMissing = reply.headMissing;
}

void CRLBaseWnd::UpdatePositionTexts() {
    // The first call never returns here, because m_shownHeadMissing starts at -1: with no head yet
    // it shows "N/A" and "0%".
    if (m_x == m_shownX && m_y == m_shownY && m_zoom == m_shownZoom && m_headMissing == m_shownHeadMissing)
        return;
    if (m_headMissing) {
        m_panText = m_tiltText = "N/A";
    } else {
        // A head that comes back (last shown value 1, or -1 before any draw) rewrites pan and tilt
        // even when x and y did not move, so "N/A" is replaced, for example by "0".
        if (m_x != m_shownX || m_shownHeadMissing != 0)
            m_panText = QString::number(m_x);
        if (m_y != m_shownY || m_shownHeadMissing != 0)
            m_tiltText = QString::number(m_y);
    }
    // The empty check covers the first call, when zoom and the last shown zoom are both 0.
    if (m_zoom != m_shownZoom || m_zoomText.isEmpty())
        m_zoomText = QString::number(m_zoom) + "%";
    const std::pair<int, const QString*> shown[] = {
        {2044, &m_panText}, {2045, &m_tiltText}, {2046, &m_zoomText}};
    // Ids the cell has not made, or controls that are not CTextWnd, are skipped. All three texts
    // are redrawn even if only one of them changed.
    for (const auto& [id, text] : shown)
        if (auto* window = dynamic_cast<CTextWnd*>(Control(id)))
            window->Draw(*text);
    m_shownX = m_x;
    m_shownY = m_y;
    m_shownZoom = m_zoom;
    m_shownHeadMissing = m_headMissing;
}

bool CRLBaseWnd::ReadVoiceStartReply(CVoIpSocket& voip, WPARAM wParam, LPARAM lParam, std::string& reply) {
    // A result of zero or less means the request has not finished, so there is no reply yet.
    if (voip.OnSocketMessage(wParam, lParam) <= 0)
        return false;
    if (voip.Kind() == 1) {
        if (m_voice)
            m_voice->HangUp();
        return false;
    }
    int length = 0;
    reply = voip.GetReply(length);
    // Each char goes through unsigned char before tolower, which keeps bytes above 127 out of
    // negative values.
    std::transform(reply.begin(), reply.end(), reply.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return true;
}

// With a 200 x 150 client area the video area runs from (2, 14) up to 198 and 136 exclusive:
// QRect(2, 14, 196, 122).
QRect CRLBaseWnd::GetVideoRect() const {
    const QRect client = rect();
    if (m_frameHidden)
        return client;
    return Edges(client.left() + kBorderWidth, client.top() + kCaptionHeight,
                 client.left() + client.width() - kBorderWidth,
                 client.top() + client.height() - kBottomHeight);
}

void CRLBaseWnd::DrawFrame(QPainter& painter, const QString& caption, const QColor& colorA,
                           const QColor& colorB, UINT bitmapId) {
    if (m_frameHidden)
        return;
    const int l = 0, t = 0, r = width(), b = height();
    // The caption strip starts at kCaptionStart, so its first 14 pixels are left unpainted here.
    painter.fillRect(Edges(l + kCaptionStart, t, r, t + kCaptionHeight), colorA);
    painter.fillRect(Edges(l, t, l + kBorderWidth, b), colorA);
    painter.fillRect(Edges(r - kBorderWidth, t, r, b), colorA);
    // The bottom strip starts at m_bottomStart, which the derived cell sets; its default of 0
    // makes it span the full width.
    painter.fillRect(Edges(m_bottomStart, b - kBottomHeight, r, b), colorA);
    QFont font("Arial");
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(Edges(l + kCaptionStart, t, r, t + kCaptionHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                     caption);
    DrawDecorations(painter, colorA, colorB, bitmapId);
}

void CRLBaseWnd::DrawStatusText(QPainter& painter, const QString& text, int flags) const {
    QFont font("Arial");
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(GetVideoRect(), Qt::AlignCenter | flags, text);
}

void CRLBaseWnd::DrawDecorations(QPainter& painter, const QColor& a, const QColor& b, UINT bitmapId) {
    const int l = 0, t = 0, r = width(), bt = height();
    const QPixmap corner = LoadBitmapResource(bitmapId);
    // A null pixmap from an unknown number skips both corner copies, but the gradients are still
    // drawn.
    if (!corner.isNull()) {
        painter.drawPixmap(r - corner.width(), t, corner);
        painter.drawPixmap(r - corner.width(), bt - corner.height(), corner);
    }
    // These are 40-pixel horizontal bars in the caption and bottom strips, then 2-pixel-wide
    // vertical bars down the side borders, each fading between the two colours.
    FillGradientH(painter, Edges(r - 54, t, r - 14, t + 14), a, b);
    FillGradientH(painter, Edges(r - 54, bt - 14, r - 14, bt), a, b);
    FillGradientH(painter, Edges(l + 14, t, l + 54, t + 14), b, a);
    FillGradientV(painter, Edges(r - 2, t + 14, r, t + 54), b, a);
    FillGradientV(painter, Edges(r - 2, bt - 74, r, bt - 14), a, b);
    FillGradientV(painter, Edges(l, t, l + 2, t + 40), b, a);
    FillGradientV(painter, Edges(l, bt - 60, l + 2, bt), a, b);
}

void CRLBaseWnd::FillGradientH(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to) {
    // The colour steps by (to - from) / span for each column and is truncated when drawn. A red 0
    // to 255 over 40 columns steps 6.375, so column k gets int(6.375 * k).
    const int span = rect.right() + 1 - rect.left();
    if (span <= 0)
        return;
    double red = from.red(), green = from.green(), blue = from.blue();
    for (int x = rect.left(); x <= rect.right() + 1; ++x) {
        painter.setPen(QColor(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue)));
        painter.drawLine(x, rect.top(), x, rect.bottom());
        red += static_cast<double>(to.red() - from.red()) / span;
        green += static_cast<double>(to.green() - from.green()) / span;
        blue += static_cast<double>(to.blue() - from.blue()) / span;
        red = std::clamp(red, 0.0, 255.0);
        green = std::clamp(green, 0.0, 255.0);
        blue = std::clamp(blue, 0.0, 255.0);
    }
}

void CRLBaseWnd::FillGradientV(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to) {
    const int span = rect.bottom() + 1 - rect.top();
    if (span <= 0)
        return;
    double red = from.red(), green = from.green(), blue = from.blue();
    for (int y = rect.top(); y <= rect.bottom() + 1; ++y) {
        painter.setPen(QColor(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue)));
        painter.drawLine(rect.left(), y, rect.right(), y);
        red = std::clamp(red + static_cast<double>(to.red() - from.red()) / span, 0.0, 255.0);
        green = std::clamp(green + static_cast<double>(to.green() - from.green()) / span, 0.0, 255.0);
        blue = std::clamp(blue + static_cast<double>(to.blue() - from.blue()) / span, 0.0, 255.0);
    }
}

QPoint CRLBaseWnd::GetBalloonPoint() const {
    // The balloon points 7 pixels in from the cell's top-left corner, in screen coordinates.
    return mapToGlobal(QPoint(0, 0)) + QPoint(7, 7);
}

void CRLBaseWnd::ShowBalloon(const QString& html) {
    if (!isVisible())
        return;
    QToolTip::showText(GetBalloonPoint(), html, this);
}

void CRLBaseWnd::HideBalloon() {
    // Qt hides the tooltip when it is given empty text.
    QToolTip::showText(GetBalloonPoint(), QString(), this);
}

void CRLBaseWnd::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The balloon is shown at a fixed screen point, so it is hidden when the cell moves instead of
    // being left behind.
    HideBalloon();
}

std::string PlainBoxText(const std::string& text) {
    const QString plain = QString::fromStdString(text);
    // Qt::mightBeRichText is only a guess. A text it flags is escaped and wrapped in <p>, so
    // "a<b>c" becomes "<p>a&lt;b&gt;c</p>" and shows literally.
    if (!Qt::mightBeRichText(plain))
        return text;
    return ("<p>" + plain.toHtmlEscaped() + "</p>").toStdString();
}
