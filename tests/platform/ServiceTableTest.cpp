/*
 * Tests a service table shared between processes: a Probe child registers a name and changes its
 * state, while this process and a second Probe query it and a local CServiceRegistration competes
 * for the same name. An entry lasts only while its owner holds it, and a table that cannot be read
 * must fail differently from a missing name.
 */
#include "platform/ServiceTable.h"

#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::CServiceRegistration;
using platform::QueryServiceState;
using namespace corvanta::test;

namespace {
const std::string kService = "Corvanta Tiltrax Service";
}

TEST(ServiceTable, AServiceIsKnownByItsExactNameWhileItsProcessLives) {
    DWORD state = 0;
    EXPECT_EQ(QueryServiceState(kService, state), ERROR_SERVICE_DOES_NOT_EXIST);
    Probe service;
    ASSERT_EQ(service.Ask("service-register 2 " + kService), "ok");
    ASSERT_EQ(QueryServiceState(kService, state), ERROR_SUCCESS);
    EXPECT_EQ(state, SERVICE_START_PENDING);
    ASSERT_EQ(service.Ask("service-state 4"), "ok");
    ASSERT_EQ(QueryServiceState(kService, state), ERROR_SUCCESS);
    EXPECT_EQ(state, SERVICE_RUNNING);
    // Lookup is exact: a change of case, a trailing space or a prefix of the registered name all
    // count as absent.
    for (const char* other : {"corvanta tiltrax service", "Corvanta Tiltrax Service ", "Corvanta"})
        EXPECT_EQ(QueryServiceState(other, state), ERROR_SERVICE_DOES_NOT_EXIST) << other;
    Probe client;
    EXPECT_EQ(client.Ask("service-query " + kService), "state 4");

    CServiceRegistration rival;
    EXPECT_EQ(rival.Register(kService, SERVICE_RUNNING), ERROR_SERVICE_EXISTS);
    // Killing the owning process, with no Unregister call, is enough to drop its entry, which
    // frees the name for rival below.
    service.Kill();
    EXPECT_EQ(QueryServiceState(kService, state), ERROR_SERVICE_DOES_NOT_EXIST);

    // States 0 and 8 are refused, while 7, the Win32 paused value, is accepted two lines down.
    EXPECT_EQ(rival.Register(kService, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(rival.Register(kService, 8), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(rival.Register(kService, SERVICE_PAUSED), ERROR_SUCCESS);
    EXPECT_EQ(client.Ask("service-query " + kService), "state 7");
    rival.Unregister();
    EXPECT_EQ(client.Ask("service-query " + kService), "err 1060");
}

TEST(ServiceTable, ATableThatCannotBeReadIsNotTakenForAMissingService) {
    std::filesystem::create_directories(DataRoot() + "/run");
    // A plain file where the table's directory should be makes reads fail, and that failure must
    // not be reported as a missing name.
    std::ofstream(DataRoot() + "/run/services") << "not a folder";
    DWORD state = 0;
    LONG rc = QueryServiceState(kService, state);
    EXPECT_NE(rc, ERROR_SUCCESS);
    EXPECT_NE(rc, ERROR_SERVICE_DOES_NOT_EXIST);
    CServiceRegistration registration;
    EXPECT_NE(registration.Register(kService, SERVICE_RUNNING), ERROR_SUCCESS);
}
