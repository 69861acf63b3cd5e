#pragma once
// A panel application with doubles, as the window and start-up tests build it.

#include "panel/PanelApp.h"
#include "tests/panel/PanelDoubles.h"
#include "tests/panel/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>

inline std::string PanelFixture(const std::string& name) {
    return std::string(CORVANTA_FIXTURES_DIR) + "/" + name;
}

struct PanelDoubles {
    CFakeLayout* layout = nullptr;
    CScriptedGate* gate = nullptr;
};

// The doubles go into the application; the returned pointers stay valid while it lives.
inline PanelDoubles InstallDoubles(CPanelApp& app, int cells = 0, int localCells = 0, BOOL grant = TRUE) {
    PanelDoubles doubles;
    auto layout = std::make_unique<CFakeLayout>(cells, localCells);
    auto gate = std::make_unique<CScriptedGate>(grant);
    doubles.layout = layout.get();
    doubles.gate = gate.get();
    app.SetLayout(std::move(layout));
    app.SetGate(std::move(gate));
    app.SetToolFolder(PanelFixture("inputra-exits"));
    return doubles;
}
