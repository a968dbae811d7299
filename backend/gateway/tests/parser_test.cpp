/*
 * Tests for the REST query parser: select lists, filter conditions, logic trees, order terms, and
 * parse_request, which splits query parameters between the root and embedded levels. Each test
 * checks the parsed structures and that malformed, hostile or oversized input throws ApiError.
 */
#include <gtest/gtest.h>

#include "rest/parser.hpp"

using namespace vemra::rest;

TEST(Select, ParsesColumnsAliasesCastsPathsAndEmbeds) {
  // Traced: "label:name" sets an alias, "::text" a cast, "->" keeps a JSON step and "->>" reads it
  // as text; "name(...)" is an embed, "alias:table!hint(...)" sets an alias and hint, "!inner"
  // marks inner and "..." marks a spread.
  auto items = parse_select(
      "id,label:name,rank::text,data->settings->>theme,companies(id,name),"
      "boss:profiles!projects_manager_id_fkey(full_name),tasks!inner(*),...roles(key)");
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0].field.field.column, "id");
  EXPECT_EQ(items[1].field.alias, "label");
  EXPECT_EQ(items[2].field.cast, "text");
  ASSERT_EQ(items[3].field.field.path.size(), 2u);
  EXPECT_FALSE(items[3].field.field.path[0].as_text);
  EXPECT_TRUE(items[3].field.field.path[1].as_text);
  EXPECT_EQ(items[3].field.field.path[1].key, "theme");
  ASSERT_EQ(items[4].kind, SelectItem::Kind::embed);
  EXPECT_EQ(items[4].embed->select.size(), 2u);
  EXPECT_EQ(items[5].embed->alias, "boss");
  EXPECT_EQ(items[5].embed->hint, "projects_manager_id_fkey");
  EXPECT_TRUE(items[6].embed->inner);
  EXPECT_EQ(items[6].embed->select[0].kind, SelectItem::Kind::star);
  EXPECT_TRUE(items[7].embed->spread);
  // Double quotes let a column name contain a comma and a space.
  EXPECT_EQ(parse_select("\"odd, name\"")[0].field.field.column, "odd, name");

  // Aggregates take the form column.func() with an optional alias and cast, or a bare count(); a
  // name with empty parentheses is an embed instead.
  auto aggs = parse_select("count(),total:amount.sum()::int,rank.max(),tasks()");
  EXPECT_EQ(aggs[0].field.aggregate, "count");
  EXPECT_EQ(aggs[1].field.alias, "total");
  EXPECT_EQ(aggs[1].field.field.column, "amount");
  EXPECT_EQ(aggs[1].field.aggregate, "sum");
  EXPECT_EQ(aggs[1].field.cast, "int");
  EXPECT_EQ(aggs[2].field.aggregate, "max");
  EXPECT_EQ(aggs[3].kind, SelectItem::Kind::embed);  // empty parentheses on a name: an embed
  // parse_field refuses the aggregate form that parse_select accepts.
  EXPECT_THROW(parse_field("amount.sum()"), ApiError);  // not in filters
}

TEST(Select, RefusesMalformedAndHostileLists) {
  std::string deep = "a";
  // Twenty nested embeds are refused, and so is a 100-character name.
  for (int i = 0; i < 20; ++i) deep = "t(" + deep + ")";
  for (const std::string& bad :
       {std::string("id,"), std::string("companies(id"), std::string("id)"),
        std::string("name;drop table x"), std::string("id::text;--"),
        std::string("id::regclass"), std::string("a'b"), std::string("\"unterminated"),
        std::string("x!y!z(a)"), std::string(100, 'n'), deep,
        // Aggregates: only known functions, with empty parentheses, on a named column.
        std::string("id.foo()"), std::string("id.sum(x)"), std::string("id.sum("),
        std::string(".sum()"), std::string("count(*"), std::string("id."),
        std::string("a:(x)"), std::string("..."), std::string("...()")}) {
    EXPECT_THROW(parse_select(bad), ApiError) << bad;
  }
  // Huge lists are refused whole (each item alone is fine), embeds counted too.
  std::string many, wide = "t(";
  // many holds c0 to c599, 600 items; cut before ",c500" it keeps 500, which is accepted. wide
  // becomes two embeds of 300 columns each, 600 in total.
  for (int i = 0; i < 600; ++i) many += (i ? ",c" : "c") + std::to_string(i);
  for (int i = 0; i < 300; ++i) wide += (i ? ",c" : "c") + std::to_string(i);
  wide += "),u(" + wide.substr(2) + ")";
  EXPECT_EQ(parse_select(many.substr(0, many.find(",c500"))).size(), 500u);
  EXPECT_THROW(parse_select(many), ApiError);
  EXPECT_THROW(parse_select(wide), ApiError);
}

TEST(Filters, ParsesOperatorsModifiersAndLists) {
  // The "not." prefix negates; a quoted list item keeps its comma and its backslash-escaped quote.
  auto c = parse_condition(parse_field("status"), "not.in.(a,\"b,c\",\"d\\\"e\")");
  EXPECT_TRUE(c.negate);
  EXPECT_EQ(c.op, "in");
  EXPECT_EQ(c.list, (std::vector<std::string>{"a", "b,c", "d\"e"}));

  c = parse_condition(parse_field("name"), "ilike.*ana*");
  EXPECT_EQ(c.value, "*ana*");
  c = parse_condition(parse_field("tags"), "cs.{a,b}");
  EXPECT_EQ(c.value, "{a,b}");
  // "NULL" is stored lowercased; "(any)" turns the braced value into a two-item list;
  // "fts(english)" sets the language.
  c = parse_condition(parse_field("deleted_at"), "is.NULL");
  EXPECT_EQ(c.value, "null");
  c = parse_condition(parse_field("name"), "like(any).{a*,*b}");
  EXPECT_EQ(c.quantifier, "any");
  EXPECT_EQ(c.list.size(), 2u);
  c = parse_condition(parse_field("body"), "fts(english).cat");
  EXPECT_EQ(c.language, "english");
  c = parse_condition(parse_field("title"), "eq.a.b.c");  // dots belong to the value
  EXPECT_EQ(c.value, "a.b.c");

  // Refused: an unknown operator, no value, "in" without parentheses, "is" with a value it does
  // not know, the quantifier "some", and "eq(any)" with a plain value.
  for (std::string bad : {"drop.1", "eq", "in.1,2", "is.maybe", "eq(some).1", "eq(any).1"}) {
    EXPECT_THROW(parse_condition(parse_field("x"), bad), ApiError) << bad;
  }
}

TEST(Filters, ParsesLogicTrees) {
  // The top level holds a condition and an "and" tree, whose second child is a negated "or".
  auto t = parse_logic("(name.eq.\"a,b\",and(rank.gt.1,not.or(x.is.null,y.eq.2)))", true, false);
  ASSERT_EQ(t->children.size(), 2u);
  EXPECT_EQ(std::get<Condition>(t->children[0]).value, "a,b");
  auto inner = std::get<std::shared_ptr<LogicTree>>(t->children[1]);
  EXPECT_FALSE(inner->is_or);
  auto negated = std::get<std::shared_ptr<LogicTree>>(inner->children[1]);
  EXPECT_TRUE(negated->is_or);
  EXPECT_TRUE(negated->negate);
  // An unclosed list, an empty list and twenty nested "and" levels are all refused.
  EXPECT_THROW(parse_logic("(a.eq.1", true, false), ApiError);
  EXPECT_THROW(parse_logic("()", true, false), ApiError);
  std::string deep = "a.eq.1";
  for (int i = 0; i < 20; ++i) deep = "and(" + deep + ")";
  EXPECT_THROW(parse_logic("(" + deep + ")", true, false), ApiError);
}

TEST(Order, ParsesTermsAndRefusesUnknownModifiers) {
  // "desc.nullslast" sets nulls_first to false; no modifier means ascending; "companies(name)"
  // orders by a column of an embedded relation; "data->>x" orders by a JSON key.
  auto o = parse_order("rank.desc.nullslast,name,companies(name).asc,data->>x.desc");
  ASSERT_EQ(o.size(), 4u);
  EXPECT_TRUE(o[0].descending);
  EXPECT_FALSE(*o[0].nulls_first);
  EXPECT_FALSE(o[1].descending);
  EXPECT_EQ(o[2].relation, "companies");
  EXPECT_EQ(o[2].field.column, "name");
  EXPECT_EQ(o[3].field.path[0].key, "x");
  EXPECT_THROW(parse_order("name.sideways"), ApiError);
  EXPECT_THROW(parse_order("name;drop"), ApiError);
}

TEST(Request, SplitsParametersByLevel) {
  // Parameters prefixed with "tasks." go to the tasks embed; the root keeps company_id and "or",
  // hence two filters; the quoted columns list is unquoted.
  auto r = parse_request({{"select", "id,tasks(id,title)"},
                          {"company_id", "eq.7"},
                          {"tasks.title", "ilike.*x*"},
                          {"tasks.order", "position.asc"},
                          {"tasks.limit", "5"},
                          {"or", "(a.eq.1,b.eq.2)"},
                          {"order", "name.desc"},
                          {"limit", "10"},
                          {"offset", "20"},
                          {"columns", "\"id\",\"name\""},
                          {"on_conflict", "id"}});
  EXPECT_EQ(r.root.filters.size(), 2u);
  EXPECT_EQ(*r.root.limit, 10);
  EXPECT_EQ(*r.root.offset, 20);
  auto& tasks = *r.root.select[1].embed;
  EXPECT_EQ(tasks.filters.size(), 1u);
  EXPECT_EQ(*tasks.limit, 5);
  EXPECT_EQ(tasks.order.size(), 1u);
  EXPECT_EQ(r.columns, (std::vector<std::string>{"id", "name"}));

  // A prefix that names no embed, a negative limit and a non-numeric limit are refused.
  EXPECT_THROW(parse_request({{"nope.title", "eq.1"}}), ApiError);  // not embedded
  EXPECT_THROW(parse_request({{"limit", "-1"}}), ApiError);
  EXPECT_THROW(parse_request({{"limit", "ten"}}), ApiError);
  vemra::http::QueryParams filters;
  // 301 filters are refused and 300 accepted; an "or" tree of 600 conditions is refused too.
  for (int i = 0; i < 301; ++i) filters.emplace_back("c" + std::to_string(i), "eq.1");
  EXPECT_THROW(parse_request(filters), ApiError);
  filters.pop_back();
  EXPECT_EQ(parse_request(filters).root.filters.size(), 300u);
  std::string tree = "(a.eq.0";
  for (int i = 1; i < 600; ++i) tree += ",a.eq." + std::to_string(i);
  EXPECT_THROW(parse_request({{"or", tree + ")"}}), ApiError);

  // Parameters named in the second argument go to extra as function arguments; "email" stays a
  // filter.
  auto rpc = parse_request({{"cid", "42"}, {"email", "eq.a"}}, {"cid"});
  EXPECT_EQ(rpc.extra.size(), 1u);
  EXPECT_EQ(rpc.root.filters.size(), 1u);
}
