import QtQuick

// One seven-segment character of the frame-rate meter: codes 0-9 are the decimal digits, 10 E,
// 11 r, 12 a dash, 13 n, 14 A; any other code lights nothing. Unlit segments are transparent.
Item {
    id: digit

    property int glyph: -1
    property color lit_color: "transparent"

    width: 14
    height: 24

    // The segments each code lights, by letter: a top, b upper right, c lower right, d bottom,
    // e lower left, f upper left, g middle.
    readonly property var lit_by_code: ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg",
                                        "abc", "abcdefg", "abcdfg", "adefg", "eg", "g", "ceg", "abcefg"]

    function lit(segment) {
        return glyph >= 0 && glyph < lit_by_code.length && lit_by_code[glyph].includes(segment)
    }

    Repeater {
        model: [
            { segment: "a", x: 2, y: 0, width: 10, height: 2 },
            { segment: "b", x: 12, y: 2, width: 2, height: 9 },
            { segment: "c", x: 12, y: 13, width: 2, height: 9 },
            { segment: "d", x: 2, y: 22, width: 10, height: 2 },
            { segment: "e", x: 0, y: 13, width: 2, height: 9 },
            { segment: "f", x: 0, y: 2, width: 2, height: 9 },
            { segment: "g", x: 2, y: 11, width: 10, height: 2 },
        ]
        Rectangle {
            required property var modelData
            objectName: "segment_" + modelData.segment
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            color: digit.lit(modelData.segment) ? digit.lit_color : "transparent"
        }
    }
}
