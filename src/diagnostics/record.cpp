#include "diagnostics/record.h"

#include <array>
#include <atomic>

#include "core/utf.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/process_info.h"

namespace vorn::diagnostics {
namespace {

constexpr std::array<std::string_view, 4> kLevelNames = {"DEBUG", "INFO", "WARN", "ERROR"};

// The keys in file order.
enum Field { kTime, kLocalTime, kLevel, kModule, kStage, kSession, kMessage, kFieldCount };
constexpr std::array<std::string_view, kFieldCount> kKeys = {
    "time", "local_time", "level", "module", "stage", "mapping_session_id", "message"};

std::atomic<std::uint64_t> session_counter{1};

// "INFO", or an object whose one key is a level name with the value null.
json::Status read_level(json::Reader& in, Record& out) {
  auto index = in.read_unit_variant(kLevelNames);
  if (!index) return std::unexpected(index.error());
  out.level = static_cast<Level>(*index);
  return {};
}

// Any other key is skipped with its value; "local_time" may be absent from the object form
// but not from the array of the seven values.
constexpr auto kRecord =
    json::Record{"struct Record",
                 json::field<&Record::time>(kKeys[kTime]),
                 json::field<&Record::local_time>(kKeys[kLocalTime], json::Presence::DefaultedKey),
                 json::field<Record>(kKeys[kLevel], read_level),
                 json::field<&Record::module>(kKeys[kModule]),
                 json::field<&Record::stage>(kKeys[kStage]),
                 json::field<&Record::mapping_session_id>(kKeys[kSession]),
                 json::field<&Record::message>(kKeys[kMessage])}
        .skip_unknown_keys();

// A byte that is not part of valid UTF-8 is written as U+FFFD: one such byte in the file would
// make every later read of the log fail.
void string_field(json::Writer& out, std::string_view key, std::string_view text) {
  out.key(key);
  if (core::is_valid_utf8(text)) {
    out.string(text);
    return;
  }
  std::string valid;
  core::for_each_code_point(text, [&](char32_t cp, std::string_view bytes) {
    if (bytes.size() == 1 && cp == 0xFFFD)
      core::append_utf8(valid, cp);
    else
      valid += bytes;
  });
  out.string(valid);
}

}  // namespace

std::string_view level_name(Level level) { return kLevelNames[static_cast<std::size_t>(level)]; }

std::optional<Level> level_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kLevelNames.size(); ++i)
    if (kLevelNames[i] == name) return static_cast<Level>(i);
  return std::nullopt;
}

MappingSessionId MappingSessionId::new_id() {
  return {platform::current_process_id(), session_counter.fetch_add(1)};
}

std::string MappingSessionId::to_string() const {
  return std::to_string(process_id) + "-" + std::to_string(sequence);
}

std::string Record::to_json() const {
  json::Writer out(json::Layout::Compact);
  // The keys, the punctuation and the line feed the log adds fit in the fixed part.
  out.reserve(128 + local_time.size() + module.size() + stage.size() + mapping_session_id.size() +
              message.size());
  out.begin_object();
  out.key(kKeys[kTime]);
  out.unsigned_integer(time);
  if (!local_time.empty()) string_field(out, kKeys[kLocalTime], local_time);
  out.key(kKeys[kLevel]);
  out.string(level_name(level));
  string_field(out, kKeys[kModule], module);
  string_field(out, kKeys[kStage], stage);
  string_field(out, kKeys[kSession], mapping_session_id);
  string_field(out, kKeys[kMessage], message);
  out.end_object();
  return out.take();
}

// The whole line is read into a held value first: that refuses, as for every other value, a
// skipped value nested too deeply or holding a string that does not decode.
std::optional<Record> Record::parse_line(std::string_view line) {
  auto value = json::parse(line);
  if (!value) return std::nullopt;
  json::Reader in(*value);
  Record record;
  if (!kRecord.read(in, record)) return std::nullopt;
  return record;
}

}  // namespace vorn::diagnostics
