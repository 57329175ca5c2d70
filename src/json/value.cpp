#include "json/value.h"

namespace vorn::json {

const Value* Value::find(std::string_view key) const {
  if (kind() != Kind::Object) return nullptr;
  for (const Member& member : as_object()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

}  // namespace vorn::json
