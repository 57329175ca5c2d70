/*
 * Turns the captured streams of a script run into a ScriptResponse or a failure text. Standard
 * output is decoded, its last non-blank line is picked out and parsed as JSON; standard error is
 * consulted only when there is no such line. Whether the answer means success is left to the
 * caller.
 */
#include "streaming_host/script_response.h"

#include "core/utf.h"

namespace vorn::streaming_host {
namespace {

constexpr json::Record kScriptResponse =
    json::Record{"struct ScriptResponse", json::field<&ScriptResponse::ok>("ok"),
                 json::field<&ScriptResponse::port>("port", json::Presence::Defaulted),
                 json::field<&ScriptResponse::pid>("pid", json::Presence::Defaulted),
                 json::field<&ScriptResponse::message>("message", json::Presence::Defaulted)}
        .skip_unknown_keys();

// Invalid UTF-8 sequences become U+FFFD.
std::string decode_lossy(std::string_view bytes) {
  std::string out;
  // Only a starting size: one bad byte can grow into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  core::for_each_code_point(bytes,
                            [&](char32_t c, std::string_view) { core::append_utf8(out, c); });
  return out;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The last line that is not blank once trimmed (trimmed), or empty.
std::string_view last_nonblank_line(std::string_view text) {
  // Walks backwards a line at a time: for "log\n{}\r\n\n" the first passes see only blank text
  // after the last feed, then "{}\r" is trimmed to "{}".
  while (!text.empty()) {
    const auto feed = text.rfind('\n');
    const std::string_view line =
        trim(feed == std::string_view::npos ? text : text.substr(feed + 1));
    if (!line.empty()) return line;
    if (feed == std::string_view::npos) break;
    text = text.substr(0, feed);
  }
  return {};
}

}  // namespace

json::Status read_value(json::Reader& in, ScriptResponse& out) {
  return kScriptResponse.read(in, out);
}

std::expected<ScriptResponse, std::string> read_script_response(std::string_view standard_output,
                                                                std::string_view standard_error) {
  const std::string output = decode_lossy(standard_output);
  // The line is a view into `output`, which therefore has to stay alive until parsing and the
  // error text are done.
  const std::string_view line = last_nonblank_line(output);
  if (line.empty()) {
    const std::string error = decode_lossy(standard_error);
    const std::string_view detail = trim(error);
    if (detail.empty()) return std::unexpected("Sunshine manager returned no result");
    return std::unexpected("Sunshine manager returned no result: " + std::string(detail));
  }
  auto response = json::read_document<ScriptResponse>(line);
  if (!response)
    return std::unexpected("Sunshine manager returned invalid JSON (" +
                           response.error().to_display() + "): " + std::string(line));
  return *response;
}

}  // namespace vorn::streaming_host
