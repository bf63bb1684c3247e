// Values of the expression language: text, integer, decimal and date, with
// their French text forms.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace host::expr {

/// A calendar date. {0, 0, 0} is the empty date of an unset host variable.
struct Date {
  int year = 0;   // 1..9999 for a valid date
  int month = 0;  // 1..12
  int day = 0;    // 1..31, within the month

  /// True for a real calendar date of years 1 to 9999.
  bool valid() const;
  /// True for the empty date {0, 0, 0}.
  bool empty() const { return year == 0 && month == 0 && day == 0; }
  /// Days since 01/01/1970 (negative before); only meaningful when valid().
  std::int64_t days() const;
  /// The date `days` days after 01/01/1970; std::nullopt outside years 1 to 9999.
  static std::optional<Date> from_days(std::int64_t days);
  /// Reads "dd/mm/yyyy" (exactly that shape); std::nullopt when malformed or not a real date.
  static std::optional<Date> parse(std::string_view text);
  /// "dd/mm/yyyy"; "" for the empty date.
  std::string text() const;

  friend bool operator==(const Date&, const Date&) = default;
};

/// One value: what a literal, a name or an operation yields.
class Value {
 public:
  enum class Kind { Text, Integer, Decimal, Date };

  /// The empty text.
  Value() = default;
  Value(std::string text) : data_(std::move(text)) {}       // NOLINT: implicit on purpose
  Value(std::string_view text) : data_(std::string(text)) {}  // NOLINT
  Value(const char* text) : data_(std::string(text)) {}       // NOLINT
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I number) : data_(static_cast<std::int64_t>(number)) {}  // NOLINT
  Value(double number) : data_(number) {}                          // NOLINT
  Value(Date date) : data_(date) {}                                // NOLINT
  Value(bool) = delete;  // truth values are the integers 1 and 0

  Kind kind() const { return static_cast<Kind>(data_.index()); }

  /// The French text form: texts as they are, integers plain, decimals with a
  /// comma and at most 6 decimals ("12,5", "3"), dates "dd/mm/yyyy".
  std::string text() const;
  /// Appends the French text form to out (no temporary string).
  void append_text(std::string& out) const;
  /// The stored text when kind() is Text, nullptr otherwise.
  const std::string* if_text() const { return std::get_if<std::string>(&data_); }
  std::string* if_text() { return std::get_if<std::string>(&data_); }
  /// The stored date when kind() is Date, nullptr otherwise.
  const Date* if_date() const { return std::get_if<Date>(&data_); }
  /// The stored integer or decimal, nullptr for other kinds.
  const std::int64_t* if_integer() const { return std::get_if<std::int64_t>(&data_); }
  const double* if_decimal() const { return std::get_if<double>(&data_); }

  /// The integer: integers as they are, decimals truncated, texts holding an
  /// integer (" -12 "); std::nullopt for dates, other texts and out-of-range decimals.
  std::optional<std::int64_t> as_integer() const;
  /// The number: integers and decimals, texts holding a number with "," or "."
  /// ("12,5", "12.5"); std::nullopt for dates and other texts.
  std::optional<double> as_decimal() const;
  /// The date: dates as they are, texts "dd/mm/yyyy"; std::nullopt otherwise.
  std::optional<Date> as_date() const;

  /// False for integer or decimal 0, the empty text and the empty date; true otherwise.
  bool is_true() const;
  /// True when the value is the number 0: integer or decimal 0, or a text that
  /// holds a zero number ("0", "0,00"). The empty text and dates are not 0.
  bool equals_zero() const;

  /// Same kind and same content (no conversion: Value(1) != Value("1")).
  friend bool operator==(const Value&, const Value&) = default;

 private:
  // Order matters: it is the order of Kind.
  std::variant<std::string, std::int64_t, double, Date> data_;
};

/// French text form of a decimal number: "12,5", "3", "-0,000001", rounded to 6 decimals.
std::string decimal_text(double number);

}  // namespace host::expr
