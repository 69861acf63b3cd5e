/*
 * Tests RegistryGeneration, a number that must stay the same across reads and change after every
 * committed write to the store. The write can come from this process, from another process through
 * the command-line helper, or from a committed batch. The number also follows the data root named
 * in the environment. CRegistryGenerationHold freezes the number for its own thread only.
 */
#include "platform/RegistryGeneration.h"

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

using platform::CRegKey;
using platform::RegistryGeneration;
using namespace corvanta::test;

namespace {

// Creates the key under HKEY_CURRENT_USER if needed and writes a 4-byte DWORD. A failed ASSERT
// here ends only this helper, not the calling test.
void SetDword(const char* path, const char* name, DWORD value) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

} // namespace

TEST(RegistryGeneration, ChangesWithEveryCommitAndOnlyThen) {
    SetDword("Software\\Generation", "a", 1);
    const std::uint64_t first = RegistryGeneration();
    // Two calls with no write between them give the same number.
    EXPECT_EQ(RegistryGeneration(), first);

    // Reading changes nothing.
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Generation"), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(key.QueryValue("a", &type, &value, &size), ERROR_SUCCESS);
    // A handle open on the key and a value read do not move the number.
    EXPECT_EQ(RegistryGeneration(), first);

    // A write of this process.
    SetDword("Software\\Generation", "a", 2);
    const std::uint64_t second = RegistryGeneration();
    EXPECT_NE(second, first);
    EXPECT_EQ(RegistryGeneration(), second);

    // A write of another process.
    ASSERT_EQ(RunProgram({HelperPath("corvanta-reg"), "set", "HKCU\\Software\\Generation", "b", "dword", "3"})
                  .status,
              0);
    // A write by another process also changes it, so the number does not come only from this
    // process's own writes.
    const std::uint64_t third = RegistryGeneration();
    EXPECT_NE(third, second);
    EXPECT_EQ(RegistryGeneration(), third);

    // A batch counts once it is committed.
    {
        platform::CRegBatch batch;
        SetDword("Software\\Generation", "c", 4);
        SetDword("Software\\Generation", "d", 5);
        ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    // The batch is checked after its scope has ended, with both writes committed.
    EXPECT_NE(RegistryGeneration(), third);
}

TEST(RegistryGeneration, AnotherDataRootIsAnotherStore) {
    SetDword("Software\\Generation", "a", 1);
    const std::uint64_t here = RegistryGeneration();
    const std::string elsewhere = DataRoot() + "/elsewhere";
    // Points the data root at a folder where no store exists yet.
    setenv("CORVANTA_HOME", elsewhere.c_str(), 1);
    // No store there yet: nothing may be kept.
    const std::uint64_t none = RegistryGeneration();
    EXPECT_NE(none, here);
    // With no store, each call gives a new number, so nothing kept from before can pass for a
    // current value.
    EXPECT_NE(RegistryGeneration(), none);
    SetDword("Software\\Generation", "a", 1);
    const std::uint64_t there = RegistryGeneration();
    EXPECT_EQ(RegistryGeneration(), there);
    // Back at the first root, the number again differs from the one taken in the second root.
    setenv("CORVANTA_HOME", DataRoot().c_str(), 1);
    EXPECT_NE(RegistryGeneration(), there);
}

TEST(RegistryGeneration, AHoldKeepsOneNumberOnItsThread) {
    SetDword("Software\\Generation", "a", 1);
    const std::uint64_t before = RegistryGeneration();
    std::uint64_t held = 0;
    {
        platform::CRegistryGenerationHold hold;
        held = RegistryGeneration();
        EXPECT_EQ(held, before);
        // A write made while the hold is active does not change the number seen on this thread.
        SetDword("Software\\Generation", "a", 2);
        {
            // A nested hold keeps the same number, and its end does not release the outer hold.
            platform::CRegistryGenerationHold inner;
            EXPECT_EQ(RegistryGeneration(), held);
        }
        EXPECT_EQ(RegistryGeneration(), held);
        // Other threads are not held.
        std::uint64_t other = 0;
        // A thread without a hold of its own sees the write made inside the hold.
        std::thread([&] { other = RegistryGeneration(); }).join();
        EXPECT_NE(other, held);
    }
    // Once the hold ends, the number reflects the write made during it.
    EXPECT_NE(RegistryGeneration(), held);
}
