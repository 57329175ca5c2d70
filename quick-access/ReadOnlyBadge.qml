import QtQuick
import Vorn.QuickAccess

// The line the settings page shows while the rendering options cannot be changed.
PlainText {
    objectName: "ReadOnlyBadge"
    text: "Read-only"
    font.pixelSize: 12
    verticalAlignment: Text.AlignVCenter
    color: Theme.on_surface
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
