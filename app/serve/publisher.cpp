/*
 * Forwards the server's feeds to an HTTP publisher. Starting it spawns one forwarder per feed,
 * which turns values into a kind and a body and posts them to a strand. There they join the queue
 * of their channel's lane, and a sender coroutine, started when none is running, POSTs them one by
 * one until the queue is empty. Lanes are touched on the strand alone and so need no lock, while
 * the counters are atomic because other threads read them. Forwarders hold the shared state
 * weakly; a running sender keeps it alive.
 */
#include "serve/publisher.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

#include "serve/fan_out.hpp"
#include "serve/response.hpp"
#include "serve/server_core.hpp"
#include "zenvara_core/http/client.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/runtime/runtime.hpp"

namespace zenvara_app::serve {
namespace {

namespace log = zenvara_core::log;
namespace http = zenvara_core::http;

// Expects the host in lower case, with the brackets of an IPv6 address still on. The check for
// digits and dots keeps out a name such as "127.example.org", which merely starts like a loopback
// address.
bool host_is_loopback(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  return std::ranges::all_of(host, [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::expected<PublishTarget, std::string> parse_publish_url(std::string_view text) {
  // Errors quote this form, since the text itself may hold a password.
  const std::string loggable = http::loggable_url(text);
  auto fail = [&](std::string_view why) {
    return std::unexpected(fmt::format("\"{}\" is not a publish URL: {}", loggable, why));
  };
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return fail("it holds white space or a control character");
  }
  // The lowered copy serves to recognise the scheme. The rest is cut from the original, because
  // paths may be case-sensitive.
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Both the length of the scheme prefix and the verdict on it: 7 for http, 8 for https, 0 for
  // anything else.
  const std::size_t scheme_end = lowered.starts_with("http://") ? 7 : lowered.starts_with("https://") ? 8 : 0;
  if (scheme_end == 0) return fail("it must start with http:// or https://");
  if (text.find_first_of("?#") != std::string_view::npos) return fail("it may have neither a query nor a fragment");
  std::string_view rest = text.substr(scheme_end);
  const std::size_t path_at = rest.find('/');
  std::string_view authority = rest.substr(0, path_at);
  // Credentials come before the host: in "user:pw@h:80" the first colon would otherwise end the
  // host at "user".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  // An IPv6 host is full of colons, so it ends at its bracket and not at the first colon:
  // "[::1]:80" gives "[::1]".
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return fail("its IPv6 address has no closing \"]\"");
    host = host.substr(0, close + 1);
  } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  if (host.empty() || host == "[]") return fail("it names no host");
  std::string base(text);
  while (base.size() > scheme_end + authority.size() && base.ends_with('/')) base.pop_back();
  std::string host_lowered(host);
  std::ranges::transform(host_lowered, host_lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return PublishTarget{std::move(base), http::loggable_url(text), host_is_loopback(host_lowered), scheme_end == 8};
}

struct Publisher::State : std::enable_shared_from_this<Publisher::State> {
  State(PublisherOptions publisher_options, asio::any_io_executor executor, http::Client http_client)
      : options(std::move(publisher_options)),
        strand(asio::make_strand(std::move(executor))),
        client(std::move(http_client)) {}

  struct Queued {
    std::string kind;
    std::string body;
  };
  // One per channel; the strand only.
  struct Lane {
    explicit Lane(std::string_view channel) : name(channel) {}
    std::string_view name;
    std::deque<Queued> queue;  // at most one message of each kind
    // True from the moment a sender is spawned until it finds the queue empty, which keeps a
    // channel to one POST at a time.
    bool sending = false;
    // The outcome of the last POST, kept so that recovery is logged once and not for every message
    // that succeeds.
    bool failing = false;
    detail::RefusalLog failures;
  };

  const PublisherOptions options;
  asio::strand<asio::any_io_executor> strand;
  const http::Client client;
  // Indexed by the value of PublishChannel, so the order here must match the enum: dsn is 0,
  // events is 1.
  Lane lanes[2] = {Lane("dsn"), Lane("events")};
  std::atomic<std::uint64_t> delivered{0};
  std::atomic<std::uint64_t> failed{0};

  // Must run on the strand; the forwarders and offer() both post to it.
  void queue(PublishChannel channel, std::string kind, std::string body) {
    Lane& lane = lanes[static_cast<int>(channel)];
    // The newest of a kind replaces an older one still waiting, and goes last.
    std::erase_if(lane.queue, [&](const Queued& queued) { return queued.kind == kind; });
    lane.queue.push_back(Queued{std::move(kind), std::move(body)});
    // The running sender checks the queue again after its POST and will find this message.
    if (lane.sending) return;
    lane.sending = true;
    // The lane is passed by reference and lives inside the state, so the shared pointer passed
    // along keeps it valid while the sender is suspended.
    asio::co_spawn(strand, send_all(shared_from_this(), lane), asio::detached);
  }

  static asio::awaitable<void> send_all(std::shared_ptr<State> self, Lane& lane) {
    const std::string url = fmt::format("{}/{}", self->options.target.base_url, lane.name);
    while (!lane.queue.empty()) {
      // Taken out of the queue before the POST: a newer message of the same kind that arrives
      // meanwhile waits its turn and does not touch the one being sent.
      Queued next = std::move(lane.queue.front());
      lane.queue.pop_front();
      // Everything the call takes is named first: no temporary lives across the co_await.
      http::Request request{url, {}, std::nullopt};
      std::string type = "application/json";
      auto posting = self->client.post(std::move(request), std::move(next.body), std::move(type));
      auto answer = co_await std::move(posting);
      // Back on the strand: the client resumes on the caller's executor.
      std::string failure;
      // An empty failure text stands for success. No answer at all and a status outside 200 to
      // 299, a redirect included, both count as failed.
      if (!answer) {
        failure = answer.error().text;
      } else if (answer->status < 200 || answer->status > 299) {
        failure = fmt::format("the publisher answered {}", answer->status_text);
      }
      if (failure.empty()) {
        ++self->delivered;
        if (lane.failing)
          log::info(kLogTarget, "Publishing to {}/{} works again", self->options.target.loggable, lane.name);
        lane.failing = false;
        continue;
      }
      // The failed message is dropped, not queued again; the loop goes on with the next one.
      ++self->failed;
      lane.failing = true;
      lane.failures.warn("Unable to publish {} to {}/{}: {}", next.kind, self->options.target.loggable, lane.name,
                         failure);
    }
    // There is no suspension between finding the queue empty and this line, so no message can be
    // queued in between and left without a sender.
    lane.sending = false;
  }
};

namespace {

// Offers the message of each value of a feed, until the channel closes or
// the publisher is gone.
template <typename T, typename Message>
asio::awaitable<void> forward(std::weak_ptr<Publisher::State> weak,
                              zenvara_core::runtime::broadcast::Receiver<T> receiver, PublishChannel channel,
                              Message message) {
  return zenvara_core::runtime::broadcast::for_each(
      std::move(receiver), [weak = std::move(weak), channel, message](const T& value) {
        // Locked anew for each value, so a forwarder waiting on a quiet feed does not keep the
        // state alive.
        auto state = weak.lock();
        if (!state) return false;
        // This call is not made on the strand, so a message function may read the constant options
        // but must leave the lanes alone.
        std::optional<std::pair<std::string, std::string>> kind_and_body = message(*state, value);
        // Nothing to publish for this value; returning true keeps the forwarder listening.
        if (!kind_and_body) return true;
        asio::post(state->strand, [state, channel, kind = std::move(kind_and_body->first),
                                   body = std::move(kind_and_body->second)]() mutable {
          state->queue(channel, std::move(kind), std::move(body));
        });
        return true;
      });
}

}  // namespace

std::expected<std::shared_ptr<Publisher>, std::string> Publisher::start(PublisherOptions options,
                                                                        asio::any_io_executor executor,
                                                                        ServerFeeds feeds) {
  // Made before anything is spawned, so a failure here leaves no forwarder running.
  auto client = http::Client::create(http::ClientOptions{options.timeout, std::nullopt});
  if (!client) return std::unexpected(client.error().text);
  auto state = std::make_shared<State>(std::move(options), executor, std::move(*client));
  using zenvara_core::runtime::spawn;
  namespace service = zenvara_core::service;
  using Item = std::optional<std::pair<std::string, std::string>>;
  // The limit applies to the JSON text, and a snapshot of exactly that size still goes out. All
  // snapshots share the kind "dsn", so a slow publisher gets the latest one and not a backlog.
  spawn(executor, "DSN publisher",
        forward(state, std::move(feeds.dsn), PublishChannel::dsn,
                [](const State& owner, const zenvara_core::models::DsnStatus& snapshot) -> Item {
                  auto json = zenvara_core::models::to_json(snapshot);
                  if (json.size() > owner.options.max_snapshot_bytes) {
                    log::warn(kLogTarget, "A DSN snapshot of {} bytes is over the {} bytes published: not published",
                              json.size(), owner.options.max_snapshot_bytes);
                    return std::nullopt;
                  }
                  return std::pair{std::string("dsn"), std::move(json)};
                }));
  // The three event feeds share one lane but use different kinds, so a waiting message of one is
  // not displaced by another.
  spawn(executor, "trajectories:updated publisher",
        forward(state, std::move(feeds.trajectories), PublishChannel::events,
                [](const State&, const service::TrajectoriesStored& stored) -> Item {
                  return std::pair{std::string("trajectories:updated"),
                                   detail::event_message("trajectories:updated", service::to_json(stored))};
                }));
  // The change itself is not read: subscribers get the event's name with a null payload.
  spawn(executor, "missions:updated publisher",
        forward(state, std::move(feeds.missions), PublishChannel::events,
                [](const State&, const service::CatalogueChanged&) -> Item {
                  return std::pair{std::string("missions:updated"), detail::event_message("missions:updated", "null")};
                }));
  spawn(executor, "status:updated publisher",
        forward(state, std::move(feeds.status), PublishChannel::events,
                [](const State&, const service::ServiceStatus& status) -> Item {
                  return std::pair{std::string("status:updated"), detail::status_message(status)};
                }));
  // The constructor is private, which rules out make_shared. Once the last Publisher is gone and
  // no send or posted message holds the state, each forwarder ends at the next value of its feed.
  return std::shared_ptr<Publisher>(new Publisher(std::move(state)));
}

// Returns without waiting for the lane or the POST; the handler holds the state, so it may outlive
// this Publisher.
void Publisher::offer(PublishChannel channel, std::string kind, std::string body) {
  asio::post(state_->strand, [state = state_, channel, kind = std::move(kind), body = std::move(body)]() mutable {
    state->queue(channel, std::move(kind), std::move(body));
  });
}

// A message replaced while it waited, or a snapshot over the size limit, shows up in neither
// counter.
std::uint64_t Publisher::delivered() const {
  return state_->delivered.load();
}
std::uint64_t Publisher::failed() const {
  return state_->failed.load();
}

}  // namespace zenvara_app::serve
