#pragma once
// "Select the number of rows / columns": two drop-down lists of 1 to 16; OK needs both.

#include <QDialog>
#include <QString>

class QComboBox;

class CDialogSelectRowsCols : public QDialog {
public:
    explicit CDialogSelectRowsCols(QWidget* parent = nullptr);

    // The texts chosen (read after OK).
    QString m_rows;
    QString m_cols;

    void OnOK();
    QComboBox* RowsBox() const { return m_rowsBox; }
    QComboBox* ColsBox() const { return m_colsBox; }
    const QString& LastHelpTip() const { return m_lastTip; }

private:
    void ShowHelpTip(QWidget* at, const QString& html);

    QComboBox* m_rowsBox = nullptr;
    QComboBox* m_colsBox = nullptr;
    QString m_lastTip;
};
