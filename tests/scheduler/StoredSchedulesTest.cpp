/*
 * Tests the scheduler's stored form from its archive primitives up to the enciphered hex text. The
 * archive's string and count prefixes are checked first, then the exact bytes of one record, a
 * full save and load round trip, an older version loaded with default offsets, and other versions
 * or damaged texts that load nothing but are saved back unchanged. Bytes builds expected archives
 * by hand, little-endian. Encipher and Decipher repeat the buffer steps, encrypt then hex and hex
 * then decrypt, so tests can craft stored texts or look inside saved ones. FullRecordAfterName
 * writes the bytes that FullSchedule's fields should become.
 */
#include "common/Buffer.h"
#include "common/Archive.h"
#include "scheduler/Scheduler.h"

#include "tests/scheduler/SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

using namespace corvanta::test;

namespace {

// The key every save and load here uses unless a test passes another.
const std::string kKey = CScheduler::DefaultKeyText("\\cam1");

// Archive bytes written by hand, little-endian.
class Bytes {
public:
    Bytes& u8(std::uint64_t v) { return put(v, 1); }
    Bytes& u16(std::uint64_t v) { return put(v, 2); }
    Bytes& u32(std::uint64_t v) { return put(v, 4); }
    Bytes& f64(double v) { return put(std::bit_cast<std::uint64_t>(v), 8); }
    // A date takes 12 bytes: its status as four bytes, then the raw double value as eight.
    Bytes& date(const COleDateTime& d) { return u32(d.GetStatus()).f64(static_cast<DATE>(d)); }
    // Short strings only: one length byte.
    Bytes& str(const std::string& s) {
        // Only the low byte of the size is written, which matches the archive's one-byte prefix
        // for lengths up to 254.
        u8(s.size());
        m_bytes += s;
        return *this;
    }
    Bytes& raw(const std::string& s) {
        m_bytes += s;
        return *this;
    }
    const std::string& bytes() const { return m_bytes; }

private:
    // Low byte first: u16(0xFFFE) pushes 0xFE, then 0xFF.
    Bytes& put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            m_bytes.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    std::string m_bytes;
};

// The bytes are enciphered with the key, then turned into hex text; the default key makes the
// result loadable by Loaded.
std::string Encipher(const std::string& bytes, const std::string& key = kKey) {
    CBuffer buffer;
    buffer.Append(bytes);
    buffer.Encrypt(key);
    buffer.Char2Hex();
    return buffer.GetString();
}

// Reverses Encipher: hex back to bytes, then deciphered with kKey. The result is read by data
// pointer and length, so zero bytes inside it survive.
std::string Decipher(const std::string& text) {
    CBuffer buffer;
    buffer.Append(text);
    buffer.Hex2Char();
    buffer.Decrypt(kKey);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                       static_cast<std::size_t>(buffer.GetLength()));
}

// A schedule with every field away from its default.
std::unique_ptr<CSchedule> FullSchedule(const std::string& name = "SCHEDULE_FTP_ALARM") {
    auto s = std::make_unique<CSchedule>();
    s->SetName(name);
    s->SetType(2);
    s->AddInterval(Date(1899, 12, 30, 8), Date(1899, 12, 30, 17));
    s->SetRangeKind(2);
    s->SetStartDate("03/01/2009");
    s->SetEndDate("03/31/2009");
    s->SetOccurrences(7);
    s->SetDailyKind(1);
    s->SetEveryNDays(2);
    s->SetEveryNWeeks(3);
    s->SetSunday(1);
    s->SetMonday(0);
    s->SetTuesday(1);
    s->SetWednesday(0);
    s->SetThursday(1);
    s->SetFriday(0);
    s->SetSaturday(1);
    s->SetMonthlyKind(2);
    s->SetMonthlyDay(15);
    s->SetEveryNMonths(4);
    s->SetMonthlyOrdinal(1);
    s->SetMonthlyDayKind(3);
    s->SetEveryNMonthsNth(5);
    s->SetOffsetOrdinal(2);
    s->SetOffsetDayKind(4);
    s->SetEveryNMonthsOffset(6);
    s->SetOffsetDirection(1);
    s->SetOffsetDays(3);
    s->SetYearlyKind(1);
    s->SetYearlyMonth(7);
    s->SetYearlyDay(8);
    s->SetYearlyOrdinal(4);
    s->SetYearlyDayKind(2);
    s->SetYearlyNthMonth(9);
    s->SetEnabled(1);
    // Added and removed dates appear in the record as month-name texts, as FullRecordAfterName
    // shows.
    s->AddAddedDate(Date(2009, 3, 4));
    s->AddRemovedDate(Date(2009, 5, 2));
    s->AddRemovedDate(Date(2009, 5, 3));
    return s;
}

// FullSchedule's record after its name, with or without the monthly offsets.
Bytes& FullRecordAfterName(Bytes& b, bool offsets) {
    // Type as two bytes, a four-byte interval count of 1, then each interval as two dates.
    b.u16(2).u32(1).date(Date(1899, 12, 30, 8)).date(Date(1899, 12, 30, 17));
    // Range kind, start and end texts, occurrences.
    b.u16(2).str("03/01/2009").str("03/31/2009").u32(7);
    // Daily kind, every N days, every N weeks, then the seven weekday flags from Sunday to
    // Saturday.
    b.u16(1).u32(2).u32(3).u32(1).u32(0).u32(1).u32(0).u32(1).u32(0).u32(1);
    // Monthly kind, day 15, every 4 months, ordinal, day kind and every-N-months nth.
    b.u16(2).u32(15).u32(4).u32(1).u32(3).u32(5);
    // The five offset fields (ordinal, day kind, every N months, direction, days) appear only in
    // the current version's record.
    if (offsets)
        b.u32(2).u32(4).u32(6).u32(1).u32(3);
    // Yearly kind, month, day, ordinal, day kind, nth month, then the enabled flag.
    b.u16(1).u32(7).u32(8).u32(4).u32(2).u32(9).u32(1);
    b.u16(1).str("March 04 2009");
    return b.u16(2).str("May 02 2009").str("May 03 2009");
}

// The return value is checked with a non-fatal expectation, and the scheduler is returned either
// way so that the caller can inspect what was loaded.
std::unique_ptr<CScheduler> Loaded(const std::string& text, BOOL expected = TRUE) {
    auto scheduler = std::make_unique<CScheduler>();
    EXPECT_EQ(scheduler->LoadFromString(text, kKey), expected);
    return scheduler;
}

} // namespace

TEST(Archive, LengthAndCountForms) {
    // Length -> bytes of its prefix.
    const struct {
        std::size_t length, prefix;
    } strings[] = {{0, 1}, {254, 1}, {255, 3}, {65533, 3}, {65534, 7}, {70000, 7}};
    for (const auto& row : strings) {
        CArchive out;
        out.WriteString(std::string(row.length, 'x'));
        EXPECT_EQ(out.GetBytes().size(), row.prefix + row.length) << row.length;
        CArchive in(out.GetBytes());
        EXPECT_EQ(in.ReadString(), std::string(row.length, 'x'));
        EXPECT_EQ(in.GetRemaining(), 0u);
    }
    const struct {
        // Counts take 2 bytes below 65535 and 6 from there on. Each read is padded with count zero
        // bytes so the count does not exceed what is left.
        DWORD count;
        std::size_t prefix;
    } counts[] = {{0, 2}, {65534, 2}, {65535, 6}, {70000, 6}};
    for (const auto& row : counts) {
        CArchive out;
        out.WriteCount(row.count);
        EXPECT_EQ(out.GetBytes().size(), row.prefix) << row.count;
        CArchive in(out.GetBytes() + std::string(row.count, '\0'));
        EXPECT_EQ(in.ReadCount(1), row.count);
    }
    // 16-bit characters, announced by 0xFF 0xFFFE before the length.
    CArchive wide(Bytes().u8(0xFF).u16(0xFFFE).u8(3).u16('A').u16(0xE9).u16(0x263A).bytes());
    // In this case, characters up to 0xFF come through as single bytes, while 0x263A becomes '?'.
    EXPECT_EQ(wide.ReadString(), "A\xE9?");
    // Nothing is read past the end, and no count larger than the bytes left is believed.
    CArchive shortText(Bytes().u8(5).raw("abc").bytes());
    EXPECT_THROW(shortText.ReadString(), CArchiveException);
    // A 0xFFFF marker announces a 32-bit count, here far beyond the zero bytes that follow.
    CArchive hugeCount(Bytes().u16(0xFFFF).u32(0xFFFFFFFF).bytes());
    EXPECT_THROW(hugeCount.ReadCount(1), CArchiveException);
    // Three bytes cannot supply a four-byte DWORD.
    CArchive shortNumber(std::string(3, '\0'));
    EXPECT_THROW(shortNumber.ReadDWord(), CArchiveException);
}

TEST(StoredSchedules, RecordLayout) {
    CScheduler scheduler;
    scheduler.AddSchedule(FullSchedule());
    CArchive ar;
    scheduler.Serialize(ar);
    Bytes expected;
    // Version text, a four-byte schedule count of 1, then the name and the current-version record
    // with offsets.
    expected.str("0.8.2.320").u32(1).str("SCHEDULE_FTP_ALARM");
    EXPECT_EQ(ar.GetBytes(), FullRecordAfterName(expected, true).bytes());
}

TEST(StoredSchedules, SaveAndLoadGiveBackEveryField) {
    CScheduler scheduler;
    // The 300-character name needs the three-byte length prefix, and the 70000-character end date
    // below needs the seven-byte one.
    CSchedule* full = scheduler.AddSchedule(FullSchedule(std::string(300, 'N')));
    // An empty interval plus one with null and invalid statuses on unusual values; PatternFields
    // prints each status with the exact double, so both must come back unchanged.
    full->AddInterval(COleDateTime(), COleDateTime());
    COleDateTime nullDate(0.25), invalidDate(-1.0e9);
    nullDate.SetStatus(COleDateTime::null);
    invalidDate.SetStatus(COleDateTime::invalid);
    full->AddInterval(nullDate, invalidDate);
    // Window, message and state are not stored.
    full->SetWindow(7);
    full->SetMessage(1026);
    full->SetState(5);
    CSchedule* plain = scheduler.AddSchedule(std::make_unique<CSchedule>());
    plain->SetName("SCHEDULE_SOUND_ALARM");
    plain->SetEndDate(std::string(70000, 'e'));

    const std::string text = scheduler.SaveToString(kKey);
    ASSERT_FALSE(text.empty());
    // The text length is a multiple of 16 hex characters, that is, whole groups of 8 bytes, and it
    // holds uppercase hex digits only.
    EXPECT_EQ(text.size() % 16, 0u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    const auto loaded = Loaded(text);
    EXPECT_FALSE(loaded->IsIncompatible());
    ASSERT_EQ(loaded->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const CSchedule* stored = scheduler.GetAt(i);
        const CSchedule* back = loaded->GetAt(i);
        EXPECT_EQ(back->GetName(), stored->GetName());
        EXPECT_EQ(PatternFields(*back), PatternFields(*stored));
        // Window and state were not stored, so they come back as zero, and each loaded schedule
        // points back to the scheduler that loaded it.
        EXPECT_EQ(back->GetWindow(), 0);
        EXPECT_EQ(back->GetState(), 0);
        EXPECT_EQ(back->GetScheduler(), loaded.get());
    }
}

TEST(StoredSchedules, EmptyListGivesAShortText) {
    CScheduler scheduler;
    const std::string text = scheduler.SaveToString(kKey);
    // 32 hex characters are 16 bytes: the version text is 1 + 9, the count 4 and the trailing
    // two-byte field 2.
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(Decipher(text), Bytes().str("0.8.2.320").u32(0).u16(0).bytes());
    const auto loaded = Loaded(text);
    EXPECT_EQ(loaded->GetCount(), 0);
    EXPECT_FALSE(loaded->IsIncompatible());
}

TEST(StoredSchedules, OlderFormatLoadsWithDefaultOffsets) {
    Bytes old;
    // The version 319 record has no offset fields; two schedules are counted.
    old.str("0.8.2.319").u32(2).str("SCHEDULE_FTP_ALARM");
    FullRecordAfterName(old, false);
    // A name in 16-bit characters.
    old.u8(0xFF).u16(0xFFFE).u8(2).u16('A').u16('B');
    FullRecordAfterName(old, false);

    const auto loaded = Loaded(Encipher(old.bytes()));
    EXPECT_FALSE(loaded->IsIncompatible());
    ASSERT_EQ(loaded->GetCount(), 2);
    // Fields missing from the older record take the defaults 0, 0, 1, 0 and 1.
    auto expected = FullSchedule();
    expected->SetOffsetOrdinal(0);
    expected->SetOffsetDayKind(0);
    expected->SetEveryNMonthsOffset(1);
    expected->SetOffsetDirection(0);
    expected->SetOffsetDays(1);
    EXPECT_EQ(PatternFields(*loaded->GetAt(0)), PatternFields(*expected));
    EXPECT_EQ(PatternFields(*loaded->GetAt(1)), PatternFields(*expected));
    EXPECT_EQ(loaded->GetAt(1)->GetName(), "AB");
}

TEST(StoredSchedules, AnotherVersionLoadsNothingAndKeepsTheText) {
    // An older version, a cut-short version text, another first number and an empty text; none of
    // these loads.
    for (const char* version : {"0.8.2.318", "0.8.2.32", "1.8.2.320", ""}) {
        SCOPED_TRACE(version);
        Bytes other;
        other.str(version).u32(1).str("SCHEDULE_FTP_ALARM");
        const std::string text = Encipher(FullRecordAfterName(other, true).bytes());
        const auto scheduler = Loaded(text);
        EXPECT_TRUE(scheduler->IsIncompatible());
        EXPECT_EQ(scheduler->GetCount(), 0);
        // An empty text loads nothing and leaves the flag alone.
        EXPECT_FALSE(scheduler->LoadFromString("", kKey));
        EXPECT_TRUE(scheduler->IsIncompatible());
        // The stored value survives exits until schedules are defined again.
        EXPECT_EQ(scheduler->SaveToString(kKey), text);
        EXPECT_EQ(scheduler->SaveToString(kKey), text);
        scheduler->AddSchedule(FullSchedule());
        const std::string replaced = scheduler->SaveToString(kKey);
        EXPECT_NE(replaced, text);
        EXPECT_EQ(Loaded(replaced)->GetCount(), 1);
    }
}

TEST(StoredSchedules, DamagedTextLoadsNothingAndKeepsTheText) {
    CScheduler source;
    source.AddSchedule(FullSchedule());
    const std::string valid = source.SaveToString(kKey);
    std::string lower = valid;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A valid start with one schedule named "N", used to place damage inside the record.
    const std::string header = Bytes().str("0.8.2.320").u32(1).str("N").bytes();

    // Besides bad hex, "fewer records than counted" keeps the valid record after its first 14
    // bytes (a 10-byte version text and a 4-byte count) and claims 2. The interval and string
    // cases announce huge sizes with only 200 bytes behind them.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"odd length", valid.substr(1)},
        {"lower case", lower},
        {"not hex", "ZZ" + valid.substr(2)},
        {"cut short", valid.substr(0, valid.size() - 32)},
        {"count beyond the bytes", Encipher(Bytes().str("0.8.2.320").u32(0xFFFFFFFF).bytes())},
        {"fewer records than counted",
         Encipher(Bytes().str("0.8.2.320").u32(2).bytes() + Decipher(valid).substr(14))},
        {"interval count",
         Encipher(Bytes().raw(header).u16(0).u32(0x10000000).raw(std::string(200, '\0')).bytes())},
        {"string length", Encipher(Bytes()
                                       .raw(header)
                                       .u16(0)
                                       .u32(0)
                                       .u16(0)
                                       .u8(0xFF)
                                       .u16(0xFFFF)
                                       .u32(0x7FFFFFFF)
                                       .raw(std::string(200, '\0'))
                                       .bytes())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto scheduler = Loaded(c.text, FALSE);
        EXPECT_EQ(scheduler->GetCount(), 0);
        EXPECT_FALSE(scheduler->IsIncompatible());
        // A failed load is not flagged as incompatible, yet the text is still kept for the next
        // save.
        EXPECT_EQ(scheduler->SaveToString(kKey), c.text);
    }

    // Another key reads garbage: whatever it makes of it, nothing is loaded and the text stays.
    CScheduler otherKey;
    // Its return value is not checked, since a wrong key may decipher into anything.
    otherKey.LoadFromString(valid, "another key");
    EXPECT_EQ(otherKey.GetCount(), 0);
    EXPECT_EQ(otherKey.SaveToString("another key"), valid);

    // No key: nothing is stored or read.
    EXPECT_EQ(source.SaveToString(""), "");
    CScheduler noKey;
    EXPECT_FALSE(noKey.LoadFromString(valid, ""));
    EXPECT_EQ(noKey.GetCount(), 0);
}
