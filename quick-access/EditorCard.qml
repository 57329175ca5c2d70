import QtQuick
import Vorn.QuickAccess

// The input card of the editor pages: a surface with its title; the page places the rows.
Rectangle {
    property alias title: card_title.text
    property alias title_item: card_title

    radius: 12
    color: Theme.surface

    PlainText {
        id: card_title
        objectName: "card_title"
        x: 12
        y: 12
        width: parent.width - 24
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Theme.on_surface
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
