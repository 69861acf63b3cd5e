// The account page's OK with 100 rows (one check of every row, one write of the whole list) against
// what the store's plain interface costs for the same accounts: 100 AddAccount calls, each a write.
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "panel/GridCellPassword.h"
#include "panel/MyGridCtrl.h"
#include "panel/RemoteAccountManagementPage.h"
#include "platform/MessageBox.h"
#include "remote/AccountStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

namespace {

constexpr int kRows = 100;

CORVANTA_BENCH_UNDER_X("the panel's account page, made as the panel makes it");

void EnsureApplication() {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_panel_accounts";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: Qt's objects must not go in the exit handlers.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

bool EnsureStore() {
    return CreateAccountStore() == 1 && ReadAccountStore() != 0;
}

std::string User(int i) {
    return "user" + std::to_string(i);
}

void BM_AccountPageSave(benchmark::State& state) {
    EnsureApplication();
    if (!EnsureStore()) {
        state.SkipWithError("no account store");
        return;
    }
    WriteAccountList(nullptr, 0);
    CRemoteAccountManagementPage page;
    page.OnInitDialog();
    for (int i = 0; i < kRows; ++i) {
        const int row = page.AddRow();
        page.Grid()->SetItemText(row, CRemoteAccountManagementPage::kUserId, QString::fromStdString(User(i)));
        static_cast<CGridCellPassword*>(page.Grid()->item(row, CRemoteAccountManagementPage::kPassword))
            ->SetPassword("password");
        page.Grid()->SetItemText(row, CRemoteAccountManagementPage::kGroup, "track");
    }
    // A refused save would show its box: recorded, never shown.
    platform::CMessageBoxRecorder boxes;
    for (auto _ : state) {
        // Both start from an empty list, as the reference does.
        state.PauseTiming();
        WriteAccountList(nullptr, 0);
        state.ResumeTiming();
        if (!page.CheckAccounts() || !page.SaveAccounts()) {
            const std::string text =
                boxes.Records().empty() ? page.LastHelpTip().toStdString() : boxes.Records().front().text;
            state.SkipWithError(("the page did not save: " + text).c_str());
            return;
        }
    }
}

void BM_AddAccountCalls(benchmark::State& state) {
    if (!EnsureStore()) {
        state.SkipWithError("no account store");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        WriteAccountList(nullptr, 0);
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i)
            if (AddAccount(User(i).c_str(), "password", "question", "answer", "track") != 0) {
                state.SkipWithError("AddAccount failed");
                return;
            }
    }
}

} // namespace

BENCHMARK(BM_AccountPageSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAccountCalls)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_AccountPageSave, BM_AddAccountCalls);
