import QtQuick
import QtQuick.Controls.Basic

// A scroll area of the pages: the visible area keeps a 12 px band at its right and bottom for
// 8 px bars, each shown only while its direction can scroll. Content is dragged as in any
// Flickable; a wheel step over a bar moves that bar's direction, clamped, and is consumed unless
// it is too small to count.
Item {
    id: view

    default property alias content: flickable.flickableData
    property alias content_width: flickable.contentWidth
    property alias content_height: flickable.contentHeight
    readonly property alias flickable: flickable

    Flickable {
        id: flickable
        objectName: "content_flickable"
        width: view.width - 12
        height: view.height - 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
    }

    component Bar: ScrollBar {
        id: bar
        readonly property real range: vertical ? flickable.contentHeight - flickable.height
                                               : flickable.contentWidth - flickable.width
        visible: range > 0
        policy: ScrollBar.AlwaysOn
        size: vertical ? flickable.visibleArea.heightRatio : flickable.visibleArea.widthRatio
        position: vertical ? flickable.visibleArea.yPosition : flickable.visibleArea.xPosition
        onPositionChanged: {
            if (!pressed)
                return
            if (vertical)
                flickable.contentY = position * flickable.contentHeight
            else
                flickable.contentX = position * flickable.contentWidth
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => {
                const delta = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0 ? wheel.pixelDelta
                                                                                    : wheel.angleDelta
                const step = bar.vertical ? delta.y : delta.x
                if (Math.abs(step) < 1e-6) {
                    wheel.accepted = false
                    return
                }
                // A positive step shows more of the start, as the offset grows toward 0.
                const offset = bar.vertical ? flickable.contentY : flickable.contentX
                const clamped = Math.max(0, Math.min(offset - step, Math.max(bar.range, 0)))
                if (bar.vertical)
                    flickable.contentY = clamped
                else
                    flickable.contentX = clamped
                wheel.accepted = true
            }
        }
    }

    Bar {
        objectName: "vertical_scroll_bar"
        orientation: Qt.Vertical
        x: flickable.width
        width: 8
        height: flickable.height
    }
    Bar {
        objectName: "horizontal_scroll_bar"
        orientation: Qt.Horizontal
        y: flickable.height
        width: flickable.width
        height: 8
    }
}
