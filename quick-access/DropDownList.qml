import QtQuick
import QtQuick.Controls.Basic
import Vorn.QuickAccess

// The list a DropDown opens: a popup of the window, at most five 48 px rows visible, the rest
// scrolled to `list_offset`. It sits above its drop-down wherever that fits inside the window,
// else below it, else it is moved the least distance that keeps it inside.
Popup {
    id: list

    required property Item drop_down

    readonly property real rows_height: drop_down.list_height
    readonly property bool scrolls: drop_down.list_scroll_range > 0

    parent: drop_down
    x: 0
    width: drop_down.width
    height: rows_height + 8
    padding: 0
    modal: false
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    onAboutToShow: y = placement()

    // y relative to the drop-down.
    function placement() {
        const window_height = drop_down.Window.height
        const top = drop_down.mapToItem(null, 0, 0).y
        const above = top - height - 4
        if (above >= 0)
            return -height - 4
        const below = top + drop_down.height + 4
        if (below + height <= window_height)
            return drop_down.height + 4
        return Math.max(0, Math.min(above, window_height - height)) - top
    }

    background: Rectangle {
        objectName: "list_panel"
        radius: 12
        color: Theme.background
        border.width: 1
        border.color: Theme.outline
    }

    contentItem: Item {
        Item {
            id: list_focus
            objectName: "list_focus"
            anchors.fill: parent
            focus: true
            Keys.onPressed: (event) => {
                if (KeyInput.is_up(event) || KeyInput.is_down(event)) {
                    list.drop_down.step(KeyInput.is_up(event) ? -1 : 1)
                    list.drop_down.reveal_current()
                    event.accepted = true
                } else if (KeyInput.is_return(event) || KeyInput.is_escape(event)) {
                    list.drop_down.close_list()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
        }
        Item {
            id: list_clip
            objectName: "list_clip"
            width: list.width - (list.scrolls ? 18 : 8)
            height: list.rows_height
            x: (list.width - width) / 2
            y: 4
            clip: true
            Flickable {
                objectName: "list_viewport"
                anchors.fill: parent
                interactive: false
                contentHeight: rows.height
                contentY: -list.drop_down.list_offset
                Column {
                    id: rows
                    objectName: "list_rows"
                    width: list_clip.width
                    Repeater {
                        model: list.drop_down.model
                        delegate: DropDownListRow {}
                    }
                }
            }
        }
    }

    component DropDownListRow: Rectangle {
        id: row
        required property int index
        required property string modelData
        readonly property bool current: index === list.drop_down.current_index
        objectName: "row_" + index
        width: rows.width
        height: 48
        radius: 8
        color: current ? Theme.primary_container : row_touch.containsMouse ? Theme.surface : "transparent"
        PlainText {
            objectName: "row_text"
            x: 16
            width: parent.width - 32
            height: 48
            text: row.modelData
            font.pixelSize: 16
            verticalAlignment: Text.AlignVCenter
            color: row.current ? Theme.on_primary_container : Theme.on_surface
        }
        MouseArea {
            id: row_touch
            objectName: "row_touch"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                list.drop_down.choose(row.index)
                list.drop_down.close_list()
            }
        }
    }
}
