#pragma once
// A one-line text box with fill, border and text colours (the camera cells' caption strips).
// Alignment: 0 centred, above 0 right, below 0 left; the text sits 2 pixels inside the border.

#include "platform/WinTypes.h"

#include <QColor>
#include <QString>
#include <QWidget>

class CTextWnd : public QWidget {
    Q_OBJECT
public:
    // The alignment values (an int, not a Qt::Alignment).
    static constexpr int kCentred = 0, kRight = 1, kLeft = -1;

    CTextWnd() = default;

    BOOL Create(QWidget* parent, const QRect& rect, int id, int alignment, const QColor& fill,
                const QColor& border, const QColor& text);
    // Stores the text; the owner repaints.
    void SetText(const QString& text) { m_text = text; }
    // Stores the text and draws it at once.
    void Draw(const QString& text);
    const QString& Text() const { return m_text; }
    int Id() const { return m_id; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_id = 0;
    int m_alignment = 0;
    QColor m_fill;
    QColor m_textColour;
    QColor m_border;
    QString m_text = QStringLiteral("Text Box");
};
