#include "zenvara_core/missions_config/missions_loader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "test_server/server.hpp"
#include "test_support/testdata.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/missions_config/text_file.hpp"
#include "zenvara_core/models/mission_json.hpp"

namespace zenvara_core::missions_config {
namespace {

using namespace std::chrono_literals;
using MissionList = std::vector<models::Mission>;
using log::Level;
using log::Record;

constexpr auto kTestBudget = 20s;

const std::string& two_missions() {
  static const std::string text = test_support::read_testdata("catalogue", "two_missions.json");
  return text;
}

std::optional<MissionList> load(const MissionsLoader& loader) {
  // One pool for the whole run: the blocking pool and the HTTP engine still
  // hold the caller's executor for a moment after they hand back a result.
  static asio::thread_pool pool(2);
  auto result = asio::co_spawn(pool, loader.try_load(), asio::use_future);
  if (result.wait_for(kTestBudget) != std::future_status::ready) {
    ADD_FAILURE() << "try_load did not finish within the test's budget";
    return std::nullopt;
  }
  return result.get();
}

std::vector<Record> loader_records(const log::Capture& capture) {
  std::vector<Record> records;
  for (auto& record : capture.records()) {
    if (record.target == kLogTarget) records.push_back(record);
  }
  return records;
}

// A process environment holding the two variables as given (nothing: unset).
std::function<const char*(const char*)> environment(const std::optional<std::string>& path,
                                                    const std::optional<std::string>& url) {
  return [path, url](const char* name) -> const char* {
    const std::optional<std::string>* value = nullptr;
    if (std::string_view(name) == "MISSIONS_CONFIG_PATH") value = &path;
    if (std::string_view(name) == "MISSIONS_CONFIG_URL") value = &url;
    return value != nullptr && *value ? (*value)->c_str() : nullptr;
  };
}

TEST(MissionsLoader, ChoosesTheSourceFromTheTwoVariablesAndTheBuildDefault) {
  enum class Kind { built_in, file, remote };
  struct Case {
    const char* name;
    std::optional<std::string> default_url;  // the build's default endpoint
    std::optional<std::string> path;
    std::optional<std::string> url;
    Kind kind;
    std::string held;  // path or URL
    std::vector<Record> extra = {};  // logged after the source line
  };
  const std::string service = "https://catalogue.example/api/missions-config";
  const std::string custom = "https://127.0.0.1:9/custom.json";
  const std::string plain = "http://127.0.0.1:9/custom.json";
  const auto none = std::nullopt;
  const Record plain_warning{Level::warn, kLogTarget,
                             "Missions config source: MISSIONS_CONFIG_URL is not https (" + plain +
                                 "): its answers arrive unencrypted and can be changed on the way"};
  const Case cases[] = {
      // A build without a catalogue service of its own asks nobody.
      {"no default, neither set", none, none, none, Kind::built_in, ""},
      {"no default, empty path", none, "", none, Kind::built_in, ""},
      {"no default, URL not UTF-8", none, none, "https://\xff/", Kind::built_in, ""},
      {"no default, URL alone", none, none, custom, Kind::remote, custom},
      {"no default, path alone", none, "/data/missions.json", none, Kind::file, "/data/missions.json"},
      {"default, neither set", service, none, none, Kind::remote, service},
      {"default, empty path counts as unset", service, "", none, Kind::remote, service},
      {"default, URL not UTF-8 counts as unset", service, none, "http://\xff/", Kind::remote, service},
      {"default, empty URL", service, none, "", Kind::built_in, ""},
      {"default, URL alone", service, none, custom, Kind::remote, custom},
      {"path wins over an empty URL", service, "/data/missions.json", "", Kind::file, "/data/missions.json"},
      {"path wins over a URL", service, "/data/missions.json", custom, Kind::file, "/data/missions.json"},
      {"empty path, empty URL", service, "", "", Kind::built_in, ""},
      {"empty path, URL", none, "", custom, Kind::remote, custom},
      {"path not UTF-8 counts as unset", service, "/data/\xff.json", "", Kind::built_in, ""},
      {"URL taken unchecked", none, none, "not a url", Kind::remote, "not a url",
       {{Level::warn, kLogTarget,
         "Missions config source: MISSIONS_CONFIG_URL is not https (not a url): its answers arrive unencrypted "
         "and can be changed on the way"}}},
      {"plain http taken, with a warning", none, none, plain, Kind::remote, plain, {plain_warning}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::Capture capture;
    auto created = MissionsLoader::from_environment(LoaderEnvironment::read(environment(c.path, c.url)), c.default_url);
    ASSERT_TRUE(created.has_value());
    const MissionsLoader& loader = *created;
    std::string message;
    switch (c.kind) {
      case Kind::built_in:
        EXPECT_TRUE(std::holds_alternative<MissionsLoader::BuiltIn>(loader.source()));
        message = "Missions config source: bundled only";
        break;
      case Kind::file: {
        const auto* file = std::get_if<MissionsLoader::File>(&loader.source());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, c.held);
        message = "Missions config source: file at " + c.held;
        break;
      }
      case Kind::remote: {
        const auto* remote = std::get_if<MissionsLoader::Remote>(&loader.source());
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->url, c.held);
        EXPECT_EQ(remote->client.options().total_timeout, 15s);
        EXPECT_EQ(remote->client.options().user_agent, "Orbelin/0.1.0");
        message = "Missions config source: remote " + c.held;
        break;
      }
    }
    std::vector<Record> expected{{Level::info, kLogTarget, message}};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(loader_records(capture), expected);
  }
}

TEST(MissionsLoader, CredentialsInTheUrlNeverReachTheLog) {
  const test_server::RefusingPort refusing;
  const std::string port = std::to_string(refusing.port());
  const std::string address = "https://reader:s3cret@127.0.0.1:" + port + "/api/missions-config";
  const std::string logged = "https://***@127.0.0.1:" + port + "/api/missions-config";
  log::Capture capture;
  auto loader = MissionsLoader::from_environment(LoaderEnvironment{std::nullopt, address}, std::nullopt);
  ASSERT_TRUE(loader.has_value());
  EXPECT_EQ(std::get<MissionsLoader::Remote>(loader->source()).url, address);
  EXPECT_EQ(load(*loader), std::nullopt);
  const auto records = loader_records(capture);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Missions config source: remote " + logged);
  EXPECT_TRUE(records[1].message.starts_with("Missions config: fetch failed from " + logged + ": "))
      << records[1].message;
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.message.find("s3cret"), std::string::npos) << record.message;
  }
}

TEST(MissionsLoader, BuiltInSourceLoadsNothingAndSaysNothing) {
  const MissionsLoader loader(MissionsLoader::BuiltIn{});
  log::Capture capture;
  EXPECT_EQ(load(loader), std::nullopt);
  EXPECT_TRUE(loader_records(capture).empty());
}

class MissionsLoaderFile : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("orbelin-catalogue-" + std::to_string(::getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string write(const std::string& name, const std::string& content) {
    const auto path = directory_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path.string();
  }

  std::string fifo(const std::string& name) {
    const auto path = directory_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path.string();
  }

  std::filesystem::path directory_;
};

TEST_F(MissionsLoaderFile, ReadsTheFileAnewOnEveryCall) {
  const std::string path = write("missions.json", "[]");
  const MissionsLoader loader(MissionsLoader::File{path});
  log::Capture capture;
  const auto empty = load(loader);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  write("missions.json", two_missions());
  const auto edited = load(loader);
  ASSERT_TRUE(edited.has_value());
  ASSERT_EQ(edited->size(), 2u);
  EXPECT_EQ((*edited)[0].id, "test-probe");
  EXPECT_EQ((*edited)[1].id, "test-orbiter");
  EXPECT_EQ(*edited, *models::read_catalogue(two_missions()));

  EXPECT_EQ(loader_records(capture),
            (std::vector<Record>{
                {Level::info, kLogTarget, "Missions config: loaded 0 missions from " + path},
                {Level::info, kLogTarget, "Missions config: loaded 2 missions from " + path}}));
}

TEST_F(MissionsLoaderFile, UnreadableFilesLoadNothing) {
  struct Case {
    const char* name;
    std::string path;
    std::string cause;
  };
  const Case cases[] = {
      {"missing", (directory_ / "absent.json").string(), "No such file or directory"},
      {"not UTF-8", write("latin1.json", "[\"Jos\xe9\"]"), "stream did not contain valid UTF-8"},
      {"a directory", directory_.string(), "Is a directory"},
      // Neither ends: read whole, /dev/zero grows without end, and a FIFO
      // with no writer blocks a pool thread for good.
      {"a device", "/dev/zero", "not a regular file"},
      {"a FIFO", fifo("pipe"), "not a regular file"},
      {"one byte over the limit", write("huge.json", "[]" + std::string(kMaxCatalogueBytes - 1, ' ')),
       "the file is larger than the limit of 4194304 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MissionsLoader loader(MissionsLoader::File{c.path});
    log::Capture capture;
    EXPECT_EQ(load(loader), std::nullopt);
    EXPECT_EQ(
        loader_records(capture),
        (std::vector<Record>{{Level::warn, kLogTarget,
                              "Missions config: could not read " + c.path + ": " + c.cause}}));
  }
}

TEST_F(MissionsLoaderFile, CatalogueOfExactlyTheLimitIsRead) {
  const std::string path = write("padded.json", "[]" + std::string(kMaxCatalogueBytes - 2, ' '));
  const MissionsLoader loader(MissionsLoader::File{path});
  const auto missions = load(loader);
  ASSERT_TRUE(missions.has_value());
  EXPECT_TRUE(missions->empty());
}

TEST_F(MissionsLoaderFile, InvalidCatalogueLoadsNothing) {
  const std::string text = R"([{"id": "x"}])";
  const std::string path = write("bad.json", text);
  const MissionsLoader loader(MissionsLoader::File{path});
  log::Capture capture;
  EXPECT_EQ(load(loader), std::nullopt);
  EXPECT_EQ(loader_records(capture),
            (std::vector<Record>{{Level::error, kLogTarget,
                                  "Missions config: parse error in " + path + ": " +
                                      R"(Mission field "name" is missing at line 1 column 12)"}}));
}

// Paths of the scripted server; the catalogue sits where the real endpoint has it.
test_server::Response answer(const test_server::Request& request) {
  if (request.path == "/api/missions-config") return test_server::Response::text(two_missions());
  if (request.path == "/empty") return test_server::Response::text("[]");
  if (request.path == "/html") {
    return test_server::Response::text(
        "<!doctype html>\n<html><body>Service moved</body></html>\n");
  }
  if (request.path == "/huge" || request.path == "/huge-chunked") {
    test_server::Response response = test_server::Response::text("[]" + std::string(kMaxCatalogueBytes - 1, ' '));
    response.chunked = request.path == "/huge-chunked";
    response.chunk_size = 256 * 1024;
    return response;
  }
  if (request.path == "/hang") {
    test_server::Response response;
    response.hang = true;
    return response;
  }
  if (request.path == "/cut") {
    test_server::Response response = test_server::Response::text(two_missions());
    response.declared_length = two_missions().size() * 2;
    response.hang_after_body = true;
    return response;
  }
  const int status = request.path == "/unavailable" ? 503 : 404;
  return test_server::Response::text(two_missions(), status);
}

MissionsLoader remote_loader(std::string url, std::chrono::milliseconds timeout = 15s) {
  http::ClientOptions options = remote_client_options();
  options.total_timeout = timeout;
  auto client = http::Client::create(options);
  EXPECT_TRUE(client.has_value());
  return MissionsLoader(MissionsLoader::Remote{std::move(url), std::move(*client)});
}

TEST(MissionsLoaderRemote, FetchesTheCatalogueWithOurUserAgent) {
  test_server::Server server(answer);
  const std::string url = server.url("/api/missions-config");
  const MissionsLoader loader = remote_loader(url);
  log::Capture capture;
  const auto missions = load(loader);
  ASSERT_TRUE(missions.has_value());
  EXPECT_EQ(*missions, *models::read_catalogue(two_missions()));
  EXPECT_EQ(loader_records(capture),
            (std::vector<Record>{
                {Level::info, kLogTarget, "Missions config: fetched 2 missions from " + url}}));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/missions-config");
  EXPECT_EQ(requests[0].header("User-Agent"), "Orbelin/0.1.0");

  const std::string empty_url = server.url("/empty");
  log::Capture second;
  const auto empty = load(remote_loader(empty_url));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(loader_records(second),
            (std::vector<Record>{{Level::info, kLogTarget,
                                  "Missions config: fetched 0 missions from " + empty_url}}));
}

TEST(MissionsLoaderRemote, StatusOutside2xxIsReportedAndItsBodyIgnored) {
  test_server::Server server(answer);
  for (const auto& [path, status] :
       {std::pair{"/gone", "404 Not Found"}, {"/unavailable", "503 Service Unavailable"}}) {
    const std::string url = server.url(path);
    log::Capture capture;
    // The body holds a valid catalogue: taking it would be the fault.
    EXPECT_EQ(load(remote_loader(url)), std::nullopt);
    EXPECT_EQ(loader_records(capture),
              (std::vector<Record>{
                  {Level::warn, kLogTarget,
                   fmt::format("Missions config: remote returned HTTP {} from {}", status, url)}}));
  }
}

TEST(MissionsLoaderRemote, HtmlBodyIsAParseError) {
  test_server::Server server(answer);
  const std::string url = server.url("/html");
  log::Capture capture;
  EXPECT_EQ(load(remote_loader(url)), std::nullopt);
  const auto expected =
      models::read_catalogue("<!doctype html>\n<html><body>Service moved</body></html>\n");
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(loader_records(capture),
            (std::vector<Record>{
                {Level::error, kLogTarget,
                 "Missions config: parse error from " + url + ": " + expected.error().text}}));
}

TEST(MissionsLoaderRemote, NoAnswerIsAFetchFailure) {
  test_server::Server server(answer);
  const test_server::RefusingPort refusing;
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"time-out", server.url("/hang")},
      {"connection refused", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/api/missions-config"},
      {"unusable URL", "not a url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::Capture capture;
    EXPECT_EQ(load(remote_loader(c.url, 300ms)), std::nullopt);
    const auto records = loader_records(capture);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::warn);
    const std::string prefix = "Missions config: fetch failed from " + c.url + ": ";
    EXPECT_TRUE(records[0].message.starts_with(prefix)) << records[0].message;
    EXPECT_GT(records[0].message.size(), prefix.size());
  }
}

TEST(MissionsLoaderRemote, BodyOverTheLimitIsRefused) {
  test_server::Server server(answer);
  const std::string declared = server.url("/huge");
  const std::string chunked = server.url("/huge-chunked");
  const struct {
    std::string url;
    std::string cause;
  } cases[] = {
      {declared, "response from url (" + declared +
                     ") declares a body of 4194305 bytes, above the limit of 4194304 bytes"},
      {chunked, "response body from url (" + chunked + ") exceeds the limit of 4194304 bytes"},
  };
  for (const auto& c : cases) {
    log::Capture capture;
    EXPECT_EQ(load(remote_loader(c.url)), std::nullopt);
    EXPECT_EQ(loader_records(capture),
              (std::vector<Record>{
                  {Level::error, kLogTarget, "Missions config: parse error from " + c.url + ": " + c.cause}}));
  }
}

TEST(MissionsLoaderRemote, BodyCutShortIsAParseError) {
  test_server::Server server(answer);
  const std::string url = server.url("/cut");
  log::Capture capture;
  EXPECT_EQ(load(remote_loader(url, 500ms)), std::nullopt);
  const auto records = loader_records(capture);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::error);
  EXPECT_TRUE(records[0].message.starts_with("Missions config: parse error from " + url + ": "))
      << records[0].message;
}

}  // namespace
}  // namespace zenvara_core::missions_config
