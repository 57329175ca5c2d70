pragma Singleton
import QtQuick

// Key tests for the pages. Qt reports Return with the text "\r" and keypad Enter with "\r" or
// "\n" depending on the platform, so keys are compared by code, never by text.
QtObject {
    function is_activation(event) {
        return is_return(event) || event.key === Qt.Key_Space
    }
    // Return alone: a drop-down opens on it, Space passes.
    function is_return(event) {
        return event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
    function is_escape(event) {
        return event.key === Qt.Key_Escape
    }
    function is_up(event) {
        return event.key === Qt.Key_Up
    }
    function is_down(event) {
        return event.key === Qt.Key_Down
    }
}
