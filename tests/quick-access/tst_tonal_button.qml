import QtQuick
import QtQuick.Layouts
import QtTest
import Vorn.QuickAccess

// TonalButton's looks in every state and scheme, read from its items, and its size limits.
TestCase {
    id: test_case
    name: "TonalButton"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: button_component
        TonalButton {
            property int clicks: 0
            x: 20
            y: 20
            width: 200
            text: "Start mapping"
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

    function test_looks_data() {
        return [
            { tag: "enabled, light", scheme: ColorScheme.Light, enabled: true, fill: rgb(79, 55, 139), fill_opacity: 1, content: rgb(234, 221, 255), content_opacity: 1 },
            { tag: "enabled, dark", scheme: ColorScheme.Dark, enabled: true, fill: rgb(79, 55, 139), fill_opacity: 1, content: rgb(234, 221, 255), content_opacity: 1 },
            { tag: "disabled, light", scheme: ColorScheme.Light, enabled: false, fill: rgb(28, 27, 31), fill_opacity: 0.12, content: rgb(30, 25, 43), content_opacity: 0.38 },
            { tag: "disabled, dark", scheme: ColorScheme.Dark, enabled: false, fill: rgb(230, 225, 229), fill_opacity: 0.12, content: rgb(232, 222, 248), content_opacity: 0.38 },
        ]
    }

    function test_looks(data) {
        ColorScheme.scheme = data.scheme
        const button = createTemporaryObject(button_component, window.contentItem, { enabled: data.enabled })
        const fill = findChild(button, "fill")
        verify(Qt.colorEqual(fill.color, data.fill), String(fill.color))
        compare(fill.radius, 20)
        compare(findChild(button, "fill_layer").opacity, data.fill_opacity)
        const label = findChild(button, "label")
        verify(Qt.colorEqual(label.color, data.content), String(label.color))
        compare(label.opacity, data.content_opacity)
        compare(findChild(button, "layer").radius, 20)
        compare(Qt.size(button.width, button.height), Qt.size(200, 48))
    }

    function test_disabled_ignores_pointer_and_keys() {
        const button = createTemporaryObject(button_component, window.contentItem, { enabled: false })
        mouseClick(button, 100, 24)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        compare(button.clicks, 0)
        button.enabled = true
        mouseClick(button, 100, 24)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        compare(button.clicks, 2)
    }

    function test_content_row_is_padded_by_24() {
        const button = createTemporaryObject(button_component, window.contentItem)
        const label = findChild(button, "label")
        const origin = label.mapToItem(button, 0, 0)
        compare(origin.x, 24)
        compare(label.width, 200 - 48)
    }

    function test_a_layout_never_makes_it_narrower_than_its_content_data() {
        return [
            { tag: "empty label", text: "" },
            { tag: "short label", text: "Go" },
            { tag: "long label", text: "Stop and restore every window" },
        ]
    }

    function test_a_layout_never_makes_it_narrower_than_its_content(data) {
        const row = createTemporaryQmlObject(
            "import QtQuick; import QtQuick.Layouts; import Vorn.QuickAccess; " +
            "RowLayout { width: 10; height: 48; TonalButton { Layout.fillWidth: true } }",
            window.contentItem)
        const button = row.children[0]
        button.text = data.text
        const label = findChild(button, "label")
        const content = label ? label.implicitWidth + 48 : 48
        tryVerify(() => button.width >= Math.max(40, content), 1000, String(button.width))
        compare(button.height, 48)
        compare(findChild(button, "label_part").item !== null, data.text !== "")
    }

    function test_accessible_label_defaults_to_the_text() {
        const button = createTemporaryObject(button_component, window.contentItem)
        compare(button.accessible_label, "Start mapping")
        button.text = "Stop"
        compare(button.accessible_label, "Stop")
        button.accessible_label = "Stop mapping and restore windows"
        compare(button.accessible_label, "Stop mapping and restore windows")
    }
}
