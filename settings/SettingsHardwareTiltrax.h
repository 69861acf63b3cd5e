#pragma once
// The page "Hardware::Tiltrax": which head of the head service this camera uses. The list follows
// the service's status notifications (slot 1 of the head client, held while the page lives), a test
// moves the chosen head round a square every second, and apply switches the head client. Nothing is
// stored: the choice lives in the head client.
//
// A selection change ends a running test completely (head to 0, 0 and the head in use back), so
// the next click starts a new test. "No Tiltrax" is found by its item data (-1), not by position: an
// entry with an empty text sorts before it.

#include "platform/MessageWindow.h"
#include "settings/SettingsTreePropPage.h"

#include <string>

class CTiltrax;
class QComboBox;

class CSettingsHardwareTiltrax : public CSettingsTreePropPage {
    Q_OBJECT
public:
    static constexpr UINT kStatusMessage = 1025;
    static constexpr UINT_PTR kTestTimer = 100;
    static constexpr int kNotificationSlot = 1;

    explicit CSettingsHardwareTiltrax(ISettingsHost* host);
    ~CSettingsHardwareTiltrax() override;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void OnCancel() override;

    void OnTest();
    void OnSelectionChange();
    LRESULT OnDeviceStatus(WPARAM status, LPARAM handle);
    void OnTestTimer();
    // The page's window (the head client's notifications and the test timer go there).
    HWND GetWindowId() const { return m_window.Id(); }
    bool IsTestRunning() const { return m_testing; }

    // "Plug_%d. %s (%s)" of a head, "" when its description lacks a value; false when there is
    // no description.
    static bool Describe(CTiltrax& head, int handle, std::string& text);

private:
    CTiltrax* Head() const;
    QComboBox* List() const;
    void ShowInUse(int handle);
    void FillList();
    int FindEntry(int handle) const;
    void SelectHandle(int handle);
    void AddEntry(const QString& text, int handle);
    void StopTest();

    platform::CMessageWindow m_window;
    int m_inUse = -1;
    bool m_testing = false;
    bool m_registered = false;
};
