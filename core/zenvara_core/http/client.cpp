#include "zenvara_core/http/client.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "zenvara_core/http/engine.hpp"

namespace zenvara_core::http {
namespace {

using Result = std::expected<Response, Error>;

// Requests handed to the engine whose result has not been posted back yet.
std::atomic<std::size_t> g_in_flight{0};

// Hands the result back to the executor the request came from. Holding the
// executor with outstanding work keeps its event loop alive while the
// request is with the engine.
template <typename Handler>
class PostingCompletion final : public Completion {
 public:
  explicit PostingCompletion(Handler handler)
      : work_(asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {
    g_in_flight.fetch_add(1, std::memory_order_acq_rel);
  }

  void complete(Result result) override {
    // Once the handler has run, its caller may tear its executor's context
    // down at once, while this thread could still be inside `post` (waking a
    // worker after enqueueing). The gate holds the handler back until `post`
    // has returned here. For the same reason the tracked executor travels
    // with the handler and posting goes through an untracked copy: nothing
    // this thread still holds afterwards refers to the caller's context.
    auto gate = std::make_shared<std::mutex>();
    std::lock_guard hold(*gate);
    auto target = asio::prefer(work_, asio::execution::outstanding_work.untracked);
    asio::post(target, [gate, work = std::move(work_), handler = std::move(handler_),
                        result = std::move(result)]() mutable {
      { std::lock_guard pass(*gate); }
      std::move(handler)(std::move(result));
    });
    g_in_flight.fetch_sub(1, std::memory_order_acq_rel);
  }

 private:
  using WorkExecutor = std::decay_t<decltype(asio::prefer(
      std::declval<asio::associated_executor_t<Handler>>(), asio::execution::outstanding_work.tracked))>;
  WorkExecutor work_;
  Handler handler_;
};

template <typename Token>
auto async_transfer(Engine& engine, TransferPlan plan, Token&& token) {
  return asio::async_initiate<Token, void(Result)>(
      [&engine](auto handler, TransferPlan plan) {
        using Handler = decltype(handler);
        engine.submit(std::move(plan), std::make_unique<PostingCompletion<Handler>>(std::move(handler)));
      },
      token, std::move(plan));
}

std::string full_url(const Request& request) {
  if (request.query.empty()) return request.url;
  const char separator = request.url.find('?') == std::string::npos ? '?' : '&';
  return request.url + separator + encode_query(request.query);
}

}  // namespace

std::size_t requests_in_flight() { return g_in_flight.load(std::memory_order_acquire); }

std::expected<Client, Error> Client::create(ClientOptions options) {
  if (options.user_agent && options.user_agent->find_first_of("\r\n") != std::string::npos) {
    return std::unexpected(Error{ErrorKind::other, "the user agent must be a single line", std::nullopt});
  }
  auto engine = Engine::shared();
  if (!engine) return std::unexpected(engine.error());
  return Client(std::move(*engine), std::move(options));
}

asio::awaitable<std::expected<Response, Error>> Client::get(Request request) const {
  // Held by this frame so that the engine outlives the request even when the
  // client itself goes away meanwhile.
  std::shared_ptr<Engine> engine = engine_;
  TransferPlan plan{full_url(request), options_, request.body_limit, request.skip_body_unless_success, std::nullopt};
  Result result = co_await async_transfer(*engine, std::move(plan), asio::use_awaitable);
  co_return result;
}

asio::awaitable<std::expected<Response, Error>> Client::post(Request request, std::string body,
                                                             std::string content_type) const {
  std::shared_ptr<Engine> engine = engine_;
  TransferPlan plan{full_url(request), options_, request.body_limit, request.skip_body_unless_success,
                    Upload{std::move(body), std::move(content_type)}};
  Result result = co_await async_transfer(*engine, std::move(plan), asio::use_awaitable);
  co_return result;
}

}  // namespace zenvara_core::http
