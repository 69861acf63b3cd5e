#pragma once
// The base of the panel's settings pages that report invalid input: a balloon with HTML text at a
// point of the screen (the centre of the offending control), without an icon.

#include "common/PropertyPage.h"

#include <QPoint>
#include <QString>

class CMyPropertyPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CMyPropertyPage(const QString& caption, QWidget* parent = nullptr);

    // Shows the balloon; the text is HTML (callers escape what they did not write).
    void ShowHelpTip(const QPoint& screen, const QString& html);
    // The text of the balloon shown last ("" before any).
    const QString& LastHelpTip() const { return m_lastTip; }

private:
    QString m_lastTip;
};
