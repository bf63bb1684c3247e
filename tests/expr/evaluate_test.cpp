/*
 * Tests that expressions parse once and then evaluate against a MapResolver, checking each result
 * as the single string outcome() returns: the value's text, or "erreur" or "refusé" followed by a
 * position and a message. The cases cover text joining, variable, field and link names in any
 * case, integer and decimal arithmetic and precedence, date shifts and differences, comparisons,
 * short-circuit logic and the zero test that filters apply. Other checks read names() after
 * parsing and show that a copied Expression evaluates like the original. The resolver looks up
 * Name::text unchanged against upper-case keys, so lower-case inputs such as "i" resolve only
 * because the parser stores names in upper case.
 */
#include <gtest/gtest.h>

#include "host/runtime/expr/expression.h"
#include "tests/expr/map_resolver.h"

namespace host::expr {
namespace {

using testing::MapResolver;
using testing::outcome;

// One row of a table: the input text and the exact string outcome() must return for it.
struct Case {
  const char* expression;
  const char* expected;  // value as text, or the error as outcome() writes it
};

// EXPECT_EQ carries on after a mismatch, so the expression is streamed into the message to name
// each failing row.
void check_all(std::initializer_list<Case> cases, MapResolver& resolver) {
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression, resolver), c.expected) << c.expression;
}

// The subject line as a mail template builds it; a date joined to text prints as DD/MM/YYYY, so
// 2026-12-06 gives "06/12/2026".
TEST(Evaluate, InvoiceSubjectFromTags) {
  MapResolver resolver{{"I_VNTEFAC.NUMERO_DOC", Value("F2026-0042")},
                       {"I_VNTEFAC.DATE_CREATION", Value(Date{2026, 12, 6})}};
  auto parsed = Expression::parse(
      R"("Votre facture n° "+I_VNTEFAC.NUMERO_DOC+" du "+I_VNTEFAC.DATE_CREATION)");
  ASSERT_TRUE(parsed) << parsed.error().text();
  auto value = parsed->evaluate(resolver);
  ASSERT_TRUE(value) << value.error().text();
  EXPECT_EQ(value->kind(), Value::Kind::Text);
  EXPECT_EQ(value->text(), "Votre facture n° F2026-0042 du 06/12/2026");

  // names() keeps the order of appearance; a Field name splits into the table in first and the
  // field name, while text keeps the upper-case dotted form that lookup uses.
  ASSERT_EQ(parsed->names().size(), 2u);
  EXPECT_EQ(parsed->names()[0].kind, Name::Field);
  EXPECT_EQ(parsed->names()[0].first, "I_VNTEFAC");
  EXPECT_EQ(parsed->names()[0].field, "NUMERO_DOC");
  EXPECT_EQ(parsed->names()[1].text, "I_VNTEFAC.DATE_CREATION");
}

// One resolver for every case: variables, fields, links, dates, numbers and texts.
TEST(Evaluate, TextsNamesArithmeticDatesAndComparisons) {
  // Keys are upper case only, and "CLIENT.NOM_É" shows that the accented letter is upper-cased
  // too.
  MapResolver resolver{{"I", Value(3)},
                       {"$DATE", Value(Date{2026, 12, 7})},
                       {"VDATE_RELANCE", Value(Date{2027, 1, 15})},
                       {"LPERS->FORMA.COFOR", Value("FOR-12")},
                       {"CLIENT.NOM_É", Value("Dupré")},
                       {"D", Value(Date{2026, 12, 6})},
                       {"FIN", Value(Date{2027, 1, 31})},
                       {"B", Value(Date{2024, 2, 28})},
                       {"IDENT", Value("F0042")},
                       {"MONTANT", Value(120.5)},
                       {"NB", Value(10)},
                       {"A", Value(1)}};
  // Numbers print with a decimal comma and no trailing zeros: 12.5 gives "12,5", 3.0 gives "3",
  // and 1/3 gives six decimals. 6/2 stays the integer 3, while 7/2 becomes 3,5. D + 26 runs from 6
  // December through the 31 to 1 January. FIN - D counts 25 days left in December plus 31, giving
  // 56. 9223372036854775806 + 1 reaches exactly the int64 maximum without overflow.
  check_all({
                // Text literals are taken as written.
                {R"("C:\m\lettre.TR"+i)", R"(C:\m\lettre.TR3)"},  // no backslash escapes
                {R"("Commande ""urgente""")", R"(Commande "urgente")"},
                {R"("""")", R"(")"},
                {R"("")", ""},
                {R"("été à Noël – 5 €")", "été à Noël – 5 €"},
                {"\"ligne 1\r\nligne 2\"", "ligne 1\r\nligne 2"},
                {R"("[# pas un jeton #]")", "[# pas un jeton #]"},
                {R"("a" + "" + "b")", "ab"},
                {R"("1" + 2)", "12"},
                {R"(1 + 2 + "a")", "3a"},  // left to right: the sum comes first
                {R"("a" + 1 + 2)", "a12"},
                {R"("x" + 12.5 + "/" + 3.0)", "x12,5/3"},
                // Names of variables, fields and links, whatever their case.
                {"i", "3"},
                {"I * 2", "6"},
                {"$date", "07/12/2026"},
                {"vdate_relance", "15/01/2027"},
                {"LPERS->FORMA.COFOR", "FOR-12"},
                {"lpers->forma.cofor + \"!\"", "FOR-12!"},
                {"client.nom_é", "Dupré"},
                // Arithmetic and precedence.
                {"1+2*3", "7"},
                {"(1+2)*3", "9"},
                {"10-4-3", "3"},  // left associative
                {"100/10/5", "2"},
                {"7/2", "3,5"},
                {"6/2", "3"},
                {"-7/2", "-3,5"},
                {"2*-3", "-6"},
                {"--3", "3"},
                {"-(2+3)*2", "-10"},
                {"1.5+1", "2,5"},
                {"0.1*3", "0,3"},
                {"1/3", "0,333333"},
                {"2.50 * 4", "10"},
                {"9223372036854775806 + 1", "9223372036854775807"},
                {"1+1==2 && 3>2", "1"},
                {"1 < 2 == 1", "1"},
                {"!1+1", "1"},  // (!1)+1
                {"!(1+1)", "0"},
                {"1 || 0 && 0", "1"},  // && binds tighter
                {"(1 || 0) && 0", "0"},
                // Dates shift and subtract.
                {"D + 1", "07/12/2026"},
                {"1 + D", "07/12/2026"},
                {"D + 26", "01/01/2027"},
                {"D - 6", "30/11/2026"},
                {"B + 1", "29/02/2024"},
                {"B + 2", "01/03/2024"},
                {"FIN - D", "56"},
                {"D - FIN", "-56"},
                {"\"le \" + D", "le 06/12/2026"},
                {"D + \" au \" + FIN", "06/12/2026 au 31/01/2027"},
                {"D < FIN", "1"},
                {"D + 56 == FIN", "1"},
                {"D == \"06/12/2026\"", "1"},  // a date and a text compare as texts
                // Comparisons of numbers, dates and texts.
                {R"(IDENT=="F0042")", "1"},
                {R"(ident == "F0043")", "0"},
                {R"(IDENT != "F0043")", "1"},
                {R"(IDENT == "f0042")", "0"},  // case-sensitive
                {"2 < 10", "1"},               // numbers by value
                {R"("2" < "10")", "0"},        // texts byte by byte
                {"MONTANT >= 120.5", "1"},
                {"MONTANT > NB", "1"},
                {"NB == 10.0", "1"},
                {"NB <= 9", "0"},
                {R"(NB == "10")", "1"},  // a number and a text compare as texts
                {R"(NB < "9")", "1"},
                {R"("é" > "z")", "1"},   // UTF-8 order: accented letters after ASCII
                {R"("abc" < "abd")", "1"},
                {R"("" < "a")", "1"},
                // Logic stops once the outcome is known.
                {"A || INCONNU", "1"},
                {"0 && INCONNU", "0"},
                {"A && INCONNU", "erreur 6 : nom inconnu : INCONNU"},
                {"0 || INCONNU", "erreur 6 : nom inconnu : INCONNU"},
            },
            resolver);
  // The sum stays a Date value; it turns into text only when printed or joined.
  auto shifted = evaluate("D + 1", resolver);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->kind(), Value::Kind::Date);
  EXPECT_EQ(shifted->as_date(), (Date{2026, 12, 7}));
  // names() removes duplicates by their upper-case text: "I" comes before the final "i", so it
  // appears once, and the four names keep their first-seen order.
  auto parsed = Expression::parse("lPers->Forma.CoFor == I && $Date > VDATE_RELANCE || i");
  ASSERT_TRUE(parsed);
  const auto& names = parsed->names();
  ASSERT_EQ(names.size(), 4u);  // "i" and "I" are the same name
  EXPECT_EQ(names[0], (Name{Name::Link, "LPERS", "FORMA", "COFOR", "LPERS->FORMA.COFOR"}));
  EXPECT_EQ(names[1], (Name{Name::Plain, "I", "", "", "I"}));
  EXPECT_EQ(names[2], (Name{Name::Plain, "$DATE", "", "", "$DATE"}));
  EXPECT_EQ(names[3].text, "VDATE_RELANCE");
}

// An empty text is not zero for equals_zero, so VIDE keeps the record, yet !, && and || treat it
// as false: !"" gives 1 and "x" && "" gives 0.
TEST(Evaluate, TruthOfResultsForFilters) {
  MapResolver resolver{{"IDENT", Value("F0042")}, {"VIDE", Value("")}};
  const struct {
    const char* expression;
    bool rejected;  // the filter rejects the record when the value equals 0
  } cases[] = {
      {R"(IDENT=="F0042")", false}, {R"(IDENT=="F0043")", true}, {"1", false},   {"0", true},
      {"0.0", true},                {"2-2", true},               {"!VIDE", false}, {"VIDE", false},
  };
  for (const auto& c : cases) {
    auto value = evaluate(c.expression, resolver);
    ASSERT_TRUE(value) << c.expression;
    EXPECT_EQ(value->equals_zero(), c.rejected) << c.expression;
  }
  check_all({{"!\"\"", "1"}, {"!\"x\"", "0"}, {"0 || \"x\"", "1"}, {"\"x\" && \"\"", "0"}}, resolver);
}

// Each evaluate asks the resolver again, so values changed between rounds change the text.
// decimal_text formats the expected total: i=1 gives "2,5" and i=2 gives "5".
TEST(Evaluate, ParsedOnceEvaluatedManyTimes) {
  MapResolver resolver;
  auto parsed = Expression::parse(R"("Dossier " + NUM + " : " + (TOTAL * 2))");
  ASSERT_TRUE(parsed);
  // The copy is taken before any evaluation and must give the same text on every round.
  const Expression copy = *parsed;  // value type: copies evaluate alike
  for (int i = 0; i < 3; ++i) {
    resolver.set("NUM", Value(i));
    resolver.set("TOTAL", Value(1.25 * i));
    const std::string expected = "Dossier " + std::to_string(i) + " : " + decimal_text(2.5 * i);
    auto a = parsed->evaluate(resolver);
    auto b = copy.evaluate(resolver);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text(), expected);
    EXPECT_EQ(b->text(), expected);
  }
  // text() returns the source exactly as written, spaces and parentheses included.
  EXPECT_EQ(copy.text(), R"("Dossier " + NUM + " : " + (TOTAL * 2))");

  // An evaluation that fails leaves the expression usable once the name exists.
  MapResolver partial{{"NUM", Value(7)}};
  // NUM is found and the evaluation stops at TOTAL, the first name that is missing.
  auto failed = parsed->evaluate(partial);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "nom inconnu : TOTAL");
  partial.set("TOTAL", Value(1));
  auto again = parsed->evaluate(partial);
  ASSERT_TRUE(again);
  // With TOTAL = 1, an integer, the product prints as "2" and not "2,0".
  EXPECT_EQ(again->text(), "Dossier 7 : 2");
}

}  // namespace
}  // namespace host::expr
