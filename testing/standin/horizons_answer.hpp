#pragma once
// What the stand-in answers on the Horizons API path: a JSON envelope whose
// `result` holds a vector table in the layout of the real service (three
// labelled lines per row between "$$SOE" and "$$EOE"), or the real service's
// kinds of refusal.

#include <span>
#include <string>
#include <string_view>

#include "standin/ephemeris.hpp"
#include "standin/horizons_request.hpp"
#include "zenvara_core/time/instant.hpp"

namespace standin {

/// One HTTP answer, before it is put on the wire.
struct Answer {
  int status = 200;
  std::string content_type;
  std::string body;
};

/// Answers one vector request (its raw query string):
/// - a table whose rows are the request's row times, in the envelope
///   {"result": ..., "signature": {...}};
/// - for a window that starts before the body's ephemeris (or ends after
///   it), a result text without a table holding the line
///   `No ephemeris for target "NAME" prior to A.D. 2026-APR-01 22:36:21.0000 TDB`
///   (or "after A.D. ...");
/// - for an unknown parameter, a value it cannot read, or a window it cannot
///   serve, status 400 and {"message": ..., "signature": {...}}.
/// With format=text the result text (or the message) is the whole body.
Answer answer_horizons(std::string_view raw_query, const Ephemeris& ephemeris, zenvara_core::time::Instant now_utc);

/// The result text of a table for these row times.
std::string vector_table_text(const VectorRequest& request, std::span<const zenvara_core::time::Instant> rows_tdb,
                              const Ephemeris& ephemeris, zenvara_core::time::Instant now_utc);

/// "2026-Apr-02 10:00:00.0000", or "2026-APR-02 ..." with `upper_case_month`.
std::string format_table_date(zenvara_core::time::Instant instant, bool upper_case_month = false);

/// Julian day of an instant, in the instant's own time scale.
long double julian_day(zenvara_core::time::Instant instant);

}  // namespace standin
