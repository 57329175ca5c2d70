import QtQuick
import QtQuick.Controls.Basic

// The stock text field as the pages place it. Its placeholder is a Text in automatic format,
// which would take markup as rich text; the field makes it plain like every other text here
// (PlainText). It reports `text_edited` for every change that did not come from `linked_text`:
// typing, deleting, cutting, pasting and the accessible set-value (which writes `text` and so
// bypasses the stock field's own textEdited).
TextField {
    id: field

    // The host's value; a write from the host shows without any report.
    property string linked_text: ""

    signal text_edited(string value)

    Binding {
        target: field
        property: "text"
        value: field.linked_text
    }
    onTextChanged: {
        if (text !== linked_text)
            text_edited(text)
    }

    Component.onCompleted: {
        for (let i = 0; i < field.children.length; ++i) {
            if (field.children[i].textFormat !== undefined)
                field.children[i].textFormat = Text.PlainText
        }
    }
}
