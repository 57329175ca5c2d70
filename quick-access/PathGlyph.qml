import QtQuick
import QtQuick.Shapes

// One filled outline of a 24 × 24 view box, scaled to the glyph's square. Decoration only: no
// input, nothing for accessibility.
Shape {
    id: glyph

    property string path: ""
    property color color: "black"

    antialiasing: true

    ShapePath {
        fillColor: glyph.color
        fillRule: ShapePath.WindingFill
        strokeColor: "transparent"
        strokeWidth: -1
        scale: Qt.size(glyph.width / 24, glyph.height / 24)
        PathSvg { path: glyph.path }
    }
}
