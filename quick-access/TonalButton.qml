import QtQuick
import QtQuick.Layouts
import Vorn.QuickAccess

// The filled action button (start, stop, save): a rounded body with an ActionButton over it. The
// whole button is one accessible element; nothing inside it is exposed.
Item {
    id: tonal

    property string text: ""
    property string accessible_label: text
    // The enabled fill and the content colour; a disabled button's fill is always on-surface.
    property color fill_color: Theme.tonal_fill
    property color content_color: enabled ? Theme.tonal_content : Theme.tonal_content_disabled

    signal clicked()

    readonly property real minimum_width: Math.max(40, action_button.implicitWidth)

    implicitWidth: minimum_width
    implicitHeight: 48
    height: 48
    Layout.minimumWidth: minimum_width
    Layout.minimumHeight: 48
    Layout.maximumHeight: 48

    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    // Qt would otherwise add a set-focus action of its own.
    Accessible.focusable: false
    // Runs the click's path, and only while enabled: a disabled button reports itself disabled
    // and does not act.
    Accessible.onPressAction: if (tonal.enabled) action_button.clicked()

    Item {
        objectName: "fill_layer"
        anchors.fill: parent
        opacity: tonal.enabled ? 1 : 0.12
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: 20
            color: tonal.enabled ? tonal.fill_color : Theme.on_surface
        }
    }

    ActionButton {
        id: action_button
        objectName: "action_button"
        // The single cell of the inner row spans the button, which is never narrower than the
        // content.
        width: Math.max(tonal.width, implicitWidth)
        height: 48
        text: tonal.text
        border_radius: 20
        padding_left: 24
        padding_right: 24
        content_color: tonal.content_color
        content_opacity: tonal.enabled ? 1 : 0.38
        onClicked: tonal.clicked()
    }
}
