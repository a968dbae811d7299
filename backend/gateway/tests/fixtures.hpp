// A small in-memory catalogue shaped like the product's workspace tables.
#pragma once

#include "rest/catalogue.hpp"

namespace vemra::test {

// Builds a "public" table from (name, type) pairs, keeping their order. Each column named "id"
// gets gen_random_uuid() as its default. The primary key, {"id"} unless given, is also entered as
// the table's only unique key.
inline rest::Table table(const std::string& name,
                         std::vector<std::pair<std::string, std::string>> cols,
                         std::vector<std::string> pk = {"id"}) {
  rest::Table t;
  t.schema = "public";
  t.name = name;
  for (auto& [n, ty] : cols) {
    rest::Column c;
    c.name = n;
    c.type = ty;
    if (n == "id") c.default_sql = "gen_random_uuid()";
    t.columns.push_back(c);
  }
  t.primary_key = pk;
  t.unique_keys.push_back(pk);
  return t;
}

inline rest::Catalogue workspace_catalogue() {
  rest::Catalogue c;
  // Tables are keyed by name, so adding a second table with the same name replaces the first.
  auto add = [&](rest::Table t) { c.tables[t.name] = std::move(t); };
  add(table("companies", {{"id", "uuid"}, {"name", "text"}, {"logo_url", "text"},
                          {"created_by", "uuid"}}));
  add(table("roles", {{"id", "uuid"}, {"company_id", "uuid"}, {"key", "text"}, {"name", "text"},
                      {"rank", "integer"}, {"permissions", "jsonb"}}));
  add(table("memberships", {{"id", "uuid"}, {"user_id", "uuid"}, {"company_id", "uuid"},
                            {"role", "text"}, {"role_id", "uuid"}, {"is_active", "boolean"},
                            {"created_at", "timestamp with time zone"}}));
  add(table("profiles", {{"id", "uuid"}, {"full_name", "text"}, {"avatar_url", "text"}}));
  add(table("projects", {{"id", "uuid"}, {"company_id", "uuid"}, {"name", "text"},
                         {"manager_id", "uuid"}, {"owner_id", "uuid"}, {"tags", "text[]"},
                         {"data", "jsonb"}}));
  add(table("tasks", {{"id", "uuid"}, {"project_id", "uuid"}, {"title", "text"},
                      {"position", "double precision"}, {"due_date", "text"}}));
  // One row per project: a one-to-one relationship.
  auto brief = table("briefs", {{"project_id", "uuid"}, {"body", "jsonb"}}, {"project_id"});
  // The primary key is project_id, not id, so this table's id-default rule applies to no column.
  add(brief);
  // Each entry is constraint name, referencing table and columns, then referenced table and
  // columns. Two entries join projects to profiles (manager_id and owner_id), so that pair of
  // tables has two relationships.
  c.foreign_keys = {
      {"memberships_company_id_fkey", "memberships", {"company_id"}, "companies", {"id"}},
      {"memberships_role_id_fkey", "memberships", {"role_id"}, "roles", {"id"}},
      {"roles_company_id_fkey", "roles", {"company_id"}, "companies", {"id"}},
      {"projects_company_id_fkey", "projects", {"company_id"}, "companies", {"id"}},
      {"projects_manager_id_fkey", "projects", {"manager_id"}, "profiles", {"id"}},
      {"projects_owner_id_fkey", "projects", {"owner_id"}, "profiles", {"id"}},
      {"tasks_project_id_fkey", "tasks", {"project_id"}, "projects", {"id"}},
      {"briefs_project_id_fkey", "briefs", {"project_id"}, "projects", {"id"}},
  };

  rest::Function team;
  team.schema = "public";
  team.name = "get_team_members_with_emails";
  // Each argument is a name, a type and a flag; the flag is false here and true only for
  // count_members's active_only.
  team.args = {{"cid", "uuid", false}};
  team.returns_set = true;
  team.returns_composite = true;
  team.return_type = "record";
  // These out columns give the fields of each record row the function returns.
  for (auto [n, ty] : {std::pair{"user_id", "uuid"}, {"email", "text"}, {"role_rank", "integer"}}) {
    rest::Column col;
    col.name = n;
    col.type = ty;
    team.out_columns.push_back(col);
  }
  c.functions.emplace(team.name, team);

  rest::Function count;
  count.schema = "public";
  count.name = "count_members";
  count.args = {{"cid", "uuid", false}, {"active_only", "boolean", true}};
  // Neither returns_set nor returns_composite is set, so this function answers one scalar integer.
  count.return_type = "integer";
  c.functions.emplace(count.name, count);

  // Takes no arguments and is marked as returning void.
  rest::Function touch;
  touch.schema = "public";
  touch.name = "touch";
  touch.returns_void = true;
  touch.return_type = "void";
  c.functions.emplace(touch.name, touch);

  rest::Function tag_ids;
  tag_ids.schema = "public";
  tag_ids.name = "tagged";
  tag_ids.args = {{"tags", "text[]", false}};
  tag_ids.returns_set = true;
  tag_ids.returns_composite = true;
  // Returns rows of the projects table, so its out columns are copied from that table; the entry
  // added above already exists, so operator[] creates nothing here.
  tag_ids.return_table = "projects";
  tag_ids.out_columns = c.tables["projects"].columns;
  c.functions.emplace(tag_ids.name, tag_ids);
  return c;
}

}  // namespace vemra::test
