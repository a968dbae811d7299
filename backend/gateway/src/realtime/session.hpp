// One client connection to /realtime/v1/websocket: heartbeats, joining and leaving channels
// with their postgres_changes bindings, and access-token updates. Delivery of changes is the
// hub's; this class only answers the client.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/router.hpp"
#include "realtime/hub.hpp"
#include "realtime/protocol.hpp"

namespace vemra::realtime {

// The tables on the change feed with their columns.
class Feed {
 public:
  virtual ~Feed() = default;
  // Columns of a table on the feed; nullopt when the table is not on it.
  virtual std::optional<std::vector<std::string>> columns(const std::string& schema,
                                                          const std::string& table) = 0;
};

// Turns an access token into the identity it grants, or an error sentence for the client.
struct TokenCheck {
  std::optional<Identity> identity;
  std::string error;
};
using TokenChecker = std::function<TokenCheck(const std::optional<std::string>& token)>;

class Session : public http::WebSocketHandler {
 public:
  // `connection_token` is what the connection itself carried (the apikey parameter): the
  // identity for joins that bring no access token of their own.
  Session(Hub& hub, Feed& feed, TokenChecker check, std::shared_ptr<http::WebSocket> socket,
          std::optional<std::string> connection_token);
  ~Session() override;

  void on_message(std::string text) override;
  void on_close() override;

 private:
  void join(const Message& m);
  void leave(const Message& m);
  void access_token(const Message& m);
  void send(const Message& m);

  Hub& hub_;
  Feed& feed_;
  TokenChecker check_;
  std::shared_ptr<http::WebSocket> socket_;
  std::optional<std::string> connection_token_;
  std::uint64_t id_;
  bool closed_ = false;
};

}  // namespace vemra::realtime
