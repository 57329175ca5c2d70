import QtQuick
import Vorn.QuickAccess

// The summary panel of the editor pages: the title over a wrapped detail, centred as a pair,
// in the primary colours, or in the error colours while `error_shown`.
Rectangle {
    id: panel

    property bool error_shown: false
    property string title_text: ""
    property string detail_text: ""
    property int spacing: 2
    // The pair is centred between these paddings and starts at the top one when it is too tall.
    property int vertical_padding: 0
    // The detail's element name on its page.
    property string detail_name: "summary_detail"

    readonly property color ink: error_shown ? Theme.on_error_container : Theme.on_primary_container

    radius: 12
    color: error_shown ? Theme.error_container : Theme.primary_container

    Column {
        id: summary_column
        x: 12
        y: panel.vertical_padding
           + Math.max(0, (panel.height - 2 * panel.vertical_padding - summary_column.height) / 2)
        width: parent.width - 24
        spacing: panel.spacing
        PlainText {
            objectName: "summary_title"
            width: parent.width
            text: panel.title_text
            font.pixelSize: 16
            font.weight: Font.Medium
            color: panel.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PlainText {
            objectName: panel.detail_name
            width: parent.width
            text: panel.detail_text
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            color: panel.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
