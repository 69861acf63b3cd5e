/*
 * Tests CSettings, a tree of nodes and typed options loaded from an instance registry key and a
 * globals key, against the registry, helper programs and other threads. Each option keeps a
 * current value and two copies, read with index 1 for the registered default and index 2 for the
 * value as loaded; Org2Cur, Def2Cur and the Restore calls copy them back. Flags pick an option's
 * scope: shared options live in named memory blocks guarded by a named mutex and are saved under
 * the globals key. Query reads the registry through a separate program, so each check sees what
 * Save actually wrote.
 */
#include "common/Settings.h"

#include "common/Helpers.h"
#include "platform/NamedMutex.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

using platform::CRegKey;
using namespace corvanta::test;

namespace {

const char* kId = "61275990-2513-43de-83CC-BD852CBB01C0";
const char* kCam = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";
const char* kGlobals = "Software\\Corvanta\\Gridvue\\LumivueGlobals";

// The instance key is given with a trailing backslash, the globals key without one.
void Configure(CSettings& root) {
    root.SetId(kId);
    root.SetKey(HKEY_LOCAL_MACHINE, std::string(kCam) + "\\");
    root.SetGlobalsKey(HKEY_LOCAL_MACHINE, kGlobals);
}

// Writes raw bytes of any type, so tests can plant values the typed setters would not write. An
// ASSERT failure here ends only this helper, not the calling test.
void Store(const std::string& path, const std::string& name, DWORD type, const std::string& bytes) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, type, bytes.data(), bytes.size()), ERROR_SUCCESS);
}

void StoreDword(const std::string& path, const std::string& name, DWORD v) {
    // The 4 bytes of v in the machine's byte order.
    Store(path, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4));
}

std::string Query(const std::string& key, const std::string& value) {
    // Any nonzero exit status becomes "<missing>"; otherwise the output is the value followed by a
    // newline, as in "9001\n".
    auto r = RunProgram({HelperPath("corvanta-reg"), "query", "HKLM\\" + key, value});
    return r.status == 0 ? r.out : "<missing>";
}

} // namespace

TEST(Settings, RegisteringKeepsStoredValuesAndRecordsDefaults) {
    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    // Registering on a loaded but empty key creates node A and option B, with the default as the
    // current value.
    ASSERT_TRUE(root.RegisterDWord("A\\B", 5, OPTION_INSTANCE));
    ASSERT_NE(root.FindNode("A"), nullptr);
    EXPECT_EQ(root.GetDWord("A\\B"), 5u);
    EXPECT_EQ(root.GetDWord("A\\B", 1), 5u);
    // Registering again changes only copy 1; the current value stays 5.
    ASSERT_TRUE(root.RegisterDWord("A\\B", 7, OPTION_INSTANCE));
    EXPECT_EQ(root.GetDWord("A\\B"), 5u);
    EXPECT_EQ(root.GetDWord("A\\B", 1), 7u);
    EXPECT_EQ(root.GetDWord("A\\B", 2), 0u); // never loaded: no def copy

    StoreDword(std::string(kCam) + "\\C", "D", 9);
    CSettings loaded;
    Configure(loaded);
    ASSERT_EQ(loaded.Load(), ERROR_SUCCESS);
    // The stored 9 wins over the default 5, and copy 2 keeps what was loaded.
    loaded.RegisterDWord("C\\D", 5, OPTION_INSTANCE);
    EXPECT_EQ(loaded.GetDWord("C\\D", 0), 9u);
    EXPECT_EQ(loaded.GetDWord("C\\D", 1), 5u);
    EXPECT_EQ(loaded.GetDWord("C\\D", 2), 9u);

    // A bare name reaches a descendant's option instead of making a new one at the root.
    loaded.RegisterDWord("D", 1, 8);
    EXPECT_EQ(loaded.GetOptionCount(), 0);
    EXPECT_EQ(loaded.FindOption("C\\D")->GetFlags(), 8u);
    // A text stored where a number is registered keeps its text.
    Store(kCam, "Text", REG_SZ, std::string("9000\0", 5));
    ASSERT_EQ(loaded.Load(), ERROR_SUCCESS);
    loaded.RegisterDWord("Text", 80, OPTION_INSTANCE);
    EXPECT_EQ(loaded.GetString("Text"), "9000");
    EXPECT_EQ(loaded.FindOption("Text")->GetType(), REG_SZ);
}

TEST(Settings, PathsSettersAndFlags) {
    CSettings root;
    Configure(root);
    // Both slashes separate path parts, and doubled or leading separators are ignored, so all four
    // spellings reach one option.
    root.SetDWord("A/B", 1, 0);
    EXPECT_EQ(root.FindOption("A\\B"), root.FindOption("A//B"));
    EXPECT_EQ(root.FindOption("/A/B"), root.FindOption("A/B"));
    EXPECT_EQ(root.FindOption("A\\B")->GetFlags(), OPTION_INSTANCE); // flags 0 on a new option
    // Registering with flags 8 replaces the scope that SetDWord gave the new option.
    root.RegisterDWord("A\\B", 1, 8);
    root.SetDWord("A\\B", 2, 0);
    EXPECT_EQ(root.FindOption("A\\B")->GetFlags(), 8u); // flags 0 keep the scope
    EXPECT_EQ(root.FindNode("A\\B"), nullptr);          // B is an option, not a node
    // Out-of-range indexes at either end give nullptr rather than failing.
    EXPECT_EQ(root.GetChildAt(root.GetChildCount()), nullptr);
    EXPECT_EQ(root.GetOptionAt(-1), nullptr);

    // Path setters store quietly; option setters raise changed when the value differs.
    COption* b = root.FindOption("A\\B");
    EXPECT_FALSE(b->IsChanged());
    b->SetDWord(2);
    // Setting the value the option already holds does not mark it changed.
    EXPECT_FALSE(b->IsChanged());
    b->SetDWord(3);
    EXPECT_TRUE(b->IsChanged());
    // IsChanged takes a flag mask and looks only at options whose flags fall inside it.
    EXPECT_TRUE(root.IsChanged(8));
    EXPECT_FALSE(root.IsChanged(OPTION_INSTANCE));

    root.SetDouble("X\\Pi", 3.25, 0);
    EXPECT_DOUBLE_EQ(root.GetDouble("X\\Pi"), 3.25);
    // A double is stored as REG_BINARY, and the bare name Pi finds it under X.
    EXPECT_EQ(root.FindOption("Pi")->GetType(), REG_BINARY);
}

TEST(Settings, SaveByMaskAndLoadBack) {
    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    root.RegisterDWord("HttpSvr\\Port", 9000, OPTION_INSTANCE);
    root.RegisterDWord("VideoDriver\\Update", 1, 8);
    root.RegisterString("Name", "front door", OPTION_INSTANCE);
    root.SetStringList("List", {"a", "bc"}, 0);
    root.FindOption("Port")->SetDWord(9001);
    // Mask 3 writes the instance options but not the one with flags 8, which only Save(-1) writes.
    ASSERT_EQ(root.Save(3), ERROR_SUCCESS);
    EXPECT_FALSE(root.IsChanged(-1) && root.FindOption("Port")->IsChanged());
    EXPECT_EQ(Query(std::string(kCam) + "\\HttpSvr", "Port"), "9001\n");
    EXPECT_EQ(Query(std::string(kCam) + "\\VideoDriver", "Update"), "<missing>");
    EXPECT_EQ(Query(kCam, "Name"), "front door\n");
    ASSERT_EQ(root.Save(-1), ERROR_SUCCESS);
    EXPECT_EQ(Query(std::string(kCam) + "\\VideoDriver", "Update"), "1\n");

    CSettings again;
    Configure(again);
    ASSERT_EQ(again.Load(), ERROR_SUCCESS);
    EXPECT_EQ(again.GetDWord("HttpSvr\\Port"), 9001u);
    // After a fresh Load, copy 2 holds the loaded value as well.
    EXPECT_EQ(again.GetDWord("HttpSvr\\Port", 2), 9001u);
    std::vector<std::string> list{"kept"};
    // GetStringList appends to the vector it is given instead of replacing its contents.
    ASSERT_TRUE(again.GetStringList("List", list));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "bc"}));
    EXPECT_FALSE(again.GetStringList("Missing", list));
}

TEST(Settings, RestoringFromCopies) {
    StoreDword(kCam, "Stored", 4);
    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    root.RegisterDWord("First", 1, OPTION_INSTANCE); // registered, never stored: no def copy
    root.RegisterDWord("Stored", 3, OPTION_INSTANCE);
    root.SetDWord("Stored", 40, 0);
    root.SetDWord("First", 10, 0);

    // Def2Cur answers FALSE when any option in the mask lacks a loaded copy, and First keeps 10.
    EXPECT_FALSE(root.Def2Cur(3));
    EXPECT_EQ(root.GetDWord("Stored"), 4u); // restored although an earlier option had no copy
    EXPECT_EQ(root.GetDWord("First"), 10u);
    // Org2Cur puts back the registered defaults, 3 and 1, and marks the restored options changed.
    EXPECT_TRUE(root.Org2Cur(3));
    EXPECT_EQ(root.GetDWord("Stored"), 3u);
    EXPECT_EQ(root.GetDWord("First"), 1u);
    EXPECT_TRUE(root.FindOption("Stored")->IsChanged());
    // An unknown path has nothing to restore.
    EXPECT_FALSE(root.RestoreOrg("Nothing"));
}

TEST(Settings, LoadSkipsValuesItCannotHoldAndLosesNothing) {
    // A 300-character name is the one value Load skips; it goes to GetSkippedValues and stays in
    // the registry.
    Store(kCam, std::string(300, 'n'), REG_DWORD, std::string("\1\0\0\0", 4));
    StoreDword(kCam, "Port", 9005);
    // The bytes 0x34, 0x12 read as a DWORD give 0x1234: lower byte first, zeros above.
    Store(kCam, "Short", REG_BINARY, std::string("\x34\x12", 2));
    StoreDword(std::string(kCam) + "\\Sub", "Deep", 7);

    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    EXPECT_EQ(root.GetDWord("Port"), 9005u);
    EXPECT_EQ(root.GetDWord("Sub\\Deep"), 7u);
    EXPECT_EQ(root.GetSkippedValues().size(), 1u);
    // A number read from a shorter value takes zeros for the missing bytes.
    EXPECT_EQ(root.GetDWord("Short"), 0x1234u);
    // The expected double is the 4 stored bytes with the other 4 zero, rebuilt here by copying
    // 9005 into a zeroed double.
    EXPECT_DOUBLE_EQ(root.GetDouble("Port"), [] {
        double d = 0;
        DWORD v = 9005;
        std::memcpy(&d, &v, 4);
        return d;
    }());

    // Registering keeps the loaded 9005, and Save neither writes the default 9000 nor removes the
    // skipped value.
    root.RegisterDWord("Port", 9000, OPTION_INSTANCE);
    ASSERT_EQ(root.Save(-1), ERROR_SUCCESS);
    EXPECT_EQ(Query(kCam, "Port"), "9005\n");
    EXPECT_EQ(Query(kCam, std::string(300, 'n')), "1\n");
}

TEST(Settings, ChildrenFromEitherKeyAndNodeDeletion) {
    StoreDword(std::string(kGlobals) + "\\OnlyGlobal", "G", 1);
    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    // A subkey present only under the globals key still becomes a child node, and its options read
    // as shared.
    CSettings* child = root.FindNode("OnlyGlobal");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->FindOption("G")->IsShared());
    CRegKey key;
    // Load also creates the matching subkey under the instance key.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, std::string(kCam) + "\\OnlyGlobal"), ERROR_SUCCESS);

    root.SetDWord("Gone\\Leaf\\V", 1, 0);
    ASSERT_EQ(root.Save(3), ERROR_SUCCESS);
    // DeleteNode removes the node and its nested keys; a second call finds nothing and fails.
    ASSERT_TRUE(root.DeleteNode("Gone"));
    EXPECT_EQ(root.FindNode("Gone"), nullptr);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, std::string(kCam) + "\\Gone"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(root.DeleteNode("Gone"));
}

TEST(Settings, SharedOptionsLiveInNamedBlocks) {
    // The shared name is the MD5 hex digest of the id, the globals key and the option path joined
    // together; these two lines check the digest function on fixed inputs.
    EXPECT_EQ(Md5HexDigest(std::string(kId) + kGlobals + "\\HttpSvr\\PortsUsed"),
              "db4d4108a0973c83bc0da7793e43a9a8");
    EXPECT_EQ(Md5HexDigest(std::string(kId) + kGlobals + "\\Capture\\FreeDiskSpaceLimit"),
              "0a1be0fbc2356aa9fdd0792694480b67");

    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    root.RegisterString("HttpSvr\\PortsUsed", "", OPTION_SHARED);
    COption* ports = root.FindOption("HttpSvr\\PortsUsed");
    ASSERT_TRUE(ports->IsShared());
    EXPECT_EQ(ports->GetSharedName(), "db4d4108a0973c83bc0da7793e43a9a8");
    // The block holds the empty string as one byte, its terminating zero.
    EXPECT_EQ(ports->GetBlock()->GetView()->GetLength(), 1u); // "" keeps its zero

    ports->SetString(std::string(2000, 'p'));
    // 2000 characters are cut to 1023.
    EXPECT_EQ(ports->GetString(), std::string(1023, 'p'));
    ports->GetBlock()->GetView()->length = 5000; // another process's length is not trusted
    // The read is bounded by the option's own limit, not by the length stored in the block.
    EXPECT_EQ(ports->GetValue().size(), 1023u);

    // Registering with flags 0 keeps the shared scope; the copies stay private.
    root.SetString("HttpSvr\\PortsUsed", ",9000", 0);
    EXPECT_EQ(ports->GetFlags(), OPTION_SHARED);
    // The path setter changed the live value but left copy 1 at the registered empty string.
    EXPECT_EQ(root.GetString("HttpSvr\\PortsUsed", 1), "");
    // RestoreOrg writes that empty string back through the shared block, and the option stays
    // shared.
    EXPECT_TRUE(root.RestoreOrg("HttpSvr\\PortsUsed"));
    EXPECT_EQ(ports->GetString(), "");
    EXPECT_TRUE(ports->IsShared());

    ports->SetString(",9000,9010");
    ASSERT_EQ(root.Save(-1), ERROR_SUCCESS);
    // Shared options are written under the globals key only.
    EXPECT_EQ(Query(std::string(kGlobals) + "\\HttpSvr", "PortsUsed"), ",9000,9010\n");
    EXPECT_EQ(Query(std::string(kCam) + "\\HttpSvr", "PortsUsed"), "<missing>");
}

TEST(Settings, SharedValueCrossesProcessesBeforeAnySave) {
    ChildProcess writer;
    // The writer sets the value, prints "set" and then keeps its block alive until it reads
    // "done".
    ASSERT_TRUE(writer.Start({HelperPath("optprobe"), "cam1", "set", "HttpSvr\\PortsUsed", ",9000"}));
    ASSERT_EQ(writer.ReadLine(), "set");
    // A separate process reads ",9000" from the block although nothing was saved.
    EXPECT_EQ(RunProgram({HelperPath("optprobe"), "cam2", "get", "HttpSvr\\PortsUsed"}).out, ",9000\n");

    // While a process holds the block, a changed registry value does not replace the live one.
    Store(std::string(kGlobals) + "\\HttpSvr", "PortsUsed", REG_SZ, std::string(",7777\0", 6));
    EXPECT_EQ(RunProgram({HelperPath("optprobe"), "cam2", "get", "HttpSvr\\PortsUsed"}).out, ",9000\n");
    // Sending "done" lets the writer exit, which releases the last hold on the block.
    writer.WriteLine("done");
    EXPECT_EQ(writer.Wait(), 0);
    // With every holder gone, the stored value is what the next process sees.
    EXPECT_EQ(RunProgram({HelperPath("optprobe"), "cam2", "get", "HttpSvr\\PortsUsed"}).out, ",7777\n");
}

// Readers that keep the tree busy without a pause never starve the creator: a waiting writer goes
// before the readers that come after it, so the creations end (the test finishing is the check).
TEST(Settings, ReadersAndCreatorsOnSeveralThreads) {
    CSettings root;
    Configure(root);
    root.SetDWord("Hot\\Value", 1, 0);
    COption* hot = root.FindOption("Hot\\Value");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // Eight readers hit an existing option by path and by pointer, and also a path that may not
    // exist yet.
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                EXPECT_GE(root.GetDWord("Hot\\Value"), 1u);
                hot->GetDWord();
                root.GetString("Node5\\Opt7");
            }
        });
    // 40 nodes of 10 options each are created while the readers run.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 10; ++j)
            root.SetDWord("Node" + std::to_string(i) + "\\Opt" + std::to_string(j), j, 0);
    hot->SetDWord(2);
    stop = true;
    for (auto& r : readers)
        r.join();
    // 41 children: Hot plus Node0 to Node39.
    EXPECT_EQ(root.GetChildCount(), 41);
}

TEST(Settings, RefusedValuesAndFailedDeletesAnswerFailure) {
    CSettings root;
    Configure(root);
    ASSERT_TRUE(root.SetString("A\\Text", "abc", 0));
    COption* text = root.FindOption("A\\Text");
    // One byte over the buffer's maximum capacity, so every setter below must refuse it.
    const std::string tooBig(CBuffer::kMaxCapacity + 1, 'x');

    // A value the option cannot take: FALSE, and value, type and changed flag stay.
    struct Case {
        const char* what;
        std::function<BOOL()> set;
    } cases[] = {
        {"path setter, too long",
         [&] { return root.SetValue("A\\Text", tooBig.data(), int(tooBig.size()), REG_BINARY, 0); }},
        {"path setter, negative count", [&] { return root.SetValue("A\\Text", "x", -1, REG_DWORD, 0); }},
        {"option setter, too long", [&] { return text->SetString(tooBig); }},
        {"new option, too long",
         [&] { return root.SetValue("A\\New", tooBig.data(), int(tooBig.size()), REG_SZ, 0); }},
        {"registration of a new option",
         [&] { return root.RegisterValue("A\\Fresh", tooBig.data(), int(tooBig.size()), REG_SZ, 1); }},
        {"registration whose default copy fails",
         [&] { return root.RegisterValue("A\\Text", tooBig.data(), int(tooBig.size()), REG_SZ, 1); }},
    };
    // Every case acts on the same option, so a refused call that still changed it would fail this
    // check and every later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.set());
        EXPECT_EQ(text->GetType(), REG_SZ);
        EXPECT_EQ(root.GetString("A\\Text"), "abc");
        EXPECT_FALSE(text->IsChanged());
    }
    // Refused creations and registrations leave no option behind.
    EXPECT_EQ(root.FindOption("A\\New"), nullptr);
    EXPECT_EQ(root.FindOption("A\\Fresh"), nullptr);

    // Setters raise changed only for a value that was stored and differs.
    EXPECT_TRUE(text->SetString("abc"));
    EXPECT_FALSE(text->IsChanged());
    EXPECT_TRUE(text->SetString("abd"));
    EXPECT_TRUE(text->IsChanged());

    // A key that cannot be deleted keeps the node, and says so.
    ASSERT_EQ(root.Save(-1), ERROR_SUCCESS);
    // With the registry read-only the key cannot be deleted, so the node must stay and the stored
    // value with it.
    platform::RegistrySetReadOnly(true);
    EXPECT_FALSE(root.DeleteNode("A"));
    platform::RegistrySetReadOnly(false);
    EXPECT_NE(root.FindNode("A"), nullptr);
    // The value saved before is still stored, so the failed delete removed nothing.
    EXPECT_EQ(Query(std::string(kCam) + "\\A", "Text"), "abd\n");
    EXPECT_TRUE(root.DeleteNode("A"));
    EXPECT_EQ(root.FindNode("A"), nullptr);
}

TEST(Settings, ATimedOutSharedReadFailsAndSaveKeepsTheStoredValueWithoutHoldingTheRegistry) {
    // A value stored under the globals key makes the option load as shared.
    Store(std::string(kGlobals) + "\\HttpSvr", "PortsUsed", REG_SZ, std::string(",9000\0", 6));
    CSettings root;
    Configure(root);
    ASSERT_EQ(root.Load(), ERROR_SUCCESS);
    COption* ports = root.FindOption("HttpSvr\\PortsUsed");
    ASSERT_TRUE(ports->IsShared());

    // Another holder keeps the option's mutex past the 5 s every access waits.
    std::promise<void> held, release;
    // The mutex name is the option's shared name with "_MUTEX" appended, the same mutex that each
    // access to the block takes.
    std::thread holder([&] {
        platform::CNamedMutex mutex;
        ASSERT_EQ(mutex.Create(ports->GetSharedName() + "_MUTEX"), ERROR_SUCCESS);
        mutex.Lock();
        held.set_value();
        release.get_future().wait();
        mutex.Unlock();
    });
    held.get_future().wait();

    std::string out = "untouched";
    // After waiting out the timeout, the read answers FALSE and leaves out untouched.
    EXPECT_FALSE(root.GetString("HttpSvr\\PortsUsed", out, 0));
    EXPECT_EQ(out, "untouched");
    // Save reports the timeout and leaves the stored value as it was.
    EXPECT_EQ(root.Save(-1), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(Query(std::string(kGlobals) + "\\HttpSvr", "PortsUsed"), ",9000\n");

    // While Save waits for the mutex, other threads still reach the registry: the holder lets go
    // only after such a write, and Save then reads and writes the value.
    LONG saved = -1;
    // If Save held the registry while waiting, StoreDword below would block until Save gave up,
    // the holder would be released too late, and Save would time out; ERROR_SUCCESS shows both got
    // through.
    std::thread saver([&] { saved = root.Save(-1); });
    std::this_thread::sleep_for(
        std::chrono::milliseconds(200)); // lets Save reach its wait; no event shows it
    StoreDword(kCam, "Other", 1);
    release.set_value();
    saver.join();
    holder.join();
    EXPECT_EQ(saved, ERROR_SUCCESS);
    // Once the holder lets go, reading works again and gives the stored value.
    EXPECT_TRUE(root.GetString("HttpSvr\\PortsUsed", out, 0));
    EXPECT_EQ(out, ",9000");
}

TEST(Settings, SecretsAreStoredSealedAndFailToReadWhenTheyDoNotUnseal) {
    const std::string alarms = std::string(kCam) + "\\Alarms";
    // A value stored in the clear before the option was a secret.
    Store(alarms, "FtpAlarmPassword", REG_SZ, std::string("0A1B2C\0", 7));
    {
        CSettings root;
        Configure(root);
        ASSERT_EQ(root.Load(), ERROR_SUCCESS);
        // Registering as a secret accepts the value stored in the clear and reads it as it is.
        ASSERT_TRUE(root.RegisterSecret("Alarms\\FtpAlarmPassword", "", OPTION_INSTANCE));
        ASSERT_TRUE(root.RegisterSecret("Alarms\\MailPassword", "", OPTION_INSTANCE));
        EXPECT_EQ(root.GetString("Alarms\\FtpAlarmPassword"), "0A1B2C");
        root.FindOption("Alarms\\MailPassword")->SetString("hunter2");
        // Save seals both values, the one loaded in the clear included.
        ASSERT_EQ(root.Save(-1), ERROR_SUCCESS);
    }
    const std::string ftp = Query(alarms, "FtpAlarmPassword");
    const std::string mail = Query(alarms, "MailPassword");
    EXPECT_EQ(ftp.rfind("sealed-v1:", 0), 0u) << ftp;
    EXPECT_EQ(mail.rfind("sealed-v1:", 0), 0u) << mail;
    // The sealed form does not contain the plain text.
    EXPECT_EQ(mail.find("hunter2"), std::string::npos);

    // Load unseals, before and after registration alike.
    CSettings again;
    Configure(again);
    ASSERT_EQ(again.Load(), ERROR_SUCCESS);
    EXPECT_EQ(again.GetString("Alarms\\FtpAlarmPassword"), "0A1B2C");
    EXPECT_EQ(again.GetString("Alarms\\MailPassword"), "hunter2");
    EXPECT_EQ(again.GetString("Alarms\\MailPassword", 2), "hunter2"); // the value as loaded

    // Sealed values that do not unseal: a changed one, and one moved to another setting.
    std::string tampered = mail.substr(0, mail.size() - 1);
    tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
    Store(alarms, "MailPassword", REG_SZ, tampered + '\0');
    // The intact sealed mail password stored under the FTP name: it is valid sealed text, yet it
    // does not unseal there.
    Store(alarms, "FtpAlarmPassword", REG_SZ, mail.substr(0, mail.size() - 1) + '\0');
    ASSERT_EQ(again.Load(), ERROR_SUCCESS);
    for (const char* path : {"Alarms\\MailPassword", "Alarms\\FtpAlarmPassword"}) {
        SCOPED_TRACE(path);
        std::string out = "untouched";
        // A value that does not unseal fails the read and leaves out as it was; the plain getter
        // gives "", and there is no copy to restore.
        EXPECT_FALSE(again.GetString(path, out, 0));
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(again.GetString(path), "");
        EXPECT_FALSE(again.RestoreDef(path));
    }
    // Save keeps what is stored; a new value replaces it.
    ASSERT_EQ(again.Save(-1), ERROR_SUCCESS);
    EXPECT_EQ(Query(alarms, "MailPassword"), tampered + "\n");
    ASSERT_TRUE(again.FindOption("Alarms\\MailPassword")->SetString("new"));
    ASSERT_EQ(again.Save(-1), ERROR_SUCCESS);
    CSettings third;
    Configure(third);
    ASSERT_EQ(third.Load(), ERROR_SUCCESS);
    // A fresh tree unseals the new value, so it was sealed and stored.
    EXPECT_EQ(third.GetString("Alarms\\MailPassword"), "new");
}
