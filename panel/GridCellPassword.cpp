/*
 * A table cell that keeps a password and answers the display role with a mask of one '*' per
 * character and the edit role with the password itself.
 */
#include "panel/GridCellPassword.h"

CGridCellPassword::CGridCellPassword() : QTableWidgetItem(kType) {}

QVariant CGridCellPassword::data(int role) const {
    if (role == Qt::DisplayRole)
        return m_mask;
    if (role == Qt::EditRole)
        return m_password;
    return QTableWidgetItem::data(role);
}

void CGridCellPassword::setData(int role, const QVariant& value) {
    if (role == Qt::EditRole || role == Qt::DisplayRole) {
        m_password = value.toString();
        // Setting either role stores the text and rebuilds the mask from its length, so "abc"
        // shows as "***".
        m_mask = QString(m_password.size(), QChar('*'));
        // Tell the view the cell changed (the base stores nothing for these roles here).
        QTableWidgetItem::setData(Qt::UserRole + 2, m_mask);
        return;
    }
    QTableWidgetItem::setData(role, value);
}

QTableWidgetItem* CGridCellPassword::clone() const {
    auto* copy = new CGridCellPassword(*this);
    return copy;
}
