import QtQuick
import QtQuick.Shapes
import Vorn.QuickAccess

// The pages' own drop-down: a frame with the current row, a chevron and the list it opens
// (DropDownList). A choice sets the index through `current_index_edited` (the host writes its
// property, which comes back as `current_index`) and then fires `selected`, also when the index
// did not change. While `input_enabled` is false it is dimmed and takes no pointer, keys or expand,
// yet still takes focus.
Item {
    id: drop_down

    property var model: []
    // The rows the closed face shows, parallel to `model`: a short name for each long row.
    property var face_rows: model
    property int current_index: 0
    property string accessible_label: ""
    property bool input_enabled: true

    signal current_index_edited(int index)
    signal selected()

    readonly property int row_count: model ? model.length : 0
    readonly property bool open: list.visible
    readonly property var list_handle: list.visible ? list : null
    readonly property real list_height: Math.min(row_count, 5) * 48
    readonly property real list_scroll_range: Math.max(row_count * 48 - list_height, 0)
    // 0 or negative, as the rows move up.
    property real list_offset: 0
    readonly property string face_text: face_rows && current_index >= 0 && current_index < row_count
        && current_index < face_rows.length ? face_rows[current_index] : ""
    readonly property bool usable: input_enabled && row_count > 0

    opacity: input_enabled ? 1 : 0.38

    function choose(index) {
        current_index_edited(index)
        selected()
    }
    // Up and Down, on the drop-down and in its list.
    function step(delta) {
        choose(Math.max(0, Math.min(current_index + delta, row_count - 1)))
    }
    // The least move of `list_offset` that shows the current row, within the scroll range.
    function reveal_current() {
        const i = Math.max(current_index, 0)
        const top = -48 * i
        const bottom = list_height - 48 * (i + 1)
        list_offset = Math.max(-list_scroll_range, Math.min(0, Math.max(top, Math.min(bottom, list_offset))))
    }
    function open_list() {
        if (!usable)
            return
        if (list.visible)
            list.close()
        list.open()
        reveal_current()
    }
    function close_list() {
        list.close()
        focus_scope.forceActiveFocus()
    }

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 8
        color: touch.pressed || touch.containsMouse ? Theme.surface : Theme.background
        border.width: focus_scope.activeFocus || drop_down.open ? 2 : 1
        border.color: focus_scope.activeFocus || drop_down.open ? Theme.focus_outline : Theme.outline
        Behavior on color { animation: fill_animation }
        ColorAnimation {
            id: fill_animation
            objectName: "fill_animation"
            duration: Theme.anim_ease_in_out_120ms.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Theme.anim_ease_in_out_120ms.curve
        }
        Accessible.role: Accessible.ComboBox
        Accessible.name: drop_down.accessible_label
        Accessible.description: drop_down.face_text
        Accessible.focusable: false
        // Qt 6.4 has no expand action: the press action stands in for it.
        Accessible.onPressAction: drop_down.open_list()

        PlainText {
            objectName: "face_text"
            x: 16
            width: parent.width - 52
            height: 48
            text: drop_down.face_text
            font.pixelSize: 16
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: Theme.on_surface
            Accessible.ignored: true
        }
        Shape {
            objectName: "chevron"
            x: parent.width - 36
            y: 12
            width: 24
            height: 24
            ShapePath {
                strokeColor: Theme.on_surface
                strokeWidth: 2.5
                fillColor: "transparent"
                startX: 7; startY: 9.5
                PathLine { x: 12; y: 14.5 }
                PathLine { x: 17; y: 9.5 }
            }
        }
        Item {
            id: focus_scope
            objectName: "focus_scope"
            anchors.fill: parent
            activeFocusOnTab: true
            Keys.onPressed: (event) => {
                event.accepted = false
                if (!drop_down.usable)
                    return
                if (KeyInput.is_up(event)) {
                    drop_down.step(-1)
                    event.accepted = true
                } else if (KeyInput.is_down(event)) {
                    drop_down.step(1)
                    event.accepted = true
                } else if (KeyInput.is_return(event)) {
                    drop_down.open_list()
                    event.accepted = true
                }
            }
            MouseArea {
                id: touch
                objectName: "touch"
                anchors.fill: parent
                enabled: drop_down.usable
                hoverEnabled: true
                onClicked: {
                    focus_scope.forceActiveFocus(Qt.MouseFocusReason)
                    drop_down.open_list()
                }
            }
        }
    }

    DropDownList {
        id: list
        drop_down: drop_down
    }
}
