import QtQuick
import QtTest
import Vorn.QuickAccess

// FixedScrollView: its visible area, bars shown only while their direction scrolls, and the
// wheel over a bar.
TestCase {
    id: test_case
    name: "FixedScrollView"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: view_component
        FixedScrollView {
            width: 200
            height: 100
            content_width: 188
            content_height: 388
            Item { width: 188; height: 388 }
        }
    }

    property var window
    property var view

    function init() {
        window = createTemporaryObject(root_component, test_case, { active_page: -1 })
        window.show()
        tryCompare(window, "visible", true)
        view = createTemporaryObject(view_component, window.contentItem)
    }

    function test_visible_area_and_bars() {
        const flickable = view.flickable
        compare(Qt.size(flickable.width, flickable.height), Qt.size(188, 88))
        const vertical = findChild(view, "vertical_scroll_bar")
        const horizontal = findChild(view, "horizontal_scroll_bar")
        verify(vertical.visible, "taller content scrolls")
        verify(!horizontal.visible, "content as wide as the area does not")
        compare(Qt.rect(vertical.x, vertical.y, vertical.width, vertical.height), Qt.rect(188, 0, 8, 88))
        view.content_height = 88
        verify(!vertical.visible)
    }

    function test_wheel_over_a_bar_data() {
        return [
            { tag: "down a step", start: 0, delta: -120, y: 120, consumed: true },
            { tag: "clamped at the end", start: 250, delta: -120, y: 300, consumed: true },
            { tag: "at the start, still consumed", start: 0, delta: 120, y: 0, consumed: true },
            { tag: "a zero step passes", start: 50, delta: 0, y: 50, consumed: false },
        ]
    }

    function test_wheel_over_a_bar(data) {
        view.flickable.contentY = data.start
        let passed = 0
        const spy = Qt.createQmlObject('import QtQuick; MouseArea { anchors.fill: parent; z: -1 }', window.contentItem)
        spy.wheel.connect(() => passed += 1)
        const bar = findChild(view, "vertical_scroll_bar")
        // A vertical step only: the vertical bar reads that component.
        mouseWheel(bar, 4, 40, 0, data.delta)
        compare(view.flickable.contentY, data.y)
        compare(passed, data.consumed ? 0 : 1)
        spy.destroy()
    }
}
