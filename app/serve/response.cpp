#include "serve/response.hpp"

#include <glib.h>

#include <utility>

#include "serve/websocket_frames.hpp"

namespace zenvara_app::serve::detail {

Payload payload_of(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  return Payload{owned, *owned};
}

Payload payload_of(const GBytesPtr& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // The payload holds a reference of its own to the bytes.
  std::shared_ptr<GBytes> owner = GBytesPtr(g_bytes_ref(bytes.get()));
  return Payload{std::move(owner), std::string_view(data, size)};
}

Frame text_frame(std::string_view text) {
  return std::make_shared<const std::string>(server_frame(Opcode::text, text));
}

Response text_response(unsigned status, std::string_view reason, std::string_view text) {
  Response response;
  response.status = status;
  response.reason = reason;
  response.add("Content-Type", "text/plain; charset=utf-8");
  response.body = Payload{nullptr, text.empty() ? reason : text};
  return response;
}

}  // namespace zenvara_app::serve::detail
