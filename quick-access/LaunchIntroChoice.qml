import QtQuick
import Vorn.QuickAccess

// A choice of the launch intro: an outlined box with a wrapping label. It takes no focus and no
// keys; its touch area is the accessible button.
Rectangle {
    id: choice

    objectName: "LaunchIntroChoice"

    property string text: ""
    property bool primary: false

    signal clicked()

    readonly property color content_color: primary ? Theme.on_primary_container : Theme.on_surface

    radius: 12
    border.width: 1
    border.color: Theme.outline
    color: primary ? Theme.primary_container : Theme.surface

    Item {
        objectName: "state_layer"
        anchors.fill: parent
        opacity: touch_area.pressed ? 0.12 : touch_area.containsMouse ? 0.08 : 0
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
            radius: 12
            color: choice.content_color
        }
    }
    PlainText {
        objectName: "label"
        x: 14
        y: 8
        width: choice.width - 28
        height: choice.height - 16
        text: choice.text
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        color: choice.content_color
        Accessible.ignored: true
    }
    MouseArea {
        id: touch_area
        objectName: "touch_area"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: choice.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: choice.text
        // Qt would otherwise add a set-focus action of its own.
        Accessible.focusable: false
    }
}
