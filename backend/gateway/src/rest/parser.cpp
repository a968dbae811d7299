/*
 * Parses the query parameters of a REST read into a ReadRequest: a select tree of fields and
 * embedded resources, plus each embedding level's filters, logic trees, order, limit and offset.
 * parse_request parses select first so the embed tree exists, then routes every other parameter by
 * its dotted name to the level find_level locates. SelectScanner is a hand-written cursor over the
 * select text, while conditions, logic trees and orders are cut with split_top, which respects
 * quotes and parentheses. Caps on nesting, item counts, parameter counts and name length bound the
 * work one request can cause, and every failure is thrown as a 400 ApiError.
 */
#include "rest/parser.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace vemra::rest {

// Syntax errors all carry status 400 and code PGRST100.
ApiError parse_error(const std::string& details, const std::string& message) {
  return ApiError(400, "PGRST100", message, details);
}

namespace {

// Shared bound for embed nesting in select and for and/or nesting in logic trees.
constexpr int kMaxDepth = 8;
// Far beyond what a screen asks for; a longer list is an attack on memory and planning time.
constexpr std::size_t kMaxSelectItems = 500;
constexpr std::size_t kMaxConditions = 500;
constexpr std::size_t kMaxParams = 300;
constexpr std::size_t kMaxNameLength = 63;

const std::set<std::string> kOperators = {
    "eq",  "neq", "gt",  "gte", "lt",  "lte", "like", "ilike", "match", "imatch",
    "is",  "isdistinct", "in", "cs", "cd", "ov", "sl", "sr", "nxr", "nxl", "adj",
    "fts", "plfts", "phfts", "wfts"};

const std::set<std::string> kQuantifiable = {"eq", "neq", "gt", "gte", "lt", "lte",
                                             "like", "ilike", "match", "imatch"};

const std::set<std::string> kAggregates = {"count", "sum", "avg", "min", "max"};

const std::set<std::string> kCasts = {
    "text", "varchar", "char", "int", "int2", "int4", "int8", "integer", "smallint", "bigint",
    "numeric", "decimal", "real", "float4", "float8", "bool", "boolean", "json", "jsonb",
    "uuid", "date", "time", "timestamp", "timestamptz", "interval"};

// Bytes from 0x80 up are accepted so that UTF-8 encoded names pass unquoted.
bool name_char(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

bool is_number(const std::string& s) {
  // At most 18 characters, so any accepted value fits in a long long for std::stoll; a lone "-" is
  // not a number.
  if (s.empty() || s.size() > 18) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  return std::all_of(s.begin() + static_cast<long>(i), s.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

// A cursor over one select list.
class SelectScanner {
 public:
  explicit SelectScanner(const std::string& text) : s_(text) {}

  // count_ is shared by all levels, so the item cap holds for the whole select, not per embed. An
  // empty list is returned at ')' or end of text, which lets "a()" be an embed with no fields.
  std::vector<SelectItem> list(int depth) {
    if (depth > kMaxDepth) throw parse_error("embedded resources are nested too deeply",
                                             "\"failed to parse select parameter\"");
    std::vector<SelectItem> items;
    if (peek() == ')' || done()) return items;
    for (;;) {
      if (++count_ > kMaxSelectItems)
        throw parse_error("more than " + std::to_string(kMaxSelectItems) + " items",
                          "\"select parameter too long\"");
      items.push_back(item(depth));
      if (peek() == ',') {
        ++i_;
        continue;
      }
      return items;
    }
  }

  bool done() const { return i_ >= s_.size(); }
  char peek() const { return done() ? '\0' : s_[i_]; }
  std::size_t pos() const { return i_; }

  void expect(char c) {
    if (peek() != c) fail(std::string("expected \"") + c + "\"");
    ++i_;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw parse_error("\"" + s_ + "\" at position " + std::to_string(i_) + ": " + what,
                      "\"failed to parse select parameter (" + s_ + ")\"");
  }

 private:
  std::size_t count_ = 0;  // items of every level so far

  // Forms are tried in this order: *, count() with optional alias, embeds (...name,
  // name!hint!inner, alias:name(...)), then plain fields with JSON path, optional .agg() and
  // ::cast.
  SelectItem item(int depth) {
    SelectItem it;
    if (peek() == '*') {
      ++i_;
      it.kind = SelectItem::Kind::star;
      return it;
    }
    bool spread = false;
    if (s_.compare(i_, 3, "...") == 0) {
      spread = true;
      i_ += 3;
    }
    std::string first = name();
    std::string alias;
    // A single ':' marks alias:name, while '::' is left for cast.
    if (peek() == ':' && !(i_ + 1 < s_.size() && s_[i_ + 1] == ':')) {
      ++i_;
      alias = first;
      first = name();
    }
    // A bare count() counts rows; anything else with empty parentheses is an embed.
    if (!spread && first == "count" && s_.compare(i_, 2, "()") == 0) {
      i_ += 2;
      it.kind = SelectItem::Kind::field;
      it.field.alias = alias;
      it.field.aggregate = "count";
      cast(it.field);
      return it;
    }
    // Hints and join types: name!hint!inner(…)
    std::vector<std::string> bangs;
    while (peek() == '!') {
      ++i_;
      bangs.push_back(name());
    }
    // A spread or any bang forces an embed, so expect('(') then fails on forms like "...a" or
    // "a!inner" that have no parentheses.
    if (peek() == '(' || spread || !bangs.empty()) {
      auto node = std::make_shared<EmbedNode>();
      node->name = first;
      node->alias = alias;
      node->spread = spread;
      // inner and left set the join type, the last one winning; any other bang word is the hint,
      // and only one hint is allowed.
      for (auto& b : bangs) {
        if (b == "inner") node->inner = true;
        else if (b == "left") node->inner = false;
        else if (node->hint.empty()) node->hint = b;
        else fail("more than one hint");
      }
      expect('(');
      node->select = list(depth + 1);
      expect(')');
      it.kind = SelectItem::Kind::embed;
      it.embed = std::move(node);
      return it;
    }
    it.kind = SelectItem::Kind::field;
    it.field.alias = alias;
    it.field.field.column = first;
    json_path(it.field.field.path);
    // After the field and its path, a ".sum()" style suffix names an aggregate from kAggregates
    // and must have empty parentheses.
    if (peek() == '.') {
      ++i_;
      std::string fn = name();
      if (!kAggregates.count(fn)) fail("unknown aggregate function " + fn + "()");
      expect('(');
      expect(')');
      it.field.aggregate = fn;
    }
    cast(it.field);
    return it;
  }

  void cast(SelectField& f) {
    if (s_.compare(i_, 2, "::") != 0) return;
    i_ += 2;
    std::string type = name();
    // Lowercased before the check, so ::TEXT and ::text are the same cast.
    std::transform(type.begin(), type.end(), type.begin(), ::tolower);
    if (!kCasts.count(type)) fail("unsupported cast " + type);
    f.cast = type;
  }

  void json_path(std::vector<JsonStep>& path) {
    while (s_.compare(i_, 2, "->") == 0) {
      JsonStep step;
      i_ += 2;
      // "->" keeps JSON while "->>" marks the step as text; an all-digit key, optionally negative,
      // is an array index.
      if (peek() == '>') {
        ++i_;
        step.as_text = true;
      }
      step.key = name();
      step.is_index = is_number(step.key);
      path.push_back(std::move(step));
      if (path.size() > 16) fail("JSON path too long");
    }
  }

  std::string name() {
    std::string out;
    // Quoted names may hold any character; a backslash takes the next character literally.
    if (peek() == '"') {
      ++i_;
      while (!done() && s_[i_] != '"') {
        if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
        out.push_back(s_[i_++]);
      }
      if (done()) fail("unterminated quote");
      ++i_;
    } else {
      // A '-' stays in a name unless it starts "->" or is the last character, so "first-name" is
      // one name while "data->x" ends the name at data.
      while (!done() && (name_char(static_cast<unsigned char>(s_[i_])) ||
                         (s_[i_] == '-' && i_ + 1 < s_.size() && s_[i_ + 1] != '>'))) {
        out.push_back(s_[i_++]);
      }
    }
    if (out.empty()) fail("expected a name");
    // 63 matches PostgreSQL's default identifier length limit.
    if (out.size() > kMaxNameLength) fail("name too long");
    if (out.find('\0') != std::string::npos) fail("invalid character in name");
    return out;
  }

  const std::string& s_;
  std::size_t i_ = 0;
};

// Strips one pair of surrounding quotes and resolves backslash escapes, though a backslash right
// before the closing quote is kept as is; unquoted text is returned unchanged.
std::string unquote(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return v;
}

// Splits at commas outside quotes and parentheses.
std::vector<std::string> split_top(const std::string& s) {
  // Example: a,b(c,d),"e,f" gives the parts a, b(c,d) and "e,f"; quotes stay in the parts for
  // unquote to handle, and an empty input gives one empty part.
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      cur.push_back(c);
      if (c == '\\' && i + 1 < s.size()) cur.push_back(s[++i]);
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
    // A ')' without its '(' fails at once rather than letting a later '(' balance the count.
    if (depth < 0) throw parse_error("unbalanced parentheses in \"" + s + "\"");
    if (c == ',' && depth == 0) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (quoted || depth != 0) throw parse_error("unbalanced quotes or parentheses in \"" + s + "\"");
  out.push_back(cur);
  return out;
}

std::vector<std::string> split_names(const std::string& s) {
  std::vector<std::string> out;
  // Every part must be non-empty after unquoting, so an empty value or a trailing comma is
  // refused.
  for (auto& part : split_top(s)) {
    auto n = unquote(part);
    if (n.empty() || n.size() > kMaxNameLength) throw parse_error("bad column list \"" + s + "\"");
    out.push_back(n);
  }
  return out;
}

long long parse_count(const std::string& key, const std::string& v) {
  // Negative values are refused even though is_number accepts them.
  if (!is_number(v) || v[0] == '-') {
    throw parse_error("\"" + key + "\" must be a non-negative whole number, got \"" + v + "\"",
                      "\"failed to parse " + key + " parameter\"");
  }
  return std::stoll(v);
}

EmbedNode* find_level(EmbedNode& root, const std::vector<std::string>& path,
                      const std::string& whole) {
  EmbedNode* node = &root;
  // Walks one embed per path segment, matching each embed's key(); a segment that is not embedded
  // in select is a PGRST108 error.
  for (const auto& key : path) {
    EmbedNode* next = nullptr;
    for (auto& item : node->select) {
      if (item.kind == SelectItem::Kind::embed && item.embed->key() == key) {
        next = item.embed.get();
        break;
      }
    }
    if (!next) {
      throw ApiError(400, "PGRST108",
                     "'" + key + "' is not an embedded resource in this request",
                     "", "Verify that '" + key + "' is included in the 'select' query parameter.");
    }
    node = next;
  }
  (void)whole;
  return node;
}

}  // namespace

std::vector<SelectItem> parse_select(const std::string& text) {
  SelectScanner sc(text);
  auto items = sc.list(0);
  // The whole text must be consumed, so a stray ')' or any character after the last item fails
  // here.
  if (!sc.done()) sc.fail("unexpected character");
  return items;
}

FieldRef parse_field(const std::string& text) {
  // Reuse the select grammar: a plain field item.
  auto items = parse_select(text);
  // Only a bare column with an optional JSON path counts as a field here; alias, cast, aggregate,
  // star and embed are refused.
  if (items.size() != 1 || items[0].kind != SelectItem::Kind::field || !items[0].field.alias.empty() ||
      !items[0].field.cast.empty() || !items[0].field.aggregate.empty()) {
    throw parse_error("\"" + text + "\" is not a column");
  }
  return items[0].field.field;
}

std::vector<std::string> parse_list(const std::string& text, char open, char close) {
  if (text.size() < 2 || text.front() != open || text.back() != close) {
    throw parse_error("expected a list in " + std::string(1, open) + "…" + std::string(1, close) +
                      ", got \"" + text + "\"");
  }
  std::string inner = text.substr(1, text.size() - 2);
  std::vector<std::string> out;
  // "()" or "{}" gives an empty list; items are unquoted but not otherwise checked.
  if (inner.empty()) return out;
  for (auto& item : split_top(inner)) out.push_back(unquote(item));
  return out;
}

Condition parse_condition(const FieldRef& field, const std::string& value) {
  Condition c;
  c.field = field;
  std::string rest = value;
  // Example: not.in.(1,"a,b") gives negate true, op in and the list 1 and a,b.
  if (rest.rfind("not.", 0) == 0) {
    c.negate = true;
    rest = rest.substr(4);
  }
  std::size_t i = 0;
  while (i < rest.size() && std::isalpha(static_cast<unsigned char>(rest[i]))) ++i;
  c.op = rest.substr(0, i);
  if (!kOperators.count(c.op)) {
    throw parse_error("unknown operator \"" + c.op + "\" in \"" + value + "\"");
  }
  if (i < rest.size() && rest[i] == '(') {
    auto close = rest.find(')', i);
    if (close == std::string::npos) throw parse_error("unclosed modifier in \"" + value + "\"");
    std::string mod = rest.substr(i + 1, close - i - 1);
    // The modifier is the text-search language for the fts family, and any or all for quantifiable
    // operators; every other combination fails.
    if (c.op == "fts" || c.op == "plfts" || c.op == "phfts" || c.op == "wfts") {
      c.language = mod;
    } else if ((mod == "any" || mod == "all") && kQuantifiable.count(c.op)) {
      c.quantifier = mod;
    } else {
      throw parse_error("unknown modifier \"" + mod + "\" in \"" + value + "\"");
    }
    i = close + 1;
  }
  if (i >= rest.size() || rest[i] != '.') {
    throw parse_error("expected \".\" after the operator in \"" + value + "\"");
  }
  // The value keeps its quotes here; parse_logic unquotes it for plain operators.
  c.value = rest.substr(i + 1);
  if (c.op == "in") {
    c.list = parse_list(c.value, '(', ')');
  } else if (!c.quantifier.empty()) {
    c.list = parse_list(c.value, '{', '}');
  } else if (c.op == "is") {
    std::string v = c.value;
    std::transform(v.begin(), v.end(), v.begin(), ::tolower);
    if (v != "null" && v != "not_null" && v != "true" && v != "false" && v != "unknown") {
      throw parse_error("\"is\" takes null, not_null, true, false or unknown, got \"" + c.value +
                        "\"");
    }
    // Stored lowercased, so is.NULL and is.null are the same condition.
    c.value = v;
  }
  return c;
}

std::shared_ptr<LogicTree> parse_logic(const std::string& text, bool is_or, bool negate) {
  // A thread-local depth with an RAII guard bounds the recursion; the destructor also runs when an
  // inner call throws, so the count stays right.
  static thread_local int depth = 0;
  struct Guard {
    Guard() {
      if (++depth > kMaxDepth) {
        --depth;
        throw parse_error("logic tree nested too deeply");
      }
    }
    ~Guard() { --depth; }
  } guard;

  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    throw parse_error("expected a parenthesised list of conditions, got \"" + text + "\"");
  auto tree = std::make_shared<LogicTree>();
  tree->is_or = is_or;
  tree->negate = negate;
  // Commas are counted before splitting, so an oversized list is refused without building all its
  // parts.
  if (std::count(text.begin(), text.end(), ',') >= static_cast<long>(kMaxConditions))
    throw parse_error("more than " + std::to_string(kMaxConditions) + " conditions in a logic tree");
  std::vector<std::string> raw = split_top(text.substr(1, text.size() - 2));
  // split_top of an empty string gives one empty part, so "()" is cleared here and fails as an
  // empty tree.
  if (text.size() == 2) raw.clear();
  if (raw.empty()) throw parse_error("empty logic tree \"" + text + "\"");
  for (const auto& item : raw) {
    std::string s = item;
    bool neg = false;
    // Only not.and( and not.or( negate a subtree here; a single condition is negated as
    // field.not.op.value inside parse_condition.
    if (s.rfind("not.", 0) == 0 && (s.rfind("not.and(", 0) == 0 || s.rfind("not.or(", 0) == 0)) {
      neg = true;
      s = s.substr(4);
    }
    if (s.rfind("and(", 0) == 0) {
      // substr(3) and substr(2) keep the opening parenthesis, so the nested call sees the same
      // parenthesised form.
      tree->children.emplace_back(parse_logic(s.substr(3), false, neg));
      continue;
    }
    if (s.rfind("or(", 0) == 0) {
      tree->children.emplace_back(parse_logic(s.substr(2), true, neg));
      continue;
    }
    // field.op.value; the field ends at the first '.' (JSON paths may not hold dots here).
    auto dot = s.find('.');
    if (dot == std::string::npos) throw parse_error("\"" + s + "\" is not a condition");
    FieldRef field = parse_field(s.substr(0, dot));
    Condition c = parse_condition(field, s.substr(dot + 1));
    // Lists for in and any/all are unquoted item by item in parse_list, so only single values are
    // unquoted here.
    if (c.op != "in" && c.quantifier.empty()) c.value = unquote(c.value);
    tree->children.emplace_back(std::move(c));
  }
  return tree;
}

std::vector<OrderTerm> parse_order(const std::string& text) {
  std::vector<OrderTerm> out;
  for (const auto& term : split_top(text)) {
    if (term.empty()) throw parse_error("empty term in order \"" + text + "\"",
                                        "\"failed to parse order (" + text + ")\"");
    OrderTerm t;
    std::string s = term;
    // Modifiers come after the last ')' (relation(column)) or after the field.
    std::size_t start = 0;
    // Example: author(name).desc.nullslast orders by name of the embedded author, descending with
    // nulls last, while name.asc has no relation.
    auto paren = s.find('(');
    if (paren != std::string::npos) {
      auto close = s.find(')', paren);
      if (close == std::string::npos) throw parse_error("unclosed \"(\" in order \"" + text + "\"");
      t.relation = s.substr(0, paren);
      if (t.relation.empty() || t.relation.size() > kMaxNameLength ||
          !std::all_of(t.relation.begin(), t.relation.end(),
                       [](unsigned char c) { return name_char(c); }))
        throw parse_error("bad relation in order \"" + text + "\"");
      t.field = parse_field(s.substr(paren + 1, close - paren - 1));
      start = close + 1;
    } else {
      auto dot = s.find('.');
      t.field = parse_field(s.substr(0, dot));
      // Without a dot there are no modifiers; otherwise they start at that dot.
      start = dot == std::string::npos ? s.size() : dot;
    }
    std::string mods = s.substr(start);
    std::size_t i = 0;
    while (i < mods.size()) {
      if (mods[i] != '.') throw parse_error("bad order term \"" + term + "\"");
      auto next = mods.find('.', i + 1);
      std::string m = mods.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
      // Later modifiers override earlier ones, so name.asc.desc sorts descending.
      if (m == "asc") t.descending = false;
      else if (m == "desc") t.descending = true;
      else if (m == "nullsfirst") t.nulls_first = true;
      else if (m == "nullslast") t.nulls_first = false;
      else throw parse_error("unknown order modifier \"" + m + "\" in \"" + term + "\"",
                             "\"failed to parse order (" + text + ")\"");
      i = next == std::string::npos ? mods.size() : next;
    }
    out.push_back(std::move(t));
  }
  return out;
}

ReadRequest parse_request(const http::QueryParams& params,
                          const std::vector<std::string>& rpc_arg_names) {
  ReadRequest req;
  // Checked before any parsing, so a request with too many parameters costs little.
  if (params.size() > kMaxParams)
    throw parse_error("more than " + std::to_string(kMaxParams) + " query parameters");
  req.root.select = {SelectItem{SelectItem::Kind::star, {}, nullptr}};
  // select is parsed in a pass of its own first, so filters naming an embed resolve wherever they
  // stand in the query string.
  for (const auto& [k, v] : params) {
    if (k == "select") {
      req.root.select = parse_select(v.empty() ? "*" : v);
      req.has_select = true;
    }
  }
  for (const auto& [k, v] : params) {
    if (k == "select") continue;
    if (k == "columns") {
      req.columns = split_names(v);
      continue;
    }
    if (k == "on_conflict") {
      req.on_conflict = split_names(v);
      continue;
    }
    // Names that are arguments of the called function are passed through as raw values and never
    // read as filters.
    if (std::find(rpc_arg_names.begin(), rpc_arg_names.end(), k) != rpc_arg_names.end()) {
      req.extra.emplace_back(k, v);
      continue;
    }
    // Split "a.b.key" into the embedded path and the key; the key may be a reserved word or
    // a filtered column (whose JSON path, after "->", may hold dots).
    std::string head = k.substr(0, k.find("->"));
    std::string tail = k.substr(head.size());
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      auto dot = head.find('.', start);
      parts.push_back(head.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    // "not.or" / "not.and" at any level.
    std::string last = parts.back();
    bool negated_logic = false;
    // author.not.or drops the "not" part and marks the logic tree as negated.
    if (parts.size() >= 2 && parts[parts.size() - 2] == "not" && (last == "or" || last == "and")) {
      negated_logic = true;
      parts.erase(parts.end() - 2);
    }
    last = parts.back() + tail;
    parts.pop_back();
    // Empty segments, as in ".limit" or "a..b.limit", are refused.
    for (const auto& p : parts)
      if (p.empty()) throw parse_error("bad parameter name \"" + k + "\"");
    EmbedNode* level = find_level(req.root, parts, k);
    if (last == "order") {
      level->order = parse_order(v);
    } else if (last == "limit") {
      level->limit = parse_count(k, v);
    } else if (last == "offset") {
      level->offset = parse_count(k, v);
    } else if (last == "or" || last == "and") {
      level->filters.emplace_back(parse_logic(v, last == "or", negated_logic));
    } else {
      // Anything else is a column filter: the key is parsed as a field and the value as a
      // condition.
      level->filters.emplace_back(parse_condition(parse_field(last), v));
    }
  }
  return req;
}

}  // namespace vemra::rest
