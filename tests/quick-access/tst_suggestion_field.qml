import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Vorn.QuickAccess

// SuggestionField on its own, hosted as a page hosts it: its text linked to a host property,
// a second field after it to take the focus on Tab.
TestCase {
    id: test_case
    name: "SuggestionField"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: host_component
        Item {
            property string linked: ""
            property int edits: 0
            property string text_at_edit: ""
            readonly property alias field: field
            readonly property alias next: next
            width: 384
            height: 100
            SuggestionField {
                id: field
                x: 10
                width: 200
                height: 48
                text: parent.linked
                onText_edited: (value) => parent.linked = value
                onEdited: {
                    parent.edits += 1
                    parent.text_at_edit = parent.linked
                }
            }
            TextField {
                id: next
                y: 50
            }
        }
    }

    property var window
    property var host

    function init() {
        Theme.animations_enabled = false
        window = createTemporaryObject(root_component, test_case, { active_page: -1 })
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
        host = createTemporaryObject(host_component, window.contentItem)
    }

    function inner() { return findChild(host.field, "text_field") }
    function hint() { return findChild(host.field, "hint_slot").item }

    function focus_field() {
        mouseClick(inner(), 20, 24)
        verify(inner().activeFocus)
    }

    function test_typing_deleting_and_pasting_report_after_the_link_and_host_writes_do_not() {
        focus_field()
        keyClick(Qt.Key_3)
        compare(host.linked, "3")
        compare(host.edits, 1)
        compare(host.text_at_edit, "3", "the host holds the new text when edited fires")
        keyClick(Qt.Key_8)
        keyClick(Qt.Key_Backspace)
        compare(host.linked, "3")
        compare(host.edits, 3)
        inner().selectAll()
        inner().cut()
        compare(host.linked, "")
        inner().insert(0, "12")
        compare(host.linked, "12")
        compare(host.edits, 5)
        host.linked = "1920"
        compare(inner().text, "1920")
        compare(host.edits, 5, "a write from the host is no edit")
    }

    function test_only_digits_can_be_typed() {
        focus_field()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Period)
        keyClick(Qt.Key_Minus)
        keyClick(Qt.Key_5)
        compare(host.linked, "5")
    }

    function test_tab_data() {
        return [
            { tag: "suggestion and completion", text: "38", suggestion: "3840", completion: "40", result: "3840", edits: 1 },
            { tag: "suggestion equal to the text", text: "3840", suggestion: "3840", completion: "", result: "3840", edits: 1 },
            { tag: "suggestion without completion", text: "7", suggestion: "1920", completion: "", result: "1920", edits: 1 },
            { tag: "no suggestion", text: "38", suggestion: "", completion: "", result: "38", edits: 0 },
        ]
    }

    function test_tab(data) {
        host.linked = data.text
        host.field.suggestion = data.suggestion
        host.field.completion = data.completion
        focus_field()
        keyClick(Qt.Key_Tab)
        compare(host.linked, data.result)
        compare(inner().text, data.result)
        compare(host.edits, data.edits)
        verify(host.next.activeFocus, "Tab is never consumed")
    }

    function test_hint_starts_where_the_typed_text_ends() {
        host.field.suggestion = "3840"
        host.field.completion = "40"
        compare(hint(), null, "no hint without focus")
        focus_field()
        host.linked = "38"
        verify(hint() !== null)
        const inset = inner().leftPadding
        const typed = findChild(host.field, "measure_text").implicitWidth
        verify(typed > 0)
        compare(hint().x, inset + typed)
        // Where the field itself draws the end of its text.
        fuzzyCompare(hint().x, inner().positionToRectangle(2).x + inset, 1)
        compare(hint().width, 200 - typed - 56)
        compare(hint().opacity, 0.55)
        compare(findChild(hint(), "hint_text").text, "40")
        // Longer text moves it on; none is drawn once the text leaves no room.
        host.linked = "3888"
        verify(hint().x > inset + typed)
        host.field.width = 90
        verify(!hint().visible)
        host.field.completion = ""
        compare(hint(), null)
    }

    function test_hint_needs_focus_and_a_completion() {
        host.field.suggestion = "3840"
        host.field.completion = ""
        focus_field()
        compare(hint(), null)
        host.field.completion = "840"
        verify(hint() !== null)
        host.next.forceActiveFocus()
        compare(hint(), null)
    }

    function test_accessible_description_follows_the_suggestion() {
        host.field.accessible_label = "Reference display width in pixels"
        compare(inner().Accessible.name, "Reference display width in pixels")
        compare(inner().Accessible.description, "")
        host.field.suggestion = "3840"
        compare(inner().Accessible.description, "Suggested 3840. Press Tab to accept.")
    }
}
