#pragma once
// CAboutDlg: the program's version and the head's, modal over the main window.

#include <QDialog>

#include <string>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // Control 1199: "( Tiltrax Version %s )" or "( No Tiltrax found )".
    void SetHeadText(const std::string& text);
    std::string HeadText() const;
    // Control 1115, filled at the start from the program's version record.
    std::string VersionText() const;
    int DoModal() { return exec(); }

    // "Lumivue Version a.b.c (d)" of the running program, "1.0" when its record cannot be read.
    static std::string ProgramVersionText();

private:
    QLabel* m_version = nullptr;
    QLabel* m_head = nullptr;
};
