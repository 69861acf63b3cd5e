#pragma once
// CAboutDlg: "About Replayo", with the program's version from its version record.

#include <QDialog>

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
