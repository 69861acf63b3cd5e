#pragma once
// CAboutDlg: "About Replayo", with the program's version from its version record.

#include <QDialog>

// In a namespace of its own: the camera's About box has the same name, and some programs link both.
namespace player {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
    // "Replayo a.b.c (d)"; empty when the version cannot be read.
    QString VersionText() const { return m_version; }
    static QString ProgramVersionText();

private:
    QString m_version;
};

} // namespace player

using player::CAboutDlg;
