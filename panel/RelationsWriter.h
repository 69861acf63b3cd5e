#pragma once
// The panel's side of the relations table (common/RelationsTable.h): it creates the table, zeroes
// it, and publishes the master and slave relations of its local cameras by rewriting the bank that
// is not current and then making it current, under the table's mutex. The bank that was current is
// never touched during an update, so a camera reading under the mutex sees a whole bank.

#include "common/RelationsTable.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// One local camera in layout order: its normalised name, and either its slaves or that it is one.
struct LocalRelation {
    std::string name;
    bool slave = false;
    std::vector<std::string> slaves;
};

class CRelationsWriter {
public:
    static constexpr DWORD kLockWaitMs = 5000;

    CRelationsWriter();
    CRelationsWriter(const CRelationsWriter&) = delete;
    CRelationsWriter& operator=(const CRelationsWriter&) = delete;

    // Creates (or opens) the table and zeroes all of it. FALSE when it cannot be mapped: the panel
    // then runs without one.
    BOOL MapRelations();
    void UnmapRelations();
    bool IsMapped() const { return m_mapping.IsOpen(); }

    // Writes the cameras (at most 256, names and slave names at most 254 bytes, at most 256 slave
    // names stored) into the bank that is not current and switches to it. When the mutex is not had
    // within lockWaitMs: the restart message and FALSE, both banks unchanged. FALSE without a table.
    // Waits at most lockWaitMs.
    BOOL Update(const std::vector<LocalRelation>& cameras, DWORD lockWaitMs = kLockWaitMs);

    RelationsTable* Table() const { return static_cast<RelationsTable*>(m_mapping.Data()); }

private:
    platform::CNamedMapping m_mapping;
    platform::CNamedMutex m_mutex;
};
