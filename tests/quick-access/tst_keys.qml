import QtQuick
import QtTest
import Vorn.QuickAccess

// Keys reach the focused element of the activated window; KeyInput tells them apart by key,
// because Qt gives Return the text "\r" where the pages' rules speak of "\n".
TestCase {
    id: test_case
    name: "KeyInput"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: probe_component
        Item {
            property string seen: ""
            anchors.fill: parent
            focus: true
            Keys.onPressed: (event) => {
                seen = KeyInput.is_activation(event) ? "activation"
                     : KeyInput.is_escape(event) ? "escape"
                     : KeyInput.is_up(event) ? "up"
                     : KeyInput.is_down(event) ? "down" : "other"
                event.accepted = true
            }
        }
    }

    property var probe

    function init() {
        const window = createTemporaryObject(root_component, test_case)
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
        probe = createTemporaryObject(probe_component, window.contentItem)
        probe.forceActiveFocus()
        tryVerify(() => probe.activeFocus)
    }

    function test_key_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, modifiers: Qt.NoModifier, seen: "activation" },
            { tag: "keypad Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, seen: "activation" },
            { tag: "Space", key: Qt.Key_Space, modifiers: Qt.NoModifier, seen: "activation" },
            { tag: "Escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier, seen: "escape" },
            { tag: "Up", key: Qt.Key_Up, modifiers: Qt.NoModifier, seen: "up" },
            { tag: "Down", key: Qt.Key_Down, modifiers: Qt.NoModifier, seen: "down" },
            { tag: "letter n", key: Qt.Key_N, modifiers: Qt.NoModifier, seen: "other" },
            { tag: "Tab", key: Qt.Key_Tab, modifiers: Qt.NoModifier, seen: "other" },
        ]
    }

    function test_key(data) {
        keyClick(data.key, data.modifiers)
        compare(probe.seen, data.seen)
    }
}
