/*
 * Refreshes trajectory data from Horizons in two phases and fetches whole flights at a slower
 * rhythm of their own. The regular run copies the catalogue, gathers the series in memory while
 * the store stays unlocked, swaps the store under one write guard, updates the status and
 * announces the keys; only then does it search for closest approaches. The whole-flight run writes
 * to the same store, and each of the two runs preserves the other's samples, told apart by series
 * key. Requests follow one another with a pause, and a failed fetch is logged and recorded while
 * the run goes on.
 */
#include "zenvara_core/service/trajectory_refresh.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "zenvara_core/horizons/closest_approach.hpp"
#include "zenvara_core/log/log.hpp"
#include "zenvara_core/runtime/sleep.hpp"
#include "zenvara_core/service/trajectory_query.hpp"

namespace zenvara_core::service {
namespace {

constexpr std::int32_t kMoonNaifId = 301;
constexpr std::chrono::seconds kCoarseHalfWindow{259'200};  // 3 days
constexpr std::chrono::hours kWholeFlightPeriod{24};

// What phase 1 of a refresh brought: the samples of the series that arrived,
// their keys, and the keys and last cause of those that did not.
struct FetchedSeries {
  std::vector<horizons::TrajectoryPoint> samples;
  std::vector<std::string> fetched_keys;
  std::vector<std::string> failed_keys;
  std::string last_error;
};

// One series of a refresh: appended when it arrives, logged either way
// ("  Got N " and `what`, or `failure`, ": " and the cause), then the pause,
// whether or not it worked.
asio::awaitable<void> fetch_one_series(std::shared_ptr<DataService> service, std::string key, std::int32_t naif_id,
                                       horizons::VectorQuery query, std::string what, std::string failure,
                                       FetchedSeries& series) {
  // The key is copied into the request because it is moved into one of the two key lists below,
  // whichever way the fetch ends.
  auto fetched = co_await service->horizons_client.fetch_vectors(key, naif_id, std::move(query));
  if (fetched) {
    log::info(kLogTarget, "  Got {} {}", fetched->size(), what);
    series.samples.insert(series.samples.end(), std::make_move_iterator(fetched->begin()),
                          std::make_move_iterator(fetched->end()));
    series.fetched_keys.push_back(std::move(key));
  } else {
    log::error(kLogTarget, "{}: {}", failure, fetched.error());
    // Each failure overwrites the cause before it, so after several failures in one run only the
    // last one is left for the Horizons status.
    series.last_error = fmt::format("{}", fetched.error());
    series.failed_keys.push_back(std::move(key));
  }
  co_await runtime::sleep_for(service->settings.request_pause);
}

// Runs phase 1 in catalogue order. `missions` is held by reference across every suspension, so the
// caller's copy must outlive the awaited call, as the local in fetch_all_trajectories does.
asio::awaitable<FetchedSeries> fetch_series(std::shared_ptr<DataService> service,
                                            const std::vector<models::Mission>& missions, time::Instant now) {
  FetchedSeries samples;

  for (const auto& mission : missions) {
    // The same query may serve the Moon after the mission, so it is passed on by copy and must not
    // be moved into the first fetch.
    const auto query = trajectory_query_params(mission, now);
    log::info(kLogTarget, "Fetching trajectory for {} (NAIF {}, center={})", mission.name, mission.naif_id,
              query.center);
    co_await fetch_one_series(service, mission.id, mission.naif_id, query, "points for " + mission.name,
                              "  Trajectory fetch failed for " + mission.name, samples);

    if (mission.mission_type != models::MissionType::crewed_lunar) continue;
    // The Moon over the mission's own window, whether or not that fetch worked.
    log::info(kLogTarget, "  Fetching Moon position for {}", mission.name);
    // Only the centre changes: the Moon is asked for about the Earth whatever the mission's own
    // centre, and window and step stay the mission's.
    auto moon_query = query;
    moon_query.center = kEarthCentre;
    co_await fetch_one_series(service, moon_key(mission.id), kMoonNaifId, std::move(moon_query), "Moon points",
                              "  Moon trajectory fetch failed for " + mission.name, samples);
  }
  co_return samples;
}

// Phase 2: searches one milestone at a time and keys each record by mission and milestone. Skips,
// failures and empty windows leave no entry, so an empty map does not say which of them happened.
asio::awaitable<std::map<std::string, horizons::ClosestApproach>> search_approaches(
    std::shared_ptr<DataService> service, std::vector<models::Mission> missions) {
  std::map<std::string, horizons::ClosestApproach> found;
  for (const auto& mission : missions) {
    for (const auto& milestone : mission.milestones) {
      // A completed milestone is passed over silently, while one without a usable hint gets a
      // warning.
      if (!milestone.horizons_approach_naif || milestone.status == models::MilestoneStatus::completed) continue;
      const std::int32_t target = *milestone.horizons_approach_naif;
      const auto hint = approach_date_hint(mission, milestone);
      if (!hint) {
        log::warn(kLogTarget, "No date hint for {}/{} \u2014 skipping approach computation", mission.name,
                  milestone.name);
        continue;
      }
      log::info(kLogTarget, "Computing closest approach: {}/{} (target NAIF {})", mission.name, milestone.name,
                target);
      // The dereference relies on approach_date_hint, which returns a hint only after
      // coarse_approach_window has succeeded for that same instant.
      const auto window = *coarse_approach_window(*hint);
      auto result = co_await horizons::fetch_closest_approach(service->horizons_client, mission.naif_id, target,
                                                              window.start, window.stop);
      // There are three outcomes: an error, a success without a record, and a success with one,
      // which is why the last branch dereferences twice.
      if (!result) {
        log::error(kLogTarget, "  Approach computation failed for {}/{}: {}", mission.name, milestone.name,
                   result.error());
      } else if (!*result) {
        log::warn(kLogTarget, "  No approach data in window for {}/{}", mission.name, milestone.name);
      } else {
        const auto& record = **result;
        log::info(kLogTarget, "  Closest approach: {} ({:.0f} km from NAIF {})", time::format_display(record.instant),
                  record.distance_km, target);
        // Two milestones of the same name in one mission share a key, and the later record wins.
        found.insert_or_assign(approach_key(mission.id, milestone.name), record);
      }
      // Reached after all three outcomes, but not after the skips above, which send no request and
      // so need no pause.
      co_await runtime::sleep_for(service->settings.request_pause);
    }
  }
  co_return found;
}

}  // namespace

bool same_fetch_plan(const std::vector<models::Mission>& a, const std::vector<models::Mission>& b) {
  const auto approach_searches = [](const models::Mission& mission) {
    std::vector<std::tuple<std::string, std::int32_t, std::optional<time::Instant>, std::optional<double>,
                           models::MilestoneStatus>>
        searches;
    for (const auto& milestone : mission.milestones) {
      if (!milestone.horizons_approach_naif) continue;
      // The status belongs to the plan because search_approaches skips completed milestones: one
      // that becomes completed means one search fewer.
      searches.emplace_back(milestone.name, *milestone.horizons_approach_naif, milestone.date, milestone.met_seconds,
                            milestone.status);
    }
    return searches;
  };
  const auto same = [&](const models::Mission& x, const models::Mission& y) {
    return x.id == y.id && x.naif_id == y.naif_id && x.mission_type == y.mission_type &&
           x.launch_date == y.launch_date && x.end_date == y.end_date &&
           approach_searches(x) == approach_searches(y);
  };
  return std::ranges::equal(a, b, same);
}

std::optional<time::Instant> approach_date_hint(const models::Mission& mission, const models::Milestone& milestone) {
  std::optional<time::Instant> hint = milestone.date;
  if (!hint && milestone.met_seconds) {
    // Truncation goes toward zero, so 1.9 gives 1 and -1.9 gives -1. NaN and the infinities stay
    // non-finite and are turned away by the check below.
    const double whole = std::trunc(*milestone.met_seconds);
    // Instants span about 584 years (1.8e10 s); a count this large lands
    // outside them whatever the launch, and the check keeps the conversion defined.
    if (!std::isfinite(whole) || std::fabs(whole) > 1e15) return std::nullopt;
    // A value such as 5e11 passes the check above but lies thousands of years out, so it is this
    // checked addition that refuses it.
    hint = time::checked_add_seconds(mission.launch_date, static_cast<std::int64_t>(whole));
  }
  if (!hint || !coarse_approach_window(*hint)) return std::nullopt;
  return hint;
}

std::optional<ApproachWindow> coarse_approach_window(time::Instant hint) {
  // Both ends are checked additions: a hint one day before the last representable instant has no
  // window, because its end would lie two days past it.
  const auto start = time::checked_add(hint, -kCoarseHalfWindow);
  const auto stop = time::checked_add(hint, kCoarseHalfWindow);
  if (!start || !stop) return std::nullopt;
  return ApproachWindow{*start, *stop};
}

asio::awaitable<void> fetch_all_trajectories(std::shared_ptr<DataService> service) {
  co_await fetch_all_trajectories(std::move(service), time::now());
}

asio::awaitable<void> fetch_all_trajectories(std::shared_ptr<DataService> service, time::Instant now) {
  // One copy of the catalogue serves both phases; changes show in the next run.
  const auto missions = service->catalogue.copy();

  // All requests of phase 1 finish before the write guard is taken, so readers keep the former
  // store for as long as fetches and pauses last.
  auto fetched = co_await fetch_series(service, missions, now);
  // Whole flights are fetched once a day, not here: those of the missions
  // that still have one stay.
  std::vector<std::string> flights;
  for (const auto& mission : missions) {
    // Only the presence of the query matters here. A mission that has left the catalogue adds no
    // key, so its flight samples go with the swap below.
    if (whole_flight_query(mission, now)) flights.push_back(flight_key(mission.id));
  }
  std::size_t total = 0;
  std::size_t kept = 0;
  {
    auto guard = co_await service->trajectory_store.write();
    // A series whose fetch failed keeps the samples it had: an outage must
    // not blank a plot that was right a moment ago.
    const auto listed = [](const std::vector<std::string>& keys, std::string_view key) {
      return std::ranges::find(keys, key) != keys.end();
    };
    // Held apart so that the flights end up behind all other samples instead of mixed among the
    // kept ones.
    std::vector<horizons::TrajectoryPoint> flight_samples;
    // Samples that match neither list are dropped with the old store: those of series fetched
    // anew, whose new samples are already in `fetched.samples`, and those of missions no longer in
    // the catalogue.
    for (auto& point : *guard) {
      if (listed(fetched.failed_keys, point.series_key)) {
        fetched.samples.push_back(std::move(point));
        // Counts only samples kept because of a failure; flights stay as a matter of course and
        // are not part of the logged number.
        ++kept;
      } else if (listed(flights, point.series_key)) {
        flight_samples.push_back(std::move(point));
      }
    }
    fetched.samples.insert(fetched.samples.end(), std::make_move_iterator(flight_samples.begin()),
                           std::make_move_iterator(flight_samples.end()));
    total = fetched.samples.size();
    *guard = std::move(fetched.samples);
  }
  if (kept > 0) {
    log::info(kLogTarget, "Trajectory cache updated: {} total points ({} kept from before for series that failed)",
              total, kept);
  } else {
    log::info(kLogTarget, "Trajectory cache updated: {} total points", total);
  }
  const auto stored_at = time::now();
  // Must come before the send below, which moves `fetched_keys` away: a moved-from list no longer
  // tells whether anything arrived.
  service->update_status(&ServiceStatus::horizons, [&](SourceStatus& status) {
    if (!fetched.fetched_keys.empty()) status.last_success = stored_at;
    if (!fetched.failed_keys.empty()) {
      status.last_error = stored_at;
      status.error = fetched.last_error;
    }
  });
  if (!fetched.fetched_keys.empty()) {
    (void)service->trajectories_sender.send(TrajectoriesStored{std::move(fetched.fetched_keys), stored_at});
  }

  auto approaches = co_await search_approaches(service, missions);
  // Finding nothing can mean an outage as well as no milestone to search, so the former approach
  // times stay and no change is signalled.
  if (approaches.empty()) co_return;
  service->approach_times.replace(std::move(approaches));
  (void)service->missions_sender.send(CatalogueChanged{});
}

bool whole_flight_due(const WholeFlightAttempt& last, const models::Mission& mission, time::Instant now,
                      std::uint64_t plan_changes) {
  // Tested first, so a new body or launch is due even an hour after a success: the stored samples
  // belong to another flight.
  if (last.naif_id != mission.naif_id || last.launch != mission.launch_date) return true;
  if (last.failed && plan_changes != last.plan_changes) return true;
  // The bound is inclusive: 23 h 59 min after the attempt is too early, exactly 24 h is due.
  return now - last.at >= kWholeFlightPeriod;
}

asio::awaitable<void> fetch_whole_flights(std::shared_ptr<DataService> service) {
  co_await fetch_whole_flights(std::move(service), time::now());
}

asio::awaitable<void> fetch_whole_flights(std::shared_ptr<DataService> service, time::Instant now) {
  if (!service->settings.whole_flights) co_return;
  // Counted before the catalogue is copied: a change between the two only
  // makes a failed flight due once more.
  const std::uint64_t plan_changes = service->fetch_plan_changes.load();
  const auto missions = service->catalogue.copy();
  const auto attempts = service->whole_flight_attempts.copy();

  // The record keeps the missions that have a whole flight now, and only them.
  std::map<std::string, WholeFlightAttempt> recorded;
  FetchedSeries fetched;
  for (const auto& mission : missions) {
    auto query = whole_flight_query(mission, now);
    // A mission skipped for want of a query loses its record, so if it has a whole flight again
    // later it counts as never attempted. Of two missions with the same id, only the first is
    // handled.
    if (!query || recorded.contains(mission.id)) continue;
    if (const auto last = attempts.find(mission.id);
        last != attempts.end() && !whole_flight_due(last->second, mission, now, plan_changes)) {
      // The old attempt is carried over with its own instant; stamping it with `now` would put off
      // the next fetch at every run.
      recorded.emplace(mission.id, last->second);
      continue;
    }
    log::info(kLogTarget, "Fetching the whole flight of {} (NAIF {}, step {})", mission.name, mission.naif_id,
              query->step);
    // fetch_one_series returns nothing, so a list of failed keys that has grown afterwards is the
    // sign that this fetch failed.
    const auto failures_before = fetched.failed_keys.size();
    co_await fetch_one_series(service, flight_key(mission.id), mission.naif_id, std::move(*query),
                              "points of the whole flight of " + mission.name,
                              "  Whole flight fetch failed for " + mission.name, fetched);
    // The attempt is dated with the run's `now`, not the end of the request, so the time that
    // requests and pauses take does not add to the period.
    recorded.emplace(mission.id, WholeFlightAttempt{now, mission.naif_id, mission.launch_date,
                                                    fetched.failed_keys.size() > failures_before, plan_changes});
  }
  // Stored ahead of the early return, so that a run in which every flight failed still records its
  // attempts; otherwise the next run would ask for them all again.
  service->whole_flight_attempts.replace(std::move(recorded));
  if (fetched.fetched_keys.empty()) co_return;

  std::size_t total = 0;
  {
    auto guard = co_await service->trajectory_store.write();
    // The flights fetched replace their earlier samples; every other series stays.
    std::erase_if(*guard, [&](const horizons::TrajectoryPoint& point) {
      return std::ranges::find(fetched.fetched_keys, point.series_key) != fetched.fetched_keys.end();
    });
    guard->insert(guard->end(), std::make_move_iterator(fetched.samples.begin()),
                  std::make_move_iterator(fetched.samples.end()));
    // Taken while the guard is held, since another writer may change the store once it is
    // released.
    total = guard->size();
  }
  log::info(kLogTarget, "Trajectory cache updated: {} total points ({} whole flights fetched anew)", total,
            fetched.fetched_keys.size());
  (void)service->trajectories_sender.send(TrajectoriesStored{std::move(fetched.fetched_keys), time::now()});
}

}  // namespace zenvara_core::service
