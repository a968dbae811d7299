/*
 * Builds a link preview from raw HTML: title, description, image, site name and favicon.
 * read_page_meta picks a charset (from the Content-Type value, else a meta tag in the first 4096
 * bytes, else UTF-8 when the bytes are valid and windows-1252 when not), converts the page to
 * UTF-8, then scans tags with a small tokenizer until <body>, keeping the first value of each meta
 * key, the first title and icon links and a base href. It then takes values by a fixed order of
 * keys, cleans text through decode_entities, collapse_space and clip, and resolves addresses with
 * libcurl's URL API against the base or page address, keeping only http and https results.
 */
#include "functions/page_meta.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace vemra::functions {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only s is lowered, so the prefix must be given in lower case, as every caller here does.
bool istarts(std::string_view s, std::size_t pos, std::string_view prefix) {
  if (pos + prefix.size() > s.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[pos + i])) != prefix[i]) return false;
  return true;
}

// Case-insensitive search from the given position; npos when absent, including when the needle is
// longer than what remains.
std::size_t ifind(std::string_view s, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= s.size(); ++i)
    if (istarts(s, i, needle)) return i;
  return std::string_view::npos;
}

// Zero, surrogates and values above U+10FFFF become U+FFFD. Example: U+00E9 is below 0x800, so it
// is written as the two bytes C3 A9.
void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // Lead bytes C0, C1 and F5 to FF, and stray continuation bytes, give 0, which rules out two-byte
  // overlong forms and lead bytes beyond the four-byte range.
  std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and values above U+10FFFF.
  if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
  // For example E0 80 80 and F0 80 80 80 are refused as overlong, and ED A0 80 as a surrogate.
  if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
  return n;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto n = utf8_sequence(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

// windows-1252's characters for 0x80..0x9F (0 where it has none).
constexpr std::uint16_t kCp1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Built once on first use; C++ runs the initialization of a function-local static only once, even
// with concurrent callers. Names are case-sensitive, so "OElig" and "oelig" are different entries.
const std::unordered_map<std::string, std::uint32_t>& named_entities() {
  static const std::unordered_map<std::string, std::uint32_t> m = [] {
    std::unordered_map<std::string, std::uint32_t> e = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
        {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
        {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E},
        {"hellip", 0x2026}, {"bull", 0x2022}, {"euro", 0x20AC}, {"trade", 0x2122},
        {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"dagger", 0x2020}, {"oelig", 0x0153},
        {"OElig", 0x0152}, {"scaron", 0x0161}, {"Scaron", 0x0160}, {"zwj", 0x200D},
        {"zwnj", 0x200C}, {"thinsp", 0x2009}, {"ensp", 0x2002}, {"emsp", 0x2003}};
    // The Latin-1 entities, in code point order from U+00A0.
    const char* latin1[] = {
        "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy",
        "ordf", "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute",
        "micro", "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34",
        "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil",
        "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde",
        "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute",
        "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde",
        "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave",
        "iacute", "icirc", "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml",
        "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};
    // The list must stay complete and in order: each name takes the next code point, from nbsp at
    // U+00A0 to yuml at U+00FF.
    std::uint32_t cp = 0xA0;
    for (auto name : latin1) e.emplace(name, cp++);
    return e;
  }();
  return m;
}

// Each run of blanks becomes one space, and blanks at either end are dropped, since a space is
// written only before a following character and only once out has content. Example: two spaces,
// "a", a newline and a no-break space, "b", two spaces gives "a b".
std::string collapse_space(std::string_view s) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // ASCII blanks, and the no-break space U+00A0 (C2 A0).
    bool blank = std::isspace(c) || (c == 0xC2 && i + 1 < s.size() &&
                                     static_cast<unsigned char>(s[i + 1]) == 0xA0);
    if (blank) {
      // Skips the A0 byte of the two-byte no-break space as well.
      if (c == 0xC2) ++i;
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// At most `limit` bytes, cut at a character boundary.
std::string clip(std::string s, std::size_t limit) {
  // Steps back over continuation bytes so no character is split. Example: "café" is 5 bytes; with
  // limit 4 the cut lands on A9, steps back to C3 and leaves "caf".
  if (s.size() <= limit) return s;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
  return s;
}

// Entities are decoded before blanks are collapsed, so &nbsp; and encoded line breaks are
// collapsed too; text that ends up empty counts as missing.
std::optional<std::string> text_value(std::string_view raw, std::size_t limit) {
  auto t = clip(collapse_space(decode_entities(raw)), limit);
  if (t.empty()) return std::nullopt;
  return t;
}

// Takes what follows the first "charset=", dropping quotes and stopping at ';', space, '/' or '>'.
// Example: text/html; charset="UTF-8" gives "utf-8"; no charset gives an empty string.
std::string charset_of(std::string_view content_type) {
  auto pos = ifind(content_type, "charset=", 0);
  if (pos == std::string_view::npos) return {};
  auto v = content_type.substr(pos + 8);
  std::string out;
  for (char c : v) {
    if (c == '"' || c == '\'') continue;
    if (c == ';' || c == ' ' || c == '/' || c == '>') break;
    out.push_back(c);
  }
  return lower(out);
}

struct Tag {
  std::string name;
  std::map<std::string, std::string> attrs;  // names lower case, values raw
};

// Reads the attributes of the tag whose name ends at `pos`; leaves `pos` after its '>'.
void read_attributes(std::string_view s, std::size_t& pos, Tag& tag) {
  // Slashes between attributes are skipped, so self-closing tags read normally. A name without '='
  // gets an empty value; an unquoted value runs to the next blank or '>'; a quoted one runs to the
  // matching quote, or to the end when it is never closed. Reaching the end without a '>' simply
  // returns.
  while (pos < s.size()) {
    while (pos < s.size() && (std::isspace(static_cast<unsigned char>(s[pos])) || s[pos] == '/'))
      ++pos;
    if (pos >= s.size()) return;
    if (s[pos] == '>') {
      ++pos;
      return;
    }
    std::size_t start = pos;
    while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])) && s[pos] != '=' &&
           s[pos] != '>' && s[pos] != '/')
      ++pos;
    std::string name = lower(s.substr(start, pos - start));
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    std::string value;
    if (pos < s.size() && s[pos] == '=') {
      ++pos;
      while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
      if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
        char q = s[pos++];
        auto end = s.find(q, pos);
        if (end == std::string_view::npos) end = s.size();
        value = std::string(s.substr(pos, end - pos));
        // Steps past the closing quote only when one was found, so pos never goes beyond the end.
        pos = end < s.size() ? end + 1 : end;
      } else {
        start = pos;
        while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])) && s[pos] != '>')
          ++pos;
        value = std::string(s.substr(start, pos - start));
      }
    }
    // The first occurrence of a repeated attribute is the one kept.
    if (!name.empty() && !tag.attrs.count(name)) tag.attrs.emplace(std::move(name), std::move(value));
  }
}

// Only the first 4096 bytes are searched; the first meta tag that declares a charset, by a charset
// attribute or by http-equiv content-type with a content attribute, decides, and other meta tags
// are passed over.
std::string declared_charset(std::string_view html) {
  auto head = html.substr(0, std::min<std::size_t>(html.size(), 4096));
  for (std::size_t pos = ifind(head, "<meta", 0); pos != std::string_view::npos;
       pos = ifind(head, "<meta", pos + 5)) {
    Tag tag;
    std::size_t p = pos + 5;
    read_attributes(head, p, tag);
    if (auto it = tag.attrs.find("charset"); it != tag.attrs.end()) return lower(it->second);
    auto eq = tag.attrs.find("http-equiv");
    auto content = tag.attrs.find("content");
    if (eq != tag.attrs.end() && lower(eq->second) == "content-type" && content != tag.attrs.end())
      return charset_of(content->second);
  }
  return {};
}

}  // namespace

// For the single-byte labels each byte becomes one character, with 0x80 to 0x9F taken from the
// windows-1252 table and its gaps becoming U+FFFD. Any other label, utf-8 or one not recognised
// here, is read as UTF-8: valid sequences are copied and each byte that starts no valid sequence
// becomes U+FFFD.
std::string to_utf8(std::string_view text, std::string_view charset) {
  std::string cs = lower(charset);
  std::string out;
  out.reserve(text.size());
  bool single_byte = cs == "iso-8859-1" || cs == "latin1" || cs == "iso8859-1" ||
                     cs == "windows-1252" || cs == "cp1252" || cs == "us-ascii" || cs == "ascii";
  if (single_byte) {
    // Browsers read ISO-8859-1 as windows-1252, and so do we.
    for (unsigned char c : text) {
      std::uint32_t cp = c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : c;
      put_utf8(out, cp ? cp : 0xFFFD);
    }
    return out;
  }
  for (std::size_t i = 0; i < text.size();) {
    auto n = utf8_sequence(text, i);
    if (n) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      put_utf8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

// References that cannot be decoded stay as text: the '&' is copied and the name follows as
// ordinary characters. Example: "&amp;" gives "&", "&#x41;" gives "A", and "&foo;" stays "&foo;".
std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    auto semi = text.find(';', i + 1);
    // No ';' at all, or one more than 12 bytes away, means this '&' starts no reference, which
    // also keeps the name lookup short.
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back('&');
      continue;
    }
    auto name = text.substr(i + 1, semi - i - 1);
    std::optional<std::uint32_t> cp;
    if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      auto digits = name.substr(hex ? 2 : 1);
      // At most eight digits keep v within 32 bits in both bases; values too large for Unicode
      // come out as U+FFFD from put_utf8, as does &#0;.
      if (!digits.empty() && digits.size() <= 8) {
        std::uint32_t v = 0;
        bool ok = true;
        for (char c : digits) {
          int d = hex ? (std::isxdigit(static_cast<unsigned char>(c))
                             ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                             : std::tolower(c) - 'a' + 10)
                             : -1)
                      : (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1);
          if (d < 0) {
            ok = false;
            break;
          }
          v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        }
        if (ok) cp = v;
      }
    } else {
      auto& named = named_entities();
      if (auto it = named.find(std::string(name)); it != named.end()) cp = it->second;
    }
    if (!cp) {
      out.push_back('&');
      continue;
    }
    put_utf8(out, *cp);
    // Points i at the ';' so that the loop's ++i continues after the reference.
    i = semi;
  }
  return out;
}

// The reference is set on a handle that already holds base, so libcurl resolves it relative to
// base, and an absolute reference replaces it. Blank, over 4096 bytes or unparsable references,
// and results whose scheme is not http or https, such as javascript: or data:, give nullopt.
// collapse_space here also trims the reference and joins inner blank runs.
std::optional<std::string> resolve_url(const std::string& base, const std::string& ref) {
  auto trimmed = collapse_space(ref);
  if (trimmed.empty() || trimmed.size() > 4096) return std::nullopt;
  CURLU* u = curl_url();
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, trimmed.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        (lower(scheme) == "http" || lower(scheme) == "https") &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
      out = full;
    }
    // curl_free accepts null, so both are released whether or not the gets succeeded.
    curl_free(scheme);
    curl_free(full);
  }
  curl_url_cleanup(u);
  return out;
}

PageMeta read_page_meta(std::string_view raw, const std::string& page_url,
                        std::string_view content_type) {
  std::string charset = charset_of(content_type);
  if (charset.empty()) charset = declared_charset(raw);
  if (charset.empty()) charset = valid_utf8(raw) ? "utf-8" : "windows-1252";
  std::string html = to_utf8(raw, charset);
  std::string_view s = html;

  std::map<std::string, std::string> metas;  // first value of each property or name
  std::optional<std::string> title, base, icon, touch_icon;
  std::size_t pos = 0;
  while ((pos = s.find('<', pos)) != std::string_view::npos) {
    // A comment is skipped whole, so tags inside it are ignored; an unterminated one ends the
    // scan.
    if (s.compare(pos, 4, "<!--") == 0) {
      auto end = s.find("-->", pos + 4);
      pos = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    // Doctypes, processing instructions and end tags are skipped to their '>'.
    if (pos + 1 < s.size() && (s[pos + 1] == '!' || s[pos + 1] == '?' || s[pos + 1] == '/')) {
      auto end = s.find('>', pos);
      pos = end == std::string_view::npos ? s.size() : end + 1;
      continue;
    }
    std::size_t p = pos + 1;
    while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '-')) ++p;
    Tag tag;
    tag.name = lower(s.substr(pos + 1, p - pos - 1));
    // A '<' not followed by a letter, digit or '-', as in "a < b", is stepped over.
    if (tag.name.empty()) {
      ++pos;
      continue;
    }
    read_attributes(s, p, tag);
    pos = p;
    // The head is what describes the page; what follows is content.
    if (tag.name == "body") break;
    // These elements hold raw text that may contain '<', so their content is skipped up to the
    // closing tag, found case-insensitively, instead of being read as tags; only the first title's
    // text is kept, cleaned and clipped to 600 bytes.
    if (tag.name == "script" || tag.name == "style" || tag.name == "noscript" ||
        tag.name == "template" || tag.name == "textarea" || tag.name == "title") {
      auto end = ifind(s, "</" + tag.name, pos);
      auto inner = s.substr(pos, (end == std::string_view::npos ? s.size() : end) - pos);
      if (tag.name == "title" && !title) title = text_value(inner, 600);
      pos = end == std::string_view::npos ? s.size() : end;
      continue;
    }
    auto attr = [&](const char* name) -> std::string {
      auto it = tag.attrs.find(name);
      return it == tag.attrs.end() ? std::string() : it->second;
    };
    if (tag.name == "meta") {
      // property wins over name, keys are lowered and the first value of a key is kept; the tag
      // must carry a content attribute, even an empty one, to count.
      auto key = lower(!attr("property").empty() ? attr("property") : attr("name"));
      if (!key.empty() && tag.attrs.count("content") && !metas.count(key))
        metas.emplace(key, attr("content"));
    } else if (tag.name == "link") {
      // Padding rel with spaces lets whole tokens match: "shortcut icon" contains " icon ", while
      // "apple-touch-icon" and "apple-touch-icon-precomposed" fall to the second test. Only the
      // first link of each kind is kept.
      std::string rel = " " + lower(collapse_space(attr("rel"))) + " ";
      auto href = attr("href");
      if (href.empty()) continue;
      if (rel.find(" icon ") != std::string::npos) {
        if (!icon) icon = decode_entities(href);
      } else if (rel.find(" apple-touch-icon") != std::string::npos && !touch_icon) {
        touch_icon = decode_entities(href);
      }
    } else if (tag.name == "base" && !base) {
      auto href = attr("href");
      // The base href is resolved against the page address; when it does not resolve, base stays
      // empty and a later base tag may still set it.
      if (!href.empty()) base = resolve_url(page_url, decode_entities(href));
    }
  }

  // Tries the keys in order and returns the first value that is still non-empty after decoding,
  // collapsing and clipping.
  auto first_text = [&](std::initializer_list<const char*> keys, std::size_t limit) {
    for (auto k : keys)
      if (auto it = metas.find(k); it != metas.end())
        if (auto v = text_value(it->second, limit)) return v;
    return std::optional<std::string>();
  };
  // Meta image addresses and icon links resolve against the base address when one was found, else
  // against the page address.
  const std::string& from = base ? *base : page_url;
  auto first_url = [&](std::initializer_list<const char*> keys) {
    for (auto k : keys)
      if (auto it = metas.find(k); it != metas.end())
        if (auto v = resolve_url(from, decode_entities(it->second))) return v;
    return std::optional<std::string>();
  };

  PageMeta m;
  // Open Graph first, then Twitter, then the text of the document's own title element.
  m.title = first_text({"og:title", "twitter:title"}, 600);
  if (!m.title) m.title = title;
  m.description = first_text({"og:description", "twitter:description", "description"}, 2000);
  // secure_url is preferred; a value that does not resolve to http or https falls through to the
  // next key.
  m.image = first_url({"og:image:secure_url", "og:image", "og:image:url", "twitter:image",
                       "twitter:image:src"});
  m.site_name = first_text({"og:site_name", "application-name"}, 200);
  if (icon) m.favicon = resolve_url(from, *icon);
  if (!m.favicon && touch_icon) m.favicon = resolve_url(from, *touch_icon);
  // With no usable icon link, /favicon.ico at the root of the page's own host is tried, whatever
  // base says.
  if (!m.favicon) m.favicon = resolve_url(page_url, "/favicon.ico");
  return m;
}

}  // namespace vemra::functions
