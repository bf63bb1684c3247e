/*
 * Recursive-descent parser that turns lexer tokens into a Tree whose nodes sit in one vector and
 * refer to each other by index. One token of lookahead is held in current_; each level takes its
 * operands from the next tighter level and stops on the first token it cannot use, leaving it for
 * the levels above. The binary levels share chain, which gathers all operators of one precedence
 * level into a single Chain node instead of nesting a pair per operator. Names are interned by
 * their text so that each appears once in Tree::names, and any error returns at once, discarding
 * the partial tree.
 */
#include "host/runtime/expr/parser.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "host/runtime/expr/lexer.h"

namespace host::expr {
namespace {

// Deep enough for any real expression, shallow enough for the stack.
constexpr int kMaxDepth = 100;

using Index = Result<std::uint32_t>;

// Built for one text: whole() moves tree_ out, so a Parser is not used again afterwards.
class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  // whole -> expression END
  Result<Tree> whole() {
    // Loads the first token; a lexer error there is returned before the test for an empty text.
    if (auto e = advance()) return *e;
    // Only spaces or nothing at all: reported at position 1.
    if (current_.kind == TokenKind::End) return syntax_error(1, "expression vide");
    Index root = expression(0);
    if (!root) return root.error();
    // A complete expression followed by more tokens, such as a b or a = b, is refused by
    // after_operand.
    if (current_.kind != TokenKind::End) return after_operand();
    tree_.root = *root;
    return std::move(tree_);
  }

 private:
  // Moves to the next token; the lexer's syntax error when there is none.
  std::optional<Error> advance() {
    Result<Token> token = lexer_.next();
    if (!token) return token.error();
    current_ = std::move(*token);
    return std::nullopt;
  }

  std::uint32_t add(Node node) {
    tree_.nodes.push_back(std::move(node));
    // Nodes are added after their children, so each operand index is smaller than its parent's and
    // the root is the last node added.
    return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
  }

  // A token that cannot follow a complete operand.
  Error after_operand() const {
    switch (current_.kind) {
      case TokenKind::Assign:
        return syntax_error(current_.position, "opérateur « = » inconnu : écrire « == » pour comparer");
      case TokenKind::Close:
        return syntax_error(current_.position, "parenthèse fermante en trop");
      default:
        return syntax_error(current_.position, "opérateur manquant");
    }
  }

  // One left-to-right level: operand { op operand }. `pending` is the position
  // of the operator that waits for this level's first operand (0: none).
  template <typename Next, typename Match>
  Index chain(std::size_t pending, Next next, Match match) {
    // pending reaches only the first operand; later operands get their own operator's position, so
    // 1 + * 2 reports the missing operand at the +.
    Index first = (this->*next)(pending);
    if (!first) return first;
    std::optional<Operator> op = match(current_.kind);
    // A lone operand passes through unchanged, so a by itself stays a Name node rather than a
    // one-operand chain.
    if (!op) return first;
    Node node;
    node.kind = Node::Kind::Chain;
    node.position = tree_.nodes[*first].position;
    node.operands.push_back({*first, Operator::Add, 0});
    while (op) {
      // The operator's position is kept before advancing, so an error about its right operand
      // points at the operator.
      const std::size_t position = current_.position;
      if (auto e = advance()) return *e;
      Index operand = (this->*next)(position);
      if (!operand) return operand;
      node.operands.push_back({*operand, *op, position});
      op = match(current_.kind);
    }
    node.reserve = reserve_for(node);
    return add(std::move(node));
  }

  // Room for the text a sum builds: its literal pieces plus a guess for the others.
  std::size_t reserve_for(const Node& chain) const {
    std::size_t bytes = 0;
    bool sum = false;
    for (const Operand& operand : chain.operands) {
      sum = sum || operand.op == Operator::Add;
      const Node& node = tree_.nodes[operand.node];
      const std::string* text = node.kind == Node::Kind::Literal ? node.literal.if_text() : nullptr;
      // Text literals count their exact size and every other operand 24 bytes: "Facture " + N
      // gives 8 + 24 = 32.
      bytes += text ? text->size() : 24;
    }
    return sum ? bytes : 0;
  }

  // expression -> or
  Index expression(std::size_t pending) { return disjunction(pending); }

  // or -> and { "||" and }
  Index disjunction(std::size_t pending) {
    // Each level calls the next tighter one, so || binds loosest and * / tightest: a || b && c
    // groups as a || (b && c).
    return chain(pending, &Parser::conjunction, [](TokenKind k) -> std::optional<Operator> {
      if (k == TokenKind::Or) return Operator::Or;
      return std::nullopt;
    });
  }

  // and -> comparison { "&&" comparison }
  Index conjunction(std::size_t pending) {
    return chain(pending, &Parser::comparison, [](TokenKind k) -> std::optional<Operator> {
      if (k == TokenKind::And) return Operator::And;
      return std::nullopt;
    });
  }

  // comparison -> additive { ("=="|"!="|"<"|"<="|">"|">=") additive }
  Index comparison(std::size_t pending) {
    // Comparisons chain like the other levels, so a < b < c is accepted as one Chain of three
    // operands.
    return chain(pending, &Parser::additive, [](TokenKind k) -> std::optional<Operator> {
      switch (k) {
        case TokenKind::Equal: return Operator::Equal;
        case TokenKind::NotEqual: return Operator::NotEqual;
        case TokenKind::Less: return Operator::Less;
        case TokenKind::LessEqual: return Operator::LessEqual;
        case TokenKind::Greater: return Operator::Greater;
        case TokenKind::GreaterEqual: return Operator::GreaterEqual;
        default: return std::nullopt;
      }
    });
  }

  // additive -> multiplicative { ("+"|"-") multiplicative }
  Index additive(std::size_t pending) {
    return chain(pending, &Parser::multiplicative, [](TokenKind k) -> std::optional<Operator> {
      if (k == TokenKind::Plus) return Operator::Add;
      if (k == TokenKind::Minus) return Operator::Subtract;
      return std::nullopt;
    });
  }

  // multiplicative -> unary { ("*"|"/") unary }
  Index multiplicative(std::size_t pending) {
    return chain(pending, &Parser::unary, [](TokenKind k) -> std::optional<Operator> {
      if (k == TokenKind::Star) return Operator::Multiply;
      if (k == TokenKind::Slash) return Operator::Divide;
      return std::nullopt;
    });
  }

  // unary -> ("-"|"!") unary | primary
  Index unary(std::size_t pending) {
    if (current_.kind != TokenKind::Minus && current_.kind != TokenKind::Not) return primary(pending);
    // depth_ counts nested unary operators and parentheses together, so 101 leading minus signs
    // are refused; it is decreased only on success, which is enough because any error ends the
    // parse.
    if (++depth_ > kMaxDepth) return syntax_error(current_.position, "expression trop imbriquée");
    Node node;
    node.kind = current_.kind == TokenKind::Minus ? Node::Kind::Negate : Node::Kind::Not;
    node.position = current_.position;
    if (auto e = advance()) return *e;
    // The operator's own position becomes pending, so a lone - reports "opérateur sans opérande"
    // at the minus.
    Index operand = unary(node.position);
    if (!operand) return operand;
    --depth_;
    node.index = *operand;
    return add(std::move(node));
  }

  // primary -> TEXT | INTEGER | DECIMAL | NAME | "(" expression ")"
  Index primary(std::size_t pending) {
    Node node;
    node.position = current_.position;
    switch (current_.kind) {
      case TokenKind::Text:
        // current_.text can be moved from because advance() overwrites current_ just after.
        node.literal = Value(std::move(current_.text));
        break;
      case TokenKind::Integer:
        node.literal = Value(current_.integer);
        break;
      case TokenKind::Decimal:
        node.literal = Value(current_.decimal);
        break;
      case TokenKind::Name:
        node.kind = Node::Kind::Name;
        node.index = name_index(std::move(current_.name));
        break;
      case TokenKind::Open:
        // Parentheses add no node of their own; parenthesis() returns the inner node.
        return parenthesis();
      default:
        return missing_operand(pending);
    }
    if (auto e = advance()) return *e;
    return add(std::move(node));
  }

  Index parenthesis() {
    const std::size_t open = current_.position;
    if (++depth_ > kMaxDepth) return syntax_error(open, "expression trop imbriquée");
    if (auto e = advance()) return *e;
    // Checked before parsing the inside, so () and a ( at the end get their own messages instead
    // of a missing operand.
    if (current_.kind == TokenKind::Close) return syntax_error(open, "parenthèses vides");
    if (current_.kind == TokenKind::End) return syntax_error(open, "parenthèse non fermée");
    Index inner = expression(0);
    if (!inner) return inner;
    // The inner expression ran to the end of the text: the message points back at the opening
    // parenthesis.
    if (current_.kind == TokenKind::End) return syntax_error(open, "parenthèse non fermée");
    if (current_.kind != TokenKind::Close) return after_operand();
    if (auto e = advance()) return *e;
    --depth_;
    // The inner node keeps the position of its first token, not that of the parenthesis.
    return inner;
  }

  // The current token cannot start an operand.
  Error missing_operand(std::size_t pending) const {
    // Inside an operator's right side the error goes to that operator, as in 1 + * 2 reported at
    // position 3.
    if (pending != 0) return syntax_error(pending, "opérateur sans opérande");
    // With no pending operator, a leading ) or = takes after_operand's message: ) alone gives
    // "parenthèse fermante en trop", while * 2 gives "opérateur sans opérande" at the star.
    switch (current_.kind) {
      case TokenKind::Assign:
      case TokenKind::Close:
        return after_operand();
      case TokenKind::End:
        return syntax_error(current_.position, "expression vide");
      default:
        return syntax_error(current_.position, "opérateur sans opérande");
    }
  }

  std::uint32_t name_index(Name name) {
    // Keyed by the upper-cased text, so a.b and A.B share one entry; a new name's index is the
    // count of names before it is added.
    auto [it, inserted] = name_indexes_.try_emplace(name.text, static_cast<std::uint32_t>(tree_.names.size()));
    if (inserted) tree_.names.push_back(std::move(name));
    return it->second;
  }

  Lexer lexer_;
  Token current_;
  Tree tree_;
  std::unordered_map<std::string, std::uint32_t> name_indexes_;
  int depth_ = 0;
};

}  // namespace

// The switch covers each enumerator; "?" comes back only for a value outside the enumeration.
const char* operator_text(Operator op) {
  switch (op) {
    case Operator::Add: return "+";
    case Operator::Subtract: return "-";
    case Operator::Multiply: return "*";
    case Operator::Divide: return "/";
    case Operator::Equal: return "==";
    case Operator::NotEqual: return "!=";
    case Operator::Less: return "<";
    case Operator::LessEqual: return "<=";
    case Operator::Greater: return ">";
    case Operator::GreaterEqual: return ">=";
    case Operator::And: return "&&";
    case Operator::Or: return "||";
  }
  return "?";
}

// A fresh Parser for each call, so nothing carries over from one text to the next.
Result<Tree> parse_tree(std::string_view text) { return Parser(text).whole(); }

}  // namespace host::expr
