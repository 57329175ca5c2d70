/*
 * Models user identity and security descriptors on POSIX without any system descriptor behind
 * them. Parsing reduces the SDDL text to a list of trustees, and to_sddl rebuilds the same text
 * from that list in the same order.
 */
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/user_security.h"

namespace vorn::platform {

struct SecurityDescriptor::Data {
  std::vector<std::string> trustees;  // each granted all access
};

std::expected<std::string, UserSidError> current_user_sid() {
  return "S-1-22-1-" + std::to_string(geteuid());
}

std::expected<SecurityDescriptor, SystemError> SecurityDescriptor::from_sddl(
    std::string_view sddl) {
  constexpr std::string_view kDacl = "D:P";
  constexpr std::string_view kAllowAll = "(A;;GA;;;";
  if (!sddl.starts_with(kDacl)) return std::unexpected(SystemError::os(EINVAL));
  auto data = std::make_unique<Data>();
  std::string_view rest = sddl.substr(kDacl.size());
  // "D:P(A;;GA;;;S-1-22-1-1000)" yields the trustee S-1-22-1-1000. "D:P" alone is accepted and
  // grants nobody access.
  while (!rest.empty()) {
    if (!rest.starts_with(kAllowAll)) return std::unexpected(SystemError::os(EINVAL));
    rest.remove_prefix(kAllowAll.size());
    const auto end = rest.find(')');
    const auto trustee = rest.substr(0, end);
    // Testing for a missing ')' here keeps end + 1 below from wrapping around to 0.
    if (end == std::string_view::npos || trustee.empty() ||
        trustee.find_first_of(";(") != trustee.npos)
      return std::unexpected(SystemError::os(EINVAL));
    data->trustees.emplace_back(trustee);
    rest.remove_prefix(end + 1);
  }
  return SecurityDescriptor(std::move(data));
}

// Must not be called on a moved-from object, whose data_ is null.
std::expected<std::string, SystemError> SecurityDescriptor::to_sddl() const {
  std::string text = "D:P";
  for (const auto& trustee : data_->trustees) text += "(A;;GA;;;" + trustee + ")";
  return text;
}

void* SecurityDescriptor::native() const { return nullptr; }

SecurityDescriptor::SecurityDescriptor(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// Defaulted here because unique_ptr can destroy Data only where that type is complete.
SecurityDescriptor::SecurityDescriptor(SecurityDescriptor&&) noexcept = default;
SecurityDescriptor& SecurityDescriptor::operator=(SecurityDescriptor&&) noexcept = default;
SecurityDescriptor::~SecurityDescriptor() = default;

}  // namespace vorn::platform
