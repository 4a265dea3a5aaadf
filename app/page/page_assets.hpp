#pragma once
// The page's files, embedded in the executable as a GResource bundle.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/glib_ptr.hpp"

namespace zenvara_app::page {

/// One embedded file, ready to serve.
struct PageFile {
  std::string path;  // inside the page, such as "assets/index-4f1c.js"
  std::string_view mime_type;
  GBytesPtr bytes;
};

/// Looks files up in one folder of a resource bundle; nothing is ever read
/// from the disk.
class PageAssets {
 public:
  /// `bundle` must outlive the assets (generated bundles live for the whole
  /// process); `root` is the folder inside it, such as "/app/orbelin/page";
  /// `entry` is the file that "/" names.
  PageAssets(GResource* bundle, std::string root, std::string entry);

  /// The file that a request path names ("/" names the entry), or nothing
  /// when the path names no file: unknown names, folders, and paths with
  /// ".", ".." or empty segments or with an escaped "/" or NUL.
  std::optional<PageFile> lookup(std::string_view request_path) const;

  /// Every file of the page whose name gives it `mime_type`, in no set order.
  std::vector<PageFile> files_of_type(std::string_view mime_type) const;

  const std::string& entry() const { return entry_; }

 private:
  GResource* bundle_;
  std::string root_;
  std::string entry_;
};

/// The MIME type served for a file name, from its extension (case-blind);
/// "application/octet-stream" for extensions the page does not use.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace zenvara_app::page
