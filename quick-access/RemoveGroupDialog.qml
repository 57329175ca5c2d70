import QtQuick
import Vorn.QuickAccess
import "box_layout.js" as BoxLayout

// Asks before a mapping group is removed. It covers the window, leaves the page unshaded and
// closes by reporting -1 for `group_index`, which the host writes to the root; Remove first
// reports the index through `confirmed`, so its handler still sees it. Nothing is animated.
FocusScope {
    id: dialog

    objectName: "RemoveGroupDialog"
    width: 384
    height: 544

    property int group_index: -1

    signal group_index_edited(int index)
    signal confirmed(int group_index)

    function close() {
        group_index_edited(-1)
    }

    Keys.onPressed: (event) => {
        event.accepted = KeyInput.is_escape(event)
        if (event.accepted) close()
    }

    Rectangle {
        objectName: "scrim"
        anchors.fill: parent
        color: Qt.rgba(102 / 255, 0, 0, 0)

        MouseArea {
            objectName: "scrim_touch_area"
            anchors.fill: parent
            onClicked: dialog.close()
        }

        Rectangle {
            id: card
            objectName: "card"
            x: (dialog.width - 320) / 2
            y: (dialog.height - 184) / 2
            width: 320
            height: 184
            radius: 28
            border.width: 1
            border.color: Theme.outline
            color: Theme.background

            // Title, body and buttons: 20 + 28 + 8 + 52 + 8 + 48 + 20 fill the card exactly.
            readonly property var rows: BoxLayout.solve(height, 8, 20, 20, [28, 52, 48])

            // Takes the clicks on the card, so they do not reach the scrim.
            MouseArea {
                objectName: "card_touch_area"
                anchors.fill: parent
            }
            PlainText {
                objectName: "title"
                x: 20
                y: card.rows[0].pos
                width: card.width - 40
                height: card.rows[0].size
                text: "Remove mapping group?"
                font.pixelSize: 22
                font.weight: Font.Medium
                verticalAlignment: Text.AlignVCenter
                color: Theme.on_surface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.focusable: false
            }
            PlainText {
                objectName: "body"
                x: 20
                y: card.rows[1].pos
                width: card.width - 40
                height: card.rows[1].size
                // Wraps inside its fixed box; a longer text is not given more room.
                text: "Its target, sizing and stream settings will be discarded."
                font.pixelSize: 14
                wrapMode: Text.WordWrap
                color: Theme.on_surface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.focusable: false
            }
            Item {
                id: button_row
                objectName: "button_row"
                x: 20
                y: card.rows[2].pos
                width: card.width - 40
                height: card.rows[2].size

                readonly property var cells: BoxLayout.solve(width, 8, 0, 0, [BoxLayout.free, 96, 96])

                Item {
                    objectName: "spacer"
                    x: button_row.cells[0].pos
                    width: button_row.cells[0].size
                    height: button_row.height
                }
                DialogFrame {
                    objectName: "cancel_button"
                    x: button_row.cells[1].pos
                    width: button_row.cells[1].size
                    text: "Cancel"
                    accessible_label: "Cancel removing mapping group"
                    onClicked: dialog.close()
                }
                DialogFrame {
                    objectName: "remove_button"
                    x: button_row.cells[2].pos
                    width: button_row.cells[2].size
                    text: "Remove"
                    accessible_label: "Confirm removing mapping group"
                    destructive: true
                    onClicked: {
                        const index = dialog.group_index
                        dialog.confirmed(index)
                        dialog.close()
                    }
                }
            }
        }
    }
}
