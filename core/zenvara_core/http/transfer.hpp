#pragma once
// One GET on a curl easy handle: its options, the callbacks that collect the
// status, declared length and body under the size limit, and the reading of
// curl's result into a Response or an Error.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "zenvara_core/http/engine.hpp"

namespace zenvara_core::http {

struct Transfer {
  struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  Transfer(TransferPlan plan, std::unique_ptr<Completion> completion)
      : plan(std::move(plan)), completion(std::move(completion)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  /// Creates and configures the easy handle; an error when curl refuses.
  std::expected<void, Error> prepare();

  /// The response, or what went wrong, once curl reports `code` for it. The
  /// body moves into the response.
  std::expected<Response, Error> outcome(CURLcode code);

  TransferPlan plan;
  std::unique_ptr<Completion> completion;

  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};

  // Filled by the callbacks, on the engine thread.
  std::optional<int> status;                    // last status line seen
  std::optional<std::uint64_t> content_length;  // declared by that response
  bool headers_complete = false;                // the final response's header block ended
  bool declared_too_large = false;
  bool received_too_large = false;
  bool body_skipped = false;
  std::string body;
};

}  // namespace zenvara_core::http
