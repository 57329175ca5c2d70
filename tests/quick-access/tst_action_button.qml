import QtQuick
import QtTest
import Vorn.QuickAccess

// ActionButton driven by the pointer and the keyboard in the real root: its state layer, ripple,
// focus and keys.
TestCase {
    id: test_case
    name: "ActionButton"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    // The button inside a scope that records the keys it lets through, beside a focusable item
    // that holds the focus elsewhere.
    Component {
        id: fixture_component
        Item {
            property alias button: button
            property alias elsewhere: elsewhere
            property var passed_keys: []
            property int clicks: 0
            anchors.fill: parent
            Keys.onPressed: (event) => passed_keys.push(event.key)
            Item {
                id: elsewhere
                width: 10
                height: 10
                activeFocusOnTab: true
            }
            ActionButton {
                id: button
                x: 100
                y: 100
                width: 120
                height: 48
                border_radius: 20
                text: "Start"
                content_opacity: 1
                onClicked: clicks += 1
            }
        }
    }

    property var window
    property var fixture

    function init() {
        Theme.animations_enabled = false
        window = createTemporaryObject(root_component, test_case, { active_page: -1 })
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
        fixture = createTemporaryObject(fixture_component, window.contentItem)
        fixture.elsewhere.forceActiveFocus()
        tryVerify(() => fixture.elsewhere.activeFocus)
    }

    function cleanup() {
        Theme.animations_enabled = true
    }

    function part(name) {
        return findChild(fixture.button, name)
    }

    function test_settled_state_layer_opacity_data() {
        return [
            { tag: "pressed and hovered", press: true, hover: true, focus: false, enabled: true, opacity: 0.12 },
            { tag: "hovered and focused", press: false, hover: true, focus: true, enabled: true, opacity: 0.08 },
            { tag: "focused only", press: false, hover: false, focus: true, enabled: true, opacity: 0.12 },
            { tag: "none", press: false, hover: false, focus: false, enabled: true, opacity: 0 },
            { tag: "disabled with the pointer over it", press: true, hover: true, focus: true, enabled: false, opacity: 0 },
        ]
    }

    function test_settled_state_layer_opacity(data) {
        fixture.button.enabled = data.enabled
        if (data.focus) {
            keyClick(Qt.Key_Tab)
        }
        if (data.hover) {
            mouseMove(fixture.button, 60, 24)
        }
        if (data.press) {
            mousePress(fixture.button, 60, 24)
        }
        compare(part("state_layer").opacity, data.opacity)
        if (data.press) {
            mouseRelease(fixture.button, 60, 24)
        }
    }

    function test_a_click_leaves_the_focus_where_it_was() {
        mouseClick(fixture.button, 60, 24)
        compare(fixture.clicks, 1)
        verify(fixture.elsewhere.activeFocus)
    }

    function test_tab_focuses_and_every_activation_press_clicks() {
        keyClick(Qt.Key_Tab)
        verify(part("focus_scope").activeFocus)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(fixture.clicks, 2)
        // An auto-repeated key delivers presses without releases: each one counts, a release never.
        keyPress(Qt.Key_Space)
        keyPress(Qt.Key_Space)
        compare(fixture.clicks, 4)
        keyRelease(Qt.Key_Space)
        compare(fixture.clicks, 4)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Escape)
        compare(fixture.passed_keys, [Qt.Key_A, Qt.Key_Escape])
        compare(fixture.clicks, 4)
    }

    function test_disabled_takes_no_click_ripple_focus_or_key() {
        fixture.button.enabled = false
        mousePress(fixture.button, 60, 24)
        compare(part("ripple").diameter, 0)
        mouseRelease(fixture.button, 60, 24)
        keyClick(Qt.Key_Tab)
        verify(!part("focus_scope").activeFocus)
        part("focus_scope").forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(fixture.clicks, 0)
    }

    function test_ripple_grows_from_the_press_point_and_goes_at_release_data() {
        return [
            { tag: "centre", x: 60, y: 24 },
            { tag: "near a corner", x: 5, y: 40 },
        ]
    }

    function test_ripple_grows_from_the_press_point_and_goes_at_release(data) {
        const ripple = part("ripple")
        mousePress(fixture.button, data.x, data.y)
        fuzzyCompare(ripple.diameter, 2 * 1.4142 * 120, 1e-6)
        fuzzyCompare(ripple.x + ripple.width / 2, data.x, 1e-6)
        fuzzyCompare(ripple.y + ripple.height / 2, data.y, 1e-6)
        compare(ripple.radius, ripple.width / 2)
        mouseRelease(fixture.button, data.x, data.y)
        compare(ripple.diameter, 0)
    }

    function test_ripple_release_is_immediate_while_growing() {
        Theme.animations_enabled = true
        const ripple = part("ripple")
        mousePress(fixture.button, 60, 24)
        tryVerify(() => ripple.diameter > 0)
        verify(ripple.diameter < 2 * 1.4142 * 120)
        mouseRelease(fixture.button, 60, 24)
        compare(ripple.diameter, 0)
    }

    function test_the_label_part_exists_exactly_while_there_is_text() {
        const slot = part("label_part")
        verify(slot.item)
        compare(slot.item.text, "Start")
        fixture.button.text = ""
        compare(slot.item, null)
        mouseClick(fixture.button, 60, 24)
        compare(fixture.clicks, 1)
        fixture.button.text = "Stop"
        compare(slot.item.text, "Stop")
        compare(part("icon_part").item, null)
    }

    function test_label_is_medium_weight_and_centred_in_the_row() {
        fixture.button.padding_left = 24
        fixture.button.padding_right = 24
        const label = part("label")
        compare(label.font.weight, Font.Medium)
        compare(label.font.pixelSize, 14)
        compare(label.lineCount, 1)
        const origin = label.mapToItem(fixture.button, 0, 0)
        compare(Qt.rect(origin.x, origin.y, label.width, label.height), Qt.rect(24, 5, 72, 38))
        fuzzyCompare(fixture.button.implicitWidth, 48 + label.implicitWidth, 1)
    }

    function test_content_opacity_defaults_to_invisible() {
        const bare = createTemporaryQmlObject("import Vorn.QuickAccess; ActionButton { text: \"x\" }", window.contentItem)
        compare(bare.content_opacity, 0)
        compare(findChild(bare, "label").opacity, 0)
    }

    function test_layer_and_ripple_follow_the_scheme() {
        ColorScheme.scheme = ColorScheme.Dark
        verify(Qt.colorEqual(part("layer").color, Qt.rgba(230 / 255, 225 / 255, 229 / 255, 1)))
        verify(Qt.colorEqual(part("ripple").color, Qt.rgba(0, 0, 0, 1)))
        ColorScheme.scheme = ColorScheme.Light
        verify(Qt.colorEqual(part("layer").color, Qt.rgba(28 / 255, 27 / 255, 31 / 255, 1)))
        verify(Qt.colorEqual(part("ripple").color, Qt.rgba(1, 1, 1, 204 / 255)))
    }
}
