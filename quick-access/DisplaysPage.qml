import QtQuick
import Vorn.QuickAccess

// The displays page: one card per display to correct its diagonal, aspect ratio and refresh
// rate. It holds nothing of its own: the rows are the root's model, which the cards write into,
// and every action is a callback. The page root is the key scope: Escape that no element took
// closes the page.
Item {
    id: page
    objectName: "DisplaysPage"
    width: 384
    height: 544

    property QtObject display_rows: null
    property string error_text: ""
    property bool edits_locked: false
    property bool can_save: false

    signal close_displays()
    signal reread_displays()
    signal save_display_settings()
    signal edit_display_override(string text, int row, int aspect_index)
    signal reset_display_override(int row)
    signal edit_display_refresh(int row, string text)

    readonly property bool has_error: error_text !== ""
    // The error line's wrapped height; the list gives up that much and one gap.
    readonly property real error_height: error_slot.item ? error_slot.item.implicitHeight : 0
    readonly property real list_height:
        height - 16 - 48 - 8 - 8 - 48 - 16 - (has_error ? error_height + 8 : 0)

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (KeyInput.is_escape(event)) {
            page.close_displays()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        objectName: "page_background"
        anchors.fill: parent
        color: Theme.background

        MouseArea {
            anchors.fill: parent
            onPressed: page.forceActiveFocus(Qt.MouseFocusReason)
        }

        Item {
            objectName: "header_row"
            x: 16
            y: 16
            width: parent.width - 32
            height: 48
            BackButton {
                objectName: "back_button"
                width: 80
                height: 48
                accessible_label: "Back to mapping group"
                onActivated: page.close_displays()
            }
            PlainText {
                objectName: "title_text"
                x: 88
                width: parent.width - 88
                height: 48
                text: "Displays"
                font.pixelSize: 22
                font.weight: Font.Medium
                verticalAlignment: Text.AlignVCenter
                color: Theme.on_surface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        FixedScrollView {
            id: display_list
            objectName: "display_list"
            x: 16
            y: 72
            width: parent.width - 32
            height: Math.max(50, page.list_height)
            content_width: flickable.width
            content_height: Math.max(flickable.height, list_column.minimum_height)

            Item {
                id: list_column
                objectName: "list_column"
                // Fixed 184 px cards 8 apart, then the notice; `list_end` takes what is left.
                readonly property int row_count: override_rows.count
                readonly property real rows_height: row_count > 0 ? row_count * (184 + 8) - 8 : 0
                readonly property real minimum_height: rows_height
                    + (no_displays_notice.item ? no_displays_notice.item.implicitHeight : 0)
                width: display_list.content_width
                height: display_list.content_height

                Repeater {
                    id: override_rows
                    objectName: "override_rows"
                    model: page.display_rows
                    delegate: DisplayOverrideRow {
                        y: index * (184 + 8)
                        width: list_column.width
                        edits_locked: page.edits_locked
                        onEdit_display_override: (text, row, aspect_index) =>
                            page.edit_display_override(text, row, aspect_index)
                        onReset_display_override: (row) => page.reset_display_override(row)
                        onEdit_display_refresh: (row, text) => page.edit_display_refresh(row, text)
                    }
                }
                Loader {
                    id: no_displays_notice
                    objectName: "no_displays_notice"
                    active: list_column.row_count === 0
                    width: list_column.width
                    sourceComponent: NoDisplaysNotice {}
                }
                Item {
                    objectName: "list_end"
                    y: list_column.minimum_height
                    width: list_column.width
                    height: list_column.height - list_column.minimum_height
                }
            }
        }

        Loader {
            id: error_slot
            objectName: "displays_page_error"
            active: page.has_error
            x: 16
            y: parent.height - 16 - 48 - 8 - page.error_height
            width: parent.width - 32
            sourceComponent: DisplaysPageError {
                text: page.error_text
            }
        }

        Item {
            objectName: "footer_row"
            x: 16
            y: parent.height - 16 - 48
            width: parent.width - 32
            height: 48
            FilledButton {
                objectName: "reread_button"
                text: "Re-read"
                accessible_label: "Read display EDID again"
                enabled: !page.edits_locked
                onClicked: page.reread_displays()
            }
            Item {
                objectName: "footer_spacer"
                x: 104
                width: parent.width - 2 * 96 - 2 * 8
                height: 48
            }
            FilledButton {
                objectName: "save_button"
                x: parent.width - 96
                text: "Save"
                accessible_label: "Save display settings"
                primary_fill: true
                enabled: page.can_save && !page.edits_locked
                onClicked: page.save_display_settings()
            }
        }
    }
}
