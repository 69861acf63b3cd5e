#pragma once
// What the main window asks of the parts that are filled in elsewhere: the layout of camera cells,
// the rights gate and the space reclaimer. The panel starts with the empty forms of
// EmptyPanelParts.h (no cells, a gate that grants); the real parts replace them.

#include "panel/VoiceCall.h"
#include "platform/WinTypes.h"

#include <memory>

class CPropertyPage;
class QRegion;
class QWidget;

// The grid of camera cells and the records behind it.
class ILayout {
public:
    virtual ~ILayout() = default;

    // The main window, the bottom panel and the time panel the cells are placed around.
    virtual void Attach(QWidget* window, QWidget* bottomPanel, QWidget* timePanel) = 0;
    virtual void LoadFromRegistry() = 0;
    virtual void SaveToRegistry() = 0;
    // Destroys every cell window and empties the list.
    virtual void CleanUpRLVideoArray() = 0;

    virtual int GetCellCount() const = 0;
    virtual void Relayout() = 0;
    virtual void SetRowsCols(int rows, int cols) = 0;
    virtual void SetType(int type) = 0;
    // One step of rotation: the first cell moves to the end for +1, the last to the front for -1.
    // With includeFirst FALSE the cell at position 0 stays in place in layout types 1 and 2.
    virtual void Rotate(int direction, BOOL includeFirst) = 0;
    virtual int GetScrollStep() const = 0;
    virtual int GetScrollBarStepCount() const = 0;

    virtual void MakePrimary(int cellId) = 0;
    virtual void EditRemoteConnection(int cellId) = 0;
    virtual void SetFramesHidden(BOOL hidden) = 0;
    virtual void HideBalloons() = 0;
    virtual void ClearOtherTalking(int cellId) = 0;
    virtual void EnableVoiceButtons(BOOL enable) = 0;
    // What the main window's background leaves alone (client coordinates): the visible cells, the
    // bottom panel and the time panel. Nothing by default.
    virtual void GetCoveredRegion(QRegion&) const {}

    // The local cells, in layout order: StopLocalCell runs on the shutdown's stop thread while the
    // user interface thread stays in the progress dialog. BeginStopping (user interface thread,
    // before the stop thread starts) freezes the cell list until CleanUpRLVideoArray: nothing adds,
    // removes or reorders cells meanwhile, and StopLocalCell stops nothing without it.
    virtual void BeginStopping() {}
    virtual int GetLocalCellCount() const = 0;
    virtual void StopLocalCell(int index) = 0;
    // After the stop thread: the shared relations table goes.
    virtual void CloseRelations() = 0;

    // The bottom panel's "Add Camera", the select-camera window (32798), the rows x columns dialog
    // (32828: FALSE when cancelled) and the camera list page of the settings sheet (null: none).
    virtual void AddCamera() = 0;
    virtual void ChooseCamera() = 0;
    virtual BOOL SelectRowsCols(int& rows, int& cols) = 0;
    virtual CPropertyPage* CreateCameraListPage() = 0;
    // The cell id behind an item of the select-camera window's list (WM_APP+8); -1 for none.
    virtual int ListItemCellId(int) const { return -1; }
};

// The rights gate: commands of level 4 ask it first.
class IRightsGate {
public:
    virtual ~IRightsGate() = default;
    static constexpr int kNoGroup = -1;

    // The window's rights events are made at its creation and closed at its destruction.
    virtual void OnWindowCreated(HWND window) = 0;
    virtual void OnWindowDestroyed() = 0;
    // TRUE: the user may go on (a login may be asked for first).
    virtual BOOL CheckRights(int group) = 0;
    // Start-up: FALSE ends the panel.
    virtual BOOL EnsureFirstAccount() = 0;
    virtual int GetRememberedLevel() const = 0;
    virtual void SetRememberedLevel(int level) = 0;
    // WM_APP+9 from a local cell.
    virtual LRESULT OnRightsRequest(WPARAM wParam, LPARAM lParam) = 0;
    // 32811.
    virtual void OnChangePassword() = 0;
    // The account page of the settings sheet (null: none).
    virtual CPropertyPage* CreateAccountPage() = 0;
};

// Deletes the oldest recordings when a file system runs short of space.
class ISpaceReclaimer {
public:
    virtual ~ISpaceReclaimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// Makes the voice-call object on the first voice command; null when the server cannot be reached.
class IVoiceCallFactory {
public:
    virtual ~IVoiceCallFactory() = default;
    virtual std::unique_ptr<IVoiceCall> Create() = 0;
};
