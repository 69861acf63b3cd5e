#pragma once
// CNoSpaceDlg: the topmost error window shown when the free-space manager cannot make room for new
// pictures. OK only hides it; the main window destroys it when space is sufficient again, and the
// owner's reference is cleared then.

#include <QDialog>

#include <functional>

class CNoSpaceDlg : public QDialog {
    Q_OBJECT
public:
    // onDestroyed clears the owner's reference to this dialog.
    explicit CNoSpaceDlg(std::function<void()> onDestroyed, QWidget* parent = nullptr);
    ~CNoSpaceDlg() override;

private:
    std::function<void()> m_onDestroyed;
};
