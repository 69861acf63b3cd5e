#pragma once
// The panel's parts before the camera grid, the rights gate and the reclaimer are in: a layout
// without cells (it keeps its rows, columns and type), a gate that grants everything, a reclaimer
// and a voice-call factory that do nothing.

#include "panel/PanelInterfaces.h"

class CSettings;

class CEmptyLayout final : public ILayout {
public:
    // The layout values are read from and written to the panel's settings.
    explicit CEmptyLayout(CSettings* settings) : m_settings(settings) {}

    void Attach(QWidget*, QWidget*, QWidget*) override {}
    void LoadFromRegistry() override;
    void SaveToRegistry() override;
    void CleanUpRLVideoArray() override {}
    int GetCellCount() const override { return 0; }
    void Relayout() override {}
    void SetRowsCols(int rows, int cols) override {
        m_rows = rows;
        m_cols = cols;
    }
    void SetType(int type) override { m_type = type; }
    void Rotate(int, BOOL) override {}
    int GetScrollStep() const override { return 1; }
    int GetScrollBarStepCount() const override { return 0; }
    void MakePrimary(int) override {}
    void EditRemoteConnection(int) override {}
    void SetFramesHidden(BOOL) override {}
    void HideBalloons() override {}
    void ClearOtherTalking(int) override {}
    void EnableVoiceButtons(BOOL) override {}
    int GetLocalCellCount() const override { return 0; }
    void StopLocalCell(int) override {}
    void CloseRelations() override {}
    void AddCamera() override {}
    void ChooseCamera() override {}
    BOOL SelectRowsCols(int&, int&) override { return FALSE; }
    CPropertyPage* CreateCameraListPage() override { return nullptr; }

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    int Type() const { return m_type; }

private:
    CSettings* m_settings;
    int m_rows = 2;
    int m_cols = 2;
    int m_type = 0;
};

class CGrantingGate final : public IRightsGate {
public:
    void OnWindowCreated(HWND) override {}
    void OnWindowDestroyed() override {}
    BOOL CheckRights(int) override { return TRUE; }
    BOOL EnsureFirstAccount() override { return TRUE; }
    int GetRememberedLevel() const override { return m_level; }
    void SetRememberedLevel(int level) override { m_level = level; }
    LRESULT OnRightsRequest(WPARAM, LPARAM) override { return 0; }
    void OnChangePassword() override {}
    CPropertyPage* CreateAccountPage() override { return nullptr; }

private:
    int m_level = 0;
};

class CIdleReclaimer final : public ISpaceReclaimer {
public:
    void Start() override {}
    void Stop() override {}
};

class CNoVoiceCallFactory final : public IVoiceCallFactory {
public:
    std::unique_ptr<IVoiceCall> Create() override { return nullptr; }
};
