import QtQuick
import Vorn.QuickAccess

// The displays page's footer button: 96 × 48, a primary (deep) or pale fill under an
// ActionButton. The whole button is one accessible element; its press action clicks only while
// the button is enabled, as every button of the window does.
Item {
    id: filled

    property string text: ""
    property string accessible_label: text
    property bool primary_fill: false
    property bool checked: false

    signal clicked()

    width: 96
    height: 48

    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.checked: checked
    // Qt would otherwise add a set-focus action of its own.
    Accessible.focusable: false
    Accessible.onPressAction: if (filled.enabled) action_button.clicked()

    Item {
        objectName: "fill_layer"
        anchors.fill: parent
        opacity: filled.enabled ? 1 : 0.12
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: 20
            color: !filled.enabled ? Theme.on_surface
                 : filled.primary_fill ? Theme.tonal_fill : Theme.secondary_container
        }
    }

    ActionButton {
        id: action_button
        objectName: "action_button"
        // The one cell of the inner row spans the button, never narrower than the content.
        width: Math.max(filled.width, implicitWidth)
        height: 48
        text: filled.text
        border_radius: 20
        padding_left: 24
        padding_right: 24
        content_color: filled.enabled && filled.primary_fill ? Theme.tonal_content
                                                             : Theme.tonal_content_disabled
        content_opacity: filled.enabled ? 1 : 0.38
        onClicked: filled.clicked()
    }
}
