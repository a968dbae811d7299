/*
 * Tests the command bridge: the allow-list mapping window labels to command names, the Dispatcher
 * that checks the grant, the registration and the typed arguments before it runs a handler on the
 * caller or on a task runtime, the envelope framing and base64 decoding, and the Host that checks
 * a page token before it reads any call body. A Loop stands in for the UI event loop: answers and
 * channel messages are posted to it, and each test pumps it until the value it waits for arrives.
 * Host tests use a fake window, fake shell and in-memory credentials, so every effect can be
 * inspected afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>

#include "app/host.hpp"
#include "bridge/base64.hpp"
#include "bridge/command.hpp"
#include "bridge/envelope.hpp"
#include "test_support.hpp"

namespace {

using namespace vemra;
using bridge::ArgType;
using bridge::json;
using bridge::Outcome;

// --- Allow-list -----------------------------------------------------------------

TEST(AllowList, MainWindowGetsTheGrantedCommandsOnly) {
  // Grants are per window label; a label that was never granted, like "popup" below, is allowed
  // nothing.
  bridge::AllowList allow;
  allow.grant("main", bridge::main_window_commands());
  for (const char* granted : {"plugin:deep-link|get_current", "plugin:opener|open_url", "plugin:updater|check",
                              "plugin:updater|download_and_install", "plugin:process|restart", "plugin:resources|close",
                              "plugin:event|listen", "plugin:window|start_dragging", "plugin:window-state|filename",
                              "get_disk_space", "compress_to_webp", "plugin:credentials|get_password",
                              "plugin:local-files|write_file", "plugin:local-files|remove_copies"})
    EXPECT_TRUE(allow.allows("main", granted)) << granted;
  // Matching is exact: a trailing space, upper case or the empty name do not match a granted
  // command.
  for (const char* refused : {"plugin:process|exit", "plugin:opener|open_path", "plugin:fs|read_file",
                              "plugin:shell|execute", "get_disk_space ", "GET_DISK_SPACE", ""})
    EXPECT_FALSE(allow.allows("main", refused)) << refused;
  EXPECT_FALSE(allow.allows("popup", "get_disk_space"));
}

// --- Dispatcher ------------------------------------------------------------------

// Runs posted tasks when the test pumps them, like an event loop would.
struct Loop {
  // Guards tasks; poster closures may be called from runtime threads while the test thread pumps.
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  // The closure captures this, so the Loop must outlive whatever holds the poster; the fixtures
  // declare it before the dispatcher and host for that reason.
  runtime::UiPoster poster() {
    return [this](std::function<void()> f) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(f));
      cv.notify_all();
    };
  }
  // Runs tasks on the calling thread one at a time until done() holds; each wait is capped at ten
  // seconds, so a command that never answers fails the test instead of hanging it.
  void pump_until(const std::function<bool()>& done) {
    while (!done()) {
      std::unique_lock lock(mutex);
      if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return !tasks.empty(); })) {
        ADD_FAILURE() << "nothing arrived";
        return;
      }
      auto f = std::move(tasks.front());
      tasks.pop_front();
      // The lock is released before the task runs, because a task may post further tasks through
      // the same mutex.
      lock.unlock();
      f();
    }
  }
};

struct DispatcherFixture : ::testing::Test {
  bridge::AllowList allow;
  runtime::TaskRuntime tasks{2};
  Loop loop;
  std::vector<std::pair<std::uint64_t, json>> channel_messages;
  // The channel callback collects each message with its channel id and ignores the window label.
  bridge::Dispatcher dispatcher{allow, tasks, loop.poster(), [this](const std::string&, std::uint64_t c, json m) {
                                  channel_messages.emplace_back(c, std::move(m));
                                }};
  // Atomic because handlers marked OnRuntime increment it on runtime threads.
  std::atomic<int> runs{0};

  void SetUp() override {
    // "not_registered" is granted but has no handler and "unlisted" has a handler but no grant, so
    // the two refusal messages can be told apart.
    allow.grant("main", {"echo", "slow", "throws", "not_registered"});
    // text and n are required; data, flag and any are optional. The answer echoes text and n and
    // gives the size and integer sum of the bytes.
    dispatcher.add({"echo",
                    {{"text", ArgType::String}, {"n", ArgType::Unsigned32}, {"data", ArgType::Bytes, false},
                     {"flag", ArgType::Boolean, false}, {"any", ArgType::Any, false}},
                    bridge::Runs::OnCaller,
                    [this](const bridge::Args& a, const bridge::CallContext&) {
                      ++runs;
                      auto d = a.bytes("data");
                      return Outcome::success({{"text", a.str("text")}, {"n", a.u32("n")}, {"size", d.size()},
                                               {"sum", std::accumulate(d.begin(), d.end(), 0)}});
                    }});
    // Sends on the channel named by its argument before answering, so the tests can check both
    // paths.
    dispatcher.add({"slow", {{"onEvent", ArgType::Channel}}, bridge::Runs::OnRuntime,
                    [this](const bridge::Args& a, const bridge::CallContext& ctx) {
                      ++runs;
                      ctx.send(a.channel("onEvent"), "progress");
                      return Outcome::success("done");
                    }});
    // An exception thrown by a handler must come back as a failure rather than escape the runtime.
    dispatcher.add({"throws", {}, bridge::Runs::OnRuntime, [](const bridge::Args&, const bridge::CallContext&) -> Outcome {
                      throw std::runtime_error("boom");
                    }});
    dispatcher.add({"unlisted", {}, bridge::Runs::OnCaller, [this](const bridge::Args&, const bridge::CallContext&) {
                      ++runs;
                      return Outcome::success();
                    }});
  }

  // Payloads move into shared storage that is handed to invoke together with the Blob list built
  // from it, so the bytes stay alive as long as that pointer is held, even after a command runs
  // later on the runtime.
  Outcome call(const std::string& name, json args, const std::string& window = "main",
               std::vector<std::vector<std::uint8_t>> payloads = {}) {
    auto kept = std::make_shared<std::vector<std::vector<std::uint8_t>>>(std::move(payloads));
    std::vector<bridge::Blob> blobs(kept->begin(), kept->end());
    std::optional<Outcome> result;
    dispatcher.invoke(window, name, std::move(args), std::move(blobs), kept, [&](Outcome o) { result = std::move(o); });
    loop.pump_until([&] { return result.has_value(); });
    // If the pump gives up, the missing result becomes a failure instead of an empty optional.
    return result.value_or(Outcome::failure("no answer"));
  }
};

// An ungranted command and a granted one without a handler get different messages, and neither
// handler runs.
TEST_F(DispatcherFixture, RefusesWhatIsNotGrantedOrNotRegisteredWithoutRunningIt) {
  EXPECT_EQ(call("unlisted", json::object()).error, "comando no permitido: unlisted");
  EXPECT_EQ(call("echo", {{"text", "a"}, {"n", 1}}, "popup").error, "comando no permitido: echo");
  EXPECT_EQ(call("not_registered", json::object()).error, "comando no disponible: not_registered");
  EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherFixture, RefusesMissingOrMistypedArgumentsBeforeTheCommandRuns) {
  // A null value counts as missing. n must be a whole number from 0 to 4294967295, so -1, 1.5,
  // 2^32 and a string all fail. data must be valid base64, a list of byte values from 0 to 255, or
  // a $bytes reference to a blob that was sent; index 0 with no payloads fails. The arguments
  // themselves must form an object.
  const std::pair<json, const char*> cases[] = {
      {json::object(), "falta `text`"},
      {{{"text", "a"}}, "falta `n`"},
      {{{"text", nullptr}, {"n", 1}}, "falta `text`"},
      {{{"text", 5}, {"n", 1}}, "`text` debe ser"},
      {{{"text", "a"}, {"n", -1}}, "`n` debe ser"},
      {{{"text", "a"}, {"n", 1.5}}, "`n` debe ser"},
      {{{"text", "a"}, {"n", 4294967296.0}}, "`n` debe ser"},
      {{{"text", "a"}, {"n", "1"}}, "`n` debe ser"},
      {{{"text", "a"}, {"n", 1}, {"flag", "yes"}}, "`flag` debe ser"},
      {{{"text", "a"}, {"n", 1}, {"data", "not base64!"}}, "`data` debe ser"},
      {{{"text", "a"}, {"n", 1}, {"data", {1, 256}}}, "`data` debe ser"},
      {{{"text", "a"}, {"n", 1}, {"data", {1, -1}}}, "`data` debe ser"},
      {{{"text", "a"}, {"n", 1}, {"data", {{"$bytes", 0}}}}, "`data` debe ser"},  // no such blob
      {json::array({1, 2}), "se esperaba un objeto"},
  };
  for (const auto& [args, expected] : cases) {
    const Outcome o = call("echo", args);
    EXPECT_FALSE(o.ok) << args.dump();
    // Each error names the command and then the offending argument.
    EXPECT_NE(o.error.find("argumentos no válidos para echo"), std::string::npos) << o.error;
    EXPECT_NE(o.error.find(expected), std::string::npos) << args.dump() << " → " << o.error;
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherFixture, BytesTravelBesideTheJsonAsBase64OrAsAListOfNumbers) {
  // {"$bytes":1} selects the second payload, {1,2,3,255}, so sum is 1+2+3+255 = 261; index 2 with
  // only two payloads is refused.
  const Outcome blob = call("echo", {{"text", "x"}, {"n", 0}, {"data", {{"$bytes", 1}}}}, "main", {{0}, {1, 2, 3, 255}});
  ASSERT_TRUE(blob.ok) << blob.error;
  EXPECT_EQ(blob.value["sum"], 261);
  EXPECT_FALSE(call("echo", {{"text", "x"}, {"n", 0}, {"data", {{"$bytes", 2}}}}, "main", {{0}, {1}}).ok);
  // 4294967295 is the largest accepted n, and it round-trips unchanged along with the non-ASCII
  // text.
  const Outcome b64 = call("echo", {{"text", "ñ"}, {"n", 4294967295u}, {"data", "AQID/w=="}});
  ASSERT_TRUE(b64.ok) << b64.error;
  EXPECT_EQ(b64.value, json({{"text", "ñ"}, {"n", 4294967295u}, {"size", 4}, {"sum", 1 + 2 + 3 + 255}}));
  const Outcome list = call("echo", {{"text", "x"}, {"n", 0}, {"data", {1, 2, 3, 255}}});
  ASSERT_TRUE(list.ok) << list.error;
  EXPECT_EQ(list.value["sum"], 261);

  // Byte answers travel beside the JSON: the value becomes a $bytes reference to index 0 and the
  // bytes go into blobs.
  const Outcome answer = Outcome::bytes({1, 2, 3, 255});
  EXPECT_EQ(answer.value, json({{"$bytes", 0}}));
  EXPECT_EQ(answer.blobs, (std::vector<std::vector<std::uint8_t>>{{1, 2, 3, 255}}));
}

TEST_F(DispatcherFixture, RuntimeCommandsAnswerOnTheLoopAndReachTheirChannel) {
  const Outcome o = call("slow", {{"onEvent", 7}});
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.value, "done");
  // The channel message is posted separately and may arrive after the answer, so the loop is
  // pumped again for it.
  loop.pump_until([&] { return !channel_messages.empty(); });
  EXPECT_EQ(channel_messages.at(0), std::make_pair(std::uint64_t{7}, json("progress")));
  const Outcome failed = call("throws", json::object());
  EXPECT_FALSE(failed.ok);
  // The failure text is the command name followed by the exception's message.
  EXPECT_EQ(failed.error, "throws: boom");
}

// --- Base64 -----------------------------------------------------------------------

TEST(Envelope, AnswersAreFramedAndCallPayloadsAreCutExactly) {
  const bridge::Envelope e{R"({"ok":true})", {{1, 2, 3}, {}}};
  const std::vector<std::uint8_t> framed = {11, 0, 0, 0, '{', '"', 'o', 'k', '"', ':', 't', 'r', 'u', 'e', '}',
                                            2,  0, 0, 0, 3,   0,   0,   0,   1,   2,   3,   0,   0,   0,   0};
  // Pins the exact bytes encode_envelope produces, so any change in the framing shows up here.
  EXPECT_EQ(bridge::encode_envelope(e), framed);

  const std::vector<std::uint8_t> body = {1, 2, 3, 4, 5, 6};
  // Lengths {2,0,4} cut the six bytes into {1,2}, an empty part and {3,4,5,6}; zero-length
  // payloads are kept in place.
  auto parts = bridge::split_blobs(body, std::vector<std::uint64_t>{2, 0, 4});
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(parts->at(2).begin(), parts->at(2).end()), (std::vector<std::uint8_t>{3, 4, 5, 6}));
  // Each bad list fails: the lengths must sum to exactly the body size. {~0ull,7} wraps around to
  // 6 and must still be refused, and 65 lengths are too many even though they sum to zero.
  for (const std::vector<std::uint64_t>& bad : std::vector<std::vector<std::uint64_t>>{
           {}, {5}, {7}, {2, 2}, {6, 1}, {~0ull, 7}, std::vector<std::uint64_t>(65, 0)})
    EXPECT_FALSE(bridge::split_blobs(body, bad)) << bad.size();
  // No payloads with no body is a valid, empty split.
  EXPECT_TRUE(bridge::split_blobs({}, std::vector<std::uint64_t>{}));

  // The body size a call announces: too many payloads, or a sum past the limit
  // (also by wrapping around), is refused before anything is read.
  EXPECT_EQ(bridge::announced_body_size(std::vector<std::uint64_t>{2, 0, 4}), 6u);
  // {~0ull,2} wraps around to 1 and is refused like any sum above kMaxBodyBytes; a single payload
  // of exactly the limit is accepted.
  EXPECT_EQ(bridge::announced_body_size(std::vector<std::uint64_t>{}), 0u);
  EXPECT_EQ(bridge::announced_body_size(std::vector<std::uint64_t>{bridge::kMaxBodyBytes}), bridge::kMaxBodyBytes);
  for (const std::vector<std::uint64_t>& bad : std::vector<std::vector<std::uint64_t>>{
           {bridge::kMaxBodyBytes + 1}, {bridge::kMaxBodyBytes, 1}, {~0ull, 2}, std::vector<std::uint64_t>(65, 0)})
    EXPECT_FALSE(bridge::announced_body_size(bad)) << bad.size();
}

TEST(Base64, DecodesPaddedTextAndRefusesMalformedText) {
  // Padding is required, the standard alphabet is used ('+' and '/'), and the empty text decodes
  // to no bytes.
  const std::pair<std::string_view, std::vector<std::uint8_t>> good[] = {
      {"", {}}, {"TQ==", {'M'}}, {"TWE=", {'M', 'a'}}, {"TWFu", {'M', 'a', 'n'}}, {"AQID/w==", {1, 2, 3, 255}},
      {"+/+/", {0xfb, 0xff, 0xbf}}};
  for (const auto& [text, bytes] : good) EXPECT_EQ(bridge::base64_decode(text), bytes) << text;
  // Refused: missing padding, padding in the middle or followed by data, data after a full group,
  // embedded whitespace, nonzero unused bits in the last character ("TWF=") and the URL-safe
  // alphabet.
  for (std::string_view bad : {"TWE", "TW=E", "T===", "TWE=TWE=", "TW\n=", "TWF=", "TQ=A", "-_=="})
    EXPECT_FALSE(bridge::base64_decode(bad)) << bad;
}

// --- Host: the message path, events and deep links, with a fake platform -------

struct FakeWindow : platform::Window {
  std::string name = "main";
  std::vector<std::string> scripts;
  services::WindowState applied;
  std::uint32_t applied_flags = 0;
  const std::string& label() const override { return name; }
  // Fixed geometry; the width 1200 is what restore_state is later seen to apply.
  services::WindowState state() const override { return {1200, 800, 40, 30, false, true, true, false}; }
  void apply_state(const services::WindowState& s, std::uint32_t flags) override {
    applied = s;
    applied_flags = flags;
  }
  // Only "title" has an answer; every other query is unknown.
  std::optional<json> query(const std::string& q) const override {
    if (q == "title") return json("Vemra");
    return std::nullopt;
  }
  void toggle_maximize() override {}
  void start_dragging() override {}
  // Scripts are recorded instead of run, so event delivery can be read back from them.
  void run_script(const std::string& script) override { scripts.push_back(script); }
};

struct FakeShell : platform::Shell {
  Loop& loop;
  std::filesystem::path home;
  std::vector<std::string> opened;
  bool restarted = false;
  FakeShell(Loop& l, std::filesystem::path h) : loop(l), home(std::move(h)) {}
  // Tasks go to the test's Loop, so the host's deferred work runs only while the test pumps.
  void post(std::function<void()> task) override { loop.poster()(std::move(task)); }
  // Records the URI and returns an empty string, which these fakes use to mean success.
  std::string open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::string reveal(const std::filesystem::path&) override { return {}; }
  void restart() override { restarted = true; }
  // The window-state file must appear under this folder, which the credentials and window-state
  // test checks.
  std::filesystem::path config_dir() const override { return home / "config"; }
  std::filesystem::path documents_dir() const override { return home / "Documents"; }
};

struct MemoryCredentials : services::CredentialStore {
  std::map<std::string, std::string> entries;
  std::string save(const std::string& e, const std::string& p) override {
    entries[e] = p;
    return {};
  }
  // A missing entry is an empty optional rather than an error, which reaches the page as a null
  // value.
  std::variant<std::optional<std::string>, std::string> get(const std::string& e) override {
    auto it = entries.find(e);
    return it == entries.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
  }
  std::string remove(const std::string& e) override {
    entries.erase(e);
    return {};
  }
};

struct HostFixture : ::testing::Test {
  test::TempDir dir;
  Loop loop;
  FakeShell shell{loop, dir.path()};
  // The context grants "main" the same command list the real main window gets.
  app::GeneratedContext context = [] {
    app::GeneratedContext c;
    c.config.product_name = "Vemra";
    c.config.version = "0.1.0";
    c.capability.grant("main", bridge::main_window_commands());
    return c;
  }();
  app::Host host{context, shell, std::make_unique<MemoryCredentials>(), dir / "vemra"};
  FakeWindow window;
  std::string token;
  int body_reads = 0;

  void SetUp() override {
    host.attach(window);
    const std::string& script = host.bridge_script();
    // 15 is the length of the prefix searched for, so at points to the first character of the
    // token.
    const auto at = script.find("const token = '") + 15;
    token = script.substr(at, script.find('\'', at) - at);
    // The token embedded in the bridge script is 64 characters long; every well-formed call must
    // carry it.
    ASSERT_EQ(token.size(), 64u);
  }

  json send(const std::string& call, std::vector<std::uint8_t> payload = {}) {
    std::optional<bridge::Envelope> answer;
    // Counts body reads and yields no body when the announced length differs from the payload, as
    // a short read would.
    const auto body = [&](std::size_t length) -> std::shared_ptr<const bridge::CallBody> {
      ++body_reads;
      if (length != payload.size()) return nullptr;
      auto read = std::make_shared<bridge::CallBody>(length);
      std::copy(payload.begin(), payload.end(), read->data());
      return read;
    };
    host.handle_call("main", call, body, [&](bridge::Envelope a) { answer = std::move(a); });
    loop.pump_until([&] { return answer.has_value(); });
    // A missing answer parses as an empty object, so the comparisons fail instead of throwing.
    return json::parse(answer ? answer->header : "{}");
  }
  json call(const std::string& cmd, json args = json::object()) {
    return send(json{{"token", token}, {"cmd", cmd}, {"args", std::move(args)}}.dump());
  }
};

TEST_F(HostFixture, MessagesWithoutTheBridgeTokenAreRefused) {
  const json refused = {{"ok", false}, {"error", "mensaje del puente rechazado"}};
  const std::string cmd = "plugin:window-state|filename";
  // Every malformed call gets the same generic refusal: a missing, all-zero or shortened token, an
  // empty or non-text command, or a header that is not JSON.
  EXPECT_EQ(send(json{{"cmd", cmd}}.dump()), refused);
  EXPECT_EQ(send(json{{"token", std::string(64, '0')}, {"cmd", cmd}}.dump()), refused);
  EXPECT_EQ(send(json{{"token", token.substr(1)}, {"cmd", cmd}}.dump()), refused);
  EXPECT_EQ(send(json{{"token", token}, {"cmd", ""}}.dump()), refused);
  EXPECT_EQ(send(json{{"token", token}, {"cmd", 5}}.dump()), refused);
  EXPECT_EQ(send("not json"), refused);
  EXPECT_EQ(body_reads, 0) << "the body of a call without the token is never read";
  // Payload lengths that do not match the body, or that are not lengths.
  const json with_blobs = {{"token", token}, {"cmd", cmd}, {"blobs", {2}}};
  // The announced blob lengths must match the body exactly and must be a list of non-negative
  // numbers; {2} with two bytes is the only one accepted.
  EXPECT_EQ(send(with_blobs.dump(), {1, 2, 3}), refused);
  EXPECT_EQ(send(json{{"token", token}, {"cmd", cmd}}.dump(), {1}), refused);
  EXPECT_EQ(send(json{{"token", token}, {"cmd", cmd}, {"blobs", {-1}}}.dump(), {1}), refused);
  EXPECT_EQ(send(json{{"token", token}, {"cmd", cmd}, {"blobs", 2}}.dump(), {1, 2}), refused);
  EXPECT_EQ(send(with_blobs.dump(), {1, 2})["ok"], true);
  EXPECT_EQ(call("plugin:window-state|filename"), json({{"ok", true}, {"value", ".window-state.json"}}));
}

TEST_F(HostFixture, RefusedCommandsLeaveTheHostWorking) {
  for (const char* cmd : {"plugin:process|exit", "plugin:opener|open_path"}) {
    // The refused commands run nothing: the shell is not restarted and the host still answers the
    // next call.
    const json answer = call(cmd, {{"path", "/etc/passwd"}});
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], std::string("comando no permitido: ") + cmd);
  }
  EXPECT_FALSE(shell.restarted);
  EXPECT_EQ(call("plugin:window|title")["value"], "Vemra");
}

TEST_F(HostFixture, OpenerOnlyPassesWebMailAndPhoneLinks) {
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/a"}})["ok"], true);
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@b.c"}})["ok"], true);
  // File paths, script URLs and other schemes, including the app's own, never reach the shell.
  for (const char* url : {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "smb://x/y", "vemra://auth"})
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", url}})["ok"], false) << url;
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://example.com/a", "mailto:a@b.c"}));
}

TEST_F(HostFixture, DeepLinksAreHeldAndDeliveredToListeners) {
  // Before any launch URL is set the current deep link is null; afterwards it is the list of URLs.
  EXPECT_EQ(call("plugin:deep-link|get_current")["value"], nullptr);
  host.set_launch_urls({"vemra://auth-callback#access_token=a&refresh_token=b"});
  EXPECT_EQ(call("plugin:deep-link|get_current")["value"],
            json::array({"vemra://auth-callback#access_token=a&refresh_token=b"}));

  const json listened = call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 12}});
  ASSERT_EQ(listened["ok"], true);
  host.deep_links_received({"vemra://x?access_token=c&refresh_token=d"});
  ASSERT_EQ(window.scripts.size(), 1u);
  const std::string& s = window.scripts[0];
  const auto open = s.find('(');
  // The delivered script calls the listener's handler id, 12, followed by the event message as
  // JSON up to the last closing parenthesis.
  EXPECT_EQ(s.substr(open + 1, 3), "12,");
  const json message = json::parse(s.substr(open + 4, s.rfind(')') - open - 4));
  EXPECT_EQ(message["event"], "deep-link://new-url");
  EXPECT_EQ(message["payload"], json::array({"vemra://x?access_token=c&refresh_token=d"}));

  // Unlistening with the id that listen returned stops further delivery.
  call("plugin:event|unlisten", {{"event", "deep-link://new-url"}, {"eventId", listened["value"]}});
  host.deep_links_received({"vemra://later"});
  EXPECT_EQ(window.scripts.size(), 1u);

  // A reloaded page listens again; the old page's listener is gone with it.
  call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 13}});
  // page_loaded drops listeners registered before it, so only handler 14 receives the next link
  // and handler 13 is never called.
  host.page_loaded("main");
  call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 14}});
  host.deep_links_received({"vemra://once"});
  ASSERT_EQ(window.scripts.size(), 2u);
  EXPECT_NE(window.scripts[1].find("(14,"), std::string::npos);
}

TEST_F(HostFixture, CredentialsAndWindowStateThroughTheBridge) {
  EXPECT_EQ(call("plugin:credentials|get_password", {{"email", "ana@example.com"}})["value"], nullptr);
  EXPECT_EQ(call("plugin:credentials|save_password", {{"email", "ana@example.com"}, {"password", "s3cr3t"}})["ok"], true);
  EXPECT_EQ(call("plugin:credentials|get_password", {{"email", "ana@example.com"}})["value"], "s3cr3t");
  EXPECT_EQ(call("plugin:credentials|delete_password", {{"email", "ana@example.com"}})["ok"], true);
  EXPECT_EQ(call("plugin:credentials|get_password", {{"email", "ana@example.com"}})["value"], nullptr);

  // 63 has the six low flag bits set; the state is written to .window-state.json in the shell's
  // config folder.
  EXPECT_EQ(call("plugin:window-state|save_window_state", {{"flags", 63}})["ok"], true);
  EXPECT_TRUE(std::filesystem::exists(dir / "config/.window-state.json"));
  EXPECT_EQ(call("plugin:window-state|restore_state", {{"label", "main"}, {"flags", 1}})["ok"], true);
  EXPECT_EQ(window.applied_flags, 1u);
  EXPECT_EQ(window.applied.width, 1200);
  // A label with no attached window cannot be restored.
  EXPECT_EQ(call("plugin:window-state|restore_state", {{"label", "other"}, {"flags", 1}})["ok"], false);
}

}  // namespace
