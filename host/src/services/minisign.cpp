/*
 * Verifies minisign Ed25519 signatures with libsodium. Both entry points first make sure libsodium
 * is initialised, then pass their text through unwrap so it may arrive as a file's text or as
 * base64 of it, split it with lines and decode its base64 lines with b64. A public key decodes to
 * 42 bytes: two algorithm bytes, an 8-byte key id and a 32-byte key. A signature line decodes to
 * 74 bytes: two algorithm bytes, the key id and a 64-byte signature, which a second, global
 * signature covers together with the trusted comment.
 */
#include "services/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace vemra::services {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> b64(std::string_view text) {
  text = trim(text);
  // Room for every whole group of four characters plus three bytes; the decoder reports the real
  // length in len, and the resize keeps only that.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Decoding must consume the whole trimmed text, so anything left over after the base64 makes the
  // result nullopt.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Lines may end in LF or CRLF; a final newline adds no empty line, so "a\nb\n" gives two lines,
// while empty lines in the middle are kept.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// The configured forms are either a minisign file's text or base64 of it.
std::string unwrap(std::string_view text) {
  text = trim(text);
  // Text that already holds the comment marker is used as is; a base64 decode counts only if the
  // decoded text holds it, and anything else, such as a bare key line, passes through unchanged.
  if (text.find("untrusted comment:") != std::string_view::npos) return std::string(text);
  if (auto decoded = b64(text)) {
    const std::string s(decoded->begin(), decoded->end());
    if (s.find("untrusted comment:") != std::string::npos) return s;
  }
  return std::string(text);
}

bool sodium_ready() {
  // The function-local static runs sodium_init once, and C++ makes its initialisation thread-safe.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

std::variant<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  if (!sodium_ready()) return std::string("libsodium no se pudo iniciar");
  const std::string file = unwrap(text);
  std::string_view key_line;
  // The key line is the first non-blank line that is not an untrusted comment; with none, key_line
  // stays empty and the decoding or the 42-byte check refuses it.
  for (auto line : lines(file)) {
    line = trim(line);
    if (!line.empty() && !line.starts_with("untrusted comment:")) {
      key_line = line;
      break;
    }
  }
  const auto raw = b64(key_line);
  if (!raw || raw->size() != 42) return std::string("clave pública minisign no válida");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::string("algoritmo de clave minisign no admitido");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::string minisign_verify(std::span<const std::uint8_t> data, std::string_view signature,
                            const MinisignPublicKey& key) {
  if (!sodium_ready()) return "libsodium no se pudo iniciar";
  const std::string file = unwrap(signature);
  const auto l = lines(file);
  // untrusted comment, signature, trusted comment, global signature
  if (l.size() < 4 || !l[0].starts_with("untrusted comment:") || !l[2].starts_with("trusted comment: "))
    return "firma minisign con formato no válido";
  const auto sig = b64(l[1]);
  if (!sig || sig->size() != 74) return "firma minisign con formato no válido";
  // "ED" marks a signature over a BLAKE2b-512 hash of the data, and "Ed" marks one over the data
  // itself.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd')) return "algoritmo de firma minisign no admitido";
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return "la firma se hizo con otra clave que la configurada";
  const std::uint8_t* ed_sig = sig->data() + 10;

  bool ok;
  if (prehashed) {
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(ed_sig, digest, sizeof digest, key.key.data()) == 0;
  } else {
    ok = crypto_sign_verify_detached(ed_sig, data.data(), data.size(), key.key.data()) == 0;
  }
  if (!ok) return "la firma del paquete no es válida";

  // The trusted comment is signed together with the signature itself.
  const std::string_view trusted = l[2].substr(std::strlen("trusted comment: "));
  const auto global = b64(l[3]);
  if (!global || global->size() != crypto_sign_BYTES) return "firma minisign con formato no válido";
  // The global signature covers the 64 signature bytes followed by the trusted comment after its
  // "trusted comment: " prefix, so editing that comment fails this check.
  std::vector<std::uint8_t> signed_comment(ed_sig, ed_sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
    return "el comentario de confianza de la firma no es válido";
  return {};
}

}  // namespace vemra::services
