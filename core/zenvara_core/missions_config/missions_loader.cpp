/*
 * Decides once where the mission catalogue comes from and later loads it from there. The
 * environment is first read into plain values, from_environment turns them into a file, remote or
 * built-in source, and try_load runs the matching coroutine. Both coroutines end alike: read the
 * text, parse it with the models reader, log the outcome and return the missions or nothing.
 * Details of a failure go to the log only, so the caller just learns that this source gave no
 * catalogue.
 */
#include "zenvara_core/missions_config/missions_loader.hpp"

#include <fmt/format.h>

#include <exception>

#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/text_file.hpp"
#include "zenvara_core/models/mission_json.hpp"
#include "zenvara_core/runtime/runtime.hpp"
#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::missions_config {
namespace {

using MissionList = std::vector<models::Mission>;

// A value that is not UTF-8 is treated like an unset variable. An empty one is kept as an empty
// string, a difference from_environment relies on.
std::optional<std::string> unicode_variable(const std::function<const char*(const char*)>& lookup,
                                            const char* name) {
  const char* value = lookup(name);
  if (value == nullptr) return std::nullopt;
  const std::string text(value);
  if (!text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

// The path is taken by value, so the coroutine frame owns it across the suspension.
asio::awaitable<std::optional<MissionList>> load_file(std::string path) {
  std::expected<std::string, std::string> content;
  try {
    // A named closure: GCC 12 destroys a temporary one in a co_await twice.
    auto work = [path] { return read_utf8_file(path); };
    auto read = co_await runtime::run_blocking(std::move(work));
    content = std::move(read);
  } catch (const std::exception& failure) {
    // An exception from the blocking call becomes the same kind of error as a failed read, so both
    // are logged below and neither leaves this coroutine.
    content = std::unexpected(std::string(failure.what()));
  }
  if (!content) {
    log::warn(kLogTarget, "Missions config: could not read {}: {}", path, content.error());
    co_return std::nullopt;
  }
  auto missions = models::read_catalogue(*content);
  if (!missions) {
    log::error(kLogTarget, "Missions config: parse error in {}: {}", path, missions.error().text);
    co_return std::nullopt;
  }
  log::info(kLogTarget, "Missions config: loaded {} missions from {}", missions->size(), path);
  co_return std::move(*missions);
}

// Address and client are held by value for the whole request, independent of the loader they came
// from.
asio::awaitable<std::optional<MissionList>> load_remote(std::string address, http::Client client) {
  // Only for log lines; the request goes to the address as given.
  const std::string url = http::loggable_url(address);
  http::Request request;
  request.url = address;
  request.skip_body_unless_success = true;
  // The same bound as a file's; the time-out alone would let a fast server
  // fill memory.
  request.body_limit = kMaxCatalogueBytes;
  auto response = co_await client.get(std::move(request));
  if (!response) {
    const http::Error& error = response.error();
    // A failure after a 2xx status line broke the body; anything earlier means
    // no answer arrived.
    if (error.status && is_success(*error.status)) {
      log::error(kLogTarget, "Missions config: parse error from {}: {}", url, error.text);
    } else {
      log::warn(kLogTarget, "Missions config: fetch failed from {}: {}", url, error.text);
    }
    co_return std::nullopt;
  }
  // Reached with any complete answer. A status such as 304 or 404 is turned down here, before its
  // body could be taken for a catalogue.
  if (!is_success(response->status)) {
    log::warn(kLogTarget, "Missions config: remote returned HTTP {} from {}", response->status_text,
              url);
    co_return std::nullopt;
  }
  auto missions = models::read_catalogue(response->body);
  if (!missions) {
    log::error(kLogTarget, "Missions config: parse error from {}: {}", url, missions.error().text);
    co_return std::nullopt;
  }
  log::info(kLogTarget, "Missions config: fetched {} missions from {}", missions->size(), url);
  co_return std::move(*missions);
}

}  // namespace

http::ClientOptions remote_client_options() {
  http::ClientOptions options;
  options.total_timeout = std::chrono::seconds{15};
  options.user_agent = "Orbelin/0.1.0";
  return options;
}

LoaderEnvironment LoaderEnvironment::read(const std::function<const char*(const char* name)>& lookup) {
  return LoaderEnvironment{unicode_variable(lookup, "MISSIONS_CONFIG_PATH"),
                           unicode_variable(lookup, "MISSIONS_CONFIG_URL")};
}

// A non-empty path wins over any URL, and an empty path counts as unset. Only the remote source
// can fail, when its client cannot be created.
std::expected<MissionsLoader, http::Error> MissionsLoader::from_environment(
    const LoaderEnvironment& environment, const std::optional<std::string>& default_url) {
  const auto& path = environment.missions_config_path;
  if (path && !path->empty()) {
    log::info(kLogTarget, "Missions config source: file at {}", *path);
    return MissionsLoader(File{*path});
  }
  const auto& configured_url = environment.missions_config_url;
  // Without a variable, only a build that names a catalogue service of its
  // packager's own asks anyone for a catalogue.
  const auto& chosen_url = configured_url ? configured_url : default_url;
  // A URL variable that is set but empty was still chosen over default_url above, so setting it to
  // nothing selects the built-in catalogue even in a build that has a default.
  if (!chosen_url || chosen_url->empty()) {
    log::info(kLogTarget, "Missions config source: bundled only");
    return MissionsLoader(BuiltIn{});
  }
  // Taken as it stands: a malformed URL shows when it is first fetched.
  std::string url = *chosen_url;
  log::info(kLogTarget, "Missions config source: remote {}", http::loggable_url(url));
  if (!http::is_https(url)) {
    log::warn(kLogTarget, "Missions config source: {}",
              http::unencrypted_endpoint_warning("MISSIONS_CONFIG_URL", url));
  }
  auto client = http::Client::create(remote_client_options());
  if (!client) return std::unexpected(client.error());
  return MissionsLoader(Remote{std::move(url), std::move(*client)});
}

// Reads source_ through this, so the loader must outlive the awaitable. Nothing is returned both
// for the built-in source, which has nothing to fetch, and for a load that failed.
asio::awaitable<std::optional<MissionList>> MissionsLoader::try_load() const {
  if (const auto* file = std::get_if<File>(&source_)) {
    auto missions = co_await load_file(file->path);
    co_return missions;
  }
  if (const auto* remote = std::get_if<Remote>(&source_)) {
    auto missions = co_await load_remote(remote->url, remote->client);
    co_return missions;
  }
  co_return std::nullopt;
}

}  // namespace zenvara_core::missions_config
