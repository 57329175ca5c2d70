#include "diagnostics/record.h"

#include <array>
#include <atomic>

#include "core/utf.h"
#include "diagnostics/internal/json_text.h"
#include "platform/process_info.h"

namespace vorn::diagnostics {
namespace {

using internal::JsonCursor;

constexpr std::array<std::string_view, 4> kLevelNames = {"DEBUG", "INFO", "WARN", "ERROR"};

// The keys in file order; the index is the field.
enum Field { kTime, kLocalTime, kLevel, kModule, kStage, kSession, kMessage, kFieldCount };
constexpr std::array<std::string_view, kFieldCount> kKeys = {
    "time", "local_time", "level", "module", "stage", "mapping_session_id", "message"};

std::atomic<std::uint64_t> session_counter{1};

// "INFO", or an object whose one key is a level name with the value null.
std::optional<Level> read_level(JsonCursor& in) {
  if (in.peek() == '"') {
    auto name = in.read_string();
    return name ? level_from_name(*name) : std::nullopt;
  }
  if (!in.take('{')) return std::nullopt;
  auto name = in.read_string();
  if (!name || !in.take(':') || !in.read_null() || !in.take('}')) return std::nullopt;
  return level_from_name(*name);
}

template <class R>
auto text_field(R& record, int field) -> decltype(&record.message) {
  switch (field) {
    case kLocalTime: return &record.local_time;
    case kModule: return &record.module;
    case kStage: return &record.stage;
    case kSession: return &record.mapping_session_id;
    case kMessage: return &record.message;
    default: return nullptr;
  }
}

bool read_field(JsonCursor& in, Record& record, int field) {
  if (field == kTime) {
    auto time = in.read_u64();
    if (time) record.time = *time;
    return time.has_value();
  }
  if (field == kLevel) {
    auto level = read_level(in);
    if (level) record.level = *level;
    return level.has_value();
  }
  auto text = in.read_string();
  if (text) *text_field(record, field) = std::move(*text);
  return text.has_value();
}

bool read_object(JsonCursor& in, Record& record) {
  std::array<bool, kFieldCount> seen{};
  if (!in.take('}')) {
    do {
      auto key = in.read_string();
      if (!key || !in.take(':')) return false;
      int field = 0;
      while (field < kFieldCount && kKeys[field] != *key) ++field;
      if (field == kFieldCount) {
        if (!in.skip_value()) return false;
        continue;
      }
      if (seen[field] || !read_field(in, record, field)) return false;
      seen[field] = true;
    } while (in.take(','));
    if (!in.take('}')) return false;
  }
  for (int field = 0; field < kFieldCount; ++field)
    if (!seen[field] && field != kLocalTime) return false;
  return true;
}

bool read_array(JsonCursor& in, Record& record) {
  for (int field = 0; field < kFieldCount; ++field) {
    if (field > 0 && !in.take(',')) return false;
    if (!read_field(in, record, field)) return false;
  }
  return in.take(']');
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
  std::string out = "{\"time\":" + std::to_string(time);
  if (!local_time.empty()) {
    out += ",\"local_time\":";
    internal::append_json_string(out, local_time);
  }
  out += ",\"level\":\"";
  out += level_name(level);
  out += '"';
  for (const int field : {kModule, kStage, kSession, kMessage}) {
    out += ",\"";
    out += kKeys[field];
    out += "\":";
    internal::append_json_string(out, *text_field(*this, field));
  }
  out += '}';
  return out;
}

std::optional<Record> Record::parse_line(std::string_view line) {
  if (!core::is_valid_utf8(line)) return std::nullopt;
  JsonCursor in(line);
  Record record;
  bool ok = false;
  if (in.take('{'))
    ok = read_object(in, record);
  else if (in.take('['))
    ok = read_array(in, record);
  if (!ok || !in.at_end()) return std::nullopt;
  return record;
}

}  // namespace vorn::diagnostics
