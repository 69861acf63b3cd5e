// The registry store against plain SQLite doing the same work in the same run.
#include "bench/support/BenchRatio.h"
#include "platform/DataRoot.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

using platform::CRegKey;

namespace {

// set + query of 10,000 small values, each write its own transaction.
void BM_RegistrySetQuery10k(benchmark::State& state) {
    CRegKey key;
    key.Create(HKEY_LOCAL_MACHINE, "Software\\Bench\\SetQuery");
    for (auto _ : state) {
        for (DWORD i = 0; i < 10000; ++i) {
            std::string name = std::string("v").append(std::to_string(i));
            key.SetValue(name, REG_DWORD, &i, 4);
            DWORD v = 0, size = 4;
            key.QueryValue(name, nullptr, &v, &size);
            benchmark::DoNotOptimize(v);
        }
    }
}

// Plain SQLite: the same number of inserts and selects on a WAL database.
void BM_SqliteInsertLoop10k(benchmark::State& state) {
    sqlite3* db = nullptr;
    std::string path = platform::DataRoot() + "/plain.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS t(name TEXT PRIMARY KEY, v BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES(?1, ?2)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "SELECT v FROM t WHERE name=?1", -1, &sel, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            std::string name = std::string("v").append(std::to_string(i));
            sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 2, &i, 4, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
            sqlite3_bind_text(sel, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(sel);
            benchmark::DoNotOptimize(sqlite3_column_blob(sel, 0));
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
            key.SetValue(std::string("v").append(std::to_string(i)), REG_DWORD, &i, 4);
        batch.Commit();
    }
}

void BM_SqliteBatch120(benchmark::State& state) {
    sqlite3* db = nullptr;
    std::string path = platform::DataRoot() + "/plain-batch.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS t(name TEXT PRIMARY KEY, v BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES(?1, ?2)", -1, &ins, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 120; ++i) {
            std::string name = std::string("v").append(std::to_string(i));
            sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 2, &i, 4, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(BM_RegistrySetQuery10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsertLoop10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryBatch120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteBatch120)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_RegistrySetQuery10k, BM_SqliteInsertLoop10k);
CORVANTA_BENCH_RATIO(BM_RegistryBatch120, BM_SqliteBatch120);
