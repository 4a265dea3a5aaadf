// DSN Now feed parsing: a real feed document, and one grown near the 1 MiB
// size limit by repeating the real document's stations and dishes. Figures
// are in bytes per second of feed body (lossy UTF-8 pass included).

#include <string>

#include <benchmark/benchmark.h>

#include "test_support/testdata.hpp"
#include "zenvara_core/dsn/feed_parser.hpp"

namespace {

using namespace zenvara_core::dsn;
using test_support::read_testdata;

// The capture's stations and dishes repeated while the document stays within the limit.
std::string near_limit_document() {
  const std::string source = read_testdata("dsn", "dsn_2026-02-07.xml");
  const std::size_t body_start = source.find("<station");
  const std::size_t body_end = source.find("<timestamp>");
  const std::string_view body = std::string_view(source).substr(body_start, body_end - body_start);
  const std::string_view head = std::string_view(source).substr(0, body_start);
  const std::string_view tail = std::string_view(source).substr(body_end);
  std::string document(head);
  while (document.size() + body.size() + tail.size() <= kSizeLimitBytes) document += body;
  document += tail;
  return document;
}

void parse(benchmark::State& state, const std::string& document) {
  std::size_t stations = 0;
  for (auto _ : state) {
    auto status = parse_dsn_body(document);
    if (!status) {
      state.SkipWithError(status.error().display().c_str());
      return;
    }
    stations = status->stations.size();
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
  state.counters["document_bytes"] = static_cast<double>(document.size());
  state.counters["stations"] = static_cast<double>(stations);
}

void BM_DsnParseRealFeed(benchmark::State& state) {
  static const std::string document = read_testdata("dsn", "dsn_2026-02-07.xml");
  parse(state, document);
}
BENCHMARK(BM_DsnParseRealFeed);

void BM_DsnParseNearSizeLimit(benchmark::State& state) {
  static const std::string document = near_limit_document();
  parse(state, document);
}
BENCHMARK(BM_DsnParseNearSizeLimit)->Unit(benchmark::kMillisecond);

}  // namespace
