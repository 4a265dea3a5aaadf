#pragma once
// Reading form-urlencoded query strings.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

/// The pairs of "a=1&b=x+y", decoded ("+" as space, "%XX" escapes), in order.
/// A malformed escape is kept as it stands; a piece without "=" has an empty value.
QueryParams decode_query(std::string_view query);

/// Value of the first pair with this key (exact letter case).
std::optional<std::string> query_param(const QueryParams& params, std::string_view key);

}  // namespace standin
