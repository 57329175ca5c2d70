import QtQuick
import QtTest
import Vorn.QuickAccess

// A root string with markup shows literally: tags, entities and all.
TestCase {
    id: test_case
    name: "PlainText"
    when: windowShown

    readonly property string fixture: "<b>Couldn\u2019t</b> start &amp; <i>stop</i><br>mapping"

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: text_component
        PlainText {}
    }
    TextMetrics {
        id: literal
    }

    function test_markup_in_a_root_string_shows_literally() {
        const window = createTemporaryObject(root_component, test_case)
        window.notice_text = fixture
        window.show()
        const text = createTemporaryObject(text_component, window.contentItem, { text: Qt.binding(() => window.notice_text) })
        compare(text.lineCount, 1)
        literal.font = text.font
        literal.text = fixture
        fuzzyCompare(text.implicitWidth, literal.advanceWidth, 1)
    }
}
