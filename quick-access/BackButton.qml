import QtQuick
import Vorn.QuickAccess

// The back button of the pages: a click focuses it first and then activates it, Return or Space
// activate it at the key press, and the accessible default action activates it without moving
// the focus. The page gives the accessible label.
Item {
    id: back_button

    property string accessible_label: ""

    signal activated()

    implicitWidth: 80
    implicitHeight: 48

    Rectangle {
        id: body
        objectName: "back_button_body"
        anchors.fill: parent
        radius: 20
        color: Theme.surface
        Accessible.role: Accessible.Button
        Accessible.name: back_button.accessible_label
        // Qt would otherwise add a set-focus action of its own.
        Accessible.focusable: false
        Accessible.onPressAction: back_button.activated()

        Item {
            objectName: "state_layer"
            anchors.fill: parent
            opacity: touch_area.pressed ? 0.12
                   : focus_scope.activeFocus ? 0.12
                   : touch_area.containsMouse ? 0.08 : 0
            // Each animation sits beside its Behavior, where tests find it by name.
            Behavior on opacity { animation: state_layer_animation }
            NumberAnimation {
                id: state_layer_animation
                objectName: "state_layer_animation"
                duration: Theme.anim_ease_in_out_100ms.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
            }
            Rectangle {
                anchors.fill: parent
                radius: 20
                color: Theme.on_surface
            }
        }
        PlainText {
            objectName: "back_label"
            anchors.fill: parent
            text: "Back"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.on_surface
            Accessible.ignored: true
        }
        Item {
            id: focus_scope
            objectName: "focus_scope"
            anchors.fill: parent
            activeFocusOnTab: true
            Keys.onPressed: (event) => {
                if (KeyInput.is_activation(event)) {
                    back_button.activated()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            MouseArea {
                id: touch_area
                objectName: "touch_area"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    focus_scope.forceActiveFocus(Qt.MouseFocusReason)
                    back_button.activated()
                }
            }
        }
    }
}
