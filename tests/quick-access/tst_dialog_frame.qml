import QtQuick
import QtTest
import Vorn.QuickAccess

// DialogFrame's colours in both schemes, its state layer and its click.
TestCase {
    id: test_case
    name: "DialogFrame"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: frame_component
        DialogFrame {
            property int clicks: 0
            x: 20
            y: 20
            text: "Remove"
            accessible_label: "Remove group"
            onClicked: clicks += 1
        }
    }

    property var window

    function init() {
        Theme.animations_enabled = false
        window = createTemporaryObject(root_component, test_case, { active_page: -1 })
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function cleanup() {
        ColorScheme.scheme = ColorScheme.NotReported
    }

    function rgb(red, green, blue) {
        return Qt.rgba(red / 255, green / 255, blue / 255, 1)
    }

    function test_colours_data() {
        return [
            { tag: "plain, light", scheme: ColorScheme.Light, destructive: false, fill: rgb(255, 251, 254), content: rgb(28, 27, 31) },
            { tag: "plain, dark", scheme: ColorScheme.Dark, destructive: false, fill: rgb(28, 27, 31), content: rgb(230, 225, 229) },
            { tag: "destructive, light", scheme: ColorScheme.Light, destructive: true, fill: rgb(255, 218, 214), content: rgb(65, 0, 2) },
            { tag: "destructive, dark", scheme: ColorScheme.Dark, destructive: true, fill: rgb(147, 0, 10), content: rgb(255, 218, 214) },
        ]
    }

    function test_colours(data) {
        ColorScheme.scheme = data.scheme
        const frame = createTemporaryObject(frame_component, window.contentItem, { destructive: data.destructive })
        verify(Qt.colorEqual(frame.color, data.fill), String(frame.color))
        verify(Qt.colorEqual(findChild(frame, "label").color, data.content))
        verify(Qt.colorEqual(findChild(frame, "layer").color, data.content))
        // The host flips it while shown: everything recolours at once.
        frame.destructive = !data.destructive
        verify(!Qt.colorEqual(frame.color, data.fill))
        verify(!Qt.colorEqual(findChild(frame, "label").color, data.content))
    }

    function test_geometry_and_label() {
        const frame = createTemporaryObject(frame_component, window.contentItem)
        compare(Qt.size(frame.width, frame.height), Qt.size(96, 48))
        compare(frame.radius, 20)
        const label = findChild(frame, "label")
        compare(Qt.rect(label.x, label.y, label.width, label.height), Qt.rect(0, 0, 96, 48))
        compare(label.font.pixelSize, 14)
        compare(label.font.weight, Font.Medium)
        compare(label.horizontalAlignment, Text.AlignHCenter)
        compare(label.verticalAlignment, Text.AlignVCenter)
        frame.width = 140
        compare(findChild(frame, "touch_area").width, 140)
        compare(findChild(frame, "layer").width, 140)
        compare(label.width, 140)
    }

    function test_state_layer_and_click() {
        const frame = createTemporaryObject(frame_component, window.contentItem)
        const layer = findChild(frame, "state_layer")
        compare(layer.opacity, 0)
        mouseMove(frame, 48, 24)
        compare(layer.opacity, 0.08)
        mousePress(frame, 48, 24)
        compare(layer.opacity, 0.12)
        mouseRelease(frame, 48, 24)
        compare(layer.opacity, 0.08)
        compare(frame.clicks, 1)
        mouseMove(frame, 200, 200)
        compare(layer.opacity, 0)
    }

    function test_takes_no_focus_and_no_keys() {
        const frame = createTemporaryObject(frame_component, window.contentItem)
        mouseClick(frame, 48, 24)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(frame.clicks, 1)
        verify(!frame.activeFocus)
    }
}
