/*
 * Runs a HorizonsClient against a test server that plays back prepared answers, and checks both
 * what the client returns and what it sent. A test builds a ScriptedServer, makes a client for its
 * endpoint and calls fetch, which blocks until the coroutine has finished, so the recorded
 * requests can be read straight afterwards. The answers are JSON envelopes around a two-row table
 * or around an error text, which lets a test steer the client into parsing, retrying or failing.
 * The server has to outlive the call, and its script must hold an answer for each request the test
 * expects. The last test checks the reading of range dates without a server.
 */
#include "zenvara_core/horizons/client.hpp"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include "test_server/server.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/text/excerpt.hpp"
#include "zenvara_core/log/log.hpp"

namespace zenvara_core::horizons {
namespace {

using namespace std::chrono_literals;
using Result = HorizonsClient::Result;

// Shorter than the 60 s that make_client sets by default and the 30 s of the program's client, so
// a call that hangs fails the test here before the client's own time-out could end it with an
// ordinary error.
constexpr auto kTestBudget = 20s;

// Dereferences the parse result unchecked, so it must be given well-formed RFC 3339 literals.
time::Instant utc(std::string_view rfc3339) { return *time::parse_rfc3339(rfc3339); }

// Answers requests with the scripted responses in order; a request beyond the
// script gets a 418 the tests would notice.
class ScriptedServer {
 public:
  // The handler captures `this`, so the object must stay where it was built; the mutex member
  // already makes the class neither copyable nor movable.
  explicit ScriptedServer(std::vector<test_server::Response> script)
      : script_(script.begin(), script.end()), server_([this](const test_server::Request&) { return next(); }) {}

  std::string endpoint() const { return server_.url("/api/horizons.api"); }
  std::vector<test_server::Request> requests() const { return server_.requests(); }
  std::size_t request_count() const { return server_.request_count(); }

 private:
  // Taking the front and removing it happen under one lock, so two requests handled at the same
  // time cannot get the same response.
  test_server::Response next() {
    std::lock_guard lock(mutex_);
    if (script_.empty()) return test_server::Response::text("unexpected request", 418);
    test_server::Response response = std::move(script_.front());
    script_.pop_front();
    return response;
  }
  std::mutex mutex_;
  std::deque<test_server::Response> script_;
  // Declared last on purpose: the handler uses the mutex and the script, so they must be built
  // before the server and destroyed after it.
  test_server::Server server_;
};

// EXPECT_TRUE is used because ASSERT_TRUE returns without a value and so does not compile in a
// function that returns one. The endpoint must be one that create accepts.
HorizonsClient make_client(const std::string& endpoint, std::chrono::milliseconds timeout = 60s) {
  auto client = HorizonsClient::create(endpoint, timeout);
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

// Runs the coroutine on a one-thread pool and blocks the test's thread on its future. Since it
// returns only after the call is done, arguments the coroutine holds by reference may be
// temporaries of the caller's expression. An exception that leaves the coroutine is rethrown by
// get().
Result await_result(asio::awaitable<Result> call) {
  asio::thread_pool pool(1);
  std::future<Result> future = asio::co_spawn(pool, std::move(call), asio::use_future);
  if (future.wait_for(kTestBudget) != std::future_status::ready) {
    ADD_FAILURE() << "the call did not finish within the test's budget";
    // There is no Result to return, and leaving the function would destroy the pool while the call
    // is still unfinished, so the whole test program ends.
    std::abort();
  }
  Result result = future.get();
  // The HTTP engine may still hold a work-tracking copy of the pool's
  // executor for a moment after the coroutine resumed; join() waits for it,
  // where the destructor would stop the pool underneath it.
  pool.join();
  return result;
}

// One day in UTC; the client shifts both ends to TDB before sending them.
struct Window {
  time::Instant start = utc("2026-04-02T12:00:00Z");
  time::Instant stop = utc("2026-04-03T12:00:00Z");
};

// The client is taken by reference and may be a temporary, as in fetch(make_client(...)): it lives
// until the full expression ends, which is after await_result has returned.
Result fetch(const HorizonsClient& client, std::string center = "500@399", Window window = {},
             std::int32_t naif_id = -1024) {
  return await_result(client.fetch_vectors("artemis-2", naif_id, VectorQuery{std::move(center), window.start, window.stop, "1h"}));
}

// The figures are chosen for easy checks: x = -30000 and y = 40000 give a distance of 50000 km,
// and the speeds 1.0 and 13.6 km/s lie one hour apart, an acceleration of 12.6 / 3600. Changing a
// row changes what several tests expect.
constexpr std::string_view kTwoRows =
    "API VERSION: 1.2\nAPI SOURCE: NASA/JPL Horizons API\n\n$$SOE\n"
    "2461133.000798611 = A.D. 2026-Apr-02 12:01:09.0000 TDB \n"
    " X =-3.000000000000000E+04 Y = 4.000000000000000E+04 Z = 0.000000000000000E+00\n"
    " VX= 1.000000000000000E+00 VY= 0.000000000000000E+00 VZ= 0.000000000000000E+00\n"
    "2461133.042465278 = A.D. 2026-Apr-02 13:01:09.0000 TDB \n"
    " X =-3.100000000000000E+04 Y = 4.000000000000000E+04 Z = 0.000000000000000E+00\n"
    " VX= 1.360000000000000E+01 VY= 0.000000000000000E+00 VZ= 0.000000000000000E+00\n"
    "$$EOE\n";

// The table contains line breaks, which JSON does not allow raw inside a string, so it has to go
// in quoted. padded_envelope relies on the last character being the object's closing brace.
std::string envelope(std::string_view result) {
  std::string body = "{\"result\":";
  text::append_quoted(body, result);
  body += ",\"signature\":{\"source\":\"NASA/JPL Horizons API\",\"version\":\"1.2\"}}";
  return body;
}

// Written after the answer Horizons gives for a window that starts before a
// spacecraft's ephemeris does.
std::string limit_answer(std::string_view marker, std::string_view date) {
  // There is no $$SOE marker, so the parser looks for an explaining line, finds "No ephemeris" and
  // reports that line, trimmed, as an Api error. The marker and the date end the line, as the
  // range date reader needs.
  return envelope(fmt::format(
      "API VERSION: 1.2\nAPI SOURCE: NASA/JPL Horizons API\n\n"
      "*******************************************************************************\n"
      " No ephemeris for target \"Artemis I (spacecraft)\" {}{}\n",
      marker, date));
}

// Turns success and failure alike into one string, so a table of cases can hold a single expected
// text for either.
std::string display(const Result& result) {
  return result ? fmt::format("{} samples", result->size()) : result.error().display();
}

TEST(HorizonsClient, SendsTheTenParametersInOrderAndNoHeadersOfItsOwn) {
  ScriptedServer server({test_server::Response::text(envelope(kTwoRows))});
  // The offset of 69.184 s is added before the fraction is dropped: 12:00:00.999 becomes
  // 12:01:10.183 and is sent as 12:01:10. Dropping the fraction first would give 12:01:09, as it
  // does for the stop, which has none.
  const Window window{utc("2026-04-02T12:00:00.999Z"), utc("2026-04-03T12:00:00Z")};
  const Result result = fetch(make_client(server.endpoint()), "500@399", window);
  ASSERT_TRUE(result) << result.error().display();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/api/horizons.api");
  // Comparing the whole string pins the order and the encoding too: "@" as %40, the quotes around
  // dates as %27, ":" as %3A and a space as "+".
  EXPECT_EQ(requests[0].query,
            "format=json&COMMAND=-1024&OBJ_DATA=NO&MAKE_EPHEM=YES&EPHEM_TYPE=VECTORS&CENTER=500%40399"
            "&START_TIME=%272026-04-02+12%3A01%3A10%27&STOP_TIME=%272026-04-03+12%3A01%3A09%27"
            "&STEP_SIZE=1h&VEC_TABLE=2");
  EXPECT_FALSE(requests[0].has_header("User-Agent"));
  EXPECT_FALSE(requests[0].has_header("Accept"));
}

TEST(HorizonsClient, WritesNaifIdsInDecimal) {
  for (const auto& [naif_id, command] :
       std::vector<std::pair<std::int32_t, std::string>>{{0, "COMMAND=0&"}, {-1024, "COMMAND=-1024&"}, {301, "COMMAND=301&"}}) {
    ScriptedServer server({test_server::Response::text(envelope(kTwoRows))});
    ASSERT_TRUE(fetch(make_client(server.endpoint()), "500@10", {}, naif_id));
    ASSERT_EQ(server.request_count(), 1u);
    // With an ampersand on both sides the whole parameter must match; without the last one,
    // "COMMAND=301" would also be found in "COMMAND=3010".
    EXPECT_NE(server.requests()[0].query.find("&" + command), std::string::npos) << server.requests()[0].query;
  }
}

TEST(HorizonsClient, ReadsEveryStatusAndChecksTheEnvelope) {
  // The status does not decide the outcome: a 500 with a good table succeeds, and a 200 with a
  // message fails. A message also wins over a result that is present. For the HTML body just the
  // start of the text is given, since the rest is the JSON reader's own wording.
  const struct {
    int status;
    std::string body;
    std::string display;
  } cases[] = {
      {200, envelope(kTwoRows), "2 samples"},
      {500, envelope(kTwoRows), "2 samples"},
      {500, R"({"message":"Cannot interpret date. Type \"?!\" for more details."})",
       "Horizons API returned an error: Cannot interpret date. Type \"?!\" for more details."},
      {200, R"({"message":"Cannot interpret date. Type \"?!\" for more details."})",
       "Horizons API returned an error: Cannot interpret date. Type \"?!\" for more details."},
      {200, R"({"result":"$$SOE\n$$EOE\n","message":"service busy"})", "Horizons API returned an error: service busy"},
      {200, R"({"result":null})", "Failed to parse Horizons response: No 'result' field in response"},
      {200, "{}", "Failed to parse Horizons response: No 'result' field in response"},
      {200, R"({"result":"$$SOE\n$$EOE\n","extra":[1,{"a":null}],"n":2.5})", "0 samples"},
      {502, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>",
       "Failed to parse Horizons response: JSON parse error: "},
      {200, R"({"result":42})", "Failed to parse Horizons response: JSON parse error: invalid type for 'result': "
                                "expected a string or null, found a number"},
      {200, R"({"result":"no table"})", "Failed to parse Horizons response: Missing $$SOE marker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ScriptedServer server({test_server::Response::text(c.body, c.status)});
    const std::string got = display(fetch(make_client(server.endpoint())));
    EXPECT_TRUE(got.starts_with(c.display)) << got;
    EXPECT_EQ(server.request_count(), 1u);
  }
}

TEST(HorizonsClient, DeclaredLengthAboveTheLimitIsRefusedUnread) {
  test_server::Response response = test_server::Response::text(envelope(kTwoRows));
  // One byte above kMaxResponseBytes, although the body really sent is short and would parse.
  response.declared_length = 5'242'881;
  // Stays open after the short body: only a refusal on the headers ends the call in time.
  response.hang_after_body = true;
  ScriptedServer server({response});
  const Result result = fetch(make_client(server.endpoint()));
  EXPECT_EQ(display(result), "Failed to parse Horizons response: Horizons response exceeds size limit");
}

// Grows an envelope to exactly size_bytes with an extra key the parser ignores. The text then ends
// in a quote and a brace, so size() - 2 is the closing quote and the filler lands inside the
// string. size_bytes must not be smaller than the unpadded body, or the unsigned subtraction
// wraps.
std::string padded_envelope(std::size_t size_bytes) {
  std::string body = envelope(kTwoRows);
  body.pop_back();  // reopen the object
  body += ",\"padding\":\"\"}";
  body.insert(body.size() - 2, size_bytes - body.size(), 'x');
  return body;
}

TEST(HorizonsClient, BodyOfExactlyTheLimitIsParsed) {
  const std::string body = padded_envelope(kMaxResponseBytes);
  // The number is written out so that a change of the constant is noticed here.
  ASSERT_EQ(body.size(), 5'242'880u);
  ScriptedServer server({test_server::Response::text(body)});
  EXPECT_EQ(display(fetch(make_client(server.endpoint()))), "2 samples");
}

TEST(HorizonsClient, BodyAboveTheLimitWithoutDeclaredLengthIsRefused) {
  test_server::Response response = test_server::Response::text(padded_envelope(kMaxResponseBytes + 1));
  response.chunked = true;
  // The limit is 80 chunks of 64 KiB, so the one byte too many arrives alone in the 81st chunk and
  // the client has to count what it receives.
  response.chunk_size = 64 * 1024;
  ScriptedServer server({response});
  EXPECT_EQ(display(fetch(make_client(server.endpoint()))),
            "Failed to parse Horizons response: Horizons response exceeds size limit");
}

TEST(HorizonsClient, EarthCentredQueriesCarryTheDistanceAndAllCarryAcceleration) {
  for (const auto& [center, distance_km] :
       std::vector<std::pair<std::string, double>>{{"500@399", 50'000.0}, {"500@10", 0.0}}) {
    ScriptedServer server({test_server::Response::text(envelope(kTwoRows))});
    const Result result = fetch(make_client(server.endpoint()), center);
    ASSERT_TRUE(result) << result.error().display();
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].series_key, "artemis-2");
    EXPECT_EQ((*result)[0].distance_earth_km, distance_km) << center;
    EXPECT_FALSE((*result)[0].acceleration_km_s2);
    ASSERT_TRUE((*result)[1].acceleration_km_s2);
    // The speeds differ by 13.6 - 1.0, which need not be exactly 12.6 in binary, hence the
    // comparison with a small tolerance. The first row has no earlier one and so no acceleration.
    EXPECT_DOUBLE_EQ(*(*result)[1].acceleration_km_s2, 12.6 / 3600.0);
  }
}

// Gives the value still percent-encoded, or an empty string when the key is absent. It takes the
// first match anywhere in the query, so pass the full name: "TIME" would find START_TIME.
std::string query_value(const test_server::Request& request, std::string_view key) {
  const std::string prefix = std::string(key) + "=";
  const auto at = request.query.find(prefix);
  if (at == std::string::npos) return {};
  const auto end = request.query.find('&', at);
  return request.query.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

TEST(HorizonsClient, EphemerisLimitBeforeTheStartIsRetriedOneSecondInside) {
  // Has to exist before the call, since it is there to record the warning the retry logs.
  log::Capture capture;
  ScriptedServer server({test_server::Response::text(limit_answer("prior to A.D. ", "2022-NOV-16 06:29:37.0000 TDB")),
                         test_server::Response::text(envelope(kTwoRows))});
  const Window window{utc("2022-11-16T00:00:00Z"), utc("2022-11-20T00:00:00Z")};
  const Result result = fetch(make_client(server.endpoint()), "500@399", window);
  EXPECT_EQ(display(result), "2 samples");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(query_value(requests[0], "START_TIME"), "%272022-11-16+00%3A01%3A09%27");
  // The limit 06:29:37 TDB is 06:28:27.816 UTC; one second inside is 06:28:28.816, the start in
  // the log line below, and sent as TDB it reads 06:29:38.
  EXPECT_EQ(query_value(requests[1], "START_TIME"), "%272022-11-16+06%3A29%3A38%27");
  EXPECT_EQ(query_value(requests[1], "STOP_TIME"), query_value(requests[0], "STOP_TIME"));
  EXPECT_TRUE(capture.contains(log::Level::warn, "zenvara_core::horizons",
                               "Horizons range error for artemis-2, retrying [2022-11-16 06:28:28.816 UTC → "
                               "2022-11-20 00:00:00 UTC]"));
}

TEST(HorizonsClient, EphemerisLimitBeforeTheStopMovesOnlyTheStop) {
  // Here the limit comes in the `message` field rather than on a line of the result, so the other
  // source of Api errors is shown to lead to a retry as well.
  ScriptedServer server({test_server::Response::text(R"({"message":"No ephemeris for target after A.D. 2026-APR-10 23:58:50.0000 TDB"})"),
                         test_server::Response::text(envelope(kTwoRows))});
  const Window window{utc("2026-04-02T00:00:00Z"), utc("2026-04-12T00:00:00Z")};
  EXPECT_EQ(display(fetch(make_client(server.endpoint()), "500@399", window)), "2 samples");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(query_value(requests[1], "START_TIME"), query_value(requests[0], "START_TIME"));
  // One second before the limit of 23:58:50 TDB, as the stop has to move backwards to get inside.
  EXPECT_EQ(query_value(requests[1], "STOP_TIME"), "%272026-04-10+23%3A58%3A49%27");
}

TEST(HorizonsClient, RetryThatFailsAgainIsFinal) {
  // The second limit lies inside the window again and the third answer would succeed, so a client
  // that retried twice would return samples after three requests. The error expected is that of
  // the second attempt.
  ScriptedServer server({test_server::Response::text(limit_answer("prior to A.D. ", "2022-NOV-16 06:29:37.0000 TDB")),
                         test_server::Response::text(limit_answer("prior to A.D. ", "2022-NOV-17 00:00:00.0000 TDB")),
                         test_server::Response::text(envelope(kTwoRows))});
  const Window window{utc("2022-11-16T00:00:00Z"), utc("2022-11-20T00:00:00Z")};
  const Result result = fetch(make_client(server.endpoint()), "500@399", window);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HorizonsError::Kind::Api);
  EXPECT_EQ(result.error().text(), "No ephemeris for target \"Artemis I (spacecraft)\" prior to A.D. 2022-NOV-17 00:00:00.0000 TDB");
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(HorizonsClient, ApiErrorsThatDoNotNarrowTheWindowAreNotRetried) {
  const Window window{utc("2022-11-16T00:00:00Z"), utc("2022-11-20T00:00:00Z")};
  for (const std::string& body : {
           // The limit lies before the window already.
           limit_answer("prior to A.D. ", "2022-NOV-10 06:29:37.0000 TDB"),
           limit_answer("after A.D. ", "2022-NOV-25 06:29:37.0000 TDB"),
           // A date followed by other words is no date.
           limit_answer("prior to A.D. ", "2022-NOV-16 06:29:37.0000 TDB (spacecraft clock)"),
           std::string(R"({"message":"Cannot find body"})"),
       }) {
    SCOPED_TRACE(body);
    log::Capture capture;
    // A good second answer is ready, so an unwanted retry would show up as a success and a second
    // request.
    ScriptedServer server({test_server::Response::text(body), test_server::Response::text(envelope(kTwoRows))});
    const Result result = fetch(make_client(server.endpoint()), "500@399", window);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), HorizonsError::Kind::Api);
    EXPECT_EQ(server.request_count(), 1u);
    // A retry logs a warning, so the absence of one confirms that none was started.
    for (const auto& record : capture.records()) EXPECT_NE(record.level, log::Level::warn) << record.message;
  }
}

TEST(HorizonsClient, OtherErrorsAreNotRetried) {
  // The text holds none of the phrases that mark a Horizons explanation, so it ends as a Parse
  // error with a fixed text. The date in it lies inside the window and still must not cause a
  // retry.
  ScriptedServer server({test_server::Response::text(R"({"result":"Missing table, prior to A.D. 2022-NOV-16 06:29:37"})"),
                         test_server::Response::text(envelope(kTwoRows))});
  const Window window{utc("2022-11-16T00:00:00Z"), utc("2022-11-20T00:00:00Z")};
  EXPECT_EQ(display(fetch(make_client(server.endpoint()), "500@399", window)),
            "Failed to parse Horizons response: Missing $$SOE marker");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HorizonsClient, TimeOutIsAnHttpError) {
  test_server::Response response;
  response.hang = true;
  ScriptedServer server({response});
  const Result result = fetch(make_client(server.endpoint(), 300ms));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HorizonsError::Kind::Http);
  ASSERT_TRUE(result.error().http_error());
  EXPECT_EQ(result.error().http_error()->kind, http::ErrorKind::timeout);
  EXPECT_TRUE(result.error().display().starts_with("HTTP request failed: ")) << result.error().display();
  // One request shows that the server was reached and that a time-out is not tried again.
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HorizonsClient, RefusedConnectionIsAnHttpError) {
  const test_server::RefusingPort refusing;
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/api/horizons.api";
  const Result result = fetch(make_client(endpoint));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), HorizonsError::Kind::Http);
  // The reason is the HTTP client's own wording, so it is compared with the stored error instead
  // of a literal.
  EXPECT_EQ(result.error().display(), "HTTP request failed: " + result.error().http_error()->text);
}

TEST(HorizonsClient, TheProgramsClientAllowsThirtySecondsAndSendsNoUserAgent) {
  EXPECT_EQ(HorizonsClient::kRequestTimeout, 30s);
  ScriptedServer server({test_server::Response::text(envelope(kTwoRows))});
  // Leaves out the time-out, which make_client passes each time, so the default argument is used
  // here.
  const auto client = HorizonsClient::create(server.endpoint());
  ASSERT_TRUE(client);
  EXPECT_EQ(display(fetch(*client)), "2 samples");
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_FALSE(server.requests()[0].has_header("User-Agent"));
}

TEST(RangeDate, ReadsTheTdbDateAfterTheMarker) {
  // Subtracting 69.184 s turns 06:29:37 into 06:28:27.816 and 23:58:50.5 into 23:57:41.316. Month
  // names match in any letter case and a repeated "TDB" is stripped. No date is expected for the
  // wrong marker, for words after the date, for a numeric month, or for a text that lacks the
  // marker's final space.
  const struct {
    std::string_view text;
    std::string_view marker;
    std::optional<std::string_view> utc_display;
  } cases[] = {
      {"No ephemeris for target \"Orion\" prior to A.D. 2022-NOV-16 06:29:37.0000 TDB", "prior to A.D. ",
       "2022-11-16 06:28:27.816 UTC"},
      {"No ephemeris for target \"Orion\" prior to A.D. 2022-Nov-16 06:29:37 TDBTDB  \n", "prior to A.D. ",
       "2022-11-16 06:28:27.816 UTC"},
      {"No ephemeris for target after A.D. 2026-apr-10 23:58:50.5000 TDB", "after A.D. ", "2026-04-10 23:57:41.316 UTC"},
      {"No ephemeris for target after A.D. 2026-apr-10 23:58:50.5000 TDB", "prior to A.D. ", std::nullopt},
      {"prior to A.D. 2022-NOV-16 06:29:37.0000 TDB, see notes", "prior to A.D. ", std::nullopt},
      {"prior to A.D. 2022-11-16 06:29:37.0000 TDB", "prior to A.D. ", std::nullopt},
      {"prior to A.D.", "prior to A.D. ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto instant = parse_horizons_range_date(c.text, c.marker);
    // Stops the test when just one side has a value, so both may be dereferenced below.
    ASSERT_EQ(instant.has_value(), c.utc_display.has_value());
    if (instant) {
      EXPECT_EQ(time::format_display(*instant), *c.utc_display);
    }
  }
}

}  // namespace
}  // namespace zenvara_core::horizons
