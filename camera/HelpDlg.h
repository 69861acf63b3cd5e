#pragma once
// CHelpDlg: the local help pages in a browser window of their own ("Lumivue: <instance> - Help").
// The browser is a QTextBrowser on the local file: links between the pages work, scripts do not.
// It always covers the whole window.

#include <QDialog>

#include <string>

class QTextBrowser;

class CHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDlg(QWidget* parent = nullptr);

    void SetUrl(const std::string& path) { m_url = path; }
    const std::string& GetUrl() const { return m_url; }
    // Opens the address, names the window and shows it.
    void OnInitDialog(const std::string& instanceName);
    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
    std::string m_url;
};
