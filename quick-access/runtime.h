#pragma once

#include <expected>
#include <string>

class QQmlEngine;

namespace vorn::quick_access_qml {

// Qt 6.4 cannot load a root by module and type name, so the root is loaded by its path in the
// module's resources.
inline constexpr char kRootUrl[] = "qrc:/qt/qml/Vorn/QuickAccess/QuickAccessWindow.qml";

// Process-wide settings every window of the module relies on, made once (later calls return the
// first result) after the application object exists and before any window does: the software
// scene graph, the Basic Controls style, the embedded Roboto faces and Roboto at 14 px as the
// application's default font. Fails only when an embedded face cannot be registered.
std::expected<void, std::string> prepare_runtime();

// Makes the statically linked module importable in `engine`.
void prepare_engine(QQmlEngine& engine);

}  // namespace vorn::quick_access_qml
