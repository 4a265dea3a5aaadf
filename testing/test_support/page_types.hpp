#pragma once
// The texts of a union of string literals in the page's TypeScript, such as
// `export type Rendering = 'gpu' | 'software';`, for tests that hold the
// host's tables of texts against the types the page declares for them.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

/// The texts of `export type NAME = 'a' | 'b' ...;` in the page's source
/// file `name` (under frontend/src/), in their order there. Throws
/// std::runtime_error when the file cannot be read or holds no such type,
/// or the type is anything but a union of quoted texts.
inline std::vector<std::string> page_union_texts(std::string_view file, std::string_view type_name) {
  const std::string path = std::string(ORBELIN_SOURCE_DIR "/frontend/src/").append(file);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string source = buffer.str();
  const std::string head = "export type " + std::string(type_name) + " =";
  const auto start = source.find(head);
  const auto end = start == std::string::npos ? start : source.find(';', start);
  if (end == std::string::npos) throw std::runtime_error(head + " ...; not found in " + path);
  const std::string_view body = std::string_view(source).substr(start + head.size(), end - start - head.size());
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '|') continue;
    const auto close = c == '\'' || c == '"' ? body.find(c, i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      throw std::runtime_error(std::string(type_name) + " in " + path + " is not a union of quoted texts");
    }
    texts.emplace_back(body.substr(i + 1, close - i - 1));
    i = close;
  }
  return texts;
}

}  // namespace test_support
