/*
 * Keeps uploaded objects as files under one root, split into four owner-only folders: objects for
 * bytes, meta for a small JSON record per key, claims for spent upload addresses, and incoming for
 * files being written. An upload address is a grant of key, expiry, size limit and nonce, signed
 * with HMAC-SHA256; sign_upload makes it and check_upload verifies it. store then turns a grant
 * into an object: it claims the nonce once, writes and syncs the bytes and record in incoming,
 * hard-links the bytes into objects and renames the record into meta. The meta file is what makes
 * a key exist, so readers only see an object once its bytes are already linked in place. Every
 * path is built from a key that passed valid_key and must resolve inside its folder.
 */
#include "storage/objects.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/crypto.hpp"
#include "core/secrets.hpp"
#include "http/caller.hpp"

namespace vemra::storage {

namespace fs = std::filesystem;

namespace {

// Characters allowed inside one key segment; '/' is handled by valid_key as the separator.
bool segment_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Plain decimal only: no sign, blanks or trailing text, since from_chars must consume every byte,
// so "60x" fails. At most 19 digits, and overflow is refused by from_chars.
std::optional<std::uint64_t> to_uint(std::string_view s) {
  std::uint64_t v = 0;
  if (s.empty() || s.size() > 19) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Newlines separate the fields, and neither keys nor nonces can contain one, so no field can shift
// into its neighbour and still give the same HMAC input.
std::string signing_input(const UploadGrant& g) {
  return "vemra-upload-v1\n" + g.key + "\n" + std::to_string(g.expires) + "\n" +
         std::to_string(g.max_bytes) + "\n" + g.nonce;
}

// Nonces become file names in claims and incoming, so only 16 to 64 letters, digits, '-' and '_'
// are allowed: no '/', '.' or blanks.
bool valid_nonce(std::string_view n) {
  if (n.size() < 16 || n.size() > 64) return false;
  for (char c : n)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

// Whether `path` lies strictly inside `base`, after resolving every symbolic link on the way.
bool inside(const fs::path& base, const fs::path& path) {
  std::error_code ec;
  // weakly_canonical resolves links along the existing prefix and folds "." and ".." in the rest,
  // so "objects/a/../../x" cannot pass.
  auto b = fs::weakly_canonical(base, ec);
  if (ec) return false;
  auto p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  // The appended slash keeps a sibling such as "objects2" from matching "objects", and the size
  // check demands at least one character beyond the base.
  auto bs = b.string() + "/";
  return p.string().rfind(bs, 0) == 0 && p.string().size() > bs.size();
}

// Creates or truncates with mode 0600 and loops over short writes and EINTR. A failed close also
// counts, and a half-written file is left behind for the caller to remove.
bool write_file(const fs::path& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    auto n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

// Flushes a file (or a folder's entries) to the disk: an upload is answered as stored only
// once a crash of the machine can no longer take it back.
bool sync_path(const fs::path& path, bool folder = false) {
  // A folder is opened with O_DIRECTORY so that fsync flushes its entries, that is, new links and
  // renames.
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Only regular files are read, sized by fstat. Reading stops at end of file or at the first error,
// and the string is cut to the bytes actually read.
std::optional<std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    auto n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return out;
}

}  // namespace

// A key is 1 to 1024 bytes in 1 to 16 segments, each 1 to 255 segment characters not starting with
// '.'. Because of this, "..", hidden names and empty segments never reach a path.
bool valid_key(std::string_view key) {
  if (key.empty() || key.size() > 1024) return false;
  int segments = 0;
  std::size_t start = 0;
  // Using <= gives a trailing '/' one more, empty, segment, which is refused: "a/b/" yields "a",
  // "b", "" and so is invalid.
  while (start <= key.size()) {
    auto end = key.find('/', start);
    if (end == std::string_view::npos) end = key.size();
    auto seg = key.substr(start, end - start);
    if (seg.empty() || seg.front() == '.' || seg.size() > 255) return false;
    for (char c : seg)
      if (!segment_char(c)) return false;
    if (++segments > 16) return false;
    start = end + 1;
  }
  return true;
}

// The key is not in the query text, since it travels as the path; check_upload recomputes the
// signature from that path and these four parameters.
std::string sign_upload(const UploadGrant& grant, std::string_view secret) {
  auto sig = crypto::base64url_encode(crypto::hmac_sha256(secret, signing_input(grant)));
  return "expires=" + std::to_string(grant.expires) + "&max=" + std::to_string(grant.max_bytes) +
         "&nonce=" + grant.nonce + "&signature=" + sig;
}

GrantCheck check_upload(std::string_view key, const http::QueryParams& params,
                        std::string_view secret, std::int64_t now, UploadGrant* grant) {
  // A missing name and a repeated one both give nullopt, so duplicating any parameter makes the
  // request malformed.
  auto find = [&](std::string_view name) -> std::optional<std::string_view> {
    std::optional<std::string_view> found;
    for (auto& [k, v] : params) {
      if (k != name) continue;
      if (found) return std::nullopt;  // a repeated parameter is never ours
      found = v;
    }
    return found;
  };
  auto expires = find("expires"), max = find("max"), nonce = find("nonce"),
       signature = find("signature");
  if (!expires || !max || !nonce || !signature || !valid_key(key) || !valid_nonce(*nonce))
    return GrantCheck::malformed;
  auto e = to_uint(*expires);
  auto m = to_uint(*max);
  auto sig = crypto::base64url_decode(*signature);
  if (!e || !m || !sig) return GrantCheck::malformed;
  // The grant is rebuilt only from what the request carries, so changing any field, the key
  // included, changes the signed text.
  UploadGrant g{std::string(key), static_cast<std::int64_t>(*e), *m, std::string(*nonce)};
  auto expected = crypto::hmac_sha256(secret, signing_input(g));
  // The signature is checked before expiry, so "expired" is only ever reported for a genuine
  // address. An expiry equal to now still passes.
  if (!crypto::equal_constant_time(expected, *sig)) return GrantCheck::bad_signature;
  if (g.expires < now) return GrantCheck::expired;
  // grant may be null, and it is filled only on success.
  if (grant) *grant = std::move(g);
  return GrantCheck::ok;
}

// Anything not shaped as token "/" token followed only by token characters, ';', '=', blanks,
// quotes and commas falls back to octet-stream, as does an empty value or one over 200 bytes.
// "Text/Plain; charset=UTF-8" becomes "text/plain; charset=UTF-8".
std::string clean_content_type(std::string_view declared) {
  // type "/" subtype, each a token; then optional parameters of tokens, "=", quotes and blanks.
  auto token = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$&^_.+-", c) != nullptr;
  };
  std::size_t i = 0, n = declared.size();
  auto run = [&] {
    auto s = i;
    while (i < n && token(declared[i])) ++i;
    return i > s;
  };
  if (n == 0 || n > 200 || !run() || i >= n || declared[i] != '/') return "application/octet-stream";
  ++i;
  if (!run()) return "application/octet-stream";
  for (; i < n; ++i) {
    char c = declared[i];
    if (!(token(c) || c == ';' || c == '=' || c == ' ' || c == '"' || c == ','))
      return "application/octet-stream";
  }
  std::string out(declared);
  // The type itself is case-insensitive; keep parameters as sent.
  auto semi = out.find(';');
  // semi is npos when there are no parameters, hence the min with the size.
  for (std::size_t k = 0; k < std::min(semi, out.size()); ++k)
    out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
  return out;
}

// True when the key's second segment is "backups": "p/backups/x" matches, but "backups/x" does
// not.
bool is_backup_key(std::string_view key) {
  auto slash = key.find('/');
  return slash != std::string_view::npos && key.substr(slash + 1).rfind("backups/", 0) == 0;
}

// The type's base, without parameters and trailing blanks, is compared exactly against the list,
// or by a video/, audio/ or font/ prefix with no '+'. Listed types keep the stored text with
// false; anything else, such as "text/html", becomes octet-stream with true.
PublicServing public_serving(std::string_view stored_type) {
  auto base = stored_type.substr(0, stored_type.find(';'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  auto starts = [&](std::string_view p) { return base.substr(0, p.size()) == p; };
  static constexpr std::string_view kInert[] = {
      "image/png", "image/jpeg", "image/gif", "image/webp", "image/avif", "image/heic",
      "image/heif", "image/bmp", "image/x-icon", "image/vnd.microsoft.icon", "image/svg+xml",
      "application/pdf", "text/plain", "text/csv", "text/markdown", "application/json"};
  bool inert = std::find(std::begin(kInert), std::end(kInert), base) != std::end(kInert) ||
               ((starts("video/") || starts("audio/") || starts("font/")) &&
                base.find('+') == std::string_view::npos);
  if (inert) return {std::string(stored_type), false};
  return {"application/octet-stream", true};
}

// Permissions are replaced on every start; the overloads without an error code throw if a folder
// cannot be made.
ObjectStore::ObjectStore(fs::path root) : root_(std::move(root)) {
  for (auto sub : {"objects", "meta", "claims", "incoming"}) {
    fs::create_directories(root_ / sub);
    fs::permissions(root_ / sub, fs::perms::owner_all, fs::perm_options::replace);
  }
}

std::optional<fs::path> ObjectStore::data_path(std::string_view key) const {
  if (!valid_key(key)) return std::nullopt;
  auto p = root_ / "objects" / std::string(key);
  // valid_key alone cannot catch a linked folder inside objects that points elsewhere; this check
  // resolves it.
  if (!inside(root_ / "objects", p)) return std::nullopt;
  return p;
}

std::optional<fs::path> ObjectStore::meta_path(std::string_view key) const {
  if (!valid_key(key)) return std::nullopt;
  auto p = root_ / "meta" / (std::string(key) + ".json");
  if (!inside(root_ / "meta", p)) return std::nullopt;
  return p;
}

// The mutex guards only the timestamp, so at most one sweep starts per 60 seconds while the
// deleting itself runs unlocked.
void ObjectStore::forget_expired_claims(std::int64_t now) {
  {
    std::lock_guard lock(sweep_mutex_);
    if (now - last_sweep_ < 60) return;
    last_sweep_ = now;
  }
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(root_ / "claims", ec)) {
    auto name = entry.path().filename().string();
    auto dash = name.find('-');
    // Claim names are "<expires>-<nonce>". A name that does not parse is removed as well, and a
    // claim survives 60 seconds past its expiry.
    auto expires = to_uint(std::string_view(name).substr(0, dash));
    // An expired address can no longer be used, so its claim has nothing left to guard.
    if (!expires || static_cast<std::int64_t>(*expires) < now - 60) fs::remove(entry.path(), ec);
  }
}

ObjectStore::PutResult ObjectStore::put(const UploadGrant& grant, std::string_view content_type,
                                        std::string_view body) {
  // The lambda holds a view of body; it stays valid because store calls it before returning.
  return store(grant, content_type, body.size(),
               [body](const fs::path& part) { return write_file(part, body); }, nullptr);
}

ObjectStore::PutResult ObjectStore::put_file(const UploadGrant& grant,
                                             std::string_view content_type, const fs::path& file,
                                             std::uint64_t size) {
  // Only a body the server wrote into this store's incoming folder becomes an object.
  if (!inside(incoming_dir(), file)) return PutResult::failed;
  // The given file is linked as it is and is never deleted by store; it stays with its owner.
  return store(grant, content_type, size, nullptr, &file);
}

ObjectStore::PutResult ObjectStore::store(
    const UploadGrant& grant, std::string_view content_type, std::uint64_t size,
    const std::function<bool(const fs::path&)>& write_part, const fs::path* ready) {
  // Size is checked before anything touches the disk.
  if (size > grant.max_bytes || size > kMaxObjectBytes) return PutResult::too_large;
  auto data = data_path(grant.key);
  auto meta = meta_path(grant.key);
  if (!data || !meta || !valid_nonce(grant.nonce)) return PutResult::failed;
  forget_expired_claims(http::unix_now());

  auto claim = root_ / "claims" / (std::to_string(grant.expires) + "-" + grant.nonce);
  // O_EXCL makes the claim succeed only once per expiry and nonce, so a replayed address gets
  // reused. Failures below release it so that the same address can be retried.
  int fd = ::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? PutResult::reused : PutResult::failed;
  ::close(fd);
  std::error_code ec;
  auto release = [&] { fs::remove(claim, ec); };

  if (exists(grant.key)) return PutResult::exists;  // the address is spent all the same
  auto part = root_ / "incoming" / (grant.nonce + ".part");
  auto meta_part = root_ / "incoming" / (grant.nonce + ".meta");
  const fs::path& source = ready ? *ready : part;
  auto drop_part = [&] {
    if (!ready) fs::remove(part, ec);
  };
  // Errors here are ignored; a missing folder surfaces in the link below.
  fs::create_directories(data->parent_path(), ec);
  fs::create_directories(meta->parent_path(), ec);
  nlohmann::json m = {{"content_type", clean_content_type(content_type)}, {"size", size}};
  // Appending "x" lets inside, which wants a strict child, test the freshly created folder itself.
  // Both files are synced before the link, so a visible object never points at unflushed bytes.
  if (!inside(root_ / "objects", data->parent_path() / "x") || (!ready && !write_part(part)) ||
      !write_file(meta_part, m.dump()) || !sync_path(source) || !sync_path(meta_part)) {
    drop_part();
    fs::remove(meta_part, ec);
    release();
    return PutResult::failed;
  }
  // link() never replaces an existing file, so two uploads can never overwrite each other.
  if (::link(source.c_str(), data->c_str()) != 0) {
    // errno is saved because the removals below may overwrite it. On EEXIST the claim is kept,
    // just as for the exists case above.
    int err = errno;
    drop_part();
    fs::remove(meta_part, ec);
    if (err == EEXIST) return PutResult::exists;
    release();
    return PutResult::failed;
  }
  // After the link the part name is only a second link, so removing it leaves the object's bytes
  // in place.
  drop_part();
  // The rename publishes the record in one step, which is what makes exists true.
  fs::rename(meta_part, *meta, ec);
  if (!ec && !(sync_path(data->parent_path(), true) && sync_path(meta->parent_path(), true))) {
    fs::remove(*meta, ec);
    // A failed folder sync is turned into an error so that it shares the undo below with a failed
    // rename.
    ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) {
    fs::remove(*data, ec);
    fs::remove(meta_part, ec);
    release();
    return PutResult::failed;
  }
  return PutResult::stored;
}

// Bytes without a record count as absent.
bool ObjectStore::exists(std::string_view key) const {
  auto meta = meta_path(key);
  std::error_code ec;
  return meta && fs::is_regular_file(*meta, ec);
}

// The content type kept beside an object's bytes; none when the object or its record is missing.
std::optional<std::string> ObjectStore::stored_type(std::string_view key) const {
  auto meta = meta_path(key);
  if (!meta) return std::nullopt;
  auto meta_text = read_file(*meta);
  if (!meta_text) return std::nullopt;
  // Parsing does not throw: bad JSON becomes a discarded value, which is not an object and so
  // gives none.
  auto m = nlohmann::json::parse(*meta_text, nullptr, false);
  if (!m.is_object()) return std::nullopt;
  return m.value("content_type", std::string("application/octet-stream"));
}

std::optional<ObjectStore::Object> ObjectStore::get(std::string_view key) const {
  auto data = data_path(key);
  auto type = stored_type(key);
  if (!data || !type) return std::nullopt;
  auto body = read_file(*data);
  if (!body) return std::nullopt;
  Object o;
  o.content_type = std::move(*type);
  // The size is the number of bytes read, not the one recorded in meta.
  o.size = body->size();
  o.body = std::move(*body);
  return o;
}

std::optional<ObjectStore::OpenObject> ObjectStore::open(std::string_view key) const {
  auto data = data_path(key);
  auto type = stored_type(key);
  if (!data || !type) return std::nullopt;
  // The data is not read into memory; the open file is handed over for streaming.
  auto file = http::BodyFile::open(data->string());
  if (!file) return std::nullopt;
  OpenObject o;
  o.content_type = std::move(*type);
  o.file = std::move(file);
  return o;
}

bool ObjectStore::remove(std::string_view key) {
  auto data = data_path(key);
  auto meta = meta_path(key);
  if (!data || !meta) return false;
  std::error_code ec;
  // The record goes first, so exists turns false before the bytes vanish. The result is true if
  // either file was removed.
  bool removed = fs::remove(*meta, ec);
  removed = fs::remove(*data, ec) || removed;
  // Tidy the folders the key left empty, never above the store's own folders.
  for (auto& [base, file] : {std::pair{root_ / "objects", *data}, std::pair{root_ / "meta", *meta}}) {
    // Walks upward and stops at the first folder that is not empty, at any error, or at the base.
    for (auto dir = file.parent_path(); dir != base && inside(base, dir); dir = dir.parent_path()) {
      if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
    }
  }
  return removed;
}

std::uintmax_t ObjectStore::remove_folder(std::string_view folder) {
  // Only a single top-level segment is accepted. The count is all entries removed from both trees,
  // folders included; a remove_all that fails returns -1 and adds nothing.
  if (!valid_key(folder) || folder.find('/') != std::string_view::npos) return 0;
  std::uintmax_t removed = 0;
  for (auto base : {root_ / "objects", root_ / "meta"}) {
    auto dir = base / std::string(folder);
    std::error_code ec;
    // Only a real folder inside the store: a symbolic link is left alone, and remove_all never
    // follows the links below it.
    if (fs::symlink_status(dir, ec).type() != fs::file_type::directory || !inside(base, dir)) continue;
    auto n = fs::remove_all(dir, ec);
    if (n != static_cast<std::uintmax_t>(-1)) removed += n;
  }
  return removed;
}

std::string load_or_create_signing_key(const std::string& secrets_dir) {
  auto path = secrets_dir + "/storage_signing_key";
  // O_EXCL lets exactly one start create the key: it writes a random token and a newline, and
  // later starts find EEXIST and read the existing file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    auto line = crypto::random_token(48) + "\n";
    auto n = ::write(fd, line.data(), line.size());
    ::close(fd);
    // A short write deletes the file, so that the next start does not keep a partial key.
    if (n != static_cast<ssize_t>(line.size())) {
      ::unlink(path.c_str());
      throw std::runtime_error("could not write " + path);
    }
  } else if (errno != EEXIST) {
    throw std::runtime_error("could not create " + path + ": " + std::strerror(errno));
  }
  return read_secret_file(path);
}

}  // namespace vemra::storage
