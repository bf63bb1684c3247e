/*
 * Implements Value's conversions and the date and number formatting they rely on. Dates are stored
 * as year, month and day and converted to and from a day count where 01/01/1970 is day 0, limited
 * to years 1 to 9999; as text they are dd/mm/yyyy, and an empty date is written as nothing.
 * Decimals print with at most six fractional digits, trailing zeros removed and a comma as
 * separator, while text read as a number takes either a comma or a point. The as_ conversions
 * return std::nullopt when a value cannot be read that way.
 */
#include "host/runtime/expr/value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace host::expr {
namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be 1 to 12; valid() relies on && to check the month before this indexing.
  return month == 2 && leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Proleptic Gregorian calendar, counted from 01/01/1970 (civil-day algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is shifted to begin in March so that the leap day falls last. Example, 01/01/1970: y
  // = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Rounds the division toward minus infinity, so negative years fall into the right 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Date civil_from_days(std::int64_t z) {
  z += 719468;
  // Same flooring as in days_from_civil, for counts before 0000-03-01; the steps below undo that
  // function's arithmetic.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

void append_padded(std::string& out, int number, int width) {
  if (number < 0) {
    out += '-';
    number = -number;
  }
  std::array<char, 16> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), number);
  const auto digits = static_cast<int>(end - buf.data());
  // Zeros go after the sign: year 5 with width 4 gives 0005, and -5 gives -0005.
  for (int i = digits; i < width; ++i) out += '0';
  out.append(buf.data(), end);
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A number written "[sign]digits[(,|.)digits]", spaces around allowed.
std::optional<double> read_number(std::string_view s) {
  // Rebuilds the number with a point for from_chars: " -12,50 " becomes -12.50, read as -12.5. A +
  // is dropped, and a separator needs digits both before and after it, so 12, and ,5 and 1,2,3 are
  // refused.
  s = trim_spaces(s);
  std::string plain;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') plain += '-';
    ++i;
  }
  std::size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      plain += c;
      ++digits;
    } else if ((c == ',' || c == '.') && !point && digits > 0) {
      plain += '.';
      point = true;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  // Also catches the empty text and a lone sign, where no digit was seen.
  if (digits == 0) return std::nullopt;
  double result = 0;
  auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), result);
  if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
  return result;
}

// "dd/mm/yyyy", nothing for the empty date.
void append_date(std::string& out, const Date& date) {
  if (date.empty()) return;
  append_padded(out, date.day, 2);
  out += '/';
  append_padded(out, date.month, 2);
  out += '/';
  append_padded(out, date.year, 4);
}

void append_decimal(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += std::isnan(number) ? "NaN" : (number > 0 ? "Inf" : "-Inf");
    return;
  }
  // Largest double in fixed form is 309 digits; 6 decimals, sign and point fit in 330.
  std::array<char, 330> buf{};
  // Rounds to six decimals before trimming: 0.1234567 prints 0,123457, 2.5 prints 2,5 and 3.0
  // prints 3.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), number, std::chars_format::fixed, 6);
  std::string_view digits(buf.data(), static_cast<std::size_t>(end - buf.data()));
  const auto point = digits.find('.');
  if (point != std::string_view::npos) {
    std::size_t last = digits.find_last_not_of('0');
    if (last == point) --last;  // nothing left after the point: drop it too
    digits = digits.substr(0, last + 1);
  }
  // A tiny negative such as -0.0000001 rounds to -0.000000, which trims to -0 and is shown as 0.
  if (digits == "-0") digits = "0";
  const std::size_t start = out.size();
  out += digits;
  // The comma is written only when the point survived the trimming; for 3.0 the point was cut
  // away.
  if (point != std::string_view::npos && point < digits.size()) out[start + point] = ',';
}

}  // namespace

bool Date::valid() const {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

std::int64_t Date::days() const {
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::optional<Date> Date::from_days(std::int64_t days) {
  // Bounds first, so that huge counts cannot overflow the calendar arithmetic.
  static const std::int64_t kFirst = days_from_civil(1, 1, 1);
  static const std::int64_t kLast = days_from_civil(9999, 12, 31);
  // Days outside 01/01/0001 to 31/12/9999 give no date, matching the years that valid() accepts.
  if (days < kFirst || days > kLast) return std::nullopt;
  return civil_from_days(days);
}

std::optional<Date> Date::parse(std::string_view text) {
  // Only the exact dd/mm/yyyy form with leading zeros; 1/2/2024 fails the length test.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t count) -> int {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      // -1 for a non-digit makes valid() refuse the date, since every field must be at least 1.
      if (text[i] < '0' || text[i] > '9') return -1;
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  // Characters 6 to 9 give the year, 3 to 4 the month and 0 to 1 the day, in the year, month, day
  // order that civil_from_days also builds.
  const Date date{number(6, 4), number(3, 2), number(0, 2)};
  if (!date.valid()) return std::nullopt;
  return date;
}

std::string Date::text() const {
  std::string out;
  append_date(out, *this);
  return out;
}

std::string decimal_text(double number) {
  std::string out;
  append_decimal(out, number);
  return out;
}

std::string Value::text() const {
  if (const auto* s = if_text()) return *s;
  std::string out;
  append_text(out);
  return out;
}

void Value::append_text(std::string& out) const {
  switch (kind()) {
    case Kind::Text:
      out += std::get<std::string>(data_);
      return;
    case Kind::Integer: {
      std::array<char, 24> buf{};
      // The longest int64, INT64_MIN, takes 20 characters with its sign, so 24 is enough.
      auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), std::get<std::int64_t>(data_));
      out.append(buf.data(), end);
      return;
    }
    case Kind::Decimal:
      append_decimal(out, std::get<double>(data_));
      return;
    case Kind::Date:
      append_date(out, std::get<Date>(data_));
      return;
  }
}

std::optional<std::int64_t> Value::as_integer() const {
  switch (kind()) {
    case Kind::Integer:
      return std::get<std::int64_t>(data_);
    case Kind::Decimal: {
      // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2; NaN fails the range test because
      // every comparison with NaN is false.
      const double d = std::trunc(std::get<double>(data_));
      // 2^63 is exactly representable; anything at or above it does not fit.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    case Kind::Text: {
      std::string_view s = trim_spaces(std::get<std::string>(data_));
      // from_chars takes - but not +, so a leading + is removed here; " 12 " gives 12, while 1.5
      // and the empty text give nothing.
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
      return n;
    }
    case Kind::Date:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> Value::as_decimal() const {
  switch (kind()) {
    case Kind::Integer:
      return static_cast<double>(std::get<std::int64_t>(data_));
    case Kind::Decimal:
      return std::get<double>(data_);
    case Kind::Text:
      // Text goes through read_number, so 3,5 gives 3.5 here, while as_integer refuses it.
      return read_number(std::get<std::string>(data_));
    case Kind::Date:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Date> Value::as_date() const {
  // Only a Date or text in dd/mm/yyyy form converts; numbers never become dates.
  if (const auto* d = std::get_if<Date>(&data_)) return *d;
  if (const auto* s = if_text()) return Date::parse(*s);
  return std::nullopt;
}

bool Value::is_true() const {
  switch (kind()) {
    case Kind::Text:
      return !std::get<std::string>(data_).empty();
    case Kind::Integer:
      return std::get<std::int64_t>(data_) != 0;
    case Kind::Decimal:
      return std::get<double>(data_) != 0.0;
    case Kind::Date:
      return !std::get<Date>(data_).empty();
  }
  return false;
}

bool Value::equals_zero() const {
  // Dates, even empty ones, are never zero; text is zero only when it reads as a number, so 0,0 is
  // zero and the empty text is not.
  if (kind() == Kind::Date) return false;
  const auto n = as_decimal();
  return n && *n == 0.0;
}

}  // namespace host::expr
