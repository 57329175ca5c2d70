import QtQuick
import Vorn.QuickAccess

// The action button of the confirmation dialogs. It takes no focus and handles no keys: the
// dialog does. Its touch area is the accessible button.
Rectangle {
    id: frame

    property string text: ""
    property bool destructive: false
    property string accessible_label: ""

    signal clicked()

    readonly property color content_color: destructive ? Theme.on_error_container : Theme.on_surface

    implicitWidth: 96
    implicitHeight: 48
    height: 48
    radius: 20
    color: destructive ? Theme.error_container : Theme.surface

    Item {
        objectName: "state_layer"
        anchors.fill: parent
        opacity: touch_area.pressed ? 0.12 : touch_area.containsMouse ? 0.08 : 0
        // Each animation sits beside its Behavior, where tests find it by name.
        Behavior on opacity { animation: state_layer_animation }
        NumberAnimation {
            id: state_layer_animation
            objectName: "state_layer_animation"
            duration: Theme.state_layer_animation.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Theme.state_layer_animation.curve
        }
        Rectangle {
            objectName: "layer"
            anchors.fill: parent
            radius: 20
            color: frame.content_color
        }
    }
    PlainText {
        objectName: "label"
        anchors.fill: parent
        text: frame.text
        font.pixelSize: 14
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: frame.content_color
        Accessible.ignored: true
    }
    MouseArea {
        id: touch_area
        objectName: "touch_area"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: frame.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: frame.accessible_label
        // Qt would otherwise add a set-focus action of its own.
        Accessible.focusable: false
    }
}
