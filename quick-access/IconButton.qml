import QtQuick
import Vorn.QuickAccess

// The page's square glyph button. The root is the button's opacity layer, `<name>_fade`; the
// elements inside are named after `name`. While disabled it is dimmed and takes neither clicks
// nor keys, and its accessible default action does nothing.
Item {
    id: button

    required property string name
    property int side: 48
    property int glyph_kind: -1
    property string accessible_name: ""
    // An outlined body on the raised surface, or a bare glyph over its round state layer.
    property bool outlined: true

    // The button's action; `activate` is the request that acts only while enabled.
    signal clicked()

    function activate() {
        if (enabled) clicked()
    }

    objectName: name + "_fade"
    width: side
    height: side
    opacity: enabled ? 1 : 0.38

    Rectangle {
        objectName: button.name
        anchors.fill: parent
        radius: 12
        color: button.outlined ? Theme.surface : "transparent"
        border.width: button.outlined ? 1 : 0
        border.color: Theme.outline

        Accessible.role: Accessible.Button
        Accessible.name: button.accessible_name
        // Its one action is the default one; Qt would add a set-focus action of its own.
        Accessible.focusable: false
        Accessible.onPressAction: button.activate()

        Item {
            objectName: button.name + "_state_fade"
            anchors.fill: parent
            // A mouse area disabled under the pointer keeps `containsMouse`, hence the first test.
            opacity: !button.enabled ? 0 : touch.pressed || focus_area.activeFocus ? 0.12
                   : touch.containsMouse ? 0.08 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: Theme.state_layer_animation.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.state_layer_animation.curve
                }
            }
            Rectangle {
                objectName: button.name + "_state_layer"
                anchors.fill: parent
                radius: 12
                color: Theme.emphasis_ink
            }
        }

        ActionGlyph {
            glyph_kind: button.glyph_kind
        }

        Item {
            id: focus_area
            objectName: button.name + "_focus"
            anchors.fill: parent
            activeFocusOnTab: true
            Keys.onPressed: (event) => {
                event.accepted = KeyInput.is_activation(event)
                if (event.accepted) button.clicked()
            }

            MouseArea {
                id: touch
                objectName: button.name + "_touch"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    focus_area.forceActiveFocus(Qt.MouseFocusReason)
                    button.clicked()
                }
            }
        }
    }
}
