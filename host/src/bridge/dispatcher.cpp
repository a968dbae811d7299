/*
 * Checks call arguments against each command's ArgSpec list and routes calls. validate_args keeps
 * the JSON object, resolves each Bytes argument to a span over a message blob or over bytes it
 * decoded into the Args, and reports the first mismatch as Spanish error text. Args accessors then
 * read the checked values. Dispatcher::invoke checks the allow list, then looks up the command,
 * and wraps validation plus execution in one lambda. That lambda runs inline for OnCaller
 * commands, or on the task runtime with its Outcome posted back through the UI poster.
 */
#include <cmath>
#include <exception>

#include "bridge/base64.hpp"
#include "bridge/command.hpp"

namespace vemra::bridge {

namespace {

// Spanish type names for the argument error text; the return after the switch covers values
// outside the enumerators.
const char* type_name(ArgType t) {
  switch (t) {
    case ArgType::String: return "texto";
    case ArgType::Number: return "número";
    case ArgType::Unsigned32: return "entero sin signo de 32 bits";
    case ArgType::Boolean: return "booleano";
    case ArgType::Bytes: return "bytes";
    case ArgType::Channel: return "canal";
    case ArgType::Any: return "valor";
  }
  return "valor";
}

// Accepts unsigned JSON integers, non-negative signed ones and whole finite floats up to `max`;
// with max 255, 3.0 passes but 3.5, -1 and 256 fail.
bool is_unsigned_integer(const json& v, double max) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= max;
  if (v.is_number_integer()) return v.get<std::int64_t>() >= 0 && static_cast<double>(v.get<std::int64_t>()) <= max;
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isfinite(d) && d >= 0 && d <= max && std::floor(d) == d;
  }
  return false;
}

// Whether `v` matches; byte payloads end up in `blob` (a message blob) or `bytes`
// (decoded from text or numbers).
bool matches(ArgType type, const json& v, std::span<const Blob> blobs, Blob& blob, std::vector<std::uint8_t>& bytes) {
  switch (type) {
    case ArgType::String: return v.is_string();
    case ArgType::Number: return v.is_number() && std::isfinite(v.get<double>());
    case ArgType::Unsigned32: return is_unsigned_integer(v, 4294967295.0);
    case ArgType::Boolean: return v.is_boolean();
    // Ids up to this bound survive the trip through double in Args::channel exactly.
    case ArgType::Channel: return is_unsigned_integer(v, 9007199254740991.0);
    case ArgType::Any: return true;
    case ArgType::Bytes:
      // The placeholder must be an object whose only key is "$bytes"; an extra key falls through
      // to the final refusal.
      if (v.is_object() && v.size() == 1 && v.contains(kBytesKey)) {
        const json& index = v[kBytesKey];
        // The index must be whole and below the blob count: with 2 blobs, 1 is accepted and 2 is
        // refused.
        if (!is_unsigned_integer(index, 1e9) || index.get<double>() >= static_cast<double>(blobs.size())) return false;
        // No copy: the span points into the received message, which the caller keeps alive.
        blob = blobs[static_cast<std::size_t>(index.get<double>())];
        return true;
      }
      if (v.is_string()) {
        auto decoded = base64_decode(v.get_ref<const std::string&>());
        if (!decoded) return false;
        bytes = std::move(*decoded);
        return true;
      }
      if (v.is_array()) {
        // Each element must be a whole number 0..255, so [0, 255] gives two bytes while [256] or
        // [1.5] refuses the argument.
        bytes.clear();
        bytes.reserve(v.size());
        for (const auto& e : v) {
          if (!is_unsigned_integer(e, 255)) return false;
          bytes.push_back(static_cast<std::uint8_t>(e.get<double>()));
        }
        return true;
      }
      // Any other JSON kind, such as a number or boolean, is not a byte payload.
      return false;
  }
  return false;
}

}  // namespace

// Treats an explicit null like an absent key.
bool Args::has(std::string_view name) const {
  auto it = raw_.find(name);
  return it != raw_.end() && !it->is_null();
}
// A missing name yields a reference to a shared static null, so callers always get a valid
// reference.
const json& Args::at(std::string_view name) const {
  static const json null_value;
  auto it = raw_.find(name);
  return it == raw_.end() ? null_value : *it;
}
// Absent or null gives an empty string; validation has already ensured a present String argument
// is a string.
std::string Args::str(std::string_view name) const { return has(name) ? at(name).get<std::string>() : std::string(); }
// No presence check: reading an absent optional number throws, and that exception becomes a
// failure inside invoke's run lambda.
double Args::number(std::string_view name) const { return at(name).get<double>(); }
// Validation guarantees a whole value up to 4294967295, so going through double loses nothing.
std::uint32_t Args::u32(std::string_view name) const { return static_cast<std::uint32_t>(at(name).get<double>()); }
// Absent or null reads as false.
bool Args::boolean(std::string_view name) const { return has(name) && at(name).get<bool>(); }
std::uint64_t Args::channel(std::string_view name) const {
  return static_cast<std::uint64_t>(at(name).get<double>());
}
// An absent optional Bytes argument gives an empty span.
std::span<const std::uint8_t> Args::bytes(std::string_view name) const {
  auto it = bytes_.find(name);
  return it == bytes_.end() ? std::span<const std::uint8_t>() : it->second;
}

// The answer's value is the placeholder for blob 0, the only blob it carries.
Outcome Outcome::bytes(std::vector<std::uint8_t> b) {
  Outcome o = success(json{{kBytesKey, 0}});
  o.blobs.push_back(std::move(b));
  return o;
}

// Only names in `specs` are checked; extra keys stay in raw() unchecked. A null input counts as an
// empty object.
std::string validate_args(const std::vector<ArgSpec>& specs, json input, std::span<const Blob> blobs, Args& out,
                          std::string_view command) {
  const std::string prefix = "argumentos no válidos para " + std::string(command) + ": ";
  if (!input.is_object() && !input.is_null()) return prefix + "se esperaba un objeto";
  out.raw_ = input.is_null() ? json::object() : std::move(input);
  // Clears byte views left by any earlier validation into the same Args.
  out.bytes_.clear();
  out.decoded_.clear();
  for (const ArgSpec& spec : specs) {
    auto it = out.raw_.find(spec.name);
    // Null is treated as missing, so an optional argument may be null but a required one may not.
    if (it == out.raw_.end() || it->is_null()) {
      if (spec.required) return prefix + "falta `" + spec.name + "`";
      continue;
    }
    Blob blob;
    std::vector<std::uint8_t> bytes;
    if (!matches(spec.type, *it, blobs, blob, bytes))
      return prefix + "`" + spec.name + "` debe ser de tipo " + type_name(spec.type);
    if (spec.type == ArgType::Bytes) {
      // A null blob pointer means matches filled `bytes` instead. That vector is moved into
      // decoded_, and the span is taken from the map node, whose storage does not move. This is
      // why Args cannot be copied.
      if (blob.data() == nullptr) blob = out.decoded_.emplace(spec.name, std::move(bytes)).first->second;
      out.bytes_.emplace(spec.name, blob);
      *it = "<bytes>";  // commands read the bytes; drop any text form early
    }
  }
  // An empty string signals success.
  return {};
}

// Only a reference to the allow list is kept, so it must outlive the dispatcher.
Dispatcher::Dispatcher(const AllowList& allow, runtime::TaskRuntime& tasks, runtime::UiPoster post_to_ui,
                       ChannelSink channels)
    : allow_(allow), tasks_(tasks), post_(std::move(post_to_ui)), channels_(std::move(channels)) {}

// A later add with the same name replaces the earlier command. Calls already in flight keep the
// old one through their shared_ptr.
void Dispatcher::add(Command command) {
  // The name is copied first because `command` is moved into make_shared in the same statement.
  auto name = command.name;
  commands_[std::move(name)] = std::make_shared<const Command>(std::move(command));
}

void Dispatcher::invoke(const std::string& window, const std::string& name, json args, std::vector<Blob> blobs,
                        std::shared_ptr<const void> message, Reply reply) {
  // The permission check comes before the lookup, so an ungranted name is refused as "no
  // permitido" even if no such command exists.
  if (!allow_.allows(window, name)) {
    reply(Outcome::failure("comando no permitido: " + name));
    return;
  }
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(Outcome::failure("comando no disponible: " + name));
    return;
  }
  std::shared_ptr<const Command> command = it->second;

  CallContext context;
  context.window = window;
  // Channel messages are posted to the UI thread. The lambda holds copies of the poster, sink and
  // window, so it still works after invoke returns.
  context.send = [post = post_, channels = channels_, window](std::uint64_t channel, json message) {
    post([channels, window, channel, message = std::move(message)]() mutable {
      if (channels) channels(window, channel, std::move(message));
    });
  };

  // Checks the arguments, then runs the command; never throws.
  auto run = [command, context, name, args = std::move(args), blobs = std::move(blobs),
              message = std::move(message)]() mutable -> Outcome {
    Args validated;
    // Validation runs inside the lambda, so runtime commands are also decoded on the runtime.
    if (std::string err = validate_args(command->args, std::move(args), blobs, validated, name); !err.empty())
      return Outcome::failure(std::move(err));
    // Exceptions from the command become failures prefixed with its name, so a throw never reaches
    // the caller.
    try {
      return command->run(validated, context);
    } catch (const std::exception& e) {
      return Outcome::failure(command->name + ": " + e.what());
    } catch (...) {
      return Outcome::failure(command->name + ": error interno");
    }
  };

  // OnCaller commands run synchronously on the calling thread and reply immediately.
  if (command->runs == Runs::OnCaller) {
    reply(run());
    return;
  }
  // The Outcome is computed on the runtime, then the reply is posted to the UI thread so `reply`
  // always runs there.
  tasks_.spawn([run = std::move(run), reply = std::move(reply), post = post_]() mutable {
    Outcome outcome = run();
    post([reply = std::move(reply), outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); });
  });
}

}  // namespace vemra::bridge
