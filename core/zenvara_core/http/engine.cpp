#include "zenvara_core/http/engine.hpp"

#include <mutex>
#include <vector>

#include "zenvara_core/http/transfer.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_core::http {
namespace {

// Upper bound on one wait of the engine thread; curl shortens it whenever one
// of its own timers (time-outs, resolver) is due sooner, and a submit wakes it.
constexpr int kIdleWaitMs = 1000;

std::expected<void, Error> init_curl_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) {
    return std::unexpected(
        Error{ErrorKind::other, fmt::format("could not initialise curl: {}", curl_easy_strerror(result)), std::nullopt});
  }
  return {};
}

}  // namespace

std::expected<std::shared_ptr<Engine>, Error> Engine::shared() {
  // Guards `current`: whoever asks first after the last engine stopped starts
  // the next one. Held while an engine is looked up or created.
  static std::mutex mutex;
  static std::weak_ptr<Engine> current;

  std::lock_guard lock(mutex);
  if (auto engine = current.lock()) return engine;
  if (auto ready = init_curl_once(); !ready) return std::unexpected(ready.error());
  multi_ptr multi(curl_multi_init());
  if (!multi) return std::unexpected(Error{ErrorKind::other, "could not create a curl multi handle", std::nullopt});
  std::shared_ptr<Engine> engine(new Engine(std::move(multi)));
  current = engine;
  return engine;
}

Engine::Engine(multi_ptr multi) : multi_(std::move(multi)) {
  thread_ = std::thread([this] { run(); });
}

Engine::~Engine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_.get());
  // The last holder is normally a client or a request's coroutine on another
  // thread; should it ever be the engine thread itself, it cannot join itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void Engine::submit(TransferPlan plan, std::unique_ptr<Completion> completion) {
  auto transfer = std::make_unique<Transfer>(std::move(plan), std::move(completion));
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(transfer));
  }
  curl_multi_wakeup(multi_.get());
}

void Engine::run() {
  log::debug(kLogTarget, "HTTP engine started");
  for (;;) {
    std::deque<std::unique_ptr<Transfer>> arrived;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      arrived.swap(incoming_);
      stopping = stopping_;
    }
    for (auto& transfer : arrived) start(std::move(transfer));
    if (stopping) break;

    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    finish_done_transfers();
    curl_multi_poll(multi_.get(), nullptr, 0, kIdleWaitMs, nullptr);
  }

  // Only reached when no client and no request in flight holds the engine,
  // so nobody waits for these; answer them all the same.
  for (auto& [easy, transfer] : active_) {
    curl_multi_remove_handle(multi_.get(), easy);
    transfer->completion->complete(std::unexpected(Error{
        ErrorKind::other, fmt::format("error sending request for url ({}): the HTTP engine stopped", transfer->plan.url),
        std::nullopt}));
  }
  active_.clear();
  log::debug(kLogTarget, "HTTP engine stopped");
}

void Engine::start(std::unique_ptr<Transfer> transfer) {
  if (auto prepared = transfer->prepare(); !prepared) {
    transfer->completion->complete(std::unexpected(prepared.error()));
    return;
  }
  CURL* easy = transfer->easy.get();
  if (const CURLMcode code = curl_multi_add_handle(multi_.get(), easy); code != CURLM_OK) {
    transfer->completion->complete(std::unexpected(
        Error{ErrorKind::other,
              fmt::format("error sending request for url ({}): {}", transfer->plan.url, curl_multi_strerror(code)),
              std::nullopt}));
    return;
  }
  active_.emplace(easy, std::move(transfer));
}

void Engine::finish_done_transfers() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // The message dies with the handle's removal: copy what it says first.
    CURL* easy = message->easy_handle;
    const CURLcode code = message->data.result;
    auto found = active_.find(easy);
    if (found == active_.end()) continue;
    std::unique_ptr<Transfer> transfer = std::move(found->second);
    active_.erase(found);
    curl_multi_remove_handle(multi_.get(), easy);

    std::expected<Response, Error> result = transfer->outcome(code);
    if (result) {
      log::trace(kLogTarget, "GET {}: {}", transfer->plan.url, result->status_text);
    } else {
      log::trace(kLogTarget, "GET failed: {}", result.error().text);
    }
    transfer->completion->complete(std::move(result));
  }
}

}  // namespace zenvara_core::http
