import QtQuick
import Vorn.QuickAccess

// The diagnostics page's last recorded error: a tinted card with the title over a small,
// selectable, read-only message that the wheel and the bar scroll (never the keyboard cursor).
// Qt's software renderer has no rounded clip: the message is clipped to the rectangle inside the
// card's 12 px padding, so no content reaches the rounded corners.
Rectangle {
    id: panel
    objectName: "LastErrorPanel"

    property string message: ""

    height: 88
    radius: 12
    color: Theme.error_container

    PlainText {
        objectName: "last_error_title"
        x: 12
        y: 12
        width: panel.width - 24
        height: 20
        text: "Last recorded error"
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Theme.on_error_container
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    FixedScrollView {
        id: last_error_scroll
        objectName: "last_error_scroll"
        x: 12
        y: 36
        width: panel.width - 24
        height: 50
        draggable: false
        bar_fade: Theme.anim_ease_250ms
        content_width: flickable.width
        content_height: Math.max(flickable.height, last_error_message.implicitHeight)

        ReadOnlyText {
            id: last_error_message
            objectName: "last_error_message"
            // A short message sits in the middle of the visible area.
            y: (last_error_scroll.content_height - implicitHeight) / 2
            width: last_error_scroll.content_width
            height: implicitHeight
            source_text: panel.message
            font.pixelSize: 12
            color: Theme.on_error_container
            selectedTextColor: Theme.error_container
            selectionColor: Theme.on_error_container
            Accessible.name: "Last recorded error. Scroll to read the full message."
        }
    }
}
