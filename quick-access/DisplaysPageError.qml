import QtQuick
import Vorn.QuickAccess

// The displays page's error line: a failed load or save of the display overrides, wrapped.
PlainText {
    objectName: "DisplaysPageError"
    font.pixelSize: 12
    wrapMode: Text.WordWrap
    color: Theme.error
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
