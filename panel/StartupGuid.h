#pragma once
// The start-up guide shown when the panel has no camera: where to add one, choose a layout and find
// the options. Modeless; it deletes itself when closed.

#include <QDialog>

class CStartupGuid : public QDialog {
    Q_OBJECT
public:
    explicit CStartupGuid(QWidget* parent = nullptr);
};
