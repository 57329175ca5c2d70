/*
 * Reads the Windows light-or-dark app setting from the registry and keeps a ColorScheme in step
 * with it. The watch writes the scheme once when built, then filters the application's native
 * messages and reads the registry again on a matching broadcast, until its destructor removes the
 * filter. A QCoreApplication must exist before a watch is built.
 */
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <cwchar>

#include "quick_access/platform_color_scheme.h"

namespace vorn::quick_access {
namespace {

// Sees the messages of the application's own windows, which receive the broadcast
// WM_SETTINGCHANGE even while hidden.
class SettingChangeWatch final : public PlatformSchemeWatch, public QAbstractNativeEventFilter {
 public:
  explicit SettingChangeWatch(quick_access_qml::ColorScheme& scheme) : scheme_(scheme) {
    refresh();
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~SettingChangeWatch() override {
    // The application may already be gone at shutdown, and then there is nothing to remove.
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // The broadcast may carry no string, so lParam is tested before it is compared as one.
    if (msg->message != WM_SETTINGCHANGE || msg->lParam == 0) return false;
    if (std::wcscmp(reinterpret_cast<const wchar_t*>(msg->lParam), L"ImmersiveColorSet") == 0)
      refresh();
    return false;  // other windows and Qt itself still get the message
  }

 private:
  void refresh() {
    scheme_.set_scheme(scheme_from_apps_use_light_theme(read_apps_use_light_theme()));
  }

  quick_access_qml::ColorScheme& scheme_;
};

}  // namespace

std::optional<std::uint32_t> read_apps_use_light_theme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // The type flag makes a value stored as anything but a DWORD fail like an absent one.
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::unique_ptr<PlatformSchemeWatch> watch_platform_scheme(quick_access_qml::ColorScheme& scheme) {
  return std::make_unique<SettingChangeWatch>(scheme);
}

}  // namespace vorn::quick_access
