/*
 * Checks the exact message and position of each refusal: syntax errors found by Expression::parse,
 * with analyse required to agree, and errors that appear only during evaluation, such as unknown
 * names, division by zero, int64 overflow, mismatched operand kinds and bad dates. A fuzz loop
 * joins random language pieces or random bytes made valid UTF-8, and asks only for a value or an
 * error whose position is in range. A final test replays inputs that once crashed, including
 * nesting refused at depth 101 and flat chains of 100001 operands that must still evaluate.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/runtime/expr/expression.h"
#include "host/runtime/text/utf8.h"
#include "tests/expr/map_resolver.h"

namespace host::expr {
namespace {

using testing::MapResolver;
using testing::outcome;

// position counts characters from 1, not bytes.
struct Refusal {
  std::string expression;
  std::size_t position;
  const char* message;
};

// An unclosed quote points at its opening quote, a missing operand at the operator, and a stray
// ')' at itself. "Opérateur manquant" points at the start of the second operand: "1 2" at 3,
// "f(1)" at the '(' in place 2, and "1e300" at the 'e'. In "é" + 1 ; 2 the ';' is character 9,
// though it is byte 10.
TEST(Refusals, SyntaxErrorsGiveExactMessageAndPosition) {
  const Refusal cases[] = {
      {R"("abc)", 1, "guillemet non fermé"},
      {R"("a" + "b)", 7, "guillemet non fermé"},
      {R"("il dit ""oui)", 1, "guillemet non fermé"},
      {"1 +", 3, "opérateur sans opérande"},
      {"* 2", 1, "opérateur sans opérande"},
      {"1 + * 2", 3, "opérateur sans opérande"},
      {"(1 + )", 4, "opérateur sans opérande"},
      {"-", 1, "opérateur sans opérande"},
      {"A &&", 3, "opérateur sans opérande"},
      {"()", 1, "parenthèses vides"},
      {"2 * ( )", 5, "parenthèses vides"},
      {"(1+2", 1, "parenthèse non fermée"},
      {"((1)", 1, "parenthèse non fermée"},
      {"(", 1, "parenthèse non fermée"},
      {"1+2)", 4, "parenthèse fermante en trop"},
      {")", 1, "parenthèse fermante en trop"},
      {R"(IDENT="F0042")", 6, "opérateur « = » inconnu : écrire « == » pour comparer"},
      {"= 1", 1, "opérateur « = » inconnu : écrire « == » pour comparer"},
      {"(A = 1)", 4, "opérateur « = » inconnu : écrire « == » pour comparer"},
      {"1 # 2", 3, "caractère inattendu : « # »"},
      {R"("é" + 1 ; 2)", 9, "caractère inattendu : « ; »"},  // positions count characters, not bytes
      {"prix€", 5, "caractère inattendu : « € »"},
      {"f(1)", 2, "opérateur manquant"},  // no function calls
      {"1 2", 3, "opérateur manquant"},
      {"1e300", 2, "opérateur manquant"},  // no exponents
      {R"("a" "b")", 5, "opérateur manquant"},
      {"(1 2)", 4, "opérateur manquant"},
      {"A & B", 3, "opérateur « & » inconnu : écrire « && »"},
      {"A | B", 3, "opérateur « | » inconnu : écrire « || »"},
      {"12.", 3, "chiffre attendu après le point décimal"},
      {"12.x", 3, "chiffre attendu après le point décimal"},
      {".5", 1, "caractère inattendu : « . »"},
      {"99999999999999999999", 1, "nombre trop grand : 99999999999999999999"},
      {"T.", 3, "nom de champ attendu après « . »"},
      {"T.1", 3, "nom de champ attendu après « . »"},
      {"A->", 4, "nom de table attendu après « -> »"},
      {"lpers->forma", 13, "nom de champ attendu après « LPERS->FORMA »"},
      {"", 1, "expression vide"},
      {"   ", 1, "expression vide"},
  };
  for (const Refusal& c : cases) {
    auto parsed = Expression::parse(c.expression);
    ASSERT_FALSE(parsed) << c.expression;
    EXPECT_EQ(parsed.error().position, c.position) << c.expression;
    EXPECT_EQ(parsed.error().message, c.message) << c.expression;

    // analyse must refuse the same inputs with the same message; the position is checked only
    // through parse.
    Error error;
    EXPECT_FALSE(analyse(c.expression, &error)) << c.expression;
    EXPECT_EQ(error.message, c.message) << c.expression;
  }
  // analyse can be called without an Error and still reports the refusal.
  EXPECT_FALSE(analyse("1 +"));  // the error is optional

  // text() wraps the position and the message; "ABCDEFGHIJ+" is 11 characters, so the quote is at
  // 12.
  auto unclosed = Expression::parse(R"(ABCDEFGHIJ+"x)");
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().text(), "Expression invalide (position 12) : guillemet non fermé");

  // On success analyse leaves the Error it was given untouched, both the position 9 and the
  // message.
  Error untouched{9, "avant"};
  EXPECT_TRUE(analyse(R"("Votre facture n° "+I_VNTEFAC.NUMERO_DOC)", &untouched));
  EXPECT_EQ(untouched.message, "avant");
}

// Every case parses and passes analyse, then fails in evaluate. An unknown name points at the
// start of the name: in "n° " + i_vntefac… the 'i' is character 9. Other errors point at the
// operator: the '/' at 4, the '+' at 21 after 19 digits and a space, the unary '-' at 1.
// 3037000500 squared just exceeds 2^63 − 1. An empty Date{} and 30 February give different
// messages, and shifts past the calendar report "date hors limites" rather than overflow.
TEST(Refusals, EvaluationErrorsGiveExactMessageAndPosition) {
  MapResolver resolver{{"D", Value(Date{2026, 12, 6})}, {"VIDE", Value(Date{})},
                       {"MAUVAISE", Value(Date{2026, 2, 30})}, {"T", Value("abc")}};
  const Refusal cases[] = {
      {"I_VNTEFAC.NUMERO_DOX", 1, "nom inconnu : I_VNTEFAC.NUMERO_DOX"},
      {"\"n° \" + i_vntefac.numero_dox", 9, "nom inconnu : I_VNTEFAC.NUMERO_DOX"},
      {"lpers->forma.cofox", 1, "nom inconnu : LPERS->FORMA.COFOX"},
      {"10 / 0", 4, "division par zéro"},
      {"1.5 / 0.0", 5, "division par zéro"},
      {"10 / (5 - 5)", 4, "division par zéro"},
      {"9223372036854775807 + 1", 21, "dépassement de capacité"},
      {"-9223372036854775807 - 2", 22, "dépassement de capacité"},
      {"3037000500 * 3037000500", 12, "dépassement de capacité"},
      {"(-9223372036854775807 - 1) / -1", 28, "dépassement de capacité"},
      {"-(-9223372036854775807 - 1)", 1, "dépassement de capacité"},
      {"T - 1", 3, "opération « - » impossible entre un texte et un entier"},
      {"T * 2", 3, "opération « * » impossible entre un texte et un entier"},
      {"2 / T", 3, "opération « / » impossible entre un entier et un texte"},
      {"\"5\" * 2", 5, "opération « * » impossible entre un texte et un entier"},
      {"-T", 1, "opération « - » impossible sur un texte"},
      {"-D", 1, "opération « - » impossible sur une date"},
      {"D + D", 3, "opération « + » impossible entre une date et une date"},
      {"D * 2", 3, "opération « * » impossible entre une date et un entier"},
      {"D + 1.5", 3, "opération « + » impossible entre une date et un nombre décimal"},
      {"1 - D", 3, "opération « - » impossible entre un entier et une date"},
      {"VIDE + 1", 6, "date vide dans un calcul"},
      {"D - VIDE", 3, "date vide dans un calcul"},
      {"MAUVAISE + 1", 10, "date invalide dans un calcul"},
      {"D + 3000000", 3, "date hors limites"},
      {"D - 9223372036854775807", 3, "date hors limites"},
      {"D + 9223372036854775807", 3, "date hors limites"},
  };
  for (const Refusal& c : cases) {
    auto parsed = Expression::parse(c.expression);
    ASSERT_TRUE(parsed) << c.expression << " : " << parsed.error().text();
    EXPECT_TRUE(analyse(c.expression)) << c.expression;  // well-formed, fails only when evaluated
    auto value = parsed->evaluate(resolver);
    ASSERT_FALSE(value) << c.expression << " gave " << value->text();
    EXPECT_EQ(value.error().position, c.position) << c.expression;
    EXPECT_EQ(value.error().message, c.message) << c.expression;
  }
}

// Random inputs built from pieces of the language, plus random bytes made
// valid UTF-8 as the host does: each must give a value or an error, never a crash.
TEST(Fuzz, RandomInputsGiveValueOrError) {
  // These fragments mix valid syntax with lone quotes, '=', '&', '€', a backslash and a newline,
  // so random joins reach both parse failures and successful evaluations.
  static const char* const kPieces[] = {
      "\"", "\"\"", "\"a\"", "\"é\"", "a", "I", "i", "$DATE", "T.F", "A->B.C", "->", ".", "(", ")", "+",
      "-",  "*",    "/",     "=",     "==", "!=", "!", "<", "<=", ">", ">=", "&&", "||", "&", "|", "0",
      "1",  "9223372036854775807", "2.5", "0.0", " ", "  ", "\n", "€", "#", "D", "VIDE", "\\", ",", ";"};
  // Some pieces are defined names, so that evaluation can succeed and also meet an empty date.
  MapResolver resolver{{"A", Value(1)},        {"I", Value(2)},           {"T.F", Value("x")},
                       {"D", Value(Date{2026, 12, 6})}, {"VIDE", Value(Date{})},   {"$DATE", Value(Date{2026, 1, 1})},
                       {"A->B.C", Value(0.5)}};
  // The fixed seed draws the same 4000 inputs on every run, so a failure can be reproduced.
  std::mt19937 random(20261207);
  int values = 0;
  int errors = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string input;
    // One round in five uses up to 23 random bytes passed through to_valid_utf8; the others join
    // up to 15 pieces.
    if (round % 5 == 4) {
      std::string bytes;
      const int n = static_cast<int>(random() % 24);
      for (int i = 0; i < n; ++i) bytes += static_cast<char>(random() % 256);
      input = text::to_valid_utf8(bytes);
    } else {
      const int n = static_cast<int>(random() % 16);
      for (int i = 0; i < n; ++i) input += kPieces[random() % std::size(kPieces)];
    }
    // The bounds below are counted in characters, the same unit as error positions.
    const std::size_t characters = text::length(input);
    auto parsed = Expression::parse(input);
    // analyse and parse must agree on every input, not only on the table above.
    ASSERT_EQ(analyse(input), parsed.ok()) << input;
    if (!parsed) {
      ++errors;
      EXPECT_FALSE(parsed.error().message.empty()) << input;
      EXPECT_GE(parsed.error().position, 1u) << input;
      // A parse error may point one place past the end: "" gives 1 with 0 characters, and "A->"
      // gives 4 with 3.
      EXPECT_LE(parsed.error().position, characters + 1) << input;
      continue;
    }
    auto value = parsed->evaluate(resolver);
    if (value) {
      ++values;
      (void)value->text();
    } else {
      ++errors;
      EXPECT_FALSE(value.error().message.empty()) << input;
      // An evaluation error always points at a name or an operator inside the text, so at most at
      // the last character.
      EXPECT_LE(value.error().position, characters) << input;
    }
  }
  // Both roads must have been taken for the loop to mean anything.
  EXPECT_GT(values, 50);
  // These thresholds make sure the random inputs reach both outcomes instead of failing nearly
  // always.
  EXPECT_GT(errors, 100);
}

// Inputs that crashed in the past (stack exhaustion, overflow in the calendar,
// reading past the end of the text), kept so that they stay fixed.
TEST(PastCrashes, InputsThatCrashedInThePast) {
  MapResolver resolver{{"D", Value(Date{2026, 12, 6})}};

  // The 101st opening parenthesis is refused, so 100 levels of nesting are allowed; unary '-' and
  // '!' share the same limit, while 50 levels still evaluate to 1.
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(outcome(deep, resolver), "refusé 101 : expression trop imbriquée");
  EXPECT_EQ(outcome(std::string(100000, '-') + "1", resolver), "refusé 101 : expression trop imbriquée");
  EXPECT_EQ(outcome(std::string(100000, '!') + "1", resolver), "refusé 101 : expression trop imbriquée");
  EXPECT_EQ(outcome(std::string(50, '(') + "1" + std::string(50, ')'), resolver), "1");

  // Long flat chains are fine: a message of many pieces, a filter of many tests.
  std::string sum = "0";
  // Flat chains of 100001 operands must evaluate fully; each "D==0" is false, so the whole '||'
  // chain gives 0.
  std::string product = "1";
  std::string alternatives = "0";
  for (int i = 0; i < 100000; ++i) {
    sum += "+1";
    product += "*1";
    alternatives += "||D==0";
  }
  EXPECT_EQ(outcome(sum, resolver), "100000");
  EXPECT_EQ(outcome(product, resolver), "1");
  EXPECT_EQ(outcome(alternatives, resolver), "0");

  // Adding the int64 maximum, or subtracting the int64 minimum, reports "date hors limites" at the
  // operator in place 3 instead of overflowing.
  EXPECT_EQ(outcome("D + 9223372036854775807", resolver), "erreur 3 : date hors limites");
  EXPECT_EQ(outcome("D - (-9223372036854775807 - 1)", resolver), "erreur 3 : date hors limites");
  EXPECT_EQ(outcome("\"", resolver), "refusé 1 : guillemet non fermé");
  // The middle pair reads as an escaped quote inside a text that never closes, so the error points
  // at the first quote.
  EXPECT_EQ(outcome("\"\"\"", resolver), "refusé 1 : guillemet non fermé");
  EXPECT_EQ(outcome("A-", resolver), "refusé 2 : opérateur sans opérande");
  // Position 5 is one past the end of "A->B", where the field name should begin.
  EXPECT_EQ(outcome("A->B", resolver), "refusé 5 : nom de champ attendu après « A->B »");
  EXPECT_EQ(outcome("1.", resolver), "refusé 2 : chiffre attendu après le point décimal");
  // 'é' is accepted as a name character and upper-cased to É, so the input parses and fails only
  // when looked up, unlike '€'.
  EXPECT_EQ(outcome("é", resolver), "erreur 1 : nom inconnu : É");
  // Control characters are refused with their decimal code; the length argument keeps the NUL
  // byte, which a C string would cut off.
  EXPECT_EQ(outcome(std::string("1\0+2", 4), resolver), "refusé 2 : caractère de contrôle inattendu (code 0)");
  EXPECT_EQ(outcome("1\x1b+2", resolver), "refusé 2 : caractère de contrôle inattendu (code 27)");
}

}  // namespace
}  // namespace host::expr
