#pragma once
// The pages' grid: one row per item, a header row, whole rows selected (several at once), a click
// on a header sorts by that column, no drag and drop. A cell can be a drop-down list (SetCellOptions;
// its editor shows no option until one is chosen, and leaving it without a choice keeps the cell as
// it was) or a password (CGridCellPassword, edited masked). The Delete key is the page's: the grid tells
// its owner (deletePressed) and does not delete anything itself; every other key is the grid's.

#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <memory>

class QMenu;

class CMyGridCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CMyGridCtrl(QWidget* parent = nullptr);

    // Makes the cell a drop-down list of these options (its text one of them).
    void SetCellOptions(int row, int column, const QStringList& options);
    QStringList CellOptions(int row, int column) const;
    // Read-only cells take no edit; grey ones draw their text in RGB(150, 150, 150).
    void SetReadOnly(int row, int column, bool readOnly = true);
    bool IsReadOnly(int row, int column) const;
    void SetGrey(int row, int column);
    // The text of a cell ("" for none) and the text set by the program.
    QString GetItemText(int row, int column) const;
    void SetItemText(int row, int column, const QString& text);
    // The number of whole rows selected.
    int SelectedRowCount() const;
    // Makes the cell the focus cell and opens its editor (when it takes edits), its text selected.
    void EditCell(int row, int column);
    // Makes the row the only one selected, the cell current.
    void SelectRow(int row, int column);
    // The cell's centre on the screen (the grid's viewport centre for a cell that is not there).
    QPoint CellCentre(int row, int column) const;
    // The right-click menu: build makes it for the cell clicked (-1, -1 off the cells); chosen gets
    // the data of the action taken.
    void SetContextMenu(std::function<std::unique_ptr<QMenu>(int row, int column)> build,
                        std::function<void(int id)> chosen);

signals:
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// An item of a page's context menu; its data is the command id.
void AddMenuItem(QMenu& menu, int id, const QString& text, bool enabled);
