#include "zenvara_core/dsn/dsn_client.hpp"

#include <utility>

#include "zenvara_core/dsn/feed_parser.hpp"

namespace zenvara_core::dsn {

std::expected<DsnClient, http::Error> DsnClient::create(std::string url, std::chrono::milliseconds total_timeout) {
  // No user agent of our own: the feed is fetched as a plain GET.
  auto http = http::Client::create(http::ClientOptions{total_timeout, std::nullopt});
  if (!http) return std::unexpected(std::move(http.error()));
  return DsnClient(std::move(*http), std::move(url));
}

asio::awaitable<std::expected<models::DsnStatus, DsnError>> DsnClient::fetch_status() const {
  http::Request request;
  request.url = url_;
  request.body_limit = kSizeLimitBytes;
  auto response = co_await http_.get(std::move(request));
  if (!response) {
    if (response.error().kind == http::ErrorKind::too_large) {
      co_return std::unexpected(DsnError::parse(std::string(kSizeLimitMessage)));
    }
    co_return std::unexpected(DsnError::http(std::move(response.error())));
  }
  // The status code is not examined: an error page is read like any document.
  co_return parse_dsn_body(response->body);
}

}  // namespace zenvara_core::dsn
