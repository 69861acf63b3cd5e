#pragma once
// CPanelObjects: the shared objects the panel keeps for its cameras, as camera-host keeps them: the
// two rights events, the relations table with its mutex, and the free-space record with one pair
// for every local file system. Created before the camera starts, held while the host runs. GUI
// thread only.

#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace camerahost {

// One camera of the relations: its name, and either its slaves or that it is a slave.
struct RelationSpec {
    std::string name;
    bool slave = false;
    std::vector<std::string> slaves;
};

// "NAME" (no relation), "NAME>S1,S2,..." (master of those) or "NAME<" (a slave), separated by ";".
// Names are normalised as the panel does: lower case, blanks become "_", at most 254 bytes.
std::vector<RelationSpec> ParseRelations(const std::string& text);

class CPanelObjects {
public:
    // Creates every object; false with the reason in ErrorText when one cannot be made.
    bool Create();

    // Rewrites the bank that is not current from the cameras given and makes it current, under the
    // mutex (waited for kRelationsLockMs). False, the table unchanged, when the mutex is not had.
    bool UpdateRelations(const std::vector<RelationSpec>& cameras);
    // A master's status byte in the current bank; false when no entry has the name.
    bool SetStatus(const std::string& name, BYTE status);
    // Takes the relations mutex on this thread; false when it is not had within kRelationsLockMs.
    bool HoldRelations();
    void ReleaseRelations();

    // The low flag of the pair of the local file system that holds path; false when it has none.
    bool SetLowFlag(const std::string& path, BYTE flag);

    platform::CNamedEvent& Granted() { return m_granted; }
    platform::CNamedEvent& Refused() { return m_refused; }
    const std::string& ErrorText() const { return m_error; }

private:
    BYTE* Relations() const { return static_cast<BYTE*>(m_relations.Data()); }

    platform::CNamedEvent m_granted;
    platform::CNamedEvent m_refused;
    platform::CNamedMapping m_relations;
    platform::CNamedMutex m_relationsMutex;
    platform::CNamedMapping m_freeSpace;
    std::string m_error;
};

} // namespace camerahost
