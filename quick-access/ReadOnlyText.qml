import QtQuick
import Vorn.QuickAccess

// The diagnostics page's read-only texts: plain, wrapped (at word boundaries, inside a word only
// when it is wider than the line), selectable by pointer and keyboard, with a 2 px cursor. It
// shows `source_text` until an accessible set-value replaces its text; it keeps that text from
// then on, until it is created again.
TextEdit {
    id: edit

    property string source_text: ""
    property bool replaced: false

    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    wrapMode: TextEdit.Wrap
    cursorDelegate: Rectangle {
        width: 2
        color: edit.color
        visible: edit.activeFocus
    }
    Binding on text {
        value: edit.source_text
        when: !edit.replaced
        restoreMode: Binding.RestoreNone
    }
    onTextChanged: if (text !== source_text) replaced = true

    Accessible.role: Accessible.EditableText
    Accessible.readOnly: true
}
