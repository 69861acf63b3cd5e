// The registry store against plain SQLite doing the same work in the same run: a table that holds
// what a value holds (its key, a case-insensitive name, type and bytes), written with an upsert in
// WAL mode with the same synchronous setting, each write its own transaction and a batch in one.
#include "bench/support/BenchRatio.h"
#include "platform/DataRoot.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

using platform::CRegKey;

namespace {

constexpr const char* kPlainSchema = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                     "CREATE TABLE IF NOT EXISTS t(key INTEGER NOT NULL,"
                                     " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL,"
                                     " data BLOB NOT NULL, PRIMARY KEY(key, name))";
constexpr const char* kPlainUpsert =
    "INSERT INTO t VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data";

sqlite3_stmt* BindValue(sqlite3_stmt* ins, const std::string& name, const DWORD& value) {
    sqlite3_bind_int64(ins, 1, 4);
    sqlite3_bind_text(ins, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(ins, 3, REG_DWORD);
    sqlite3_bind_blob(ins, 4, &value, 4, SQLITE_STATIC);
    return ins;
}

// set + query of 10,000 small values, each write its own transaction.
void BM_RegistrySetQuery10k(benchmark::State& state) {
    CRegKey key;
    key.Create(HKEY_LOCAL_MACHINE, "Software\\Bench\\SetQuery");
    for (auto _ : state) {
        for (DWORD i = 0; i < 10000; ++i) {
            std::string name = "v" + std::to_string(i);
            key.SetValue(name, REG_DWORD, &i, 4);
            DWORD v = 0, size = 4;
            key.QueryValue(name, nullptr, &v, &size);
            benchmark::DoNotOptimize(v);
        }
    }
}

// Plain SQLite: the same upserts, each its own transaction, and the same selects.
void BM_SqliteUpsertLoop10k(benchmark::State& state) {
    sqlite3* db = nullptr;
    std::string path = platform::DataRoot() + "/plain.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kPlainSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, kPlainUpsert, -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "SELECT type, data FROM t WHERE key=?1 AND name=?2", -1, &sel, nullptr);
    for (auto _ : state) {
        for (DWORD i = 0; i < 10000; ++i) {
            std::string name = "v" + std::to_string(i);
            if (sqlite3_step(BindValue(ins, name, i)) != SQLITE_DONE)
                state.SkipWithError("upsert failed");
            sqlite3_reset(ins);
            sqlite3_bind_int64(sel, 1, 4);
            sqlite3_bind_text(sel, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_step(sel);
            benchmark::DoNotOptimize(sqlite3_column_blob(sel, 1));
            sqlite3_reset(sel);
        }
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    sqlite3_close(db);
}

// Saving 120 values in one batch, as a settings save does.
void BM_RegistryBatch120(benchmark::State& state) {
    CRegKey key;
    key.Create(HKEY_LOCAL_MACHINE, "Software\\Bench\\Batch");
    for (auto _ : state) {
        platform::CRegBatch batch;
        for (DWORD i = 0; i < 120; ++i)
            key.SetValue("v" + std::to_string(i), REG_DWORD, &i, 4);
        batch.Commit();
    }
}

void BM_SqliteUpsertBatch120(benchmark::State& state) {
    sqlite3* db = nullptr;
    std::string path = platform::DataRoot() + "/plain-batch.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kPlainSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, kPlainUpsert, -1, &ins, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (DWORD i = 0; i < 120; ++i) {
            std::string name = "v" + std::to_string(i);
            if (sqlite3_step(BindValue(ins, name, i)) != SQLITE_DONE)
                state.SkipWithError("upsert failed");
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_RegistrySetQuery10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteUpsertLoop10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RegistryBatch120)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SqliteUpsertBatch120)->Unit(benchmark::kMicrosecond)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_RegistrySetQuery10k, BM_SqliteUpsertLoop10k);
CORVANTA_BENCH_RATIO(BM_RegistryBatch120, BM_SqliteUpsertBatch120);
