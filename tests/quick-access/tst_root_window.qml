import QtQuick
import QtTest
import Vorn.QuickAccess

TestCase {
    id: test_case
    name: "RootWindow"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }

    property var window

    function init() {
        Theme.animations_enabled = false
        ColorScheme.scheme = ColorScheme.NotReported
        window = createTemporaryObject(root_component, test_case)
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
    }

    function test_fixed_frameless_panel_kept_above() {
        compare(window.title, "VORN Quick Access")
        compare(Qt.size(window.width, window.height), Qt.size(384, 544))
        compare(Qt.size(window.minimumWidth, window.minimumHeight), Qt.size(384, 544))
        compare(Qt.size(window.maximumWidth, window.maximumHeight), Qt.size(384, 544))
        verify(window.flags & Qt.FramelessWindowHint)
        verify(window.flags & Qt.WindowStaysOnTopHint)
    }

    function test_a_resize_request_leaves_the_size() {
        window.width = 500
        window.height = 300
        wait(0)
        compare(Qt.size(window.width, window.height), Qt.size(384, 544))
    }

    function test_a_page_fills_the_window() {
        const page = findChild(window.contentItem, "MappingPage")
        verify(page)
        const origin = page.mapToItem(window.contentItem, 0, 0)
        compare(Qt.point(origin.x, origin.y), Qt.point(0, 0))
        compare(Qt.size(page.width, page.height), Qt.size(384, 544))
    }

    function test_background_is_drawn_in_the_scheme_data() {
        return [
            { tag: "dark", scheme: ColorScheme.Dark, colour: Qt.rgba(42 / 255, 40 / 255, 45 / 255, 1) },
            { tag: "light", scheme: ColorScheme.Light, colour: Qt.rgba(248 / 255, 243 / 255, 249 / 255, 1) },
            { tag: "not reported", scheme: ColorScheme.NotReported, colour: Qt.rgba(248 / 255, 243 / 255, 249 / 255, 1) },
        ]
    }

    function test_background_is_drawn_in_the_scheme(data) {
        ColorScheme.scheme = data.scheme
        const image = grabImage(window.contentItem)
        verify(Qt.colorEqual(image.pixel(10, 10), data.colour), String(image.pixel(10, 10)))
        verify(Qt.colorEqual(image.pixel(383, 543), data.colour))
    }

    function test_stock_widgets_take_their_palette_from_the_scheme_data() {
        return [
            { tag: "dark", scheme: ColorScheme.Dark, text: Qt.rgba(230 / 255, 225 / 255, 229 / 255, 1), base: Qt.rgba(28 / 255, 27 / 255, 31 / 255, 1) },
            { tag: "light", scheme: ColorScheme.Light, text: Qt.rgba(28 / 255, 27 / 255, 31 / 255, 1), base: Qt.rgba(255 / 255, 251 / 255, 254 / 255, 1) },
        ]
    }

    function test_stock_widgets_take_their_palette_from_the_scheme(data) {
        const field = createTemporaryQmlObject("import QtQuick.Controls.Basic; TextField { text: \"24\" }", window.contentItem)
        ColorScheme.scheme = data.scheme
        verify(Qt.colorEqual(field.color, data.text), String(field.color))
        verify(Qt.colorEqual(field.palette.base, data.base), String(field.palette.base))
        compare(field.font.family, "Roboto")
    }

    function test_texts_default_to_roboto() {
        const text = createTemporaryQmlObject("import QtQuick; Text { text: \"Stopped\" }", window.contentItem)
        compare(text.font.family, "Roboto")
        verify(text.fontInfo.family === "Roboto", text.fontInfo.family)
    }
}
