import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// An on/off row of the settings page. A toggle (click, Return or Space, the accessible default
// action) flips `checked` and then invokes `toggled`; a change of `checked` from the host invokes
// nothing. Qt's QML accessibility has no switch role: the row is a check box.
Rectangle {
    id: row

    property string title: ""
    property string description: ""
    property bool checked: false

    signal toggled()

    readonly property real content_opacity: enabled ? 1 : 0.38

    function toggle() {
        checked = !checked
        toggled()
    }

    implicitHeight: 88
    height: 88
    color: "transparent"

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    // Qt would otherwise add a set-focus action of its own.
    Accessible.focusable: false
    Accessible.description: description
    Accessible.checkable: true
    Accessible.checked: checked
    // The toggle is the row's one action. Qt would flip `checked` itself on a press that has no
    // handler, so the press is taken and ignored.
    Accessible.onToggleAction: if (row.enabled) row.toggle()
    Accessible.onPressAction: {}

    Item {
        objectName: "state_layer"
        anchors.fill: parent
        opacity: !row.enabled ? 0
               : touch_area.pressed ? 0.12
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
            radius: 12
            color: Theme.on_surface
        }
    }

    Item {
        objectName: "text_column"
        x: 16
        width: row.width - 100
        height: 88
        ColumnLayout {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 4
            PlainText {
                objectName: "title"
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 16
                font.weight: Font.Medium
                wrapMode: Text.WordWrap
                color: Theme.on_surface
                opacity: row.content_opacity
                Accessible.ignored: true
            }
            PlainText {
                objectName: "description"
                Layout.fillWidth: true
                text: row.description
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                color: Theme.on_surface
                opacity: row.content_opacity
                Accessible.ignored: true
            }
        }
    }

    Item {
        objectName: "switch"
        x: row.width - 68
        y: 28
        width: 52
        height: 32
        opacity: row.content_opacity
        Rectangle {
            objectName: "track"
            anchors.fill: parent
            radius: 16
            border.width: 2
            color: row.checked ? Theme.switch_checked : Theme.background
            border.color: row.checked ? Theme.switch_checked : Theme.outline
            Rectangle {
                objectName: "thumb"
                property real diameter: row.checked ? 24 : 16
                x: row.checked ? 24 : 8
                y: (32 - diameter) / 2
                width: diameter
                height: diameter
                radius: diameter / 2
                color: row.checked ? Theme.switch_thumb_checked : Theme.outline
                Behavior on diameter { animation: thumb_size_animation }
                NumberAnimation {
                    id: thumb_size_animation
                    objectName: "thumb_size_animation"
                    duration: Theme.anim_ease_in_out_100ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
                }
                Behavior on x { animation: thumb_offset_animation }
                NumberAnimation {
                    id: thumb_offset_animation
                    objectName: "thumb_offset_animation"
                    duration: Theme.anim_ease_in_out_100ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
                }
            }
        }
    }

    Item {
        id: focus_scope
        objectName: "focus_scope"
        anchors.fill: parent
        activeFocusOnTab: row.enabled
        Keys.onPressed: (event) => {
            if (KeyInput.is_activation(event)) {
                row.toggle()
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
                row.toggle()
            }
        }
    }
}
