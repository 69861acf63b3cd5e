#pragma once
// Doubles of the parts the panel declares: a layout with a chosen number of cells that records
// what the window asks of it, a gate that answers as scripted, a voice-call server that records.

#include "panel/PanelInterfaces.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Cell counts are fixed at construction. Counters and vectors grow with each call, so a test reads
// them after the panel has acted.
class CFakeLayout final : public ILayout {
public:
    explicit CFakeLayout(int cells = 0, int localCells = 0) : m_cells(cells), m_localCells(localCells) {}

    void Attach(QWidget*, QWidget*, QWidget*) override {}
    void LoadFromRegistry() override { ++loads; }
    void SaveToRegistry() override { ++saves; }
    void CleanUpRLVideoArray() override {}
    int GetCellCount() const override { return m_cells; }
    void Relayout() override { ++relayouts; }
    void SetRowsCols(int r, int c) override {
        rows = r;
        cols = c;
    }
    void SetType(int t) override { type = t; }
    void Rotate(int direction, BOOL includeFirst) override { rotations.push_back({direction, includeFirst}); }
    int GetScrollStep() const override { return 1; }
    int GetScrollBarStepCount() const override { return 0; }
    void MakePrimary(int) override {}
    void EditRemoteConnection(int) override {}
    void SetFramesHidden(BOOL hidden) override { framesHidden = hidden; }
    void HideBalloons() override {}
    void ClearOtherTalking(int) override {}
    void EnableVoiceButtons(BOOL enable) override { voiceButtons = enable; }
    int GetLocalCellCount() const override { return m_localCells; }
    // The only member that locks its mutex. The thread id of each stop is kept next to the index,
    // so a test can tell which thread stopped each cell. Readers must wait until the stopping
    // threads are done, because the public vectors are read without the lock.
    void StopLocalCell(int index) override {
        std::lock_guard lock(m_mutex);
        stopped.push_back(index);
        stopThreads.push_back(std::this_thread::get_id());
    }
    void CloseRelations() override { relationsClosed = true; }
    void AddCamera() override {}
    void ChooseCamera() override {}
    BOOL SelectRowsCols(int&, int&) override { return FALSE; }
    CPropertyPage* CreateCameraListPage() override { return nullptr; }

    struct Rotation {
        int direction;
        BOOL includeFirst;
    };
    int loads = 0;
    int saves = 0;
    int relayouts = 0;
    int rows = 0;
    int cols = 0;
    // -1 means SetType has not been called yet.
    int type = -1;
    BOOL framesHidden = FALSE;
    BOOL voiceButtons = FALSE;
    bool relationsClosed = false;
    // Kept in call order, one entry per Rotate call.
    std::vector<Rotation> rotations;
    std::vector<int> stopped;
    std::vector<std::thread::id> stopThreads;

private:
    int m_cells;
    int m_localCells;
    std::mutex m_mutex;
};

// Every CheckRights call is counted and answered with the same grant, which a test may change
// through the public field between calls.
class CScriptedGate final : public IRightsGate {
public:
    explicit CScriptedGate(BOOL grant = TRUE) : grant(grant) {}

    void OnWindowCreated(HWND) override { ++created; }
    void OnWindowDestroyed() override { ++destroyed; }
    BOOL CheckRights(int) override {
        ++checks;
        return grant;
    }
    BOOL EnsureFirstAccount() override { return firstAccount; }
    int GetRememberedLevel() const override { return level; }
    void SetRememberedLevel(int l) override { level = l; }
    LRESULT OnRightsRequest(WPARAM, LPARAM) override { return 0; }
    void OnChangePassword() override {}
    CPropertyPage* CreateAccountPage() override { return nullptr; }

    BOOL grant;
    // EnsureFirstAccount reports this field, TRUE unless a test clears it.
    BOOL firstAccount = TRUE;
    int checks = 0;
    int created = 0;
    int destroyed = 0;
    int level = 0;
};

class CFakeVoiceCall final : public IVoiceCall {
public:
    // The calls vector is not owned: it must outlive the double, or be null to record nothing.
    explicit CFakeVoiceCall(bool enabled, std::vector<std::string>* calls = nullptr)
        : m_enabled(enabled), m_calls(calls) {}

    HRESULT PlaceCall(const std::u16string&, LONG, const std::u16string&) override {
        return Note("PlaceCall");
    }
    HRESULT HangUp() override { return Note("HangUp"); }
    HRESULT GetCallInfo(VoiceCallInfo&) override { return Note("GetCallInfo"); }
    HRESULT ShowSettings(LONG) override { return Note("ShowSettings"); }
    HRESULT EnableVoIp(LONG enable) override {
        m_enabled = enable != 0;
        return Note(enable ? "EnableVoIp(1)" : "EnableVoIp(0)");
    }
    // Answers S_OK or S_FALSE from the flag that EnableVoIp last set; this query is not recorded.
    HRESULT IsVoIpEnabled() override { return m_enabled ? S_OK : S_FALSE; }
    HRESULT QueryCallState(const std::u16string&) override { return Note("QueryCallState"); }

private:
    // Appends the name when a vector was given, and always returns S_OK.
    HRESULT Note(const char* call) {
        if (m_calls)
            m_calls->push_back(call);
        return S_OK;
    }
    bool m_enabled;
    std::vector<std::string>* m_calls;
};
