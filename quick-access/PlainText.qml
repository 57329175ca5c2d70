import QtQuick

// The module's rule: a text that shows a root string (names, statuses, notices, records,
// errors) is a PlainText. Qt's Text would otherwise take markup in that string as rich text.
Text {
    textFormat: Text.PlainText
}
