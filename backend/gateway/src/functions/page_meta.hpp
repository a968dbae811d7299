// What a web page says about itself for previews: title, description, image, icon and site
// name, read from its sharing metadata (og:, twitter:), its <title>, <meta name=description>
// and <link rel=icon>, with relative addresses made absolute. A tolerant scanner, not a full
// HTML parser: it only needs the head's tags and must never fail on broken markup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemra::functions {

struct PageMeta {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> image;
  std::optional<std::string> favicon;
  std::optional<std::string> site_name;
};

// `page_url` is the address the page was read from (after redirects); `content_type` is the
// answer's header, whose charset is used when the page declares none of its own.
PageMeta read_page_meta(std::string_view html, const std::string& page_url,
                        std::string_view content_type = {});

// The text as UTF-8: from the named charset (UTF-8, ISO-8859-1, windows-1252), with any byte
// that is not valid UTF-8 replaced.
std::string to_utf8(std::string_view text, std::string_view charset);

std::string decode_entities(std::string_view text);

// `ref` resolved against `base`; only absolute http and https results are returned.
std::optional<std::string> resolve_url(const std::string& base, const std::string& ref);

}  // namespace vemra::functions
