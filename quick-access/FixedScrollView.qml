import QtQuick
import QtQuick.Controls.Basic

// A scroll area of the pages: the visible area keeps a 12 px band at its right and bottom for
// 8 px bars, each shown only while its direction can scroll. Content is dragged as in any
// Flickable unless `draggable` is false (a drag then reaches the content, e.g. to select text,
// and the wheel over the content still scrolls); a wheel step over a bar moves that bar's
// direction, clamped, and is consumed unless it is too small to count.
Item {
    id: view

    default property alias content: flickable.flickableData
    property alias content_width: flickable.contentWidth
    property alias content_height: flickable.contentHeight
    property alias draggable: flickable.interactive
    // A Theme descriptor to fade the bars in and out with; without one they show and go at once.
    property QtObject bar_fade: null
    readonly property alias flickable: flickable

    // Moves the offset of one direction by a wheel step, within the range. False for a step too
    // small to count, which the caller passes on.
    function scroll_by_wheel(vertical, wheel) {
        const delta = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0 ? wheel.pixelDelta
                                                                            : wheel.angleDelta
        const step = vertical ? delta.y : delta.x
        if (Math.abs(step) < 1e-6)
            return false
        const range = vertical ? flickable.contentHeight - flickable.height
                               : flickable.contentWidth - flickable.width
        // A positive step shows more of the start, as the offset grows toward 0.
        const offset = vertical ? flickable.contentY : flickable.contentX
        const clamped = Math.max(0, Math.min(offset - step, Math.max(range, 0)))
        if (vertical)
            flickable.contentY = clamped
        else
            flickable.contentX = clamped
        return true
    }

    Flickable {
        id: flickable
        objectName: "content_flickable"
        width: view.width - 12
        height: view.height - 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
    }
    // A Flickable that is not interactive ignores the wheel; this takes it instead and lets every
    // button through to the content.
    MouseArea {
        objectName: "content_wheel_area"
        anchors.fill: flickable
        enabled: !flickable.interactive
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            wheel.accepted = view.scroll_by_wheel(true, wheel)
        }
    }

    component Bar: ScrollBar {
        id: bar
        readonly property real range: vertical ? flickable.contentHeight - flickable.height
                                               : flickable.contentWidth - flickable.width
        visible: view.bar_fade ? opacity > 0 : range > 0
        opacity: range > 0 ? 1 : 0
        Behavior on opacity {
            enabled: view.bar_fade !== null
            animation: bar_fade_animation
        }
        NumberAnimation {
            id: bar_fade_animation
            objectName: "bar_fade_animation"
            duration: view.bar_fade ? view.bar_fade.duration : 0
            easing.type: Easing.BezierSpline
            easing.bezierCurve: view.bar_fade ? view.bar_fade.curve : []
        }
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
                wheel.accepted = view.scroll_by_wheel(bar.vertical, wheel)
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
