#pragma once
// One page of a property sheet (PropertySheet.h). A page builds its controls only when it is
// first shown (OnInitDialog), so a page the user never looks at costs nothing and takes no part
// in OK, Apply or Cancel. The sheet calls the steps on the GUI thread:
//   - OnInitDialog once, the first time the page becomes active, then OnSetActive;
//   - OnKillActive when the user leaves the page (FALSE keeps it active);
//   - OnApply on OK and Apply for every page that was built (FALSE keeps the sheet open);
//   - OnCancel on Cancel for every page that was built.
// A page marks itself modified to enable the sheet's Apply button.

#include "platform/WinTypes.h"

#include <QString>
#include <QWidget>

class CPropertySheet;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // caption: the page's text in the sheet's tab (or tree) until the page renames it.
    explicit CPropertyPage(const QString& caption, QWidget* parent = nullptr);
    ~CPropertyPage() override;

    QString GetCaption() const { return m_caption; }
    // The sheet that holds the page; null before AddPage.
    CPropertySheet* GetSheet() const { return m_sheet; }
    // OnInitDialog has run.
    bool IsCreated() const { return m_created; }

    // Enables the sheet's Apply button (TRUE) or, once no page is modified, disables it.
    void SetModified(BOOL modified = TRUE);
    BOOL IsModified() const { return m_modified; }

    // Builds the controls; TRUE.
    virtual BOOL OnInitDialog();
    // TRUE: the page may become active.
    virtual BOOL OnSetActive();
    // TRUE: the page may be left.
    virtual BOOL OnKillActive();
    // OnOK, then TRUE.
    virtual BOOL OnApply();
    // Clears the modified flag.
    virtual void OnOK();
    virtual void OnCancel();

private:
    friend class CPropertySheet;
    // Runs OnInitDialog the first time.
    void Create();

    QString m_caption;
    CPropertySheet* m_sheet = nullptr;
    bool m_created = false;
    BOOL m_modified = FALSE;
};
