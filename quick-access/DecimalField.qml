import QtQuick

// A stock text field for a decimal number (inches, hertz).
PlainTextField {
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    validator: RegularExpressionValidator { regularExpression: /[0-9]*[.]?[0-9]*/ }
}
