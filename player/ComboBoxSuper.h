#pragma once
// CComboBoxSuper: the search bar's "Path" list. Each item carries a value and a label; the drop-down
// list draws the text at the left and the label at the right of the item, rows alternately grey.

#include <QComboBox>

#include <string>

class CComboBoxSuper : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kValueRole = Qt::UserRole;
    static constexpr int kLabelRole = Qt::UserRole + 1;
    // Even rows of the list.
    static constexpr QRgb kEvenRow = 0xFFD7D7D7;

    explicit CComboBoxSuper(QWidget* parent);

    std::string GetItemText(int index) const;
    void SetItemLabel(int index, const std::string& text);
    void SetItemValue(int index, int value);
    // 0 for an index out of range.
    int GetItemValue(int index) const;
};
