#include "platform/RegistryGeneration.h"

#include "platform/Registry.h"

#include <sqlite3.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

namespace {

// A connection of its own to the store's file, used only for "PRAGMA data_version": that number
// changes whenever another connection commits, and every writer (the store's own connection in
// this process, any other process) is another connection to this one.
class StoreWatch {
public:
    std::uint64_t Generation() {
        std::lock_guard lock(m_mutex);
        if (RootMayHaveMoved())
            Reopen();
        std::int64_t version = 0;
        if (!ReadDataVersion(version)) {
            // Cannot tell: never the same number twice.
            m_known = false;
            return ++m_generation;
        }
        if (!m_known || version != m_dataVersion) {
            m_known = true;
            m_dataVersion = version;
            ++m_generation;
        }
        return m_generation;
    }

private:
    // The data root follows these variables (DataRoot.cpp); while they are unchanged the store's
    // path is too, and comparing them costs no allocation.
    static constexpr const char* kRootVariables[] = {"CORVANTA_HOME", "XDG_DATA_HOME", "HOME"};

    bool RootMayHaveMoved() const {
        if (!m_resolved)
            return true;
        for (std::size_t i = 0; i < std::size(kRootVariables); ++i) {
            const char* value = std::getenv(kRootVariables[i]);
            if (std::string_view(value ? value : "") != m_rootValues[i])
                return true;
        }
        return false;
    }

    void Reopen() {
        Close();
        for (std::size_t i = 0; i < std::size(kRootVariables); ++i) {
            const char* value = std::getenv(kRootVariables[i]);
            m_rootValues[i] = value ? value : "";
        }
        m_path = RegistryPath();
        m_resolved = true;
        m_known = false;
    }

    // Opens lazily: the store may not exist yet. Never creates the file (the store does that).
    bool Open() {
        if (m_stmt)
            return true;
        Close();
        if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v3(m_db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &m_stmt,
                               nullptr) != SQLITE_OK) {
            Close();
            return false;
        }
        // A reader waits only while another connection recovers the log; then the answer is
        // "cannot tell" rather than a long stall.
        sqlite3_busy_timeout(m_db, 100);
        return true;
    }

    void Close() {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        if (m_db)
            sqlite3_close_v2(m_db);
        m_stmt = nullptr;
        m_db = nullptr;
    }

    bool ReadDataVersion(std::int64_t& version) {
        if (!Open())
            return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            version = sqlite3_column_int64(m_stmt, 0);
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_ROW) {
            // A file that was replaced or damaged: open it afresh next time.
            Close();
            return false;
        }
        return true;
    }

    std::mutex m_mutex;
    bool m_resolved = false;
    std::string m_rootValues[std::size(kRootVariables)];
    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_known = false;
    std::int64_t m_dataVersion = 0;
    std::uint64_t m_generation = 0;
};

thread_local int t_holds = 0;
thread_local bool t_held = false;
thread_local std::uint64_t t_heldGeneration = 0;

} // namespace

std::uint64_t RegistryGeneration() {
    if (t_holds > 0 && t_held)
        return t_heldGeneration;
    // Never destroyed: caches may ask while static objects of the process are torn down.
    static StoreWatch& watch = *new StoreWatch;
    const std::uint64_t generation = watch.Generation();
    if (t_holds > 0) {
        t_held = true;
        t_heldGeneration = generation;
    }
    return generation;
}

CRegistryGenerationHold::CRegistryGenerationHold() {
    ++t_holds;
}

CRegistryGenerationHold::~CRegistryGenerationHold() {
    if (--t_holds == 0)
        t_held = false;
}

} // namespace platform
