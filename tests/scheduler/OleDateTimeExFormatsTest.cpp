/*
 * Checks how Windows-style date pictures become strftime-style format strings, with "#" marking a
 * number printed without its leading zero. Also checks how the short and long formats are read
 * from the user's regional settings, with a default kept when a value is missing or unusable. Day
 * and month names must follow the default QLocale.
 */
#include "scheduler/OleDateTimeEx.h"

#include "tests/scheduler/SchedulerTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace corvanta::test;

// One letter gives the unpadded number and two letters the padded one. Three or four d or M give
// the short or full name, and t or tt gives %p. Quoted text is copied as it stands. A doubled
// quote outside quotes yields one quote, and an unterminated quote still copies the rest.
TEST(DateFormats, PicturesBecomeFormatStrings) {
    struct Case {
        std::string picture;
        std::string format;
    } cases[] = {
        {"M/d/yyyy", "%#m/%#d/%Y"},
        {"dd/MM/yy", "%d/%m/%y"},
        {"dddd, MMMM dd, yyyy", "%A, %B %d, %Y"},
        {"d 'de' MMMM 'de' yyyy", "%#d de %B de %Y"},
        {"d ''yy", "%#d '%y"},
        {"'It''s' d", "Its %#d"},
        {"HH:mm", "%H:%M"},
        {"h:mm tt", "%#I:%M %p"},
        {"H:m:s t", "%#H:%#M:%#S %p"},
        {"ddd MMM d y", "%a %b %#d %#y"},
        {"yyyy-MM-dd", "%Y-%m-%d"},
        {"dd.MM.yyyy 'г.'", "%d.%m.%Y г."},
        {"Dd", "D%#d"},
        {"'unterminated d", "unterminated d"},
        {std::string(190, '.') + "dddd dddd", std::string(190, '.') + "%A %a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COleDateTimeEx::ConvertDateFormat(c.picture), c.format) << c.picture;
    // With "#" in the format, the date prints as 3/5/2009 without leading zeros.
    EXPECT_EQ(Date(2009, 3, 5).FormatInvariant(COleDateTimeEx::ConvertDateFormat("M/d/yyyy").c_str()),
              "3/5/2009");
}

TEST(DateFormats, ShortAndLongFormatsComeFromTheRegionalSettings) {
    // These defaults are what the settings give before any value is written here.
    EXPECT_EQ(COleDateTimeEx::GetShortDateFormat(), "%m/%d/%Y");
    EXPECT_EQ(COleDateTimeEx::GetLongDateFormat(), "%A %B %d, %Y");

    SetRegionalValue("sShortDate", "dd.MM.yyyy");
    SetRegionalValue("sLongDate", "dddd, d. MMMM yyyy");
    EXPECT_EQ(COleDateTimeEx::GetShortDateFormat(), "%d.%m.%Y");
    EXPECT_EQ(COleDateTimeEx::GetLongDateFormat(), "%A, %#d. %B %Y");

    // Another type, or a value longer than its 200-byte buffer, leaves the default.
    platform::CRegKey key;
    // Overwriting the short format with a number exercises the check on the value's type.
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Control Panel\\International"), ERROR_SUCCESS);
    const DWORD number = 7;
    ASSERT_EQ(key.SetValue("sShortDate", REG_DWORD, &number, sizeof(number)), ERROR_SUCCESS);
    EXPECT_EQ(COleDateTimeEx::GetShortDateFormat(), "%m/%d/%Y");
    // 200 characters plus the terminator do not fit the 200-byte buffer, so the default stays; 199
    // characters fit and are converted.
    SetRegionalValue("sLongDate", std::string(200, 'd'));
    EXPECT_EQ(COleDateTimeEx::GetLongDateFormat(), "%A %B %d, %Y");
    SetRegionalValue("sLongDate", std::string(199, 'y'));
    EXPECT_EQ(COleDateTimeEx::GetLongDateFormat().substr(0, 6), "%Y%Y%Y");
}

TEST(DateFormats, MonthAndDayNamesInTheUserLanguage) {
    // Names follow the default QLocale at the time of the call. Indexes run 1 to 7 from Sunday,
    // and 0 or 8 give an empty text.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(COleDateTimeEx::GetDayName(1), "Sunday");
    EXPECT_EQ(COleDateTimeEx::GetDayName(7), "Saturday");
    EXPECT_EQ(COleDateTimeEx::GetMonthName(12), "December");
    EXPECT_EQ(COleDateTimeEx::GetDayName(0), "");
    EXPECT_EQ(COleDateTimeEx::GetDayName(8), "");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(COleDateTimeEx::GetDayName(1), "Sonntag");
    EXPECT_EQ(COleDateTimeEx::GetMonthName(3), "März");
}
