/*
 * Stores outgoing mail as rows in vemra_mail.messages and reads them back as JSON. Every send
 * overload ends in the transactional one. list, get and clear each open a service-role transaction
 * and commit it in one call, and the database builds the JSON text.
 */
#include "mail/outbox.hpp"

namespace vemra::mail {

namespace {

// Every transaction this file opens itself runs as this actor.
db::Actor service() { return db::Actor{"service_role", R"({"role":"service_role"})", "POST", "mail"}; }

// Shared by list and get: code and link are lifted out of meta so readers need not dig into it.
const char* kColumns =
    "json_build_object('id', id, 'to', to_address, 'subject', subject, 'kind', kind, "
    "'html', html, 'text', body_text, 'code', meta->>'code', 'link', meta->>'link', "
    "'meta', meta, 'created_at', created_at)";

}  // namespace

void Outbox::send(db::Tx& tx, const Message& m) {
  // The row appears only once the caller commits tx.
  tx.run({db::Statement{
      "INSERT INTO vemra_mail.messages (to_address, subject, kind, html, body_text, meta) "
      "VALUES ($1, $2, $3, $4, $5, $6::jsonb)",
      {m.to, m.subject, m.kind, m.html, m.text, m.meta.dump()}}});
}

void Outbox::send(const Message& m) {
  db::Tx tx(pool_, service());
  send(tx, m);
  tx.commit();
}

void Outbox::send(db::Tx& tx, Kind kind, TemplateData data) {
  // data is a copy, so forcing the configured address here stays local and every template links
  // against it.
  data.public_url = public_url_;
  Rendered r = render(kind, data);
  Message m{data.email, r.subject, kind_name(kind), r.html, r.text, nlohmann::json::object()};
  // An empty code or link is left out of meta rather than stored empty.
  if (!data.code.empty()) m.meta["code"] = data.code;
  if (!data.link.empty()) m.meta["link"] = data.link;
  send(tx, m);
}

nlohmann::json Outbox::list(const std::optional<std::string>& to, int limit) {
  db::Tx tx(pool_, service());
  // The subquery keeps the newest $2 rows, json_agg re-sorts them newest first, and coalesce turns
  // zero rows into '[]'. A null $1 turns the case-insensitive recipient filter off.
  std::string sql = std::string("SELECT coalesce(json_agg(") + kColumns +
                    " ORDER BY id DESC), '[]')::text FROM (SELECT * FROM vemra_mail.messages "
                    "WHERE ($1::text IS NULL OR lower(to_address) = lower($1)) "
                    "ORDER BY id DESC LIMIT $2) m";
  auto r = tx.run_and_commit({db::Statement{
      sql, {to ? std::optional<std::string>(*to) : std::nullopt, std::to_string(limit)}}});
  return nlohmann::json::parse(r.front().get(0, 0));
}

std::optional<nlohmann::json> Outbox::get(long long id) {
  db::Tx tx(pool_, service());
  auto r = tx.run_and_commit({db::Statement{
      std::string("SELECT ") + kColumns + "::text FROM vemra_mail.messages WHERE id = $1",
      {std::to_string(id)}}});
  // An unknown id yields no row and so nullopt.
  if (r.front().rows() == 0) return std::nullopt;
  return nlohmann::json::parse(r.front().get(0, 0));
}

void Outbox::clear() {
  db::Tx tx(pool_, service());
  tx.run_and_commit({db::Statement{"DELETE FROM vemra_mail.messages", {}}});
}

}  // namespace vemra::mail
