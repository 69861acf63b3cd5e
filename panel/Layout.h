#pragma once
// CLayout: the panel's model of its camera cells (the layout the main window works through): the
// ordered cell list, the layout type and its two parameters, the geometry that places the cells in
// the main window (panel/LayoutGeometry.h), scrolling by rotation of the list, the camera records the
// cells are built from and written back to (panel/CameraRecords.h), and the relations table of the
// local cameras (panel/RelationsWriter.h). GUI thread only (checked where the list changes and at the
// relayout, common/Precondition.h), except StopLocalCell (the shutdown's stop
// thread, while the GUI thread runs the progress dialog and nothing else changes the cells).
//
// Ownership: a cell is a child widget of the main window, which owns it. The layout lists the cells
// and ends one early by deleting it (which takes it from its parent); a cell that goes with the
// window leaves the list through a connection that ends with the layout. The cells still alive
// when the layout goes end with it: a local cell refers to its layout.
//
// Stopping: BeginStopping freezes the list for the stop thread (a flag both threads read): the GUI
// thread then refuses to add, remove, replace or reorder cells, and StopLocalCell stops nothing
// unless the list is frozen. CleanUpRLVideoArray, after the stop thread, ends it.
//
// Files: Layout.cpp (list, geometry, records), LayoutCommands.cpp (adding cameras, the connection,
// the dialogs and the camera list page).

#include "panel/PanelInterfaces.h"
#include "panel/RelationsWriter.h"
#include "panel/SelectPrimaryVideo.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

class CBottomPanel;
class CMyFullScreenWindow;
class CRLBaseWnd;
class CSettings;

class CLayout final : public ILayout {
public:
    // settings: the panel's settings root (layout values, the local cells' password). programFolder:
    // where `lumivue` lies, by default this program's folder.
    explicit CLayout(CSettings* settings, std::string programFolder = {});
    ~CLayout() override;

    // ILayout.
    void Attach(QWidget* window, QWidget* bottomPanel, QWidget* timePanel) override;
    void LoadFromRegistry() override;
    void SaveToRegistry() override;
    void CleanUpRLVideoArray() override;
    int GetCellCount() const override { return static_cast<int>(m_cells.size()); }
    void Relayout() override;
    void SetRowsCols(int rows, int cols) override;
    void SetType(int type) override;
    void Rotate(int direction, BOOL includeFirst) override;
    int GetScrollStep() const override;
    int GetScrollBarStepCount() const override;
    void MakePrimary(int cellId) override;
    void EditRemoteConnection(int cellId) override;
    void SetFramesHidden(BOOL hidden) override;
    void HideBalloons() override;
    void ClearOtherTalking(int cellId) override;
    void EnableVoiceButtons(BOOL enable) override;
    void GetCoveredRegion(QRegion& region) const override;
    int GetLocalCellCount() const override;
    void BeginStopping() override;
    bool IsStopping() const { return m_stopping.load(); }
    void StopLocalCell(int index) override;
    void CloseRelations() override;
    void AddCamera() override;
    void ChooseCamera() override;
    BOOL SelectRowsCols(int& rows, int& cols) override;
    CPropertyPage* CreateCameraListPage() override;
    int ListItemCellId(int item) const override;

    // LoadFromRegistry's answer: records read, or -1 when a layout value is missing (or the list is
    // frozen for stopping).
    int LoadRecords();
    bool IsLoaded() const { return m_loaded; }
    int Type() const { return m_type; }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }

    // NULL when a cell of the same normalised name exists, the name cannot name a camera, or (local)
    // 256 local cells exist; the last is told by TellLocalLimit. Index -1 appends; replace overwrites
    // the slot at index.
    CRLBaseWnd* CreateLocalVideo(const QString& name, int port, const std::string& userId,
                                 const std::string& password, const QString& comments, int index);
    CRLBaseWnd* CreateRemoteVideo(const QString& name, const std::string& address, int port,
                                  const std::string& userId, const std::string& password,
                                  const QString& comments, int index, bool replace);
    // Tells the user once (a box) about the local cameras CreateLocalVideo refused for the limit since
    // the last time; nothing when it refused none. Each operation that adds local cameras (the load,
    // "Add Camera", the camera list page) calls it once at its end.
    void TellLocalLimit();
    BOOL RemoveCell(int index);
    // Destroys the remote cell at index and makes a new one in its slot with the new connection;
    // the slot goes when none results. The name and comments are copied before the cell goes.
    CRLBaseWnd* ReplaceRemoteCell(int index, QString name, const std::string& address, int port,
                                  const std::string& userId, const std::string& password, QString comments);
    // The cell and its index (or -1), by normalised name or by cell id; null when none.
    CRLBaseWnd* FindCellByName(const QString& name, int* index = nullptr) const;
    CRLBaseWnd* FindCellById(int cellId, int* index = nullptr) const;
    CRLBaseWnd* GetCell(int index) const;
    BOOL UpdateMasterSlaveInfo();
    void ResetOtherFullScreen(int cellId);
    void SetChanged();
    bool IsLayoutChanged() const;
    // The cells' places as the last relayout computed them.
    QRect CellRect(int index) const;
    // Type 0 with one row and one column, the panel not in full screen: a selected cell keeps a
    // black frame.
    bool IsSingleWindowedCell() const;
    // "Add All": the cameras of an account at the remote access service, one remote cell per port
    // in its list. FALSE (after the message) when the list could not be had.
    BOOL AddAllCameras(const QString& name, const std::string& address, const std::string& account,
                       const std::string& userId, const std::string& password, bool* created);
    void FillCameraList();
    CSelectPrimaryVideo* SelectWindow() const { return m_select; }
    CRelationsWriter& Relations() { return m_relations; }
    std::string LocalCameraPassword() const;
    const std::string& ProgramFolder() const { return m_programFolder; }
    HWND MainWindowId() const;
    CMyFullScreenWindow* MainWindow() const;

private:
    bool NameTaken(const QString& name) const;
    void Place(CRLBaseWnd* cell, int index, bool replace);

    CSettings* m_settings;
    std::string m_programFolder;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_bottomPanel;
    QPointer<QWidget> m_timePanel;
    CRelationsWriter m_relations;
    std::vector<CRLBaseWnd*> m_cells; // children of the main window (see above)
    // The receiver of the cells' destroyed signals: those connections end with the layout.
    QObject m_cellWatch;
    std::atomic<bool> m_stopping{false};
    std::vector<QRect> m_rects;
    int m_type = -1;
    int m_rows = -1;
    int m_cols = -1;
    bool m_changed = true;
    int m_lastCount = -1;
    bool m_loaded = false;
    int m_nextId = 0;
    // Local cameras refused for the limit and not yet told: the first one's name and how many.
    QString m_overLimit;
    int m_overLimitCount = 0;
    // A child of the main window: it may go with it.
    QPointer<CSelectPrimaryVideo> m_select;
};
