import QtQuick
import QtQuick.Controls.Basic
import Vorn.QuickAccess

// The diagnostics page: the last recorded error, the recent records as selectable read-only
// text, the log's location and a notice line, and the button that opens the log folder. It
// shows what the UI layer loaded when the page was opened; Escape that no element took closes it.
Item {
    id: page
    objectName: "DiagnosticsPage"
    width: 384
    height: 544

    property string diagnostics_notice: ""
    property string log_path_text: ""
    property string last_error_text: ""
    property string diagnostic_records_text: "No diagnostic records are available."

    signal close_diagnostics()
    signal open_log_folder()

    readonly property bool has_notice: diagnostics_notice !== ""
    readonly property string log_file_label: "Log file " + log_path_text
    readonly property bool has_last_error: last_error_text !== ""
    // The page column: the panel's cell only while there is a last error; the notice's cell, and
    // the gaps around it, always.
    readonly property real notice_height: has_notice ? 18 : 0
    readonly property real activity_y: has_last_error ? 72 + 88 + 8 : 72
    readonly property real records_y: activity_y + 24 + 8
    readonly property real button_y: height - 16 - 48
    readonly property real notice_y: button_y - 8 - notice_height
    readonly property real records_height: Math.max(50, notice_y - 8 - records_y)

    // The records' offset that keeps the text cursor in view, from the cursor's y in the text.
    // It moves only when the cursor's top is above the visible area or less than 20 px above its
    // bottom edge.
    function keep_cursor_in_view(cursor_y) {
        const view = records_scroll_view.flickable
        const larger = (a, b) => isNaN(a) ? b : Math.max(a, b)
        const top = cursor_y + 8
        const offset = -view.contentY
        const visible = view.height
        const lowest = visible - view.contentHeight
        if (offset + top < 0)
            view.contentY = -Math.min(0, larger(lowest, -top))
        else if (offset + top > visible - 20)
            view.contentY = -Math.min(0, larger(lowest, visible - top - 20))
    }

    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        if (KeyInput.is_escape(event)) {
            page.close_diagnostics()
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
                accessible_label: "Back to quick access"
                onActivated: page.close_diagnostics()
            }
            PlainText {
                objectName: "title_text"
                x: 88
                width: parent.width - 88
                height: 48
                text: "Diagnostics"
                font.pixelSize: 22
                font.weight: Font.Medium
                verticalAlignment: Text.AlignVCenter
                color: Theme.on_surface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Loader {
            objectName: "last_error_panel"
            active: page.has_last_error
            x: 16
            y: 72
            width: parent.width - 32
            height: 88
            sourceComponent: LastErrorPanel {
                message: page.last_error_text
            }
        }

        Item {
            objectName: "activity_header"
            x: 16
            y: page.activity_y
            width: parent.width - 32
            height: 24
            PlainText {
                objectName: "activity_title"
                width: parent.width - 176 - 8
                height: 24
                text: "Recent activity"
                font.pixelSize: 14
                font.weight: Font.Medium
                verticalAlignment: Text.AlignVCenter
                color: Theme.on_surface
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PlainText {
                objectName: "log_path_label"
                x: parent.width - 176
                width: 176
                height: 24
                text: page.log_path_text
                font.pixelSize: 12
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: Theme.on_surface
                Accessible.role: Accessible.StaticText
                Accessible.name: page.log_file_label
            }
        }

        Rectangle {
            id: records_frame
            objectName: "records_frame"
            x: 16
            y: page.records_y
            width: parent.width - 32
            height: page.records_height
            radius: 4
            color: Theme.surface
            border.width: 1
            border.color: records_text.activeFocus ? Theme.focus_outline : Theme.outline

            // Qt's software renderer has no rounded clip: the records are clipped to the
            // rectangle inside the border, and their 8 px padding keeps them off the corners.
            Item {
                objectName: "records_clip"
                x: 1
                y: 1
                width: parent.width - 2
                height: parent.height - 2
                clip: true

                Item {
                    objectName: "records_context_menu"
                    x: -1
                    y: -1
                    width: records_frame.width
                    height: records_frame.height

                    FixedScrollView {
                        id: records_scroll_view
                        objectName: "records_scroll_view"
                        anchors.fill: parent
                        draggable: false
                        content_width: flickable.width
                        content_height: Math.max(flickable.height, records_text.implicitHeight + 16)

                        ReadOnlyText {
                            id: records_text
                            objectName: "records_text"
                            x: 8
                            y: 8
                            width: records_scroll_view.content_width - 16
                            height: records_scroll_view.content_height
                            source_text: page.diagnostic_records_text
                            // The context menu takes the focus; the selection it copies stays.
                            persistentSelection: true
                            font.family: "Cascadia Mono"
                            font.pixelSize: 12
                            color: Theme.on_surface
                            selectedTextColor: Theme.on_primary_container
                            selectionColor: Theme.primary_container
                            onCursorRectangleChanged: page.keep_cursor_in_view(cursorRectangle.y)
                            Accessible.name: "Recent diagnostic records. Text can be selected and copied."
                        }
                    }
                    // Only the secondary button: the text keeps every other press.
                    MouseArea {
                        objectName: "records_menu_area"
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onPressed: (mouse) => records_menu.popup()
                    }
                    Menu {
                        id: records_menu
                        objectName: "records_menu"
                        MenuItem {
                            objectName: "copy_item"
                            text: "Copy"
                            onTriggered: records_text.copy()
                        }
                        MenuItem {
                            objectName: "select_all_item"
                            text: "Select All"
                            onTriggered: records_text.selectAll()
                        }
                    }
                }
            }
        }

        Item {
            objectName: "notice_clip"
            clip: !page.has_notice
            PlainText {
                objectName: "notice_line"
                x: 16
                y: page.notice_y
                width: 352
                height: page.notice_height
                text: page.diagnostics_notice
                font.pixelSize: 12
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: Theme.error
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        TonalButton {
            objectName: "open_log_folder_button"
            x: 16
            y: page.button_y
            width: parent.width - 32
            text: "Open log folder"
            accessible_label: "Open the VORN diagnostic log folder"
            onClicked: page.open_log_folder()
        }
    }
}
