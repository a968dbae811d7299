// The mail outbox: every e-mail the backend sends lands in a table instead of a mail server,
// where the /mail pages show it and tests read it by recipient.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "db/tx.hpp"
#include "mail/templates.hpp"

namespace vemra::mail {

struct Message {
  std::string to;
  std::string subject;
  std::string kind;
  std::string html;
  std::string text;
  nlohmann::json meta = nlohmann::json::object();  // e.g. the code and link, for tests
};

class Outbox {
 public:
  Outbox(db::Pool& pool, std::string public_url) : pool_(pool), public_url_(std::move(public_url)) {}

  // Queues a message inside an open transaction (it lands only if the transaction commits).
  void send(db::Tx& tx, const Message& m);
  // Queues a message in a transaction of its own.
  void send(const Message& m);
  // Renders one of the product's e-mails and queues it inside `tx`.
  void send(db::Tx& tx, Kind kind, TemplateData data);

  nlohmann::json list(const std::optional<std::string>& to, int limit);
  std::optional<nlohmann::json> get(long long id);
  void clear();

  const std::string& public_url() const { return public_url_; }

 private:
  db::Pool& pool_;
  std::string public_url_;
};

}  // namespace vemra::mail
