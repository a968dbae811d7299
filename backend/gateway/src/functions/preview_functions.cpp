// link-preview, og-meta and youtube-meta: what a web page or a video says about itself, read
// on the server through the guarded fetcher.
#include "core/slow_work.hpp"
#include "functions/fetch.hpp"
#include "functions/function.hpp"
#include "functions/page_meta.hpp"

namespace vemra::functions {

namespace {

using json = nlohmann::json;

// The settings the previews read, fixed at start.
struct Previews {
  AllowList allow;           // tests only: loopback addresses that may be read
  std::string video_oembed;  // the video service's oEmbed endpoint, empty for none
};
const Previews* previews = nullptr;

FetchOptions options(std::string accept = {}) {
  FetchOptions o;
  o.allow = &previews->allow;
  if (!accept.empty()) o.accept = std::move(accept);
  return o;
}

json or_null(const std::optional<std::string>& v) { return v ? json(*v) : json(); }

std::string requested_url(Call& call) {
  auto url = *call.text("url", 4096);
  if (!fetchable_url(url)) throw Refusal(400, "La dirección debe empezar por http:// o https://.");
  return url;
}

[[noreturn]] void refuse_fetch(const FetchResult& r) {
  if (r.error == FetchResult::Error::blocked)
    throw Refusal(400, "No se puede leer esa dirección.");
  throw Refusal(502, "No se pudo leer la página.");
}

bool is_type(const std::string& content_type, std::string_view prefix) {
  return content_type.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content_type.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

// Reading other sites takes seconds at worst: a few at a time, so the workers stay free for
// everything else.
FetchResult guarded_fetch(const std::string& url, const FetchOptions& o) {
  static SlowWork work(2, 8, std::chrono::seconds(5));
  try {
    return work.run([&] { return fetch(url, o); });
  } catch (const SlowWork::Busy&) {
    throw Refusal(503, "Hay demasiadas vistas previas en curso. Prueba de nuevo en un momento.");
  }
}

// The page's metadata; a direct link to a picture previews as that picture.
PageMeta page(const std::string& url) {
  auto r = guarded_fetch(url, options());
  if (!r.ok()) refuse_fetch(r);
  if (is_type(r.content_type, "image/")) {
    PageMeta m;
    m.image = r.final_url;
    m.favicon = resolve_url(r.final_url, "/favicon.ico");
    return m;
  }
  if (!r.content_type.empty() && !is_type(r.content_type, "text/html") &&
      !is_type(r.content_type, "application/xhtml+xml"))
    throw Refusal(422, "La dirección no es una página web.");
  return read_page_meta(r.body, r.final_url, r.content_type);
}

json link_preview(Call& call) {
  auto m = page(requested_url(call));
  return json{{"title", or_null(m.title)},
              {"description", or_null(m.description)},
              {"image", or_null(m.image)},
              {"favicon", or_null(m.favicon)},
              {"siteName", or_null(m.site_name)}};
}

json og_meta(Call& call) {
  auto m = page(requested_url(call));
  return json{{"image", or_null(m.image)}, {"title", or_null(m.title)}};
}

struct OEmbed {
  std::optional<std::string> title, author, thumbnail, provider;
};

// The video service's own description of the video, through its configured oEmbed endpoint.
std::optional<OEmbed> oembed(const std::string& url) {
  const auto& endpoint = previews->video_oembed;
  if (endpoint.empty()) return std::nullopt;
  auto address = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") +
                 "url=" + http::encode_component(url) + "&format=json";
  auto r = guarded_fetch(address, options("application/json"));
  if (!r.ok() || r.truncated) return std::nullopt;
  auto j = json::parse(r.body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return decode_entities(to_utf8(it->get<std::string>(), "utf-8"));
  };
  OEmbed o{text("title"), text("author_name"), std::nullopt, text("provider_name")};
  if (auto thumb = text("thumbnail_url")) o.thumbnail = resolve_url(address, *thumb);
  return o;
}

json youtube_meta(Call& call) {
  auto url = requested_url(call);
  auto video = oembed(url);
  std::optional<PageMeta> meta;
  try {
    meta = page(url);
  } catch (const Refusal& r) {
    // A refused address stays refused; a page that cannot be read leaves the oEmbed answer.
    if (r.status == 400) throw;
  }
  PageMeta m = meta.value_or(PageMeta{});
  std::optional<std::string> title = video && video->title ? video->title : m.title;
  std::optional<std::string> image = video && video->thumbnail ? video->thumbnail : m.image;
  if (!title && !image) throw Refusal(502, "No se pudo leer el video.");
  std::optional<std::string> description = m.description;
  if (!description && video && video->author) description = "Canal: " + *video->author;
  return json{{"title", or_null(title)},
              {"description", or_null(description)},
              {"image", or_null(image)},
              {"siteName", or_null(video && video->provider ? video->provider : m.site_name)},
              {"favicon", or_null(m.favicon)}};
}

}  // namespace

void register_preview_functions(http::Router& router, Services& services) {
  static Previews settings;
  try {
    settings.allow = AllowList::parse(services.config.fetch_allow);
  } catch (const std::exception& e) {
    throw std::invalid_argument(std::string("--fetch-allow: ") + e.what());
  }
  settings.video_oembed = services.config.video_oembed;
  previews = &settings;
  add_function(router, services, "link-preview", link_preview);
  add_function(router, services, "og-meta", og_meta);
  add_function(router, services, "youtube-meta", youtube_meta);
}

}  // namespace vemra::functions
