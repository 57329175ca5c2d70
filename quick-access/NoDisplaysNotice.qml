import QtQuick
import Vorn.QuickAccess

// The displays list's line while there is no display.
PlainText {
    objectName: "NoDisplaysNotice"
    text: "No displays"
    font.pixelSize: 14
    color: Theme.on_surface
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
