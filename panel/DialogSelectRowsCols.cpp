/*
 * Builds a dialog of two lists holding 1 to 16, both starting unselected, and checks them only on
 * OK. OnOK copies both texts into m_rows and m_cols, then either shows a tool tip at the first
 * empty list and keeps the dialog open, or accepts. Cancel rejects without touching the fields.
 */
#include "panel/DialogSelectRowsCols.h"

#include "panel/CameraRecords.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

CDialogSelectRowsCols::CDialogSelectRowsCols(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select the number of rows / columns");
    auto* group = new QGroupBox("Custom Layout", this);
    auto* form = new QFormLayout(group);
    m_rowsBox = new QComboBox(group);
    m_colsBox = new QComboBox(group);
    for (QComboBox* box : {m_rowsBox, m_colsBox}) {
        for (int i = 1; i <= 16; ++i)
            box->addItem(QString::number(i));
        // Index -1 leaves the list blank, so OnOK reads an empty text until a value is picked.
        box->setCurrentIndex(-1);
    }
    form->addRow("Rows", m_rowsBox);
    form->addRow("Columns", m_colsBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to OnOK rather than accept, so the dialog closes only after both checks pass.
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CDialogSelectRowsCols::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void CDialogSelectRowsCols::ShowHelpTip(QWidget* at, const QString& html) {
    m_lastTip = html;
    // The tip appears at the list's centre, mapped to global coordinates.
    QToolTip::showText(at->mapToGlobal(at->rect().center()), html, this);
}

void CDialogSelectRowsCols::OnOK() {
    // Both are read before the checks, so after a refused OK the fields hold whatever was chosen.
    m_rows = m_rowsBox->currentText();
    m_cols = m_colsBox->currentText();
    if (m_rows.isEmpty()) {
        ShowHelpTip(m_rowsBox, QString(kInvalidInputPrefix) + "Please select the number of rows.");
        return;
    }
    if (m_cols.isEmpty()) {
        ShowHelpTip(m_colsBox, QString(kInvalidInputPrefix) + "Please select the number of columns.");
        return;
    }
    accept();
}
