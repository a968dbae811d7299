// Commands the interface calls through the script bridge: their argument
// schema, where they run, and the dispatcher that checks and routes each call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/capability.hpp"
#include "runtime/task_runtime.hpp"

namespace vemra::bridge {

using json = nlohmann::json;

// Byte payloads travel beside the JSON as raw bytes ("blobs", bridge/envelope.hpp);
// inside the JSON a payload is the placeholder {"$bytes": index}. JSON parsers
// and serialisers walk strings one character at a time, so a 5 MB image never
// goes through them.
inline constexpr const char* kBytesKey = "$bytes";

// A command's answer: a JSON value, or the error text the caller's promise rejects with.
struct Outcome {
  bool ok = true;
  json value;
  std::string error;
  std::vector<std::vector<std::uint8_t>> blobs;  // referenced from `value`

  static Outcome success(json v = nullptr) { return {true, std::move(v), {}, {}}; }
  static Outcome failure(std::string e) { return {false, nullptr, std::move(e), {}}; }
  static Outcome bytes(std::vector<std::uint8_t> b);
};

enum class ArgType {
  String,
  Number,      // any finite number
  Unsigned32,  // integer 0..4294967295
  Boolean,
  Bytes,       // {"$bytes": n} (a blob), base64 text, or a list of integers 0..255
  Channel,     // id of a callback channel the page created (integer)
  Any,
};

struct ArgSpec {
  std::string name;
  ArgType type;
  bool required = true;  // optional ones may also be null
};

// A byte payload of the call, pointing into the received message (kept alive
// with the call).
using Blob = std::span<const std::uint8_t>;

// Validated arguments; byte payloads are decoded once, during validation.
class Args {
 public:
  Args() = default;
  Args(const Args&) = delete;  // byte views point into this object's own storage
  Args& operator=(const Args&) = delete;

  bool has(std::string_view name) const;  // present and not null
  const json& raw() const { return raw_; }
  const json& at(std::string_view name) const;
  std::string str(std::string_view name) const;
  double number(std::string_view name) const;
  std::uint32_t u32(std::string_view name) const;
  bool boolean(std::string_view name) const;
  std::uint64_t channel(std::string_view name) const;
  std::span<const std::uint8_t> bytes(std::string_view name) const;

 private:
  friend std::string validate_args(const std::vector<ArgSpec>&, json, std::span<const Blob>, Args&, std::string_view);
  json raw_ = json::object();
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> decoded_;  // from base64 text or number lists
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> bytes_;
};

// Checks `input` against `specs` (`blobs` are the message's byte payloads); on
// success fills `out` and answers "", else the bridge's error text (the command
// never runs).
std::string validate_args(const std::vector<ArgSpec>& specs, json input, std::span<const Blob> blobs, Args& out,
                          std::string_view command);

// What a running command may use besides its arguments. `send` is safe from any
// thread: it posts a message to a callback channel of the calling page.
struct CallContext {
  std::string window;
  std::function<void(std::uint64_t channel, json message)> send;
};

enum class Runs { OnCaller, OnRuntime };

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  Runs runs = Runs::OnCaller;
  std::function<Outcome(const Args&, const CallContext&)> run;
};

class Dispatcher {
 public:
  using Reply = std::function<void(Outcome)>;
  using ChannelSink = std::function<void(const std::string& window, std::uint64_t channel, json message)>;

  Dispatcher(const AllowList& allow, runtime::TaskRuntime& tasks, runtime::UiPoster post_to_ui,
             ChannelSink channels);

  void add(Command command);
  bool has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

  // Every call is answered exactly once through `reply`, on the UI thread. A
  // command not granted to the window, unknown, or called with bad arguments is
  // refused before it runs. Runtime commands also have their arguments checked
  // and decoded on the runtime, so large payloads never hold up the window.
  // `message` keeps the memory the blobs point into alive until the call is done.
  void invoke(const std::string& window, const std::string& name, json args, std::vector<Blob> blobs,
              std::shared_ptr<const void> message, Reply reply);

 private:
  const AllowList& allow_;
  runtime::TaskRuntime& tasks_;
  runtime::UiPoster post_;
  ChannelSink channels_;
  std::map<std::string, std::shared_ptr<const Command>, std::less<>> commands_;
};

}  // namespace vemra::bridge
