import QtQuick
import QtQuick.Shapes
import Vorn.QuickAccess

// The save-state card's circular progress indicator. Indeterminate, its arc starts where the
// animation clock `clock` (ms) puts it and sweeps by |sin| of the clock, so it turns and breathes;
// the page runs the clock only while the gauge can be seen. Assistive technology reads it as a
// progress indicator through `value`, `from` and `to`.
Item {
    id: gauge

    objectName: "ring_gauge"
    width: 20
    height: 20

    property bool indeterminate: true
    property real progress: 0
    property bool running: false
    property real clock: 0

    readonly property real start: indeterminate ? (clock % 3000) / 3000 : 0
    readonly property real sweep: Math.min(indeterminate
        ? Math.max(Math.abs(Math.sin(2 * Math.PI * clock / 1500)), 0.2) : progress, 0.9999)

    // What assistive technology reads: no value while indeterminate.
    readonly property string value: indeterminate ? "" : String(progress)
    readonly property real from: 0
    readonly property real to: 1

    // A point of the circle in the 100 × 100 view box: 0 is the top, fractions grow clockwise.
    function point(fraction) {
        const angle = 2 * Math.PI * fraction
        return (50 + 50 * Math.sin(angle)) + " " + (50 - 50 * Math.cos(angle))
    }
    readonly property string arc_path: "M " + point(start - 0.001) + " L " + point(start)
        + " A 50 50 0 " + (sweep > 0.5 ? 1 : 0) + " " + (sweep > 0 ? 1 : 0) + " " + point(start + sweep)

    Accessible.role: Accessible.ProgressBar
    Accessible.focusable: false

    FrameAnimation {
        running: gauge.running && Theme.animations_enabled
        onTriggered: gauge.clock = elapsedTime * 1000
    }

    Item {
        objectName: "ring_gauge_arc_box"
        anchors.fill: parent

        Shape {
            objectName: "ring_gauge_arc"
            anchors.fill: parent
            antialiasing: true
            ShapePath {
                strokeColor: Theme.primary
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                scale: Qt.size(gauge.width / 100, gauge.height / 100)
                PathSvg { path: gauge.arc_path }
            }
        }
    }
}
