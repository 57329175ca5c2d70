import QtQuick
import QtQuick.Controls.Basic

// The status card's busy cell: the stock indeterminate bar, 24 × 20, centred down its column.
Item {
    objectName: "BusyProgressBar"

    ProgressBar {
        objectName: "busy_indicator"
        indeterminate: true
        value: 0
        x: 0
        y: (parent.height - height) / 2
        width: 24
        height: 20
    }
}
