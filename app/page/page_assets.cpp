#include "page/page_assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::page {
namespace {

// The request path without its leading "/", percent-decoded, or nothing when
// it could reach outside the page folder or is not a plain file path.
std::optional<std::string> clean_path(std::string_view request_path, std::string_view entry) {
  if (request_path.empty() || request_path.front() != '/') return std::nullopt;
  request_path.remove_prefix(1);
  if (request_path.empty()) return std::string(entry);
  // An escaped "/" would let one segment pose as two; GLib refuses it and NUL.
  GCharPtr decoded(
      g_uri_unescape_segment(request_path.data(), request_path.data() + request_path.size(), "/"));
  if (!decoded) return std::nullopt;
  std::string path(decoded.get());
  std::string_view rest = path;
  while (true) {
    const auto slash = rest.find('/');
    const auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

}  // namespace

PageAssets::PageAssets(GResource* bundle, std::string root, std::string entry)
    : bundle_(bundle), root_(std::move(root)), entry_(std::move(entry)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
}

std::optional<PageFile> PageAssets::lookup(std::string_view request_path) const {
  auto path = clean_path(request_path, entry_);
  if (!path || bundle_ == nullptr) return std::nullopt;
  const std::string resource_path = root_ + "/" + *path;
  // A folder of the bundle has no data: lookup fails for it as for a missing file.
  GBytesPtr bytes(g_resource_lookup_data(bundle_, resource_path.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) return std::nullopt;
  const auto mime = mime_type_for(*path);
  return PageFile{std::move(*path), mime, std::move(bytes)};
}

std::vector<PageFile> PageAssets::files_of_type(std::string_view mime_type) const {
  std::vector<PageFile> out;
  if (bundle_ == nullptr) return out;
  // Folders of the bundle, as paths inside the page ("" for its root).
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    const std::string resource_folder = root_ + "/" + folder;
    gchar** children =
        g_resource_enumerate_children(bundle_, resource_folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (children == nullptr) continue;
    for (gchar** child = children; *child != nullptr; ++child) {
      const std::string path = folder + *child;
      if (path.ends_with('/')) {
        folders.push_back(path);
      } else if (mime_type_for(path) == mime_type) {
        GBytesPtr bytes(
            g_resource_lookup_data(bundle_, (root_ + "/" + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
        if (bytes) out.push_back(PageFile{path, mime_type_for(path), std::move(bytes)});
      }
    }
    g_strfreev(children);
  }
  return out;
}

std::string_view mime_type_for(std::string_view file_name) {
  // Our own table, so that what the page gets does not depend on the
  // machine's shared MIME database; module scripts need an exact JavaScript type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
      {"xml", "application/xml"},
  }};
  const auto slash = file_name.rfind('/');
  const auto base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = zenvara_core::text::ascii_lower(base.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace zenvara_app::page
