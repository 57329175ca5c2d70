import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// The header row of the editor pages: the back button, then the title filling the rest.
RowLayout {
    id: header

    property string title: ""
    property string back_label: ""

    signal back()

    spacing: 8

    BackButton {
        objectName: "back_button"
        Layout.preferredWidth: 80
        Layout.preferredHeight: 48
        accessible_label: header.back_label
        onActivated: header.back()
    }
    PlainText {
        objectName: "page_title"
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        text: header.title
        font.pixelSize: 22
        font.weight: Font.Medium
        verticalAlignment: Text.AlignVCenter
        color: Theme.on_surface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
