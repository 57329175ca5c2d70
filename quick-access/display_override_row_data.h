#pragma once

#include <string>

namespace vorn::quick_access_qml {

// One row of the displays page: what the system knows about one display and what the user has
// typed for it.
struct DisplayOverrideRowData {
  std::string detected_refresh_text;
  std::string edid_diagonal_text;
  std::string display_id;
  std::string physical_size_text;
  std::string problem_text;
  std::string diagonal_text;
  std::string refresh_text;
  std::string display_name;
  std::string native_resolution_text;
  int aspect_index = 0;
  friend bool operator==(const DisplayOverrideRowData&, const DisplayOverrideRowData&) = default;
};

}  // namespace vorn::quick_access_qml
