import QtQuick
import QtTest
import Vorn.QuickAccess

// The drop-down and its list on their own, hosted as a page hosts them (the index linked to a
// host property, selections counted).
TestCase {
    id: test_case
    name: "DropDown"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    Component {
        id: host_component
        Item {
            property int linked: 0
            property int selections: 0
            property int index_at_selection: -2
            property var rows: Choices.aspect_ratio_choices
            property int passed_keys: 0
            readonly property alias drop_down: drop_down
            anchors.fill: parent
            Keys.onPressed: passed_keys += 1
            DropDown {
                id: drop_down
                x: 20
                y: 300
                width: 180
                height: 48
                model: parent.rows
                current_index: parent.linked
                onCurrent_index_edited: (index) => parent.linked = index
                onSelected: {
                    parent.selections += 1
                    parent.index_at_selection = parent.linked
                }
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
    function cleanup() {
        ColorScheme.scheme = ColorScheme.NotReported
    }

    function rgb(red, green, blue) {
        return Qt.rgba(red / 255, green / 255, blue / 255, 1)
    }
    function list() { return host.drop_down.list_handle }
    function focus_drop_down() {
        findChild(host.drop_down, "focus_scope").forceActiveFocus()
    }

    function test_parts_sit_in_the_cell() {
        const d = host.drop_down
        const box = (name) => { const item = findChild(d, name); return Qt.rect(item.x, item.y, item.width, item.height) }
        compare(box("frame"), Qt.rect(0, 0, 180, 48))
        compare(box("face_text"), Qt.rect(16, 0, 128, 48))
        compare(box("chevron"), Qt.rect(144, 12, 24, 24))
        compare(box("focus_scope"), Qt.rect(0, 0, 180, 48))
        compare(box("touch"), Qt.rect(0, 0, 180, 48))
        compare(findChild(d, "face_text").text, "16:9")
        host.linked = 6
        compare(findChild(d, "face_text").text, "", "an index outside the model shows nothing")
        host.linked = -1
        compare(findChild(d, "face_text").text, "")
    }

    function test_keys_data() {
        return [
            { tag: "Up at 0", start: 0, key: Qt.Key_Up, index: 0, selections: 1, open: false },
            { tag: "Up at 3", start: 3, key: Qt.Key_Up, index: 2, selections: 1, open: false },
            { tag: "Down at 2", start: 2, key: Qt.Key_Down, index: 3, selections: 1, open: false },
            { tag: "Down at the last row", start: 5, key: Qt.Key_Down, index: 5, selections: 1, open: false },
            { tag: "Down from -1", start: -1, key: Qt.Key_Down, index: 0, selections: 1, open: false },
            { tag: "Up from -1", start: -1, key: Qt.Key_Up, index: 0, selections: 1, open: false },
            { tag: "Return opens", start: 2, key: Qt.Key_Return, index: 2, selections: 0, open: true },
            { tag: "Space passes", start: 2, key: Qt.Key_Space, index: 2, selections: 0, open: false },
        ]
    }

    function test_keys(data) {
        host.linked = data.start
        focus_drop_down()
        keyClick(data.key)
        compare(host.linked, data.index)
        compare(host.selections, data.selections)
        if (data.selections > 0)
            compare(host.index_at_selection, data.index, "the index is set before the selection fires")
        compare(host.drop_down.open, data.open)
    }

    function test_an_empty_model_ignores_clicks_keys_and_expand_and_keeps_its_look() {
        host.rows = []
        const d = host.drop_down
        const frame = findChild(d, "frame")
        const rest_color = frame.color
        mouseMove(frame, 90, 24)
        mouseClick(frame, 90, 24)
        compare(d.open, false)
        compare(frame.color, rest_color, "no hover feedback")
        focus_drop_down()
        for (const key of [Qt.Key_Up, Qt.Key_Down, Qt.Key_Return])
            keyClick(key)
        compare(host.passed_keys, 3, "every key passes on")
        d.open_list()
        compare(d.open, false)
        compare(host.selections, 0)
        compare(d.list_height, 0)
        compare(d.list_scroll_range, 0)
        compare(d.opacity, 1)
    }

    function test_opening_offset_data() {
        // rows, current index, offset before opening, offset after
        return [
            { tag: "6 rows, 0, at 0", rows: 6, index: 0, before: 0, after: 0 },
            { tag: "6 rows, 5, at 0", rows: 6, index: 5, before: 0, after: -48 },
            { tag: "6 rows, 4, at 0", rows: 6, index: 4, before: 0, after: 0 },
            { tag: "6 rows, 0, at -48", rows: 6, index: 0, before: -48, after: 0 },
            { tag: "6 rows, 3, at -48", rows: 6, index: 3, before: -48, after: -48 },
            { tag: "6 rows, -1, at -48", rows: 6, index: -1, before: -48, after: 0 },
            { tag: "6 rows, 9, at 0", rows: 6, index: 9, before: 0, after: -48 },
            { tag: "8 rows, 7, at 0", rows: 8, index: 7, before: 0, after: -144 },
            { tag: "8 rows, 5, at -144", rows: 8, index: 5, before: -144, after: -144 },
            { tag: "8 rows, 2, at -144", rows: 8, index: 2, before: -144, after: -96 },
            { tag: "3 rows, 2, at 0", rows: 3, index: 2, before: 0, after: 0 },
        ]
    }

    function test_opening_offset(data) {
        const rows = []
        for (let i = 0; i < data.rows; ++i)
            rows.push("row " + i)
        host.rows = rows
        host.linked = data.index
        host.drop_down.list_offset = data.before
        mouseClick(findChild(host.drop_down, "frame"), 90, 24)
        verify(host.drop_down.open)
        compare(host.drop_down.list_offset, data.after)
        compare(findChild(list().contentItem, "list_viewport").contentY, -data.after)
    }

    function test_list_size_data() {
        return [
            { tag: "3 rows", rows: Choices.sizing_strategy_choices, height: 144, range: 0, area: 172 },
            { tag: "4 rows", rows: Choices.orientation_choices, height: 192, range: 0, area: 172 },
            { tag: "6 rows", rows: Choices.aspect_ratio_choices, height: 240, range: 48, area: 162 },
        ]
    }

    function test_list_size(data) {
        host.rows = data.rows
        const d = host.drop_down
        compare(d.list_height, data.height)
        compare(d.list_scroll_range, data.range)
        d.open_list()
        compare(list().width, 180)
        compare(list().height, data.height + 8)
        const clip = findChild(list().contentItem, "list_clip")
        compare(Qt.rect(clip.x, clip.y, clip.width, clip.height), Qt.rect((180 - data.area) / 2, 4, data.area, data.height))
        compare(findChild(list().contentItem, "row_0").width, data.area)
        compare(findChild(list().contentItem, "row_text").width, data.area - 32)
        // Above the drop-down, 4 px over its top edge, as it fits there.
        compare(list().y, -(data.height + 8 + 4))
    }

    function test_row_looks_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, current: rgb(234, 221, 255), current_text: rgb(33, 0, 93), hovered: rgb(255, 251, 254), text: rgb(28, 27, 31) },
            { tag: "dark", scheme: ColorScheme.Dark, current: rgb(79, 55, 139), current_text: rgb(234, 221, 255), hovered: rgb(28, 27, 31), text: rgb(230, 225, 229) },
        ]
    }

    function test_row_looks(data) {
        ColorScheme.scheme = data.scheme
        host.linked = 1
        host.drop_down.open_list()
        const current = findChild(list().contentItem, "row_1")
        const other = findChild(list().contentItem, "row_2")
        mouseMove(current, 50, 24)
        verify(Qt.colorEqual(current.color, data.current), "the current row keeps its look under the pointer")
        verify(Qt.colorEqual(findChild(current, "row_text").color, data.current_text))
        compare(other.color.a, 0)
        mouseMove(other, 50, 24)
        verify(Qt.colorEqual(other.color, data.hovered))
        verify(Qt.colorEqual(findChild(other, "row_text").color, data.text))
        compare(current.radius, 8)
        const panel = list().background
        compare(panel.radius, 12)
        compare(panel.border.width, 1)
    }

    function test_frame_looks_follow_focus_open_and_hover() {
        ColorScheme.scheme = ColorScheme.Light
        const frame = findChild(host.drop_down, "frame")
        verify(Qt.colorEqual(frame.color, rgb(248, 243, 249)))
        compare(frame.border.width, 1)
        verify(Qt.colorEqual(frame.border.color, rgb(121, 116, 126)))
        focus_drop_down()
        compare(frame.border.width, 2)
        verify(Qt.colorEqual(frame.border.color, rgb(52, 50, 54)))
        verify(Qt.colorEqual(frame.color, rgb(248, 243, 249)), "focus leaves the fill")
        mouseMove(frame, 90, 24)
        verify(Qt.colorEqual(frame.color, rgb(255, 251, 254)))
        host.drop_down.open_list()
        // The list holds the focus now; the border stays for the open list.
        verify(!findChild(host.drop_down, "focus_scope").activeFocus)
        compare(frame.border.width, 2)
        compare(findChild(host.drop_down, "fill_animation").duration, 0)
        Theme.animations_enabled = true
        compare(findChild(host.drop_down, "fill_animation").duration, 120)
    }

    function test_a_click_on_the_current_row_fires_once_and_closes() {
        host.linked = 2
        host.drop_down.open_list()
        mouseClick(findChild(list().contentItem, "row_2"), 50, 24)
        compare(host.selections, 1)
        compare(host.linked, 2)
        compare(host.drop_down.open, false)
        host.drop_down.open_list()
        mouseClick(findChild(list().contentItem, "row_4"), 50, 24)
        compare(host.selections, 2)
        compare(host.index_at_selection, 4)
        compare(host.drop_down.open, false)
    }

    function test_keys_in_the_list_data() {
        return [
            { tag: "Down keeps it open", start: 4, keys: [Qt.Key_Down], index: 5, selections: 1, open: true, offset: -48 },
            { tag: "Down on the last row", start: 5, keys: [Qt.Key_Down], index: 5, selections: 1, open: true, offset: -48 },
            { tag: "Up back into view", start: 5, keys: [Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Up, Qt.Key_Up], index: 0, selections: 5, open: true, offset: 0 },
            { tag: "Return closes", start: 3, keys: [Qt.Key_Return], index: 3, selections: 0, open: false, offset: 0 },
            { tag: "Escape closes", start: 3, keys: [Qt.Key_Escape], index: 3, selections: 0, open: false, offset: 0 },
            { tag: "Down then Return", start: 5, keys: [Qt.Key_Down, Qt.Key_Return], index: 5, selections: 1, open: false, offset: -48 },
        ]
    }

    function test_keys_in_the_list(data) {
        host.linked = data.start
        mouseClick(findChild(host.drop_down, "frame"), 90, 24)
        verify(host.drop_down.open)
        for (const key of data.keys)
            keyClick(key)
        compare(host.linked, data.index)
        compare(host.selections, data.selections)
        compare(host.drop_down.open, data.open)
        compare(host.drop_down.list_offset, data.offset)
        if (!data.open)
            verify(findChild(host.drop_down, "focus_scope").activeFocus, "focus is back on the drop-down")
    }

    function test_a_press_outside_closes_the_list() {
        host.drop_down.open_list()
        mouseClick(window.contentItem, 300, 520)
        tryCompare(host.drop_down, "open", false)
        compare(host.selections, 0)
    }

    function test_disabled_input_is_dimmed_and_takes_only_focus() {
        host.drop_down.input_enabled = false
        compare(host.drop_down.opacity, 0.38)
        mouseClick(findChild(host.drop_down, "frame"), 90, 24)
        compare(host.drop_down.open, false)
        focus_drop_down()
        verify(findChild(host.drop_down, "focus_scope").activeFocus)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        host.drop_down.open_list()
        compare(host.selections, 0)
        compare(host.drop_down.open, false)
    }
}
