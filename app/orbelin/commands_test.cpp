#include "orbelin/commands.hpp"

#include <future>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "orbelin/orbelin_config.hpp"
#include "page/page_assets.hpp"
#include "serve/listen_address.hpp"
#include "serve/server.hpp"
#include "test_support/standin_fixture.hpp"
#include "test_support/test_main_loop.hpp"
#include "zenvara_core/http/client.hpp"

namespace zenvara_app {
namespace {

using zenvara_core::service::DataService;

class CommandsTest : public zenvara_core::service::testing::StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // service would be built on a fixture that is half set up.
    if (HasFatalFailure()) return;
    service_ = make_service();
  }

  // Dispatches one call and waits for its answer; nothing when the name is not ours.
  std::optional<shell::CommandResult> call(std::string command, std::string args_json) {
    // Shared with the callback so that an answer arriving after the timeout still finds a live
    // promise. A second answer to one call would make set_value throw.
    auto answer = std::make_shared<std::promise<shell::CommandResult>>();
    // Polled with a zero wait below rather than blocked on: a plain get() here would hold up the
    // very loop that has to deliver the answer.
    auto future = answer->get_future();
    shell::Responder respond(command, [answer](shell::CommandResult result) { answer->set_value(std::move(result)); });
    // A refused name returns nothing without recording a failure, whereas a timeout returns
    // nothing and records one. That lets a test expect an empty result for an unknown name and
    // still fail on a lost answer.
    if (!dispatch_command(service_, runtime_.executor(), {command, args_json}, respond)) return std::nullopt;
    // Answers are delivered on the GTK thread's main context: this one.
    const bool answered = shell::testing::turn_main_loop_until(
        [&] { return future.wait_for(std::chrono::milliseconds{0}) == std::future_status::ready; },
        std::chrono::seconds{30});
    if (!answered) {
      ADD_FAILURE() << command << " was not answered";
      return std::nullopt;
    }
    return future.get();
  }

  std::shared_ptr<DataService> service_;
};

// The first three cases pass the argument check and fail in the lookup: an empty id is still a
// string, and "Artemis-2" shows that ids are matched by case. The last two fail earlier, in the
// argument check, because the key is absent or spelt "mission_id" instead of "missionId".
TEST_F(CommandsTest, ArgumentAndLookupErrorsHaveTheirExactTexts) {
  struct Case {
    std::string command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"get_mission", R"({"id":"no-such-mission"})", "Mission no-such-mission not found"},
      {"get_mission", R"({"id":""})", "Mission  not found"},
      {"get_mission", R"({"id":"Artemis-2"})", "Mission Artemis-2 not found"},
      {"get_mission", R"({})", "command get_mission missing required key id"},
      {"get_trajectory", R"({"mission_id":"juno"})", "command get_trajectory missing required key missionId"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer) << c.args;
    // The optional says whether the call was answered; the result inside it is false when it
    // carries an error.
    ASSERT_FALSE(*answer) << c.args;
    EXPECT_EQ(answer->error(), c.error);
  }
  const auto wrong_type = call("get_trajectory", R"({"missionId":42})");
  ASSERT_TRUE(wrong_type && !*wrong_type);
  // Just the start is compared, which leaves the wording after the colon free to change.
  EXPECT_TRUE(wrong_type->error().starts_with("invalid args `missionId` for command `get_trajectory`: "))
      << wrong_type->error();
}

TEST_F(CommandsTest, UnknownNamesAreLeftToTheShell) {
  // Names are compared whole and by case, so neither a longer name nor an upper-case one is taken
  // for "get_missions".
  EXPECT_FALSE(call("get_missions_v2", "{}"));
  EXPECT_FALSE(call("GET_MISSIONS", "{}"));
}

TEST_F(CommandsTest, ResultsAreTheRecordsAsJson) {
  // The parser owns the document that its elements point into, and the next parse replaces it.
  // Each element here is therefore used up before the parser is called again.
  simdjson::dom::parser parser;
  const auto missions = call("get_missions", "{}");
  // Two dereferences reach the text: the first opens the optional, the second the result, which
  // gives the JSON string.
  ASSERT_TRUE(missions && *missions);
  simdjson::dom::element list;
  ASSERT_EQ(parser.parse(**missions).get(list), simdjson::SUCCESS);
  EXPECT_EQ(list.get_array().size(), 13u);

  const auto mission = call("get_mission", R"({"id":"juno"})");
  ASSERT_TRUE(mission && *mission);
  simdjson::dom::element object;
  ASSERT_EQ(parser.parse(**mission).get(object), simdjson::SUCCESS);
  EXPECT_EQ(std::string_view(object["id"].get_string().value()), "juno");

  const auto trajectory = call("get_trajectory", R"({"missionId":"artemis-2"})");
  ASSERT_TRUE(trajectory && *trajectory);
  EXPECT_EQ(**trajectory, "[]");  // before the first refresh

  // Arguments of "null" do for this command because the dispatcher parses them just for the two
  // commands that take one.
  const auto dsn = call("get_dsn_status", "null");
  ASSERT_TRUE(dsn && *dsn);
  simdjson::dom::element status;
  ASSERT_EQ(parser.parse(**dsn).get(status), simdjson::SUCCESS);
  EXPECT_EQ(status["stations"].get_array().size(), 3u);

  // Freshness before any loop ran: nothing succeeded or failed yet.
  const auto freshness = call("get_status", "{}");
  ASSERT_TRUE(freshness && *freshness);
  simdjson::dom::element sources;
  ASSERT_EQ(parser.parse(**freshness).get(sources), simdjson::SUCCESS);
  EXPECT_TRUE(sources["as_of"].is_string());
  for (const char* source : {"horizons", "dsn", "catalogue"}) {
    SCOPED_TRACE(source);
    EXPECT_TRUE(sources[source]["last_success"].is_null());
    EXPECT_TRUE(sources[source]["last_error"].is_null());
    EXPECT_TRUE(sources[source]["error"].is_null());
  }
  // Periods are reported in whole seconds: 1800 is half an hour between trajectory refreshes.
  EXPECT_EQ(sources["horizons"]["period_seconds"].get_int64().value(), 1800);
  EXPECT_EQ(sources["dsn"]["period_seconds"].get_int64().value(), 15);
  EXPECT_FALSE(sources["catalogue"]["configured"].get_bool().value());
}

// The page's command and `--serve`'s path give one answer for every key: the
// samples of a series of the catalogue, and the empty list for any key that
// names none, even one with samples left under it.
TEST_F(CommandsTest, BothDoorsGiveOneAnswerForEveryKey) {
  // Each sample gets a different x, so an answer holding the wrong series would differ in its text
  // and not just in its key.
  const auto sample = [](std::string key, double x) {
    zenvara_core::horizons::TrajectoryPoint point;
    point.series_key = std::move(key);
    point.timestamp = zenvara_core::time::Instant{std::chrono::sys_days{std::chrono::April / 2 / 2026}};
    point.x = x;
    return point;
  };
  // Fills the store directly, without a refresh. The service and the points are coroutine
  // parameters, so they live in its frame, and the write guard is released when it ends, before
  // the first command reads.
  zenvara_core::service::testing::await_on(
      runtime_, [](std::shared_ptr<DataService> service, std::vector<zenvara_core::horizons::TrajectoryPoint> points)
                    -> asio::awaitable<void> {
        auto guard = co_await service->trajectory_store.write();
        *guard = std::move(points);
      }(service_, {sample("artemis-2", 1), sample("artemis-2-moon", 2), sample("voyager-1-flight", 3),
                   sample("gone", 4), sample("jwst-flight", 5)}));

  const auto config = orbelin_config();
  // Port 0 takes any free port, so the requests below ask the running server for its URL.
  serve::ServerOptions options{serve::parse_listen_address("127.0.0.1:0").value(),
                               page::PageAssets(config.page.bundle, config.page.root, config.page.entry),
                               config.page.policy, {}, std::nullopt, {}};
  auto server = serve::Server::start(std::move(options), service_, runtime_.executor(),
                                     serve::ServerFeeds::subscribe(*service_));
  ASSERT_TRUE(server) << server.error();
  auto client = zenvara_core::http::Client::create({}).value();

  // Five samples are stored but three are served: "gone" and "jwst-flight" have one each and still
  // expect 0. "voyager-1" expects 0 as well, because its sample lies under "voyager-1-flight" and
  // keys are matched whole.
  const struct {
    const char* key;
    std::size_t samples;
  } cases[] = {
      {"artemis-2", 1},  {"artemis-2-moon", 1}, {"voyager-1-flight", 1}, {"voyager-1", 0},
      {"juno-flight", 0}, {"no-such-mission", 0}, {"gone", 0},           {"jwst-flight", 0},
      {"voyager-1-moon", 0}, {"approach-coarse", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The key goes into the JSON and the URL unescaped, which works because these keys hold
    // nothing but letters, digits and hyphens. A new case with other characters would need
    // escaping in both.
    const auto command = call("get_trajectory", std::string(R"({"missionId":")") + c.key + R"("})");
    ASSERT_TRUE(command && *command);
    zenvara_core::http::Request request{(*server)->url() + "api/missions/" + c.key + "/trajectory", {}, {}, false};
    const auto served = zenvara_core::service::testing::await_on(runtime_, client.get(std::move(request)));
    ASSERT_TRUE(served);
    // A key that names nothing is a normal answer over HTTP too: status 200 with an empty list,
    // not 404.
    EXPECT_EQ(served->status, 200);
    // Compared as text, so both sides must also write the fields in the same order and number
    // format.
    EXPECT_EQ(served->body, **command);
    simdjson::dom::parser parser;
    simdjson::dom::element list;
    ASSERT_EQ(parser.parse(served->body).get(list), simdjson::SUCCESS);
    EXPECT_EQ(list.get_array().size(), c.samples);
  }
}

}  // namespace
}  // namespace zenvara_app
