// Vector-table parsing at the size limit of a Horizons answer, built from the
// rows of a real ten-minute Moon table.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "test_support/testdata.hpp"
#include "zenvara_core/horizons/response.hpp"
#include "zenvara_core/horizons/text_lines.hpp"
#include "zenvara_core/horizons/vector_table.hpp"
#include "zenvara_core/text/excerpt.hpp"

namespace {

using namespace zenvara_core::horizons;
using test_support::read_testdata;

// The capture's header and trailer around its rows, repeated until the next
// row would pass the 5 MiB limit.
std::string build_table(std::size_t limit_bytes) {
  const std::string source = read_testdata("horizons", "derived/moon_geo_10min_vec2.txt");
  // The search for the newline starts at the opening marker, so the slice before body_start keeps
  // the whole marker line and the rows begin on the line after it.
  const std::size_t body_start = source.find('\n', source.find("$$SOE")) + 1;
  const std::size_t body_end = source.find("$$EOE");
  const std::string_view trailer = std::string_view(source).substr(body_end);

  // These are views into source, not copies, so source has to stay alive and unchanged until the
  // table is built.
  std::vector<std::string_view> rows;
  LineReader lines(std::string_view(source).substr(body_start, body_end - body_start));
  std::string_view line;
  const char* row_start = nullptr;
  int in_row = 0;
  while (lines.next(line)) {
    if (in_row == 0) row_start = line.data();
    // A row is three lines of text. The view runs from the start of the first to the end of the
    // third, plus one for its newline, so rows can be appended back to back.
    if (++in_row == 3) {
      rows.emplace_back(row_start, static_cast<std::size_t>(line.data() + line.size() + 1 - row_start));
      in_row = 0;
    }
  }

  std::string table = source.substr(0, body_start);
  for (std::size_t i = 0;; ++i) {
    // The modulo starts over at the first row after the last one, so at least one row must have
    // been found.
    const std::string_view row = rows[i % rows.size()];
    // The trailer is counted before it is added, so it still fits after the last row. With a limit
    // of 1000, a table of 700, rows of 200 and a trailer of 50, one row is added (950) and the
    // next (1150) ends the loop.
    if (table.size() + row.size() + trailer.size() > limit_bytes) break;
    table += row;
  }
  table += trailer;
  return table;
}

const std::string& large_table() {
  // Built on the first call and kept, so repeated runs of the benchmark function don't build it
  // again.
  static const std::string table = build_table(kMaxResponseBytes);
  return table;
}

// Both bytes and rows are those of a single iteration; the totals come from multiplying by the
// iteration count here.
void report(benchmark::State& state, std::size_t bytes, std::size_t rows) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_ParseVectorTable5MiB(benchmark::State& state) {
  const std::string& table = large_table();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto points = parse_horizons_vectors(table, "moon");
    if (!points) {
      state.SkipWithError(points.error().display().c_str());
      return;
    }
    rows = points->size();
    benchmark::DoNotOptimize(points->data());
  }
  report(state, table.size(), rows);
}
BENCHMARK(BM_ParseVectorTable5MiB)->Unit(benchmark::kMillisecond);

// The whole path of an answer body: JSON envelope, table, distance, acceleration.
void BM_ReadAnswerEnvelope5MiB(benchmark::State& state) {
  std::string body = "{\"result\":";
  zenvara_core::text::append_quoted(body, build_table(kMaxResponseBytes - 1024));
  body += ",\"signature\":{\"source\":\"NASA/JPL Horizons API\",\"version\":\"1.2\"}}";
  std::size_t rows = 0;
  for (auto _ : state) {
    // Both steps run inside the timed loop, and the second works on the text the first took out of
    // the envelope.
    const auto result = result_from_response(body);
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      return;
    }
    auto points = trajectory_from_result(*result, "moon", "500@399");
    if (!points) {
      state.SkipWithError(points.error().display().c_str());
      return;
    }
    rows = points->size();
    benchmark::DoNotOptimize(points->data());
  }
  report(state, body.size(), rows);
}
BENCHMARK(BM_ReadAnswerEnvelope5MiB)->Unit(benchmark::kMillisecond);

}  // namespace
