import QtQuick
import Vorn.QuickAccess

// The line under the profile name field: the page's error, one line, cut at the end. An empty
// error keeps the line's 16 px in the dialog.
PlainText {
    objectName: "ProfileNameError"
    x: 20
    width: 280
    height: 16
    font.pixelSize: 12
    elide: Text.ElideRight
    maximumLineCount: 1
    color: Theme.error
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.focusable: false
}
