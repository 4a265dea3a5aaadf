#include "zenvara_core/dsn/feed_parser.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <initializer_list>
#include <string>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Debian's Expat is built with DTD support; its header declares the
// amplification bounds only when told so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>
#include <fmt/format.h>

#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/decimal.hpp"
#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::dsn {
namespace {

using models::DsnContact;
using models::DsnStation;
using models::DsnStatus;

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using parser_ptr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// --- numbers as the feed writes them -------------------------------------

std::optional<double> positive(std::optional<double> value) {
  if (value && *value > 0) return value;
  return std::nullopt;
}

// Truncates toward zero; values beyond the range become its maximum.
std::optional<std::uint64_t> rate_bps(const std::optional<double>& value) {
  if (!value) return std::nullopt;
  if (*value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(*value);
}

// An optional sign, then digits only.
std::optional<std::int64_t> read_integer(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return text::read_integer<std::int64_t>(text);
}

std::string station_display_name(std::string_view code) {
  if (code == "gdscc") return "Goldstone";
  if (code == "mdscc") return "Madrid";
  if (code == "cdscc") return "Canberra";
  return std::string(code);
}

// Expat hands names as C strings; most comparisons fail at the first byte.
bool same(const XML_Char* a, const char* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The values of the attributes an element is read for, gathered in one pass
// over Expat's name/value list; null where absent. Expat refuses duplicate
// attributes, so each name has at most one value.
template <std::size_t N>
class Attributes {
 public:
  Attributes(const XML_Char** list, const std::array<const char*, N>& names) {
    for (const XML_Char** a = list; *a != nullptr; a += 2) {
      for (std::size_t i = 0; i < N; ++i) {
        if (same(a[0], names[i])) {
          values_[i] = a[1];
          break;
        }
      }
    }
  }

  const XML_Char* get(std::size_t i) const { return values_[i]; }
  /// The name of the first of `kept` (indices) whose value is longer than
  /// `kMaxAttributeBytes`, or null.
  const char* too_long(std::initializer_list<std::size_t> kept, const std::array<const char*, N>& names) const {
    for (const std::size_t i : kept) {
      if (values_[i] != nullptr && std::char_traits<char>::length(values_[i]) > kMaxAttributeBytes) return names[i];
    }
    return nullptr;
  }
  std::string text_or_empty(std::size_t i) const { return values_[i] ? std::string(values_[i]) : std::string(); }
  std::optional<std::string> text(std::size_t i) const {
    if (!values_[i]) return std::nullopt;
    return std::string(values_[i]);
  }
  /// A decimal, "inf", "infinity" or "nan" in any case, with an optional
  /// sign; nothing else, not even white space.
  std::optional<double> number(std::size_t i) const {
    if (!values_[i]) return std::nullopt;
    return text::read_decimal(values_[i]);
  }
  std::optional<float> number_f32(std::size_t i) const {
    if (!values_[i]) return std::nullopt;
    return text::read_decimal_f32(values_[i]);
  }

 private:
  std::array<const XML_Char*, N> values_{};
};

// --- the walk -------------------------------------------------------------

// One active signal of the current dish.
struct DishSignal {
  std::optional<double> data_rate_bps;  // only when positive
  std::optional<double> power_dbm;
  std::optional<std::string> band;
  std::optional<std::string> spacecraft;
};

// One target of the current dish.
struct DishTarget {
  std::optional<double> downleg_range_km;  // only when positive
  std::optional<double> rtlt_seconds;      // only when positive
  std::string name;
};

// The state of one pass over one document; Expat's callbacks drive it.
class FeedWalk {
 public:
  explicit FeedWalk(XML_Parser parser) : parser_(parser) {}

  /// Stops the reader with our own reason, in the reader's error form.
  void refuse(std::string reason) {
    if (refusal_) return;
    refusal_ = fmt::format("XML parse error: {} (line {}, column {})", reason, XML_GetCurrentLineNumber(parser_),
                           XML_GetCurrentColumnNumber(parser_) + 1);
    XML_StopParser(parser_, XML_FALSE);
  }
  const std::optional<std::string>& refusal() const { return refusal_; }

  void start_element(const XML_Char* name, const XML_Char** attributes);
  void end_element(const XML_Char* name);
  void character_data(const XML_Char* data, int length) {
    if (in_cdata_) return;
    // Leading ASCII white space would be trimmed anyway; skipping it keeps
    // the runs between elements out of the buffer.
    std::string_view run(data, static_cast<std::size_t>(length));
    if (text_.empty() && !text_undecodable_) run = text::trim_start(run, text::kJsonSpace);
    text_.append(run);
  }
  // A run of text ends at any other event; only then is it complete.
  void end_text();
  void start_cdata() {
    end_text();
    in_cdata_ = true;
  }
  void end_cdata() { in_cdata_ = false; }
  // References to entities declared in the document are left unexpanded; a
  // text holding one cannot be decoded and counts as empty.
  void unexpanded_reference() { text_undecodable_ = true; }

  DsnStatus finish();

 private:
  void close_station();
  void end_dish();

  XML_Parser parser_;
  std::string station_code_;
  std::string station_name_;
  std::vector<DsnContact> pending_;
  std::vector<DsnStation> stations_;

  std::string dish_name_;
  float azimuth_ = 0.0f;
  float elevation_ = 0.0f;
  bool in_dish_ = false;
  std::vector<DishTarget> targets_;
  std::vector<DishSignal> uplinks_;
  std::vector<DishSignal> downlinks_;

  std::optional<time::Instant> snapshot_time_;
  std::optional<std::string> refusal_;
  std::size_t dishes_pending_ = 0;  // dishes ended since a station last took the pending entries
  std::string text_;
  bool text_undecodable_ = false;
  bool in_cdata_ = false;
};

void FeedWalk::close_station() {
  if (station_code_.empty()) return;
  stations_.push_back(DsnStation{station_code_, station_name_, std::move(pending_)});
  pending_.clear();
  dishes_pending_ = 0;
}

namespace {
constexpr std::array<const char*, 2> kStationAttributes = {"name", "friendlyName"};
constexpr std::array<const char*, 3> kDishAttributes = {"name", "azimuthAngle", "elevationAngle"};
constexpr std::array<const char*, 3> kTargetAttributes = {"name", "downlegRange", "rtlt"};
constexpr std::array<const char*, 5> kSignalAttributes = {"active", "band", "dataRate", "power", "spacecraft"};
}  // namespace

void FeedWalk::start_element(const XML_Char* name, const XML_Char** attributes) {
  end_text();
  if (same(name, "station")) {
    close_station();
    if (stations_.size() == kMaxStations) return refuse(fmt::format("more than {} stations", kMaxStations));
    const Attributes<2> station(attributes, kStationAttributes);
    if (const char* long_one = station.too_long({0, 1}, kStationAttributes)) {
      return refuse(fmt::format("station attribute \"{}\" is longer than {} bytes", long_one, kMaxAttributeBytes));
    }
    station_code_ = station.text_or_empty(0);
    station_name_ = station.get(1) ? std::string(station.get(1)) : station_display_name(station_code_);
  } else if (same(name, "dish")) {
    const Attributes<3> dish(attributes, kDishAttributes);
    if (const char* long_one = dish.too_long({0}, kDishAttributes)) {
      return refuse(fmt::format("dish attribute \"{}\" is longer than {} bytes", long_one, kMaxAttributeBytes));
    }
    dish_name_ = dish.text_or_empty(0);
    azimuth_ = dish.number_f32(1).value_or(0.0f);
    elevation_ = dish.number_f32(2).value_or(0.0f);
    // A previous dish left open (an empty-element dish) is dropped here.
    targets_.clear();
    uplinks_.clear();
    downlinks_.clear();
    in_dish_ = true;
  } else if (!in_dish_) {
    return;
  } else if (same(name, "target")) {
    const Attributes<3> target(attributes, kTargetAttributes);
    if (const char* long_one = target.too_long({0}, kTargetAttributes)) {
      return refuse(fmt::format("target attribute \"{}\" is longer than {} bytes", long_one, kMaxAttributeBytes));
    }
    std::string target_name = target.text_or_empty(0);
    // Placeholders for a dish that is not working a spacecraft.
    if (target_name == "DSN" || target_name == "DSS") return;
    if (targets_.size() == kMaxTargetsPerDish) {
      return refuse(fmt::format("more than {} targets in one dish", kMaxTargetsPerDish));
    }
    targets_.push_back(DishTarget{positive(target.number(1)), positive(target.number(2)),
                                  std::move(target_name)});
  } else {
    const bool up = same(name, "upSignal");
    if (!up && !same(name, "downSignal")) return;
    const Attributes<5> signal(attributes, kSignalAttributes);
    if (!signal.get(0) || !same(signal.get(0), "true")) return;
    if (const char* long_one = signal.too_long({1, 4}, kSignalAttributes)) {
      return refuse(fmt::format("{} attribute \"{}\" is longer than {} bytes", up ? "upSignal" : "downSignal",
                                long_one, kMaxAttributeBytes));
    }
    auto& signals = up ? uplinks_ : downlinks_;
    if (signals.size() == kMaxSignalsPerDish) {
      return refuse(fmt::format("more than {} active {} in one dish", kMaxSignalsPerDish,
                                up ? "uplink signals" : "downlink signals"));
    }
    signals
        .push_back(DishSignal{positive(signal.number(2)), signal.number(3), signal.text(1),
                              signal.text(4)});
  }
}

void FeedWalk::end_element(const XML_Char* name) {
  end_text();
  // Expat reports an empty-element tag as a start and an end with no bytes of
  // its own. Such a dish has no end tag: it stays open and yields nothing.
  if (!in_dish_ || !same(name, "dish") || XML_GetCurrentByteCount(parser_) == 0) return;
  end_dish();
  in_dish_ = false;
}

void FeedWalk::end_dish() {
  if (++dishes_pending_ > kMaxDishesPerStation) {
    return refuse(fmt::format("more than {} dishes in one station", kMaxDishesPerStation));
  }
  if (targets_.empty()) {
    DsnContact idle;
    idle.timestamp = time::now();
    idle.station = station_code_;
    idle.station_name = station_name_;
    idle.dish = dish_name_;
    idle.azimuth = azimuth_;
    idle.elevation = elevation_;
    pending_.push_back(std::move(idle));
    return;
  }
  const auto first_for = [](const std::vector<DishSignal>& signals, const std::string& target) -> const DishSignal* {
    const auto found = std::ranges::find_if(signals, [&](const DishSignal& s) { return s.spacecraft == target; });
    return found == signals.end() ? nullptr : &*found;
  };
  for (const DishTarget& target : targets_) {
    const DishSignal* down = first_for(downlinks_, target.name);
    const DishSignal* up = first_for(uplinks_, target.name);
    DsnContact contact;
    contact.timestamp = time::now();
    contact.station = station_code_;
    contact.station_name = station_name_;
    contact.dish = dish_name_;
    contact.target = target.name;
    if (down) {
      contact.band = down->band;
      contact.downlink_rate_bps = rate_bps(down->data_rate_bps);
      contact.signal_power_dbm = down->power_dbm;
    }
    if (up) contact.uplink_rate_bps = rate_bps(up->data_rate_bps);
    contact.range_km = target.downleg_range_km;
    contact.rtlt_seconds = target.rtlt_seconds;
    contact.azimuth = azimuth_;
    contact.elevation = elevation_;
    pending_.push_back(std::move(contact));
  }
}

void FeedWalk::end_text() {
  if (text_.empty() && !text_undecodable_) return;
  if (!text_undecodable_) {
    if (const auto value = read_integer(text::trim_unicode_space(text_)); value && *value > kSnapshotTimeThresholdMs) {
      // Beyond the last representable instant (year 2262) the value is no date.
      constexpr auto kLastMs = std::chrono::duration_cast<std::chrono::milliseconds>(time::Instant::duration::max());
      if (*value <= kLastMs.count()) snapshot_time_ = time::Instant{std::chrono::milliseconds(*value)};
    }
  }
  text_.clear();
  text_undecodable_ = false;
}

DsnStatus FeedWalk::finish() {
  end_text();
  close_station();
  // Entries that no station took are dropped.
  return DsnStatus{snapshot_time_.value_or(time::now()), std::move(stations_)};
}

// --- Expat callbacks ------------------------------------------------------

FeedWalk& walk_of(void* data) { return *static_cast<FeedWalk*>(data); }

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  walk_of(data).start_element(name, attributes);
}
void on_end(void* data, const XML_Char* name) { walk_of(data).end_element(name); }
void on_text(void* data, const XML_Char* text, int length) { walk_of(data).character_data(text, length); }
void on_comment(void* data, const XML_Char*) { walk_of(data).end_text(); }
void on_instruction(void* data, const XML_Char*, const XML_Char*) { walk_of(data).end_text(); }
void on_cdata_start(void* data) { walk_of(data).start_cdata(); }
void on_cdata_end(void* data) { walk_of(data).end_cdata(); }
// Installing a default handler also stops Expat from expanding entities the
// document declares itself; inside content those arrive here as "&name;".
// Only a document type declaration can declare one, and none is accepted.
void on_other(void* data, const XML_Char* text, int length) {
  if (length > 0 && text[0] == '&') walk_of(data).unexpanded_reference();
}
// The feed has no document type. A declaration is where the entities that
// blow a few kilobytes up into gigabytes are declared, so none is read at all.
void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  walk_of(data).refuse("document type declarations are not accepted");
}

DsnError reader_error(XML_Parser parser) {
  return DsnError::parse(fmt::format("XML parse error: {} (line {}, column {})",
                                     XML_ErrorString(XML_GetErrorCode(parser)), XML_GetCurrentLineNumber(parser),
                                     XML_GetCurrentColumnNumber(parser) + 1));
}

}  // namespace

namespace detail {

std::expected<DsnStatus, DsnError> parse_dsn_xml_in_chunks(std::string_view text, std::size_t chunk_bytes) {
  // The text is UTF-8 whatever its declaration says; the bytes were decoded
  // (or replaced) before they got here.
  parser_ptr owner(XML_ParserCreate("UTF-8"));
  if (!owner) return std::unexpected(DsnError::parse("XML parse error: out of memory"));
  XML_Parser parser = owner.get();
  FeedWalk walk(parser);
  XML_SetUserData(parser, &walk);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetCommentHandler(parser, on_comment);
  XML_SetProcessingInstructionHandler(parser, on_instruction);
  XML_SetCdataSectionHandler(parser, on_cdata_start, on_cdata_end);
  XML_SetDefaultHandler(parser, on_other);
  XML_SetStartDoctypeDeclHandler(parser, on_doctype);
  // A second line behind the refusal above: Expat's own bound on how far
  // entity references may expand a document.
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 4.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 256 * 1024);

  chunk_bytes = std::clamp<std::size_t>(chunk_bytes, 1, INT_MAX);
  do {
    const std::size_t size = std::min(chunk_bytes, text.size());
    const bool last = size == text.size();
    if (XML_Parse(parser, text.data(), static_cast<int>(size), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      if (walk.refusal()) return std::unexpected(DsnError::parse(*walk.refusal()));
      return std::unexpected(reader_error(parser));
    }
    text.remove_prefix(size);
    if (last) break;
  } while (true);
  return walk.finish();
}

}  // namespace detail

std::expected<DsnStatus, DsnError> parse_dsn_xml(std::string_view text) {
  // One call for any feed-sized document; chunks only for texts beyond
  // Expat's int length.
  return detail::parse_dsn_xml_in_chunks(text, INT_MAX);
}

std::expected<DsnStatus, DsnError> parse_dsn_body(std::string_view body) {
  if (body.size() > kSizeLimitBytes) return std::unexpected(DsnError::parse(std::string(kSizeLimitMessage)));
  if (text::is_valid_utf8(body)) return parse_dsn_xml(body);
  return parse_dsn_xml(text::replace_invalid_utf8(body));
}

}  // namespace zenvara_core::dsn
