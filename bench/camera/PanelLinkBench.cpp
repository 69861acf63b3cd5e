// The panel link against what a program would do without it, in the same run:
//   - GetNewRelations in its worst case (a slave of 255 masters that list it last of 256 names whose
//     first bytes equal its own), with the panel's mutex, against a plain memcmp scan of every slave
//     name of the bank;
//   - a code 9 record to a cell in another process and its answer, against a bare WM_COPYDATA of the
//     same size to the same process, answered at once.
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "camera/Relations.h"
#include "common/PanelCommandBlock.h"
#include "platform/MessageWindow.h"
#include "platform/NamedMapping.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

CORVANTA_BENCH_DRAWS_NOTHING(
    "message windows of the platform layer between two processes, nothing on screen");

const std::string kCamera = "camera_in_the_yard_by_the_north_gate";

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_camera_panel_link";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The panel's table: 255 masters of 256 slaves each, the camera the last slave of every one and the
// last entry; the other names differ from the camera's only in their last bytes.
struct WorstTable {
    platform::CNamedMapping mapping;
    RelationsTable* table = nullptr;

    bool Make() {
        if (mapping.Create(kRelationsMappingName, sizeof(RelationsTable)) != ERROR_SUCCESS)
            return false;
        table = static_cast<RelationsTable*>(mapping.Data());
        for (int i = 0; i < 255; ++i) {
            RelationEntry& master = table->banks[0][i];
            master.role = 256;
            const std::string name = "master_" + std::to_string(i);
            std::memcpy(master.name, name.data(), name.size());
            for (int s = 0; s < 256; ++s) {
                const std::string slave =
                    s == 255 ? kCamera : kCamera.substr(0, kCamera.size() - 3) + std::to_string(s);
                std::memcpy(master.slaves[s], slave.data(), slave.size());
            }
        }
        RelationEntry& own = table->banks[0][255];
        own.role = -1;
        std::memcpy(own.name, kCamera.data(), kCamera.size());
        return true;
    }
};

void BM_GetNewRelationsWorstCase(benchmark::State& state) {
    WorstTable panel;
    if (!panel.Make()) {
        state.SkipWithError("cannot make the relations table");
        return;
    }
    CRelationsReader reader;
    reader.SetName(kCamera);
    for (auto _ : state) {
        reader.Update(FALSE);
        benchmark::DoNotOptimize(reader.FollowedCount());
    }
    if (reader.FollowedCount() != 255)
        state.SkipWithError("the masters were not all found");
}

void BM_MemcmpScanOfTheBank(benchmark::State& state) {
    WorstTable panel;
    if (!panel.Make()) {
        state.SkipWithError("cannot make the relations table");
        return;
    }
    const RelationEntry* bank = panel.table->banks[0];
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < 256; ++i)
            for (int s = 0; s < 256; ++s)
                found += std::memcmp(bank[i].slaves[s], kCamera.c_str(), kCamera.size() + 1) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

// bench-cell-peer in another process, with its window.
struct CellPeer {
    QProcess process;
    HWND window = 0;

    bool Start() {
        App();
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return false;
        std::string dir(self, static_cast<std::size_t>(n));
        dir.resize(dir.find_last_of('/'));
        process.start(QString::fromStdString(dir + "/bench-cell-peer"), {});
        if (!process.waitForStarted(10000))
            return false;
        while (process.canReadLine() || process.waitForReadyRead(10000)) {
            std::string line = process.readLine().trimmed().toStdString();
            if (line.rfind("window ", 0) == 0) {
                window = std::stoi(line.substr(7));
                return true;
            }
        }
        return false;
    }
    ~CellPeer() {
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
};

// The camera's side of a code 9 record: the record made afresh and sent, as the focus notice does.
void BM_Code9RoundTrip(benchmark::State& state) {
    CellPeer peer;
    platform::CMessageWindow self;
    if (!peer.Start() || !self.Attach(&App(), [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; })) {
        state.SkipWithError("no cell peer");
        return;
    }
    bool focus = true;
    for (auto _ : state) {
        PanelCommandBlock block;
        InitPanelCommandBlock(block);
        block.code = 9;
        SetPanelText(block, focus ? "set_focus" : "kill_focus");
        focus = !focus;
        if (SendPanelCommandBlock(peer.window, self.Id(), block, 10000) != 1) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
}

void BM_BareCopyDataRoundTrip(benchmark::State& state) {
    CellPeer peer;
    platform::CMessageWindow self;
    if (!peer.Start() || !self.Attach(&App(), [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; })) {
        state.SkipWithError("no cell peer");
        return;
    }
    char bytes[sizeof(PanelCommandBlock)] = {};
    for (auto _ : state) {
        COPYDATASTRUCT data{0, sizeof bytes, bytes};
        DWORD_PTR result = 0;
        if (!platform::SendMessageTimeout(peer.window, WM_COPYDATA, static_cast<WPARAM>(self.Id()),
                                          reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result) ||
            result != 1) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_GetNewRelationsWorstCase);
BENCHMARK(BM_MemcmpScanOfTheBank);
BENCHMARK(BM_Code9RoundTrip)->UseRealTime();
BENCHMARK(BM_BareCopyDataRoundTrip)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_GetNewRelationsWorstCase, BM_MemcmpScanOfTheBank);
CORVANTA_BENCH_RATIO(BM_Code9RoundTrip, BM_BareCopyDataRoundTrip);
