import QtQuick
import Vorn.QuickAccess
import "box_layout.js" as BoxLayout

// The mapping frame rate as three seven-segment digits, or a code when there is no rate: E r r on
// error, n A n for a stream-only group, dashes while not running or not measured.
Item {
    id: meter

    property bool error: false
    property int fps: 0
    property bool stream_only: false
    property bool running: false
    property bool available: false

    readonly property int shown_rate: Math.trunc(Math.max(0, Math.min(999, fps)))
    readonly property bool rate_shown: !error && !stream_only && running && available
    readonly property var codes: error ? [10, 11, 11]
                               : stream_only ? [13, 14, 13]
                               : !rate_shown ? [12, 12, 12]
                               : [Math.floor(shown_rate / 100) % 10, Math.floor(shown_rate / 10) % 10, shown_rate % 10]
    readonly property color meter_color: error ? Theme.error : Theme.emphasis_ink
    readonly property var digit_cells: BoxLayout.centre(width, 4, 9, 9, [14, 14, 14])

    width: 76
    height: 36

    Accessible.role: Accessible.StaticText
    Accessible.name: error ? "Mapping error"
                   : stream_only ? "Stream only output has no local frame rate"
                   : !rate_shown ? "Mapping frame rate unavailable"
                   : "Mapping frame rate " + shown_rate + " frames per second"

    Repeater {
        model: ["fps_digit_hundreds", "fps_digit_tens", "fps_digit_units"]
        SegmentDigit {
            required property string modelData
            required property int index
            objectName: modelData
            x: meter.digit_cells[index].pos
            y: 6
            glyph: meter.codes[index]
            lit_color: meter.meter_color
        }
    }
}
