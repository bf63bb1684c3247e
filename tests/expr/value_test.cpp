/*
 * Checks how expression values print in French form, how dates map to a day count and to
 * dd/mm/yyyy text, which values count as true or as zero, and how values convert to integers,
 * decimals and dates. Each test builds values directly and compares results against literal
 * expectations, sharing no state.
 */
#include <gtest/gtest.h>

#include "host/runtime/expr/value.h"

namespace host::expr {
namespace {

TEST(ValueText, FrenchFormsOfEachKind) {
  const struct {
    Value value;
    const char* expected;
  } cases[] = {
      {Value(42), "42"},
      {Value(-7), "-7"},
      {Value(12.5), "12,5"},
      {Value(3.0), "3"},
      {Value(0.1), "0,1"},
      {Value(1.23456789), "1,234568"},  // rounded to 6 decimals
      {Value(2.0000004), "2"},          // rounding leaves no fraction
      {Value(-0.0000001), "0"},         // no "-0"
      {Value(-12.75), "-12,75"},
      {Value(1e15), "1000000000000000"},
      {Value(Date{2026, 12, 6}), "06/12/2026"},
      {Value(Date{1, 1, 1}), "01/01/0001"},
      {Value(Date{}), ""},
      {Value("Réf. « été »"), "Réf. « été »"},
      {Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.text(), c.expected);

  std::string out = "n° ";
  // append_text adds to what the string already holds, with no separator: "n° " then "12,5" then
  // "29/02/2024".
  Value(12.5).append_text(out);
  Value(Date{2024, 2, 29}).append_text(out);
  EXPECT_EQ(out, "n° 12,529/02/2024");
}

TEST(DateCalendar, DayCountsAndTextForms) {
  EXPECT_EQ((Date{1970, 1, 1}.days()), 0);
  // Days before 1 December 2026 total 334 (Jan 31 through Nov 30), plus 5 more to the 6th gives
  // 339.
  EXPECT_EQ((Date{2026, 12, 6}.days()) - (Date{2026, 1, 1}.days()), 339);
  EXPECT_EQ((Date{2025, 3, 1}.days()) - (Date{2024, 3, 1}.days()), 365);  // 2025 not leap
  EXPECT_EQ((Date{2024, 3, 1}.days()) - (Date{2023, 3, 1}.days()), 366);  // 29/02/2024
  // Covers both ends of the range, 1900 (no 29 February) and 2000 (a leap year); each date must
  // survive a day-count round trip and a text round trip.
  for (const Date d : {Date{1, 1, 1}, Date{1900, 2, 28}, Date{2000, 2, 29}, Date{2026, 12, 6}, Date{9999, 12, 31}}) {
    ASSERT_TRUE(Date::from_days(d.days()).has_value());
    EXPECT_EQ(*Date::from_days(d.days()), d);
    EXPECT_EQ(Date::parse(d.text()), d);
  }
  // One day past either end, or an extreme count, gives no date, so valid years run from 1 to
  // 9999.
  EXPECT_FALSE(Date::from_days(Date{9999, 12, 31}.days() + 1));
  EXPECT_FALSE(Date::from_days(Date{1, 1, 1}.days() - 1));
  EXPECT_FALSE(Date::from_days(INT64_MAX));
  EXPECT_FALSE(Date::from_days(INT64_MIN));

  // Refused: impossible days, a missing leading zero, day 00, month 13, letters, dashes, empty
  // text and a five-digit year.
  for (const char* bad : {"29/02/2025", "31/04/2026", "6/12/2026", "00/01/2026", "01/13/2026", "aa/bb/cccc",
                          "06-12-2026", "", "06/12/20266"}) {
    EXPECT_FALSE(Date::parse(bad)) << bad;
  }
  EXPECT_EQ(Date::parse("29/02/2024"), (Date{2024, 2, 29}));
}

TEST(ValueTruth, IsTrueAndEqualsZeroForFilters) {
  const struct {
    Value value;
    bool is_true;
    bool equals_zero;
  } cases[] = {
      {Value(0), false, true},        {Value(1), true, false},         {Value(-1), true, false},
      {Value(0.0), false, true},      {Value(0.5), true, false},       {Value(""), false, false},
      {Value("0"), true, true},       {Value("0,00"), true, true},     {Value("abc"), true, false},
      {Value(" "), true, false},      {Value(Date{}), false, false},   {Value(Date{2026, 1, 1}), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.is_true(), c.is_true) << c.value.text();
    EXPECT_EQ(c.value.equals_zero(), c.equals_zero) << c.value.text();
  }
}

TEST(ValueConversions, NumbersAndDatesFromText) {
  EXPECT_EQ(Value(" -12 ").as_integer(), -12);
  // A decimal becomes an integer by dropping its fraction, so 12.9 gives 12.
  EXPECT_EQ(Value(12.9).as_integer(), 12);
  EXPECT_EQ(Value("12,5").as_decimal(), 12.5);
  EXPECT_EQ(Value("12.5").as_decimal(), 12.5);
  EXPECT_FALSE(Value("12,5,1").as_decimal());
  EXPECT_FALSE(Value("douze").as_integer());
  // 1e300 does not fit an integer, so there is no result; a date has no integer form either.
  EXPECT_FALSE(Value(1e300).as_integer());
  EXPECT_FALSE(Value(Date{2026, 1, 1}).as_integer());
  EXPECT_EQ(Value("06/12/2026").as_date(), (Date{2026, 12, 6}));
  EXPECT_FALSE(Value(20261206).as_date());
}

}  // namespace
}  // namespace host::expr
