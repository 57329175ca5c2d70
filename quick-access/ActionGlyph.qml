import QtQuick
import QtQuick.Shapes
import Vorn.QuickAccess

// The icon slot of a glyph host: it fills the host and shows the one glyph `glyph_kind` names,
// centred; any other kind shows nothing. Decoration only: no input, nothing for accessibility.
Item {
    id: slot

    property int glyph_kind: -1
    property color color: Theme.on_surface

    // Outlines in a 24 × 24 view box, in kind order; the add glyph is drawn 20 px, the others 22.
    readonly property var glyphs: [
        { name: "add", side: 20, path: "M 19 13 L 13 13 L 13 19 L 11 19 L 11 13 L 5 13 L 5 11 L 11 11 L 11 5 L 13 5 L 13 11 L 19 11 L 19 13 Z" },
        { name: "refresh", side: 22, path: "M 17.65 6.35 C 16.2 4.9 14.21 4 12 4 C 7.58 4 4.01 7.58 4.01 12 C 4.01 16.42 7.58 20 12 20 C 15.73 20 18.84 17.45 19.73 14 L 17.65 14 C 16.83 16.33 14.61 18 12 18 C 8.69 18 6 15.31 6 12 C 6 8.69 8.69 6 12 6 C 13.66 6 15.14 6.69 16.22 7.78 L 13 11 L 20 11 L 20 4 L 17.65 6.35 Z" },
        { name: "tune", side: 22, path: "M 3 17 L 3 19 L 9 19 L 9 17 L 3 17 Z M 3 5 L 3 7 L 13 7 L 13 5 L 3 5 Z M 13 21 L 13 19 L 21 19 L 21 17 L 13 17 L 13 15 L 11 15 L 11 21 L 13 21 Z M 7 9 L 7 11 L 3 11 L 3 13 L 7 13 L 7 15 L 9 15 L 9 9 L 7 9 Z M 21 13 L 21 11 L 11 11 L 11 13 L 21 13 Z M 15 9 L 17 9 L 17 7 L 21 7 L 21 5 L 17 5 L 17 3 L 15 3 L 15 9 Z" },
        { name: "edit", side: 22, path: "M 3 17.25 L 3 21 L 6.75 21 L 17.81 9.94 L 14.06 6.19 L 3 17.25 Z M 20.71 7.04 C 21.1 6.65 21.1 6.02 20.71 5.63 L 18.37 3.29 C 17.98 2.9 17.35 2.9 16.96 3.29 L 15.13 5.12 L 18.88 8.87 L 20.71 7.04 Z" },
        { name: "more", side: 22, path: "M 6 10 C 4.9 10 4 10.9 4 12 C 4 13.1 4.9 14 6 14 C 7.1 14 8 13.1 8 12 C 8 10.9 7.1 10 6 10 Z M 12 10 C 10.9 10 10 10.9 10 12 C 10 13.1 10.9 14 12 14 C 13.1 14 14 13.1 14 12 C 14 10.9 13.1 10 12 10 Z M 18 10 C 16.9 10 16 10.9 16 12 C 16 13.1 16.9 14 18 14 C 19.1 14 20 13.1 20 12 C 20 10.9 19.1 10 18 10 Z" },
        { name: "calculator", side: 22, path: "M 19 3 L 5 3 C 3.9 3 3 3.9 3 5 L 3 19 C 3 20.1 3.9 21 5 21 L 19 21 C 20.1 21 21 20.1 21 19 L 21 5 C 21 3.9 20.1 3 19 3 Z M 19 19 L 5 19 L 5 5 L 19 5 L 19 19 Z M 7 7 L 17 7 L 17 11 L 7 11 L 7 7 Z M 7 13 L 9 13 L 9 15 L 7 15 L 7 13 Z M 11 13 L 13 13 L 13 15 L 11 15 L 11 13 Z M 15 13 L 17 13 L 17 15 L 15 15 L 15 13 Z M 7 17 L 9 17 L 9 19 L 7 19 L 7 17 Z M 11 17 L 13 17 L 13 19 L 11 19 L 11 17 Z M 15 17 L 17 17 L 17 19 L 15 19 L 15 17 Z" },
    ]

    anchors.fill: parent

    // One conditional child per kind: at most one exists.
    Repeater {
        model: slot.glyphs
        Loader {
            required property var modelData
            required property int index
            active: index === slot.glyph_kind
            x: (slot.width - modelData.side) / 2
            y: (slot.height - modelData.side) / 2
            width: modelData.side
            height: modelData.side
            sourceComponent: Shape {
                objectName: "glyph_" + modelData.name
                antialiasing: true
                ShapePath {
                    fillColor: slot.color
                    fillRule: ShapePath.WindingFill
                    strokeColor: "transparent"
                    strokeWidth: -1
                    scale: Qt.size(modelData.side / 24, modelData.side / 24)
                    PathSvg { path: modelData.path }
                }
            }
        }
    }
}
