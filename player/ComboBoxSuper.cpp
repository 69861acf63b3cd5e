/*
 * A combo box whose items carry an integer value and a text label, stored as item data under two
 * user roles, kValueRole and kLabelRole. The setters write that data and GetItemValue reads the
 * value back, returning 0 for an index out of range. A private delegate draws the drop-down list
 * with rows one font line plus 4 pixels high. Selected rows take the palette's highlight colours
 * and other even rows are grey. The item text sits in the left four fifths of the row and the
 * label to its right, each cut with an ellipsis to fit.
 */
#include "player/ComboBoxSuper.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

class SuperItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Keeps the base width but fixes the height to the font height plus 4 pixels.
        return {QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.height() + 4};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        // Selection is tested first, so a selected even row shows the highlight, not the grey.
        const bool selected = option.state & QStyle::State_Selected;
        QColor fill = option.palette.color(QPalette::Base);
        QColor text = QColor(0, 0, 0);
        if (selected) {
            fill = option.palette.color(QPalette::Highlight);
            text = option.palette.color(QPalette::HighlightedText);
        } else if (index.row() % 2 == 0) {
            fill = QColor::fromRgb(CComboBoxSuper::kEvenRow);
        }
        painter->fillRect(option.rect, fill);
        painter->setPen(text);
        painter->setFont(option.font);
        // Text up to four fifths of the width, the label from there plus 10 pixels to the right edge.
        const QRect inner = option.rect.adjusted(1, 1, -1, -1);
        // For a row 200 pixels wide, inner is 198 wide and split lies 158 pixels in; the label
        // then spans the last 30 pixels.
        const int split = inner.left() + inner.width() * 4 / 5;
        const QRect textRect(QPoint(inner.left() + 1, inner.top()), QPoint(split, inner.bottom()));
        const QRect labelRect(QPoint(split + 10, inner.top()), inner.bottomRight());
        const QFontMetrics& metrics = option.fontMetrics;
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        painter->drawText(
            textRect, flags,
            metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
        // A very narrow row can leave the label no width, and then only the text is drawn.
        if (labelRect.width() > 0)
            painter->drawText(labelRect, flags,
                              metrics.elidedText(index.data(CComboBoxSuper::kLabelRole).toString(),
                                                 Qt::ElideRight, labelRect.width()));
        // Pairs with save() above, so the pen and font set here do not leak to later painting.
        painter->restore();
    }
};

} // namespace

CComboBoxSuper::CComboBoxSuper(QWidget* parent) : QComboBox(parent) {
    // Parented to the combo box, so it is deleted with it.
    setItemDelegate(new SuperItemDelegate(this));
}

std::string CComboBoxSuper::GetItemText(int index) const {
    return itemText(index).toStdString();
}

void CComboBoxSuper::SetItemLabel(int index, const std::string& text) {
    setItemData(index, QString::fromStdString(text), kLabelRole);
}

void CComboBoxSuper::SetItemValue(int index, int value) {
    setItemData(index, value, kValueRole);
}

int CComboBoxSuper::GetItemValue(int index) const {
    if (index < 0 || index >= count())
        return 0;
    // An item with no value stored gives 0 too, since toInt of an empty QVariant is 0.
    return itemData(index, kValueRole).toInt();
}
