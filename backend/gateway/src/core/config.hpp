// The gateway's settings: command-line options `--name=value`, else the environment variable
// VEMRA_GATEWAY_NAME (upper case, dashes as underscores), else the default below.
#pragma once

#include <string>
#include <vector>

namespace vemra {

struct Config {
  std::string listen = "127.0.0.1";
  int port = 54321;
  // Address clients reach the gateway at; used in e-mail links and token issuers.
  std::string public_url;
  // libpq connection string without the password; the password is read from db_password_file.
  std::string db;
  std::string db_password_file;
  // Folder holding the generated JWT secret and publishable key (created on first start).
  std::string secrets_dir;
  // Folder with the e-mail illustrations (the interface's public images).
  std::string assets_dir;

  int io_threads = 0;  // 0: one per core (they also run the REST requests, which never block)
  int workers = 0;     // 0: four per core (the other handlers block on the database)
  int db_pool = 0;     // 0: as many as workers, and at least 16
  std::size_t max_body = 1u << 20;
  std::size_t max_result = 32u << 20;
  int max_connections = 4096;  // lowered to what the process's file limit leaves room for  // bytes of rows one table read may return
  int read_timeout = 8000;  // ms one statement of an API read may run

  // Auth service.
  bool confirm_email = true;
  // An e-mail change is confirmed from the old address as well as the new one.
  bool secure_email_change = true;
  int jwt_expiry = 3600;
  int otp_expiry = 3600;
  int otp_interval = 60;         // minimum seconds between two e-mails of one kind to one address
  int reauth_window = 86400;     // password/e-mail changes need a sign-in this recent
  int refresh_reuse_interval = 10;
  int password_attempts = 10;    // failed password sign-ins per address per attempt window
  int otp_attempts = 5;          // failed code checks per address per attempt window
  int attempt_window = 900;
  std::string site_url;          // where links go when no allowed return address is given
  std::vector<std::string> redirect_allow;  // allowed return addresses (prefix, '*' wildcard)
  // The local Google sign-in page. Off unless asked for: it signs in without any password.
  bool google_stand_in = false;
  // Sessions unused for this long end (s); refresh tokens die with them.
  int session_inactivity = 30 * 86400;

  // Host headers accepted besides the loopback names with the listening port (host[:port]).
  // Anything else is refused, so that a page reaching loopback through a DNS name it controls
  // gets nothing.
  std::vector<std::string> allowed_hosts;

  // Object storage and edge functions.
  std::string storage_dir;          // objects; default: "storage" beside the secrets folder
  std::string storage_public_base;  // public object addresses; default: public_url + /storage/v1/public
  std::string fetch_allow;          // tests only: loopback addresses the previews may read
  std::string video_oembed;         // the video service's oEmbed endpoint (empty: none)

  static Config from_args(int argc, char** argv);  // throws std::invalid_argument
};

}  // namespace vemra
