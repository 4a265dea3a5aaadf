#pragma once
// Owners for the GLib and GObject handles the app keeps, in every layer:
// the page pieces, the web server and the desktop shell.

#include <glib-object.h>

#include <memory>

namespace zenvara_app {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};

/// Owns one reference to a GObject of type T.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// Takes over a reference the caller already holds (a "transfer full" result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

/// Adds a reference of its own.
template <typename T>
GObjectPtr<T> retain(T* object) {
  if (object != nullptr) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
/// Owns a string that GLib allocated.
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace zenvara_app
