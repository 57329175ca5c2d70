import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// The body of the program's push buttons: touch area, zero-width focus scope, state layer, press
// ripple and the content row. It draws no fill and exposes nothing to accessibility; its holder
// gives the fill, the accessible element, the geometry and the content colour and opacity.
Item {
    id: button

    property string text: ""
    property url icon: ""
    property real icon_size: 24
    property color content_color: "transparent"
    property real content_opacity: 0
    property real padding_left: 0
    property real padding_right: 0
    property real border_radius: 0

    signal clicked()

    // Pressed, else hovered, else focused, else idle. A disabled touch area reports neither press
    // nor hover and the focus scope cannot hold focus, so a disabled button is idle.
    readonly property string interaction_state: !enabled ? "idle"
        : touch_area.pressed ? "pressed"
        : touch_area.containsMouse ? "hovered"
        : focus_scope.activeFocus ? "focused" : "idle"

    implicitWidth: content_row.implicitWidth + padding_left + padding_right
    implicitHeight: content_row.implicitHeight + 10

    MouseArea {
        id: touch_area
        objectName: "touch_area"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: (mouse) => {
            ripple.centre_x = mouse.x
            ripple.centre_y = mouse.y
        }
        onClicked: button.clicked()

        Item {
            id: state_layer
            objectName: "state_layer"
            anchors.fill: parent
            opacity: ({ pressed: 0.12, hovered: 0.08, focused: 0.12, idle: 0 })[button.interaction_state]
            // Each animation sits beside its Behavior, where tests find it by name.
            Behavior on opacity { animation: state_layer_animation }
            NumberAnimation {
                id: state_layer_animation
                objectName: "state_layer_animation"
                duration: Theme.anim_ease_250ms.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.anim_ease_250ms.curve
            }

            // Qt's software renderer has no rounded clip: the ripple is clipped to the layer's
            // rectangle. Outside the rounded corners it shows at 0.12 × 0.8 at most, which is not
            // visible.
            Rectangle {
                id: layer
                objectName: "layer"
                anchors.fill: parent
                radius: button.border_radius
                color: Theme.on_surface
                clip: true
                Behavior on color { animation: layer_color_animation }
                ColorAnimation {
                    id: layer_color_animation
                    objectName: "layer_color_animation"
                    duration: Theme.layer_color_animation.duration
                    easing.type: Easing.Linear
                }

                Rectangle {
                    id: ripple
                    objectName: "ripple"
                    property real centre_x: 0
                    property real centre_y: 0
                    property real diameter: 0
                    readonly property bool active: touch_area.pressed
                    readonly property real full_diameter: 2 * 1.4142 * button.width
                    x: centre_x - diameter / 2
                    y: centre_y - diameter / 2
                    width: diameter
                    height: diameter
                    radius: diameter / 2
                    color: Theme.ripple
                    // It grows from the press; every other change, the release included, is
                    // immediate.
                    onActiveChanged: {
                        if (active) {
                            growth.to = full_diameter
                            growth.restart()
                        } else {
                            growth.stop()
                            diameter = 0
                        }
                    }
                    onFull_diameterChanged: if (active && !growth.running) diameter = full_diameter

                    NumberAnimation {
                        id: growth
                        objectName: "ripple_animation"
                        target: ripple
                        property: "diameter"
                        duration: Theme.ripple_animation.duration
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Theme.ripple_animation.curve
                    }
                }
            }
        }

        // No width: a click never lands on it, so only Tab focuses the button.
        Item {
            id: focus_scope
            objectName: "focus_scope"
            width: 0
            height: parent.height
            activeFocusOnTab: button.enabled
            Keys.onPressed: (event) => {
                if (KeyInput.is_activation(event)) {
                    button.clicked()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
        }
    }

    RowLayout {
        id: content_row
        anchors.fill: parent
        anchors.leftMargin: button.padding_left
        anchors.rightMargin: button.padding_right
        anchors.topMargin: 5
        anchors.bottomMargin: 5
        spacing: 8

        Loader {
            objectName: "icon_part"
            active: button.icon.toString() !== ""
            visible: active
            Layout.preferredWidth: button.icon_size
            Layout.minimumHeight: button.icon_size
            Layout.fillHeight: true
            sourceComponent: Image {
                source: button.icon
                fillMode: Image.PreserveAspectFit
                opacity: button.content_opacity
            }
        }
        Loader {
            objectName: "label_part"
            active: button.text !== ""
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: PlainText {
                objectName: "label"
                text: button.text
                opacity: button.content_opacity
                font.weight: Font.Medium
                font.pixelSize: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
                color: button.content_color
                Behavior on color { animation: label_color_animation }
                ColorAnimation {
                    id: label_color_animation
                    objectName: "label_color_animation"
                    duration: Theme.anim_ease_250ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_250ms.curve
                }
            }
        }
    }
}
