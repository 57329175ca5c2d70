import QtQuick
import QtQuick.Shapes
import Vorn.QuickAccess

// One mapping group in the page's strip: its number, its label and a remove button. The card
// works with the group's index among all groups, which its host gives; its position in the
// strip plays no part. It takes no focus and no keys, and no input at all while `locked`.
Rectangle {
    id: card

    property string group_number: ""
    property string label: ""
    property bool selected: false
    // The remove button shows from two groups on and works only while not `remove_locked`.
    property bool removable: false
    property bool remove_locked: false
    property bool locked: false

    signal clicked()
    // +1 for the next group, −1 for the previous one.
    signal stepped(int direction)
    signal remove_clicked()

    readonly property color ink: selected ? Theme.on_primary_container : Theme.on_surface

    objectName: "GroupCard"
    width: 96
    height: 40
    radius: 12
    border.width: 0
    color: selected ? Theme.primary_container : Theme.surface

    // Qt gives the wheel in eighths of a degree and, from touchpads, also in pixels: the pixels
    // when there are any, else the angle as pixels at 1/8.
    function wheel_step(pixel_delta, angle_delta) {
        const pixels = pixel_delta.x !== 0 || pixel_delta.y !== 0
        const dx = pixels ? pixel_delta.x : angle_delta.x / 8
        const dy = pixels ? pixel_delta.y : angle_delta.y / 8
        if (dy < -1 || dx < -1) return 1
        if (dx > 1 || dy > 1) return -1
        return 0
    }

    MouseArea {
        id: card_touch
        objectName: "card_touch"
        anchors.fill: parent
        enabled: !card.locked
        onClicked: card.clicked()
        onWheel: (wheel) => {
            const direction = card.wheel_step(wheel.pixelDelta, wheel.angleDelta)
            wheel.accepted = direction !== 0
            if (direction !== 0) card.stepped(direction)
        }
        Accessible.role: Accessible.Button
        Accessible.name: "Open mapping group " + card.group_number + ", " + card.label
        Accessible.focusable: false
    }

    Rectangle {
        objectName: "number_badge"
        x: 4
        y: 6
        width: 28
        height: 28
        radius: 10
        border.width: 0
        color: Theme.emphasis_ink

        PlainText {
            objectName: "number_text"
            anchors.fill: parent
            text: card.group_number
            font.family: "Bahnschrift"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            color: Theme.on_badge
            Accessible.ignored: true
        }
    }

    PlainText {
        objectName: "label_text"
        x: 36
        width: 30
        height: 40
        text: card.label
        font.family: "Bahnschrift"
        font.pixelSize: 11
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: 1
        color: card.ink
        Accessible.ignored: true
    }

    Item {
        objectName: "remove_button"
        x: 68
        width: 28
        height: 40
        opacity: !card.removable ? 0 : card.remove_locked || card.locked ? 0.38 : 1

        Item {
            objectName: "remove_box"
            anchors.fill: parent

            Item {
                objectName: "remove_state_layer"
                y: 6
                width: 28
                height: 28
                // A mouse area disabled under the pointer keeps `containsMouse`.
                opacity: !remove_touch.enabled ? 0 : remove_touch.pressed ? 0.12 : remove_touch.containsMouse ? 0.08 : 0
                Behavior on opacity { animation: remove_layer_animation }
                NumberAnimation {
                    id: remove_layer_animation
                    objectName: "remove_layer_animation"
                    duration: Theme.anim_ease_in_out_100ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
                }
                Rectangle {
                    objectName: "remove_layer_circle"
                    anchors.fill: parent
                    radius: 999
                    border.width: 0
                    color: card.ink
                }
            }

            Shape {
                objectName: "remove_glyph"
                x: 5
                y: 11
                width: 18
                height: 18
                antialiasing: true
                ShapePath {
                    fillColor: card.ink
                    fillRule: ShapePath.WindingFill
                    strokeColor: "transparent"
                    strokeWidth: -1
                    scale: Qt.size(18 / 24, 18 / 24)
                    PathSvg {
                        path: "M 18.3 5.71 L 12 12 L 5.7 5.71 L 4.29 7.12 L 10.59 13.41 L 4.29 19.71 L 5.7 21.12 L 12 14.83 L 18.3 21.12 L 19.71 19.71 L 13.41 13.41 L 19.71 7.12 Z"
                    }
                }
            }

            // Disabled, it lets the click through to the card beneath.
            MouseArea {
                id: remove_touch
                objectName: "remove_touch"
                anchors.fill: parent
                enabled: card.removable && !card.remove_locked && !card.locked
                hoverEnabled: true
                onClicked: card.remove_clicked()
                Accessible.role: Accessible.Button
                Accessible.name: "Remove mapping group " + card.group_number
                Accessible.focusable: false
            }
        }
    }
}
