// libFuzzer target for the query translator: any query string (and body) must end in SQL or in
// a protocol error, never in a crash, a hang or undefined behaviour.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVEMRA_FUZZ=ON \
//         -DVEMRA_BUILD_HOST=OFF -DVEMRA_BUILD_COMMANDS=OFF
//   cmake --build build-fuzz --target vemra-gateway-fuzz-query
//   build-fuzz/backend/gateway/vemra-gateway-fuzz-query -max_total_time=60
// The input is "<query string>\n<JSON body>"; the query's first byte also picks the output
// format, and a "prefer" parameter goes through the Prefer parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fixtures.hpp"
#include "http/message.hpp"
#include "rest/sqlgen.hpp"

using namespace vemra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const rest::Catalogue cat = test::workspace_catalogue();
  std::string input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  std::string query = input.substr(0, nl);
  std::string body_text = nl == std::string::npos ? "{}" : input.substr(nl + 1);
  auto params = http::parse_query(query);
  auto body = nlohmann::json::parse(body_text, nullptr, false);
  if (body.is_discarded()) body = nlohmann::json::object();

  auto format = static_cast<rest::RowFormat>(size ? data[0] % 3 : 0);
  for (const auto& [k, v] : params) {
    if (k != "prefer") continue;
    try {
      auto prefer = rest::parse_prefer({v});
      (void)rest::max_affected_violation(prefer, static_cast<long long>(size));
    } catch (const rest::ApiError&) {
    }
  }
  for (const char* table : {"projects", "memberships"}) {
    try {
      auto req = rest::parse_request(params);
      req.format = format;
      rest::build_read(cat, table, req, true);
    } catch (const rest::ApiError&) {
    }
    try {
      rest::build_delete(cat, table, rest::parse_request(params), true);
    } catch (const rest::ApiError&) {
    }
    try {
      rest::Prefer prefer;
      prefer.resolution = rest::Prefer::Resolution::merge;
      prefer.missing_default = true;
      rest::build_insert(cat, table, rest::parse_request(params), body, prefer, true);
    } catch (const rest::ApiError&) {
    }
    try {
      rest::build_update(cat, table, rest::parse_request(params), body, true);
    } catch (const rest::ApiError&) {
    }
  }
  try {
    auto names = rest::rpc_argument_names(cat, "get_team_members_with_emails");
    auto req = rest::parse_request(params, names);
    req.format = format;
    rest::build_rpc(cat, "get_team_members_with_emails", req, body, false, false, true);
  } catch (const rest::ApiError&) {
  }
  return 0;
}
