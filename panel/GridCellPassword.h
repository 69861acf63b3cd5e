#pragma once
// A grid cell that holds a password and shows a mask in its place: one "*" per character, rebuilt
// only when the user's in-place edit ends, so a password the program set shows as an empty cell
// until the user edits it. The editor is a masked line edit (CMyGridCtrl's delegate); the pages
// read the real password through GetPassword, never through the cell's text (the mask).

#include <QString>
#include <QTableWidgetItem>

class CGridCellPassword : public QTableWidgetItem {
public:
    static constexpr int kType = QTableWidgetItem::UserType + 1;

    CGridCellPassword();

    // The password as the program sets it (the mask stays as it is).
    void SetPassword(const QString& password) { m_password = password; }
    virtual QString GetPassword() const { return m_password; }
    const QString& Mask() const { return m_mask; }

    // Display: the mask; edit: the password. An edit's end stores the password and rebuilds the mask.
    QVariant data(int role) const override;
    void setData(int role, const QVariant& value) override;
    QTableWidgetItem* clone() const override;

private:
    QString m_password;
    QString m_mask;
};
