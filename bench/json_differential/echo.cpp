// Reads length-prefixed documents from standard input and prints, for each, what the reader
// makes of it: the document as a tree (written compact) or its error, and a record that skips
// unknown keys. Built against two versions of the reader, its outputs must be equal; built with
// -fsanitize=address,undefined, it shows that no scan reads past a document.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace {

namespace json = vorn::json;

struct Probe {
  std::optional<std::string> name;
  std::optional<std::vector<double>> sizes;
};

constexpr auto kProbe =
    json::Record{"struct Probe", json::field<&Probe::name>("name", json::Presence::Defaulted),
                 json::field<&Probe::sizes>("sizes", json::Presence::Defaulted)}
        .skip_unknown_keys();

json::Status read_value(json::Reader& in, Probe& out) { return kProbe.read(in, out); }

}  // namespace

int main() {
  const std::string input(std::istreambuf_iterator<char>(std::cin), {});
  std::string out;
  for (std::size_t at = 0; at + 4 <= input.size();) {
    std::uint32_t size = 0;
    for (int k = 3; k >= 0; --k) size = size * 256 + static_cast<unsigned char>(input[at + k]);
    // Each document in an allocation of its own size, so that a sanitizer sees any read past it.
    const auto bytes = std::make_unique<char[]>(size);
    std::memcpy(bytes.get(), input.data() + at + 4, size);
    const std::string_view document(bytes.get(), size);
    at += 4 + size;
    if (auto value = json::parse(document))
      out += "tree " + json::to_text(*value, json::Layout::Compact) + "\n";
    else
      out += "tree " + value.error().to_debug() + "\n";
    if (auto probe = json::read_document<Probe>(document))
      out += "probe " + probe->name.value_or("-") + " " +
             std::to_string(probe->sizes ? probe->sizes->size() : 0) + "\n";
    else
      out += "probe " + probe.error().to_debug() + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
