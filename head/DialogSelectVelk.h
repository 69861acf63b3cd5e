#pragma once
// The head chooser: lists "No Tiltrax" and every head the service knows, preselects the head the
// client uses, and on "Select" makes the client use the chosen one.

#include <QDialog>

class CTiltrax;
class QComboBox;
class QPushButton;

class CDialogSelectVelk : public QDialog {
    Q_OBJECT
public:
    static constexpr int kListId = 1003;
    static constexpr int kSelectId = 1004;

    explicit CDialogSelectVelk(QWidget* parent = nullptr);

    // Keeps the client, fills the list and runs the dialog modally.
    void RunModal(CTiltrax* client);
    // Fills the list from the client and selects the head in use (or "No Tiltrax").
    void OnInitDialog();
    // "Select": the client uses the chosen head; the dialog closes.
    void OnSelect();

    void SetClient(CTiltrax* client) { m_client = client; }
    QComboBox* List() const { return m_list; }
    QPushButton* SelectButton() const { return m_select; }

private:
    CTiltrax* m_client = nullptr;
    QComboBox* m_list = nullptr;
    QPushButton* m_select = nullptr;
};

// Makes use_device(-4) of every client run this dialog (the program calls it once at start).
void InstallHeadChooserDialog();
