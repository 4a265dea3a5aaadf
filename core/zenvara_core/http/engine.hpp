#pragma once
// The process's one driver of libcurl: a thread that runs a curl multi handle
// for every transfer of every client. Callers hand transfers over through a
// queue; each finished transfer's result goes to its completion, which is
// called on the engine thread and must only post onwards.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include <curl/curl.h>

#include "zenvara_core/http/client.hpp"

namespace zenvara_core::http {

/// Receives the outcome of one transfer, on the engine thread.
class Completion {
 public:
  virtual ~Completion() = default;
  virtual void complete(std::expected<Response, Error> result) = 0;
};

/// A request's content: sent with POST instead of a GET.
struct Upload {
  std::string body;
  std::string content_type;
};

/// What one request needs, fixed before it is handed over.
struct TransferPlan {
  /// The full URL, query included.
  std::string url;
  ClientOptions options;
  std::optional<std::uint64_t> body_limit;
  bool skip_body_unless_success = false;
  std::optional<Upload> upload;
};

struct Transfer;

class Engine {
 public:
  /// The running engine, started on first use; it stops when the last client
  /// (and the last request in flight) lets go of it.
  static std::expected<std::shared_ptr<Engine>, Error> shared();

  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// Queues a transfer; callable from any thread.
  void submit(TransferPlan plan, std::unique_ptr<Completion> completion);

 private:
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  using multi_ptr = std::unique_ptr<CURLM, MultiDeleter>;

  explicit Engine(multi_ptr multi);
  void run();
  void start(std::unique_ptr<Transfer> transfer);
  void finish_done_transfers();

  multi_ptr multi_;

  // Guards `incoming_` and `stopping_`: submitters append, the engine thread
  // takes the whole queue once per round. Held only for the append or swap.
  std::mutex mutex_;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  bool stopping_ = false;

  // Transfers attached to the multi handle; touched by the engine thread only.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active_;

  std::thread thread_;
};

}  // namespace zenvara_core::http
