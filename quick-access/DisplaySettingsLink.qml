import QtQuick
import QtQuick.Shapes
import Vorn.QuickAccess

// The outlined way to the system's display settings: a gear and no text. Only a click acts: no
// focus, no keys, and while `locked` no pointer input either.
Item {
    id: link

    property bool locked: false

    signal activated()

    objectName: "DisplaySettingsLink"
    height: 48
    opacity: locked ? 0.38 : 1

    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        Item {
            objectName: "state_layer"
            anchors.fill: parent
            // A mouse area disabled under the pointer keeps `containsMouse`.
            opacity: !touch_area.enabled ? 0 : touch_area.pressed ? 0.12 : touch_area.containsMouse ? 0.08 : 0
            Behavior on opacity { animation: state_layer_animation }
            NumberAnimation {
                id: state_layer_animation
                objectName: "state_layer_animation"
                duration: Theme.anim_ease_in_out_100ms.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
            }
            Rectangle {
                objectName: "tint"
                anchors.fill: parent
                radius: 20
                border.width: 0
                color: Theme.emphasis_ink
            }
        }

        Shape {
            objectName: "gear_glyph"
            x: (parent.width - 22) / 2
            y: 13
            width: 22
            height: 22
            antialiasing: true
            ShapePath {
                fillColor: Theme.on_surface
                fillRule: ShapePath.WindingFill
                strokeColor: "transparent"
                strokeWidth: -1
                miterLimit: 4
                scale: Qt.size(22 / 24, 22 / 24)
                PathSvg {
                    path: "M 19.43 12.98 C 19.47 12.66 19.5 12.34 19.5 12 C 19.5 11.66 19.47 11.34 19.42 11.02 L 21.54 9.37 L 19.54 5.91 L 17.04 6.92 C 16.54 6.52 16 6.18 15.4 5.93 L 15 3.27 L 11 3.27 L 10.6 5.93 C 10 6.18 9.45 6.53 8.96 6.92 L 6.46 5.91 L 4.46 9.37 L 6.58 11.02 C 6.53 11.34 6.5 11.67 6.5 12 C 6.5 12.33 6.53 12.66 6.58 12.98 L 4.46 14.63 L 6.46 18.09 L 8.96 17.08 C 9.45 17.47 10 17.82 10.6 18.07 L 11 20.73 L 15 20.73 L 15.4 18.07 C 16 17.82 16.54 17.48 17.04 17.08 L 19.54 18.09 L 21.54 14.63 L 19.43 12.98 Z M 13 15.5 C 11.07 15.5 9.5 13.93 9.5 12 C 9.5 10.07 11.07 8.5 13 8.5 C 14.93 8.5 16.5 10.07 16.5 12 C 16.5 13.93 14.93 15.5 13 15.5 Z"
                }
            }
        }

        MouseArea {
            id: touch_area
            objectName: "touch_area"
            anchors.fill: parent
            enabled: !link.locked
            hoverEnabled: true
            onClicked: link.activated()
            Accessible.role: Accessible.Button
            Accessible.name: "Open Windows display settings"
            Accessible.focusable: false
        }
    }
}
