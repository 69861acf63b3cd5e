#pragma once
// CStaticEx: a static control that paints itself: a background colour, a text drawn with an offset
// from the corner (left, centred or right; one vertically centred line or wrapped words), or an icon
// centred at the system's icon size instead of the text.

#include <QColor>
#include <QIcon>
#include <QWidget>

class CStaticEx : public QWidget {
    Q_OBJECT
public:
    explicit CStaticEx(QWidget* parent = nullptr);

    void SetBkColor(const QColor& colour, bool redraw = true);
    QColor GetBkColor() const { return m_background; }
    void SetTextOffset(int x, int y);
    QPoint GetTextOffset() const { return m_offset; }
    void SetIcon(const QIcon& icon, bool redraw = true);
    QIcon GetIcon() const { return m_icon; }
    void SetText(const QString& text);
    QString GetText() const { return m_text; }
    // Qt::AlignLeft, AlignHCenter or AlignRight.
    void SetAlignment(Qt::Alignment alignment);
    // One vertically centred line instead of wrapped words.
    void SetSingleLine(bool singleLine);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_textColour;
    QColor m_background;
    QPoint m_offset;
    QIcon m_icon;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_singleLine = false;
};
