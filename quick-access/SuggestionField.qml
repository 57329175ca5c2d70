import QtQuick
import QtQuick.Controls.Basic
import Vorn.QuickAccess

// A whole number of pixels with a suggested value. The page passes the whole suggestion and the
// completion (what would follow the typed digits); while the field has focus the completion is
// drawn dimmed right after the typed text, and Tab puts the whole suggestion into the field.
Rectangle {
    id: field

    property string text: ""
    property string placeholder: ""
    property string accessible_label: ""
    property string suggestion: ""
    property string completion: ""

    // `text_edited` carries the new text for the host's link, `edited` follows it.
    signal text_edited(string value)
    signal edited()

    readonly property string suggestion_hint_text:
        suggestion !== "" ? "Suggested " + suggestion + ". Press Tab to accept." : ""
    readonly property bool completion_visible: text_field.activeFocus && completion !== ""
    readonly property real typed_width: measure_text.implicitWidth

    color: "transparent"
    implicitWidth: Math.max(120, text_field.implicitWidth)
    implicitHeight: Math.max(56, text_field.implicitHeight)

    function report(value) {
        text_edited(value)
        edited()
    }

    Item {
        objectName: "field_clip"
        anchors.fill: parent
        clip: true

        PlainTextField {
            id: text_field
            objectName: "text_field"
            anchors.fill: parent
            font.pixelSize: 16
            linked_text: field.text
            placeholderText: field.placeholder
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            Accessible.name: field.accessible_label
            Accessible.description: field.suggestion_hint_text
            onText_edited: (value) => field.report(value)
            // Tab is never consumed, so focus moves on after the suggestion is taken.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Tab && field.suggestion !== "") {
                    const value = field.suggestion
                    if (text === value) {
                        field.report(value)
                    } else {
                        text = value  // reported through text_edited
                    }
                }
                event.accepted = false
            }
        }
        // Mirrors the typed text at the field's font, so the hint starts where the text ends.
        PlainText {
            id: measure_text
            objectName: "measure_text"
            x: text_field.leftPadding
            width: implicitWidth
            height: 48
            text: text_field.text
            font: text_field.font
            verticalAlignment: Text.AlignVCenter
            color: "transparent"
            Accessible.ignored: true
        }
        Loader {
            objectName: "hint_slot"
            active: field.completion_visible
            sourceComponent: SuggestionHint {}
        }
    }

    component SuggestionHint: Item {
        objectName: "hint"
        readonly property real room: field.width - field.typed_width - 56
        x: text_field.leftPadding + field.typed_width
        width: Math.max(0, room)
        height: 48
        opacity: 0.55
        visible: room > 0
        clip: true
        PlainText {
            objectName: "hint_text"
            width: parent.width
            height: 48
            text: field.completion
            font: text_field.font
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            clip: true
            color: Theme.on_surface
            Accessible.ignored: true
        }
    }
}
