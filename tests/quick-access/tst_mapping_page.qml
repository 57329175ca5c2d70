import QtQuick
import QtQuick.Shapes
import QtTest
import Vorn.QuickAccess

// The mapping page as the real root hosts it: driven through the root's properties and through
// input on the shown, active window, observed on the page's elements.
TestCase {
    id: test_case
    name: "MappingPage"
    when: windowShown

    Component {
        id: root_component
        QuickAccessWindow {}
    }
    // Takes every wheel that reaches it, beneath the group strip.
    Component {
        id: wheel_catcher
        MouseArea {
            property int wheels: 0
            z: -1
            anchors.fill: parent
            onWheel: (wheel) => wheels += 1
        }
    }
    Component {
        id: host_component
        Rectangle {
            property alias glyph_kind: glyph.glyph_kind
            color: "white"
            ActionGlyph { id: glyph }
        }
    }
    SignalSpy {
        id: spy
    }
    // The keys that reach the page's own handler.
    property var page_keys: []
    Connections {
        id: page_keys_listener
        target: null
        ignoreUnknownSignals: true
        function onPressed(event) { test_case.page_keys.push(event.key) }
    }

    property var window

    function init() {
        Theme.animations_enabled = false
        ColorScheme.scheme = ColorScheme.NotReported
        window = createTemporaryObject(root_component, test_case)
        window.show()
        window.requestActivate()
        tryCompare(window, "active", true)
        // The key focus follows the activation a little later; a click's focus needs it.
        tryVerify(() => page().activeFocus, 1000, "the page has the keys")
    }

    function page() {
        return findChild(window.contentItem, "MappingPage")
    }
    function item(name) {
        const found = findChild(page(), name)
        verify(found, name)
        return found
    }
    function rect(name) {
        const found = item(name)
        return Qt.rect(found.x, found.y, found.width, found.height)
    }
    // Where a loaded child (a Loader's item) stands in the element that holds its slot.
    function placed(name, host) {
        const found = item(name)
        const origin = found.mapToItem(item(host), 0, 0)
        return Qt.rect(origin.x, origin.y, found.width, found.height)
    }
    function rgb(red, green, blue) {
        return Qt.rgba(red / 255, green / 255, blue / 255, 1)
    }
    function same_colour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + ", expected " + expected)
    }
    function count(name) {
        let found = 0
        const walk = (node) => {
            for (let i = 0; i < node.children.length; ++i) {
                if (node.children[i].objectName === name) ++found
                walk(node.children[i])
            }
        }
        walk(page())
        return found
    }

    // --- Bindings, links and callbacks through the real root ---

    function test_one_way_input_follows_its_root_property_data() {
        return [
            { tag: "active_group_index", value: 2 },
            { tag: "active_profile_name", value: "Desk <b>x</b>" },
            { tag: "mapping_busy", value: true },
            { tag: "target_choice_details", value: ["Screen A · 2560 × 1440", "Stream only"] },
            { tag: "target_choice_labels", value: ["Screen A", "Stream only"] },
            { tag: "notice_text", value: "Could not start" },
            { tag: "planned_resolution_text", value: "2560 × 1440" },
            { tag: "planned_mode_text", value: "EDID · 60 Hz" },
            { tag: "group_count", value: 3 },
            { tag: "frame_rate", value: -5 },
            { tag: "frame_rate_error", value: true },
            { tag: "frame_rate_stream_only", value: true },
            { tag: "frame_rate_available", value: true },
            { tag: "max_groups", value: 16 },
            { tag: "max_profiles", value: 5 },
            { tag: "profile_rows", value: ["default", "Travel"] },
            { tag: "profile_operation_pending", value: true },
            { tag: "reference_has_physical_size", value: true },
            { tag: "reference_choice_details", value: ["Laptop panel · 344 × 194 mm"] },
            { tag: "manual_reference_selected", value: true },
            { tag: "reference_choice_labels", value: ["Laptop panel", "Manual"] },
            { tag: "mapping_error", value: true },
            { tag: "mapping_running", value: true },
            { tag: "status_title", value: "Running" },
            { tag: "status_detail", value: "Mirroring to Screen A" },
            { tag: "stream_only_selected", value: true },
            { tag: "lan_endpoint_text", value: "192.168.1.20" },
            { tag: "sunshine_ready", value: true },
            { tag: "sunshine_port", value: 47990 },
            { tag: "group_run_state", value: 3 },
            { tag: "group_card_names", value: ["Desk", "TV"] },
            { tag: "group_card_indices", value: [0, -1, 4] },
            { tag: "group_card_numbers", value: ["1", "2", "3"] },
        ]
    }

    function test_one_way_input_follows_its_root_property(data) {
        const before = page()
        window[data.tag] = data.value
        compare(JSON.stringify(before[data.tag]), JSON.stringify(data.value))
        verify(page() === before, "the page stays")
        // And back: the binding is still there after the first change.
        window[data.tag] = Array.isArray(data.value) ? [] : (typeof data.value === "boolean" ? false : (typeof data.value === "string" ? "" : 1))
        compare(JSON.stringify(page()[data.tag]), JSON.stringify(window[data.tag]))
    }

    // Each start differs from the page's own default, so a page that kept its default fails.
    function test_link_starts_from_the_root_and_a_page_write_reaches_the_root_data() {
        return [
            { tag: "target_choice_index", start: 2, written: 0 },
            { tag: "reference_choice_index", start: 1, written: -1 },
            { tag: "sizing_choice_index", start: 2, written: 1 },
            { tag: "pending_remove_group", start: 1, written: -1 },
        ]
    }

    function test_link_starts_from_the_root_and_a_page_write_reaches_the_root(data) {
        window.active_page = 5
        window[data.tag] = data.start
        window.active_page = 0
        compare(page()[data.tag], data.start)
        page()[data.tag + "_edited"](data.written)
        compare(window[data.tag], data.written)
        compare(page()[data.tag], data.written)
        window[data.tag] = data.start
        compare(page()[data.tag], data.start, "the page still follows the root")
    }

    function test_a_removal_written_by_the_page_opens_the_dialog() {
        page().pending_remove_group_edited(1)
        verify(findChild(window.contentItem, "RemoveGroupDialog"))
    }

    function test_open_settings_shows_the_settings_page_and_returning_builds_a_fresh_page() {
        const first = page()
        first.profile_list_open = true
        first.profile_action = 2
        first.profile_name_text = "Travel"
        // The open dialog covers the settings button.
        first.open_settings()
        compare(window.active_page, 5)
        verify(findChild(window.contentItem, "SettingsPage"))
        verify(!page())
        window.active_page = 0
        const second = page()
        verify(second && second !== first)
        compare(second.profile_list_open, false)
        compare(second.profile_action, 0)
        compare(second.profile_name_text, "")
    }

    function test_hidden_during_the_intro_with_its_state_kept() {
        spy.target = window
        spy.signalName = "hide_window"
        spy.clear()
        const before = page()
        before.profile_action = 1
        before.profile_name_text = "Travel"
        window.launch_intro_visible = true
        compare(before.visible, false)
        // A hidden page takes no keys: Escape neither closes its dialog nor hides the window.
        keyClick(Qt.Key_Escape)
        compare([before.profile_action, spy.count], [1, 0])
        window.launch_intro_visible = false
        verify(page() === before)
        compare(before.visible, true)
        compare(before.profile_action, 1)
        compare(before.profile_name_text, "Travel")
        keyClick(Qt.Key_Escape)
        compare(before.profile_action, 0, "the shown page takes its keys again")
    }

    function test_escape_closes_the_dialog_then_the_list_then_hides_the_window() {
        spy.target = window
        spy.signalName = "hide_window"
        spy.clear()
        page().profile_list_open = true
        page().profile_action = 3
        page().profile_name_error = "Name taken"
        page().profile_name_text = "Travel"
        page().forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare([page().profile_action, page().profile_name_error, page().profile_name_text, page().profile_list_open],
                [0, "", "Travel", true])
        keyClick(Qt.Key_Escape)
        compare(page().profile_list_open, false)
        compare(spy.count, 0)
        keyClick(Qt.Key_Escape)
        compare(spy.count, 1)
    }

    // --- Dynamic slots ---

    function test_status_and_bottom_slots_follow_their_conditions_data() {
        return [
            { tag: "defaults", props: {}, present: ["LanEndpointRow", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "notice", props: { notice_text: "Failed" }, present: ["MappingErrorBanner", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "notice of one space", props: { notice_text: " " }, present: ["MappingErrorBanner", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "busy", props: { mapping_busy: true }, present: ["LanEndpointRow", "BusyProgressBar", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "busy with a notice", props: { mapping_busy: true, notice_text: "Failed" }, present: ["MappingErrorBanner", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "error", props: { mapping_error: true }, present: ["LanEndpointRow", "RestartMappingBanner", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "error with a notice", props: { mapping_error: true, notice_text: "Failed" }, present: ["RestartMappingBanner", "MappingErrorBanner", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "stream only, stopped", props: { stream_only_selected: true }, present: ["LanEndpointRow", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "running, not stream only", props: { mapping_running: true }, present: ["LanEndpointRow", "DisplaySettingsLink", "MappingToggleButton"] },
            { tag: "stream only, running", props: { stream_only_selected: true, mapping_running: true }, present: ["LanEndpointRow", "SunshineInstanceRow", "StopMappingButton"] },
            { tag: "manual reference", props: { manual_reference_selected: true }, present: ["LanEndpointRow", "ManualReferencePrompt", "DisplaySettingsLink", "MappingToggleButton"] },
        ]
    }

    function test_status_and_bottom_slots_follow_their_conditions(data) {
        const slots = ["LanEndpointRow", "RestartMappingBanner", "BusyProgressBar", "MappingErrorBanner",
                       "ManualReferencePrompt", "SunshineInstanceRow", "StopMappingButton",
                       "DisplaySettingsLink", "MappingToggleButton"]
        for (const name in data.props) window[name] = data.props[name]
        compare(slots.filter(name => count(name) === 1), data.present)
        compare(slots.filter(name => count(name) > 1), [])
        // The restart banner stands before the error banner.
        if (data.present.includes("RestartMappingBanner") && data.present.includes("MappingErrorBanner"))
            verify(placed("RestartMappingBanner", "status_card").x < placed("MappingErrorBanner", "status_card").x)
        // Clearing the conditions brings the defaults back in the same update.
        for (const name in data.props) window[name] = typeof data.props[name] === "boolean" ? false : ""
        compare(slots.filter(name => count(name) === 1), ["LanEndpointRow", "DisplaySettingsLink", "MappingToggleButton"])
    }

    function test_profile_name_rows_exist_for_create_and_rename_only_data() {
        return [0, 1, 2, 3, 4].map(action => ({ tag: "profile_action " + action, action: action, shown: action === 1 || action === 2 }))
    }

    function test_profile_name_rows_exist_for_create_and_rename_only(data) {
        page().profile_action = data.action
        compare(count("ProfileNameEditor"), data.shown ? 1 : 0)
        compare(count("ProfileNameError"), data.shown ? 1 : 0)
    }

    function test_repeaters_follow_their_lists() {
        window.group_card_numbers = ["1", "2", "3"]
        window.profile_rows = ["default", "Travel"]
        compare([count("GroupCard"), count("ProfileRow")], [3, 2])
        window.group_card_numbers = ["1"]
        window.profile_rows = ["default", "Travel", "Desk"]
        compare([count("GroupCard"), count("ProfileRow")], [1, 3])
        window.group_card_numbers = []
        window.profile_rows = []
        compare([count("GroupCard"), count("ProfileRow")], [0, 0])
    }

    function test_glyph_slots_of_the_page_data() {
        return [
            { tag: "stopped, displays", stream_only: false, add: "glyph_add", configure: "glyph_edit", settings: "glyph_tune" },
            { tag: "stream only", stream_only: true, add: "glyph_add", configure: "glyph_tune", settings: "glyph_tune" },
        ]
    }

    function test_glyph_slots_of_the_page(data) {
        window.stream_only_selected = data.stream_only
        const glyphs = ["glyph_add", "glyph_refresh", "glyph_tune", "glyph_edit", "glyph_more", "glyph_calculator"]
        const shown = (host) => glyphs.filter(name => findChild(item(host), name) !== null)
        compare(shown("add_group_button"), [data.add])
        compare(shown("configure_button"), [data.configure])
        compare(shown("settings_button"), [data.settings])
        compare(item("configure_button").Accessible.name, data.stream_only ? "Configure stream-only screen" : "Configure displays")
    }

    // --- Geometry ---

    function test_column_rows_data() {
        return [
            { tag: "card 64", props: {}, card: 64, shift: 0 },
            { tag: "card 80 with a notice", props: { notice_text: "Failed" }, card: 80, shift: 16 },
            { tag: "card 80 with a mapping error", props: { mapping_error: true }, card: 80, shift: 16 },
            { tag: "card 64, stream rows", props: { stream_only_selected: true, mapping_running: true }, card: 64, shift: 0 },
        ]
    }

    function test_column_rows(data) {
        for (const name in data.props) window[name] = data.props[name]
        compare(rect("header_row"), Qt.rect(16, 16, 352, 40))
        compare(rect("title_row"), Qt.rect(16, 64, 352, 48))
        compare(rect("status_card"), Qt.rect(16, 120, 352, data.card))
        compare(rect("target_label"), Qt.rect(16, 192 + data.shift, 352, 20))
        compare(rect("target_row"), Qt.rect(16, 220 + data.shift, 352, 48))
        compare(rect("reference_sizing_block"), Qt.rect(16, 276 + data.shift, 352, 72))
        compare(rect("save_profile_row"), Qt.rect(16, 356 + data.shift, 352, 56))
        compare(rect("bottom_spacer"), Qt.rect(16, 420 + data.shift, 352, 0))
        const bottom = data.props.mapping_running ? ["SunshineInstanceRow", "StopMappingButton"]
                                                  : ["DisplaySettingsLink", "MappingToggleButton"]
        compare(placed(bottom[0], "page_background"), Qt.rect(16, 428 + data.shift, 352, 48))
        compare(placed(bottom[1], "page_background"), Qt.rect(16, 484 + data.shift, 352, 48))
    }

    function test_group_strip_and_add_button_data() {
        return [0, 1, 2, 3].map(cards => ({ tag: cards + " cards", cards: cards }))
    }

    function test_group_strip_and_add_button(data) {
        window.group_card_numbers = ["1", "2", "3"].slice(0, data.cards)
        const strip = data.cards > 0 ? 100 * data.cards - 4 : 0
        compare(rect("group_strip"), Qt.rect(0, 0, strip, 40))
        compare(rect("group_strip_clip"), Qt.rect(0, 0, strip, 40))
        verify(item("group_strip_clip").clip)
        compare(rect("add_group_button_fade"), Qt.rect(strip + 8, 0, 40, 40))
        compare(rect("add_group_button"), Qt.rect(0, 0, 40, 40))
        for (const name of ["add_group_button_state_fade", "add_group_button_state_layer", "add_group_button_focus", "add_group_button_touch"])
            compare(rect(name), Qt.rect(0, 0, 40, 40), name)
        const cards = []
        const clip = item("group_strip_clip")
        for (let i = 0; i < clip.children.length; ++i)
            if (clip.children[i].objectName === "GroupCard")
                cards.push(Qt.rect(clip.children[i].x, clip.children[i].y, clip.children[i].width, clip.children[i].height))
        compare(cards, [Qt.rect(0, 0, 96, 40), Qt.rect(100, 0, 96, 40), Qt.rect(200, 0, 96, 40)].slice(0, data.cards))
    }

    function test_title_row_and_meter() {
        compare(rect("title_block"), Qt.rect(0, 0, 268, 48))
        compare(rect("fps_meter"), Qt.rect(276, 0, 76, 36))
        compare(rect("fps_digit_hundreds"), Qt.rect(13, 6, 14, 24))
        compare(rect("fps_digit_tens"), Qt.rect(31, 6, 14, 24))
        compare(rect("fps_digit_units"), Qt.rect(49, 6, 14, 24))
        // The two texts, 2 px apart, centred as a pair in the 48-px block, each as wide as it.
        const product = rect("title_product_text")
        const title = rect("title_page_text")
        compare([product.x, product.width, title.x, title.width], [0, 268, 0, 268])
        compare(title.y, product.y + product.height + 2)
        fuzzyCompare(product.y, 48 - (title.y + title.height), 0.01)
        compare(product.height, item("title_product_text").implicitHeight)
    }

    function test_row_texts_data() {
        return [
            { tag: "product", name: "title_product_text", text: "VORN", size: 22, weight: Font.Medium },
            { tag: "page title", name: "title_page_text", text: "Display mapping", size: 12, weight: Font.Normal },
            { tag: "status title", name: "status_title_text", text: "Stopped", size: 16, weight: Font.Medium },
            { tag: "status detail", name: "status_detail_text", text: "Choose a target screen to begin", size: 12, weight: Font.Normal },
        ]
    }

    function test_row_texts(data) {
        const text = item(data.name)
        compare([text.text, text.font.pixelSize, text.font.weight], [data.text, data.size, data.weight])
        compare([text.Accessible.role, text.Accessible.name], [Accessible.StaticText, data.text])
    }

    function test_status_row_cells_data() {
        return [
            { tag: "nothing else", props: {}, texts: [40, 152], cells: { LanEndpointRow: Qt.rect(204, 16, 132, 32) } },
            { tag: "stream only", props: { stream_only_selected: true }, texts: [40, 108], cells: { LanEndpointRow: Qt.rect(160, 16, 176, 32) } },
            { tag: "busy", props: { mapping_busy: true }, texts: [40, 116], cells: { LanEndpointRow: Qt.rect(168, 16, 132, 32), BusyProgressBar: Qt.rect(312, 16, 24, 32) } },
            { tag: "mapping error", props: { mapping_error: true }, texts: [40, 92], cells: { LanEndpointRow: Qt.rect(144, 16, 132, 48), RestartMappingBanner: Qt.rect(288, 16, 48, 48) } },
            { tag: "mapping error, busy", props: { mapping_error: true, mapping_busy: true }, texts: [40, 56], cells: { LanEndpointRow: Qt.rect(108, 16, 132, 48), RestartMappingBanner: Qt.rect(252, 16, 48, 48), BusyProgressBar: Qt.rect(312, 16, 24, 48) } },
            { tag: "notice", props: { notice_text: "Failed", mapping_busy: true }, texts: [40, 236], cells: { MappingErrorBanner: Qt.rect(288, 16, 48, 48) } },
            { tag: "notice and mapping error", props: { notice_text: "Failed", mapping_error: true }, texts: [40, 176], cells: { RestartMappingBanner: Qt.rect(228, 16, 48, 48), MappingErrorBanner: Qt.rect(288, 16, 48, 48) } },
        ]
    }

    function test_status_row_cells(data) {
        for (const name in data.props) window[name] = data.props[name]
        const inner = rect("status_card").height - 32
        compare(rect("status_dot_box"), Qt.rect(16, 16, 12, inner))
        compare(rect("status_texts"), Qt.rect(data.texts[0], 16, data.texts[1], inner))
        compare(rect("status_pill"), Qt.rect(0, (inner - 12) / 2, 12, 12))
        for (const name in data.cells) compare(placed(name, "status_card"), data.cells[name], name)
        compare(rect("status_title_text").width, data.texts[1])
        compare(rect("status_detail_text").width, data.texts[1])
    }

    function test_busy_bar_centred_in_its_cell_data() {
        return [
            { tag: "card 64", props: { mapping_busy: true }, y: 6 },
            { tag: "card 80", props: { mapping_busy: true, mapping_error: true }, y: 14 },
        ]
    }

    function test_busy_bar_centred_in_its_cell(data) {
        for (const name in data.props) window[name] = data.props[name]
        const bar = item("busy_indicator")
        compare(Qt.rect(bar.x, bar.y, bar.width, bar.height), Qt.rect(0, data.y, 24, 20))
        compare(bar.indeterminate, true)
    }

    function test_target_and_selection_rows_data() {
        return [
            { tag: "no prompt", manual: false, label: 144 },
            { tag: "with the prompt", manual: true, label: 120 },
        ]
    }

    function test_target_and_selection_rows(data) {
        window.manual_reference_selected = data.manual
        compare(rect("target_dropdown_fade"), Qt.rect(0, 0, 296, 48))
        compare(rect("configure_button_fade"), Qt.rect(304, 0, 48, 48))
        compare(rect("reference_sizing_labels"), Qt.rect(0, 0, 352, 20))
        compare(rect("reference_sizing_fields"), Qt.rect(0, 24, 352, 48))
        compare(rect("reference_label_box"), Qt.rect(0, 0, 144, 20))
        compare(rect("reference_label"), Qt.rect(0, 0, data.label, 20))
        if (data.manual) compare(placed("ManualReferencePrompt", "reference_label_box"), Qt.rect(120, 0, 24, 24))
        compare(rect("sizing_label"), Qt.rect(152, 0, 144, 20))
        compare(rect("reference_sizing_labels_spacer"), Qt.rect(304, 0, 48, 20))
        compare(rect("reference_dropdown_fade"), Qt.rect(0, 0, 144, 48))
        compare(rect("sizing_dropdown_fade"), Qt.rect(152, 0, 144, 48))
        compare(rect("settings_button_fade"), Qt.rect(304, 0, 48, 48))
    }

    function test_save_profile_row_data() {
        return [
            { tag: "saved", pending: false, text: "Saved", offset: -3 },
            { tag: "saving", pending: true, text: "Saving…", offset: -1 },
        ]
    }

    function test_save_profile_row(data) {
        window.profile_operation_pending = data.pending
        compare(rect("save_state_card"), Qt.rect(0, 0, 144, 56))
        compare(rect("profile_switcher_box"), Qt.rect(152, 0, 200, 56))
        const text = item("save_state_text")
        compare(text.text, data.text)
        const measured = text.implicitWidth
        verify(measured > 20, "the text is measured: " + measured)
        const gap = (144 - 36 - (measured - 3.5)) / 3
        const near = (actual, expected) => fuzzyCompare(actual, expected, 0.001)
        for (const [name, x, width] of [["save_state_lead", 0, gap], ["save_state_icon_box", gap, 36],
                                        ["save_state_gap", gap + 36, gap], ["save_state_text_box", 2 * gap + 36, measured - 3.5],
                                        ["save_state_trail", 2 * gap + 36 + measured - 3.5, gap]]) {
            near(rect(name).x, x)
            near(rect(name).width, width)
            compare(rect(name).height, 56)
        }
        compare(rect("save_state_text"), Qt.rect(data.offset, 0, measured, 56))
    }

    // --- Frame-rate meter and digits ---

    function test_meter_reading_data() {
        return [
            { tag: "error wins over stream only", props: { frame_rate_error: true, frame_rate_stream_only: true, mapping_running: true, frame_rate_available: true, frame_rate: 60 }, codes: [10, 11, 11], label: "Mapping error" },
            { tag: "stream only while not running", props: { frame_rate_stream_only: true }, codes: [13, 14, 13], label: "Stream only output has no local frame rate" },
            { tag: "not running", props: { frame_rate_available: true, frame_rate: 60 }, codes: [12, 12, 12], label: "Mapping frame rate unavailable" },
            { tag: "running without a rate", props: { mapping_running: true, frame_rate: 60 }, codes: [12, 12, 12], label: "Mapping frame rate unavailable" },
            { tag: "60", props: { mapping_running: true, frame_rate_available: true, frame_rate: 60 }, codes: [0, 6, 0], label: "Mapping frame rate 60 frames per second" },
            { tag: "7", props: { mapping_running: true, frame_rate_available: true, frame_rate: 7 }, codes: [0, 0, 7], label: "Mapping frame rate 7 frames per second" },
            { tag: "120", props: { mapping_running: true, frame_rate_available: true, frame_rate: 120 }, codes: [1, 2, 0], label: "Mapping frame rate 120 frames per second" },
            { tag: "negative", props: { mapping_running: true, frame_rate_available: true, frame_rate: -5 }, codes: [0, 0, 0], label: "Mapping frame rate 0 frames per second" },
            { tag: "large", props: { mapping_running: true, frame_rate_available: true, frame_rate: 1500 }, codes: [9, 9, 9], label: "Mapping frame rate 999 frames per second" },
        ]
    }

    function test_meter_reading(data) {
        for (const name in data.props) window[name] = data.props[name]
        compare([item("fps_digit_hundreds").glyph, item("fps_digit_tens").glyph, item("fps_digit_units").glyph], data.codes)
        compare(item("fps_meter").Accessible.name, data.label)
        compare(item("fps_meter").Accessible.role, Accessible.StaticText)
    }

    function test_meter_ink_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, error: false, ink: rgb(52, 50, 54) },
            { tag: "light, error", scheme: ColorScheme.Light, error: true, ink: rgb(186, 26, 26) },
            { tag: "dark", scheme: ColorScheme.Dark, error: false, ink: rgb(202, 202, 202) },
            { tag: "dark, error", scheme: ColorScheme.Dark, error: true, ink: rgb(255, 180, 171) },
        ]
    }

    function test_meter_ink(data) {
        ColorScheme.scheme = data.scheme
        window.frame_rate_error = data.error
        // Every lit segment of every digit takes the ink: "E r r" lights g in all three.
        if (!data.error) window.frame_rate_stream_only = true
        for (const digit of ["fps_digit_hundreds", "fps_digit_tens", "fps_digit_units"])
            same_colour(findChild(item(digit), "segment_g").color, data.ink, digit)
    }

    // Read by segment (the codes that light it), not in the component's by-code form, so a slip
    // in either table shows.
    function test_digit_lights_its_segments_data() {
        const lit_for = { a: [0, 2, 3, 5, 6, 7, 8, 9, 10, 14], b: [0, 1, 2, 3, 4, 7, 8, 9, 14],
                          c: [0, 1, 3, 4, 5, 6, 7, 8, 9, 13, 14], d: [0, 2, 3, 5, 6, 8, 9, 10],
                          e: [0, 2, 6, 8, 10, 11, 13, 14], f: [0, 4, 5, 6, 8, 9, 10, 14],
                          g: [2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14] }
        const lit = (code) => "abcdefg".split("").filter(segment => lit_for[segment].includes(code)).join("")
        return [...Array(15).keys(), -1, 15, 100].map(code => ({ tag: "code " + code, code: code, lit: lit(code) }))
    }

    function test_digit_lights_its_segments(data) {
        const digit = item("fps_digit_units")
        digit.glyph = data.code
        digit.lit_color = "red"
        const geometry = { a: [2, 0, 10, 2], b: [12, 2, 2, 9], c: [12, 13, 2, 9], d: [2, 22, 10, 2],
                           e: [0, 13, 2, 9], f: [0, 2, 2, 9], g: [2, 11, 10, 2] }
        for (const segment of "abcdefg") {
            const bar = findChild(digit, "segment_" + segment)
            compare(Qt.rect(bar.x, bar.y, bar.width, bar.height), Qt.rect(...geometry[segment]), segment)
            same_colour(bar.color, data.lit.includes(segment) ? Qt.rgba(1, 0, 0, 1) : Qt.rgba(0, 0, 0, 0),
                        "segment " + segment)
        }
    }

    function test_a_lit_segment_is_painted_and_an_unlit_one_shows_the_background() {
        ColorScheme.scheme = ColorScheme.Light
        window.mapping_running = true
        window.frame_rate_available = true
        window.frame_rate = 1 // units digit 1: b and c lit, a unlit
        waitForRendering(window.contentItem)
        const image = grabImage(window.contentItem)
        const digit = item("fps_digit_units").mapToItem(window.contentItem, 0, 0)
        same_colour(image.pixel(digit.x + 13, digit.y + 6), rgb(52, 50, 54), "segment b")
        same_colour(image.pixel(digit.x + 7, digit.y + 1), rgb(248, 243, 249), "segment a")
    }

    // --- Status card ---

    function test_status_card_state_data() {
        const states = [
            { state: "failed", props: { notice_text: "Failed", mapping_running: true },
              light: [rgb(255, 218, 214), rgb(65, 0, 2), rgb(65, 0, 2)], dark: [rgb(147, 0, 10), rgb(255, 218, 214), rgb(255, 218, 214)] },
            { state: "running", props: { mapping_running: true },
              light: [rgb(234, 221, 255), rgb(52, 50, 54), rgb(33, 0, 93)], dark: [rgb(79, 55, 139), rgb(202, 202, 202), rgb(234, 221, 255)] },
            { state: "idle", props: { mapping_error: true },
              light: [rgb(255, 251, 254), rgb(121, 116, 126), rgb(28, 27, 31)], dark: [rgb(28, 27, 31), rgb(147, 143, 153), rgb(230, 225, 229)] },
        ]
        const cases = []
        for (const s of states) {
            cases.push({ tag: s.state + ", light", props: s.props, scheme: ColorScheme.Light, colours: s.light })
            cases.push({ tag: s.state + ", dark", props: s.props, scheme: ColorScheme.Dark, colours: s.dark })
        }
        return cases
    }

    function test_status_card_state(data) {
        ColorScheme.scheme = data.scheme
        for (const name in data.props) window[name] = data.props[name]
        same_colour(item("status_card").color, data.colours[0], "fill")
        same_colour(item("status_pill").color, data.colours[1], "dot")
        same_colour(item("status_title_text").color, data.colours[2], "title")
        same_colour(item("status_detail_text").color, data.colours[2], "detail")
        compare(item("status_card").radius, 12)
        compare(item("status_card").border.width, 0)
    }

    function test_status_title_data() {
        return [
            { tag: "plain", notice: "", title: "Running", shown: "Running" },
            { tag: "reconnecting", notice: "", title: "Reconnecting", shown: "正在重连" },
            { tag: "prefix", notice: "", title: "Reconnecting…", shown: "Reconnecting…" },
            { tag: "letter case", notice: "", title: "reconnecting", shown: "reconnecting" },
            { tag: "notice", notice: "Could not start", title: "Reconnecting", shown: "Action failed" },
        ]
    }

    function test_status_title(data) {
        window.notice_text = data.notice
        window.status_title = data.title
        compare(item("status_title_text").text, data.shown)
        compare(item("status_title_text").Accessible.name, data.shown)
    }

    function test_a_long_detail_is_elided_on_one_line() {
        window.status_detail = "Mirroring the shared reference display to the chosen target screen at its native mode"
        const detail = item("status_detail_text")
        compare(detail.elide, Text.ElideRight)
        verify(detail.truncated)
        compare(detail.lineCount, 1)
        compare(item("status_card").height, 64)
        compare(detail.Accessible.name, window.status_detail)
    }

    function test_card_fill_animates_over_150_ms() {
        compare(Theme.anim_ease_in_out_150ms.curve, [0.42, 0, 0.58, 1, 1, 1])
        Theme.animations_enabled = true
        compare(Theme.anim_ease_in_out_150ms.duration, 150)
        ColorScheme.scheme = ColorScheme.Light
        window.mapping_running = true
        const card = item("status_card")
        verify(!Qt.colorEqual(card.color, rgb(234, 221, 255)), "still on its way")
        tryVerify(() => Qt.colorEqual(card.color, rgb(234, 221, 255)), 1000)
        // The dot changed at once.
        same_colour(item("status_pill").color, rgb(52, 50, 54), "dot")
    }

    // --- The add-group button ---

    function test_add_group_enabled_rule_data() {
        return [
            { tag: "room left", props: { group_count: 1, max_groups: 16 }, enabled: true },
            { tag: "at the limit", props: { group_count: 16, max_groups: 16 }, enabled: false },
            { tag: "one group, limit one", props: { group_count: 1, max_groups: 1 }, enabled: false },
            { tag: "running", props: { group_count: 1, max_groups: 16, mapping_running: true }, enabled: false },
            { tag: "busy", props: { group_count: 1, max_groups: 16, mapping_busy: true }, enabled: false },
        ]
    }

    function test_add_group_enabled_rule(data) {
        for (const name in data.props) window[name] = data.props[name]
        spy.target = window
        spy.signalName = "add_group"
        spy.clear()
        compare(page().can_add_group, data.enabled)
        compare(item("add_group_button_fade").opacity, data.enabled ? 1 : 0.38)
        compare(item("add_group_button").Accessible.name, "Add mapping group")
        mouseClick(item("add_group_button_touch"))
        compare(spy.count, data.enabled ? 1 : 0, "click")
        compare(item("add_group_button_focus").activeFocus, data.enabled, "a click focuses first")
        // A disabled button takes no focus, so its keys never reach it.
        item("add_group_button_focus").forceActiveFocus()
        compare(item("add_group_button_focus").activeFocus, data.enabled)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(spy.count, data.enabled ? 3 : 0, "Return and Space")
        item("add_group_button_fade").activate()
        compare(spy.count, data.enabled ? 4 : 0, "activation request")
    }

    function test_add_group_button_looks() {
        ColorScheme.scheme = ColorScheme.Dark
        const body = item("add_group_button")
        compare(body.radius, 12)
        compare(body.border.width, 1)
        same_colour(body.color, rgb(28, 27, 31), "body")
        same_colour(body.border.color, rgb(147, 143, 153), "border")
        same_colour(item("add_group_button_state_layer").color, rgb(202, 202, 202), "state layer")
        compare(item("add_group_button_state_layer").radius, 12)
    }

    function test_add_group_state_layer_follows_hover_press_and_focus() {
        window.max_groups = 16
        const fade = item("add_group_button_state_fade")
        const touch = item("add_group_button_touch")
        compare(fade.opacity, 0)
        mouseMove(touch, 20, 20)
        compare(fade.opacity, 0.08)
        mousePress(touch, 20, 20)
        compare(fade.opacity, 0.12)
        mouseRelease(touch, 20, 20)
        mouseMove(item("title_block"), 10, 10)
        compare(fade.opacity, 0.12, "focused after the click")
        item("settings_button_focus").forceActiveFocus()
        compare(fade.opacity, 0)
        // Disabled under the pointer, the button shows no state layer.
        mouseMove(touch, 20, 20)
        compare(fade.opacity, 0.08)
        window.mapping_busy = true
        compare(fade.opacity, 0, "disabled while hovered")
        compare(Theme.state_layer_animation.curve, [0.42, 0, 0.58, 1, 1, 1])
    }

    function test_state_layer_change_is_animated() {
        window.max_groups = 16
        Theme.animations_enabled = true
        compare(Theme.state_layer_animation.duration, 100)
        const fade = item("add_group_button_state_fade")
        mouseMove(item("add_group_button_touch"), 20, 20)
        verify(fade.opacity < 0.08, "still on its way: " + fade.opacity)
        tryCompare(fade, "opacity", 0.08, 1000)
    }

    function test_other_keys_pass_on_from_the_button() {
        window.max_groups = 16
        spy.target = window
        spy.signalName = "hide_window"
        spy.clear()
        item("add_group_button_focus").forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(spy.count, 1)
    }

    // --- Glyphs ---

    function test_glyph_box_in_its_host_data() {
        const names = ["add", "refresh", "tune", "edit", "more", "calculator"]
        const cases = []
        for (const host of [24, 40, 48])
            for (let kind = 0; kind < 6; ++kind) {
                const side = kind === 0 ? 20 : 22
                cases.push({ tag: names[kind] + " in " + host, host: host, kind: kind, name: "glyph_" + names[kind],
                             box: Qt.rect((host - side) / 2, (host - side) / 2, side, side) })
            }
        return cases
    }

    function test_glyph_box_in_its_host(data) {
        const host = createTemporaryObject(host_component, window.contentItem, { width: data.host, height: data.host, glyph_kind: data.kind })
        const glyph = findChild(host, data.name)
        verify(glyph)
        const origin = glyph.mapToItem(host, 0, 0)
        compare(Qt.rect(origin.x, origin.y, glyph.width, glyph.height), data.box)
        compare(glyph.Accessible.role, Accessible.NoRole)
    }

    function test_glyph_fill_by_scheme_data() {
        return [
            { tag: "dark", scheme: ColorScheme.Dark, fill: rgb(230, 225, 229) },
            { tag: "light", scheme: ColorScheme.Light, fill: rgb(28, 27, 31) },
            { tag: "not reported", scheme: ColorScheme.NotReported, fill: rgb(28, 27, 31) },
        ]
    }

    function test_glyph_fill_by_scheme(data) {
        const host = createTemporaryObject(host_component, window.contentItem, { width: 48, height: 48, glyph_kind: 3 })
        const glyph = findChild(host, "glyph_edit")
        ColorScheme.scheme = data.scheme
        verify(findChild(host, "glyph_edit") === glyph, "not created anew")
        same_colour(glyph.data[0].fillColor, data.fill, "fill")
        compare(glyph.data[0].strokeWidth, -1)
        compare(glyph.data[0].fillRule, ShapePath.WindingFill)
    }

    function test_kinds_outside_the_set_show_nothing_data() {
        return [{ tag: "6", kind: 6 }, { tag: "-1", kind: -1 }]
    }

    function test_kinds_outside_the_set_show_nothing(data) {
        const host = createTemporaryObject(host_component, window.contentItem, { width: 48, height: 48, glyph_kind: data.kind })
        for (const name of ["add", "refresh", "tune", "edit", "more", "calculator"])
            verify(!findChild(host, "glyph_" + name), name)
        const image = grabImage(host)
        for (let x = 0; x < 48; x += 3)
            for (let y = 0; y < 48; y += 3)
                if (!Qt.colorEqual(image.pixel(x, y), "white")) fail("painted at " + x + ", " + y)
    }

    // A view-box point of a 22-px glyph in a 48-px host, as a pixel of the host.
    function glyph_pixel(image, view_x, view_y) {
        return image.pixel(Math.floor(13 + view_x * 22 / 24), Math.floor(13 + view_y * 22 / 24))
    }

    function test_calculator_hole_stays_unpainted() {
        const host = createTemporaryObject(host_component, window.contentItem, { width: 48, height: 48, glyph_kind: 5 })
        waitForRendering(host)
        const image = grabImage(host)
        same_colour(glyph_pixel(image, 6, 6), "white", "inside the frame")
        same_colour(glyph_pixel(image, 4, 12), rgb(28, 27, 31), "wall")
        same_colour(glyph_pixel(image, 12, 9), rgb(28, 27, 31), "screen")
        same_colour(glyph_pixel(image, 8, 14), rgb(28, 27, 31), "key")
    }

    function test_refresh_ring_is_open_on_the_right() {
        const host = createTemporaryObject(host_component, window.contentItem, { width: 48, height: 48, glyph_kind: 1 })
        waitForRendering(host)
        const image = grabImage(host)
        same_colour(glyph_pixel(image, 19, 12.5), "white", "gap on the right")
        same_colour(glyph_pixel(image, 5, 12.5), rgb(28, 27, 31), "ring on the left")
        same_colour(glyph_pixel(image, 12, 19), rgb(28, 27, 31), "ring at the bottom")
        same_colour(glyph_pixel(image, 19.5, 10.5), rgb(28, 27, 31), "arrowhead by its corner")
    }

    // --- Children: helpers ---

    // Records the root's signals in the order raised, as "name(args)".
    property var heard: []
    function listen(names) {
        heard = []
        for (const name of names)
            window[name].connect((...args) => heard.push(name + "(" + args.join(", ") + ")"))
    }
    function child(owner, name) {
        const found = findChild(item(owner), name)
        verify(found, owner + "/" + name)
        return found
    }
    function set_all(props) {
        for (const name in props) window[name] = props[name]
    }

    // --- The choice fields ---

    readonly property var target_rows: ["Screen A · 2560 × 1440", "Screen B · 1920 × 1080", "Stream only · Create a virtual display"]
    readonly property var target_labels: ["Screen A", "Screen B", "Stream only"]
    readonly property var reference_rows: ["Laptop panel · 344 × 194 mm", "Manual reference"]
    readonly property var reference_labels: ["Laptop panel", "Manual"]
    // Each field with the root lists that fill it, its index and its callback.
    readonly property var fields: ({
        target_dropdown: { rows: "target_choice_details", labels: "target_choice_labels", index: "target_choice_index", callback: "select_target" },
        reference_dropdown: { rows: "reference_choice_details", labels: "reference_choice_labels", index: "reference_choice_index", callback: "reference_changed" },
        sizing_dropdown: { rows: "", labels: "", index: "sizing_choice_index", callback: "sizing_changed" },
    })
    function fill_choices() {
        window.target_choice_details = target_rows
        window.target_choice_labels = target_labels
        window.reference_choice_details = reference_rows
        window.reference_choice_labels = reference_labels
    }

    function test_field_keys_data() {
        const cases = []
        const add = (field, n, start, key, index, callbacks, open) =>
            cases.push({ tag: field + ", " + n + " rows, from " + start + ", key " + key, field: field, start: start,
                         key: key, index: index, callbacks: callbacks, open: open })
        for (const [field, n] of [["target_dropdown", 3], ["reference_dropdown", 2], ["sizing_dropdown", 3]]) {
            add(field, n, 1, Qt.Key_Up, 0, 1, false)
            add(field, n, 0, Qt.Key_Up, 0, 1, false)
            add(field, n, 0, Qt.Key_Down, 1, 1, false)
            add(field, n, n - 1, Qt.Key_Down, n - 1, 1, false)
            add(field, n, 0, Qt.Key_Return, 0, 0, true)
            add(field, n, 0, Qt.Key_Space, 0, 0, false)
            add(field, n, 0, Qt.Key_A, 0, 0, false)
        }
        add("target_dropdown", 3, -1, Qt.Key_Down, 0, 1, false)
        add("target_dropdown", 3, -1, Qt.Key_Up, 0, 1, false)
        add("reference_dropdown", 2, -1, Qt.Key_Down, 0, 1, false)
        return cases
    }

    function test_field_keys(data) {
        fill_choices()
        const f = fields[data.field]
        window[f.index] = data.start
        let index_at_callback = []
        window[f.callback].connect(() => index_at_callback.push(window[f.index]))
        child(data.field, "focus_scope").forceActiveFocus()
        keyClick(data.key)
        compare(window[f.index], data.index, "the root's index")
        compare(index_at_callback, Array(data.callbacks).fill(data.index), "raised after the root has the index")
        compare(item(data.field).open, data.open)
        compare(page()[data.field.replace("dropdown", "list_open")], data.open, "the page's list-open flag")
    }

    function test_a_disabled_field_keeps_the_focus_and_passes_its_keys_to_the_page() {
        fill_choices()
        window.target_choice_index = 1
        window.mapping_running = true
        page_keys = []
        page_keys_listener.target = page().Keys
        const focus = child("target_dropdown", "focus_scope")
        focus.forceActiveFocus()
        verify(focus.activeFocus, "a disabled field still takes the focus")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(window.target_choice_index, 1)
        compare(item("target_dropdown").open, false)
        compare(page_keys, [Qt.Key_Down, Qt.Key_Return], "the page saw the keys")
    }

    function test_field_enabled_rule_data() {
        const cases = []
        for (const field of ["target_dropdown", "reference_dropdown", "sizing_dropdown"]) {
            cases.push({ tag: field + ", idle", field: field, props: {}, enabled: true })
            cases.push({ tag: field + ", running", field: field, props: { mapping_running: true }, enabled: false })
            cases.push({ tag: field + ", busy", field: field, props: { mapping_busy: true }, enabled: false })
        }
        cases.push({ tag: "target_dropdown, no rows", field: "target_dropdown", props: { target_choice_details: [] }, enabled: false })
        cases.push({ tag: "reference_dropdown, no rows", field: "reference_dropdown", props: { reference_choice_details: [] }, enabled: false })
        return cases
    }

    function test_field_enabled_rule(data) {
        fill_choices()
        set_all(data.props)
        const field = item(data.field)
        compare(field.opacity, data.enabled ? 1 : 0.38)
        mouseClick(child(data.field, "frame"))
        compare(field.open, data.enabled, "a click opens")
        // The open list holds the keys; closing it leaves them with the field the click focused.
        if (field.open) keyClick(Qt.Key_Escape)
        compare(child(data.field, "focus_scope").activeFocus, data.enabled, "a click focuses")
        // The configure button follows the same rule, except for the list.
        if (data.field === "target_dropdown" && data.props.target_choice_details === undefined)
            compare(item("configure_button_fade").enabled, data.enabled)
    }

    function test_an_empty_target_list_leaves_an_empty_dimmed_field() {
        window.target_choice_labels = target_labels
        window.target_choice_index = 1
        const field = item("target_dropdown")
        compare(child("target_dropdown", "face_text").text, "")
        compare(field.opacity, 0.38)
        field.open_list()
        compare(field.open, false, "nothing to expand")
        window.target_choice_details = target_rows
        compare(child("target_dropdown", "face_text").text, "Screen B", "the face follows the list")
    }

    function test_face_text_data() {
        return [
            { tag: "target at 2", field: "target_dropdown", index: 2, face: "Stream only" },
            { tag: "target at -1", field: "target_dropdown", index: -1, face: "" },
            { tag: "target past the labels", field: "target_dropdown", index: 3, face: "" },
            { tag: "reference at 0", field: "reference_dropdown", index: 0, face: "Laptop panel" },
            { tag: "reference past the end", field: "reference_dropdown", index: 2, face: "" },
            { tag: "sizing at 1", field: "sizing_dropdown", index: 1, face: "Rounded" },
            { tag: "sizing at 3", field: "sizing_dropdown", index: 3, face: "" },
        ]
    }

    function test_face_text(data) {
        fill_choices()
        window[fields[data.field].index] = data.index
        compare(child(data.field, "face_text").text, data.face)
        compare(child(data.field, "frame").Accessible.description, data.face)
    }

    function test_a_choice_from_the_list_writes_the_root_then_raises() {
        fill_choices()
        window.reference_choice_index = 0
        let seen = []
        window.reference_changed.connect(() => seen.push(window.reference_choice_index))
        mouseClick(child("reference_dropdown", "frame"))
        const list = item("reference_dropdown").list_handle
        verify(list)
        mouseClick(findChild(list.contentItem, "row_1"))
        compare(seen, [1])
        compare(item("reference_dropdown").open, false)
        compare(page().reference_list_open, false)
    }

    function test_opening_offset_data() {
        return [
            { tag: "7 rows, row 6, from 0", rows: 7, index: 6, before: 0, after: -96, height: 240, range: 96 },
            { tag: "7 rows, row 3, from -96", rows: 7, index: 3, before: -96, after: -96, height: 240, range: 96 },
            { tag: "7 rows, row 0, from -96", rows: 7, index: 0, before: -96, after: 0, height: 240, range: 96 },
            { tag: "7 rows, none, from -48", rows: 7, index: -1, before: -48, after: 0, height: 240, range: 96 },
            { tag: "8 rows, row 7, from 0", rows: 8, index: 7, before: 0, after: -144, height: 240, range: 144 },
            { tag: "8 rows, row 5, from -144", rows: 8, index: 5, before: -144, after: -144, height: 240, range: 144 },
            { tag: "8 rows, row 2, from -144", rows: 8, index: 2, before: -144, after: -96, height: 240, range: 144 },
            { tag: "3 rows, row 2, from 0", rows: 3, index: 2, before: 0, after: 0, height: 144, range: 0 },
            { tag: "3 rows, stale -48", rows: 3, index: 1, before: -48, after: 0, height: 144, range: 0 },
        ]
    }

    function test_opening_offset(data) {
        const rows = [...Array(data.rows).keys()].map(i => "Screen " + i)
        window.target_choice_details = rows
        window.target_choice_labels = rows
        window.target_choice_index = data.index
        const field = item("target_dropdown")
        field.list_offset = data.before
        child("target_dropdown", "focus_scope").forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(field.open)
        compare([field.list_height, field.list_scroll_range, field.list_offset], [data.height, data.range, data.after])
        keyClick(Qt.Key_Escape)
        compare(field.list_offset, data.after, "the field keeps its offset")
    }

    function test_field_frame_by_state_data() {
        const light = { rest: [rgb(248, 243, 249), rgb(121, 116, 126)], hover: rgb(255, 251, 254), strong: rgb(52, 50, 54), text: rgb(28, 27, 31) }
        const dark = { rest: [rgb(42, 40, 45), rgb(147, 143, 153)], hover: rgb(28, 27, 31), strong: rgb(202, 202, 202), text: rgb(230, 225, 229) }
        const cases = []
        for (const [name, scheme, c] of [["light", ColorScheme.Light, light], ["dark", ColorScheme.Dark, dark], ["not reported", ColorScheme.NotReported, light]])
            for (const state of ["rest", "focused", "open"])
                cases.push({ tag: name + ", " + state, scheme: scheme, state: state, colours: c })
        return cases
    }

    function test_field_frame_by_state(data) {
        ColorScheme.scheme = data.scheme
        fill_choices()
        const frame = child("sizing_dropdown", "frame")
        if (data.state === "focused") child("sizing_dropdown", "focus_scope").forceActiveFocus()
        if (data.state === "open") item("sizing_dropdown").open_list()
        const strong = data.state !== "rest"
        compare([frame.radius, frame.border.width], [8, strong ? 2 : 1])
        same_colour(frame.border.color, strong ? data.colours.strong : data.colours.rest[1], "border")
        same_colour(frame.color, data.colours.rest[0], "fill")
        same_colour(child("sizing_dropdown", "face_text").color, data.colours.text, "text")
        mouseMove(frame, 20, 20)
        same_colour(frame.color, data.colours.hover, "fill under the pointer")
    }

    function test_field_labels_and_names() {
        const expected = { target_dropdown: "Target screen", reference_dropdown: "Shared reference display", sizing_dropdown: "Virtual display sizing strategy" }
        for (const field in expected) {
            compare(child(field, "frame").Accessible.name, expected[field])
            compare(child(field, "frame").Accessible.role, Accessible.ComboBox)
        }
        for (const field of ["target_dropdown", "reference_dropdown", "sizing_dropdown"])
            compare(rect(field), Qt.rect(0, 0, rect(field + "_fade").width, 48), field + " fills its cell")
        compare(child("sizing_dropdown", "face_text").width, 92)
        for (const [name, text] of [["target_label", "Target screen"], ["reference_label", "Shared reference"], ["sizing_label", "Sizing"]]) {
            const label = item(name)
            compare([label.text, label.font.pixelSize, label.font.weight, label.height, label.verticalAlignment],
                    [text, 14, Font.Medium, 20, Text.AlignBottom], name)
        }
        compare(rect("reference_sizing_labels_spacer"), Qt.rect(304, 0, 48, 20))
    }

    // --- The configure and settings buttons ---

    function test_configure_routes_by_the_target_at_click_time() {
        listen(["open_displays", "open_stream_screen"])
        // No target chosen at all: still usable.
        compare(window.target_choice_index, -1)
        mouseClick(item("configure_button_touch"))
        window.stream_only_selected = true
        compare(findChild(item("configure_button"), "glyph_tune") !== null, true, "glyph in the same update")
        compare(item("configure_button").Accessible.name, "Configure stream-only screen")
        mouseClick(item("configure_button_touch"))
        keyClick(Qt.Key_Space)
        window.stream_only_selected = false
        keyClick(Qt.Key_Return)
        item("configure_button_fade").activate()
        compare(heard, ["open_displays()", "open_stream_screen()", "open_stream_screen()", "open_displays()", "open_displays()"])
    }

    function test_configure_does_nothing_while_running_or_busy_data() {
        return [{ tag: "running", props: { mapping_running: true } }, { tag: "busy", props: { mapping_busy: true } }]
    }

    function test_configure_does_nothing_while_running_or_busy(data) {
        listen(["open_displays", "open_stream_screen"])
        set_all(data.props)
        compare(item("configure_button_fade").opacity, 0.38)
        mouseClick(item("configure_button_touch"))
        item("configure_button_focus").forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        item("configure_button_fade").activate()
        compare(heard, [])
    }

    function test_settings_button_shows_the_settings_page_data() {
        return [
            { tag: "click", key: 0, props: {} },
            { tag: "Return", key: Qt.Key_Return, props: {} },
            { tag: "Space, while busy", key: Qt.Key_Space, props: { mapping_busy: true, mapping_running: true } },
        ]
    }

    function test_settings_button_shows_the_settings_page(data) {
        set_all(data.props)
        compare(item("settings_button_fade").opacity, 1)
        if (data.key === 0) {
            mouseClick(item("settings_button_touch"))
        } else {
            item("settings_button_focus").forceActiveFocus()
            keyClick(data.key)
        }
        compare(window.active_page, 5)
    }

    // --- Group cards ---

    // Three cards of a seven-group profile whose group indices differ from their positions.
    function show_three_cards() {
        window.group_count = 7
        window.group_card_numbers = ["4", "5", "6"]
        window.group_card_indices = [3, 4, 5]
        window.group_card_names = ["27″", "—"]
        window.active_group_index = 4
    }
    function card(position) {
        const clip = item("group_strip_clip")
        const cards = []
        for (let i = 0; i < clip.children.length; ++i)
            if (clip.children[i].objectName === "GroupCard") cards.push(clip.children[i])
        cards.sort((a, b) => a.x - b.x)
        verify(position < cards.length, "card " + position)
        return cards[position]
    }

    function test_cards_work_with_their_group_index() {
        show_three_cards()
        listen(["select_group"])
        compare([card(0).selected, card(1).selected, card(2).selected], [false, true, false])
        mouseClick(findChild(card(2), "card_touch"))
        mouseClick(findChild(card(1), "card_touch"))
        compare(heard, ["select_group(5)", "select_group(4)"])
        mouseClick(findChild(card(0), "remove_touch"))
        compare(window.pending_remove_group, 3, "the clicked card's group, not the active one nor the position")
        compare(heard.length, 2, "removing selects nothing")
        // A missing index counts as group 0.
        window.group_card_indices = [3]
        window.active_group_index = 0
        compare([card(0).selected, card(1).selected, card(2).selected], [false, true, true])
    }

    function test_card_labels_and_names() {
        show_three_cards()
        const names = [0, 1, 2].map(i => findChild(card(i), "card_touch").Accessible.name)
        compare(names, ["Open mapping group 4, 27″", "Open mapping group 5, —", "Open mapping group 6, "])
        compare(findChild(card(1), "remove_touch").Accessible.name, "Remove mapping group 5")
        compare(findChild(card(0), "card_touch").Accessible.role, Accessible.Button)
        compare([0, 1, 2].map(i => findChild(card(i), "label_text").text), ["27″", "—", ""])
        const number = findChild(card(0), "number_text")
        compare([number.text, number.font.family, number.font.pixelSize, number.font.weight], ["4", "Bahnschrift", 16, Font.DemiBold])
        const label = findChild(card(0), "label_text")
        compare([label.font.family, label.font.pixelSize, label.font.weight, label.elide], ["Bahnschrift", 11, Font.DemiBold, Text.ElideRight])
        window.group_card_names = ["A label far wider than thirty pixels"]
        verify(findChild(card(0), "label_text").truncated)
        // No focus and no keys: a click leaves the focus where it was.
        item("settings_button_focus").forceActiveFocus()
        mouseClick(findChild(card(0), "card_touch"))
        verify(item("settings_button_focus").activeFocus)
    }

    function test_card_wheel_data() {
        // [x, y] in pixels as the wheel event's angle delta (eighths of a degree) carries them.
        return [
            { tag: "down 3", delta: [0, -3], step: [1] },
            { tag: "up 3", delta: [0, 3], step: [-1] },
            { tag: "left 2", delta: [-2, 0], step: [1] },
            { tag: "right 2", delta: [2, 0], step: [-1] },
            { tag: "negative first: x -2, y 5", delta: [-2, 5], step: [1] },
            { tag: "negative first: x 5, y -2", delta: [5, -2], step: [1] },
            { tag: "exactly 1", delta: [0, 1], step: [], passed: true },
            { tag: "exactly -1", delta: [0, -1], step: [], passed: true },
            { tag: "exactly -1 and 1", delta: [-1, 1], step: [], passed: true },
            { tag: "a large step", delta: [0, -120], step: [1] },
        ]
    }

    function test_card_wheel(data) {
        show_three_cards()
        const steps = []
        window.step_group.connect((direction) => steps.push(direction))
        // A wheel the card leaves unhandled goes on to what lies beneath the strip.
        const beneath = createTemporaryObject(wheel_catcher, item("header_row"))
        mouseWheel(findChild(card(1), "card_touch"), 20, 20, data.delta[0] * 8, data.delta[1] * 8)
        compare(steps, data.step)
        compare(beneath.wheels, data.passed ? 1 : 0, "passed on")
        // Over the remove button too, which handles no wheel of its own.
        steps.length = 0
        mouseWheel(findChild(card(1), "remove_touch"), 14, 20, data.delta[0] * 8, data.delta[1] * 8)
        compare(steps, data.step, "over the remove button")
    }

    function test_a_card_takes_pixel_deltas_before_angle_deltas() {
        show_three_cards()
        compare(card(0).wheel_step(Qt.point(0, 2), Qt.point(0, -120)), -1)
        compare(card(0).wheel_step(Qt.point(0, 0), Qt.point(0, -120)), 1)
        compare(card(0).wheel_step(Qt.point(0, 1), Qt.point(0, -120)), 0)
    }

    function test_remove_button_rules_data() {
        return [
            { tag: "one group", props: { group_count: 1 }, opacity: 0, enabled: false },
            { tag: "two groups", props: { group_count: 2 }, opacity: 1, enabled: true },
            { tag: "two groups, running", props: { group_count: 2, mapping_running: true }, opacity: 0.38, enabled: false },
            { tag: "two groups, busy", props: { group_count: 2, mapping_busy: true }, opacity: 0.38, enabled: false, locked: true },
            { tag: "one group, running", props: { group_count: 1, mapping_running: true }, opacity: 0, enabled: false },
        ]
    }

    function test_remove_button_rules(data) {
        show_three_cards()
        set_all(data.props)
        listen(["select_group"])
        const remove = findChild(card(2), "remove_button")
        compare(remove.opacity, data.opacity)
        compare(findChild(card(2), "remove_touch").enabled, data.enabled)
        mouseClick(findChild(card(2), "remove_touch"))
        compare(window.pending_remove_group, data.enabled ? 5 : -1)
        // A disabled remove area is the card's, unless the card takes nothing at all.
        compare(heard, data.enabled || data.locked ? [] : ["select_group(5)"])
    }

    function test_a_busy_card_takes_no_input() {
        show_three_cards()
        window.mapping_busy = true
        listen(["select_group", "step_group"])
        const beneath = createTemporaryObject(wheel_catcher, item("header_row"))
        mouseClick(findChild(card(0), "card_touch"))
        mouseClick(findChild(card(0), "remove_touch"))
        mouseWheel(findChild(card(0), "card_touch"), 20, 20, 0, -24)
        compare(heard, [])
        compare(window.pending_remove_group, -1)
        compare(beneath.wheels, 1, "the wheel goes on")
    }

    function test_remove_state_layer() {
        show_three_cards()
        const layer = findChild(card(0), "remove_state_layer")
        const touch = findChild(card(0), "remove_touch")
        compare(Qt.rect(layer.x, layer.y, layer.width, layer.height), Qt.rect(0, 6, 28, 28))
        compare(layer.opacity, 0)
        mouseMove(touch, 14, 20)
        compare(layer.opacity, 0.08)
        mousePress(touch, 14, 20)
        compare(layer.opacity, 0.12)
        mouseRelease(touch, 14, 20)
        mouseMove(item("title_block"), 10, 10)
        compare(layer.opacity, 0)
        const animation = findChild(card(0), "remove_layer_animation")
        compare(animation.easing.bezierCurve, [0.42, 0, 0.58, 1, 1, 1])
        Theme.animations_enabled = true
        compare(animation.duration, 100)
    }

    function test_card_colours_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, selected: [rgb(234, 221, 255), rgb(33, 0, 93)], other: [rgb(255, 251, 254), rgb(28, 27, 31)], badge: [rgb(52, 50, 54), rgb(255, 255, 255)] },
            { tag: "dark", scheme: ColorScheme.Dark, selected: [rgb(79, 55, 139), rgb(234, 221, 255)], other: [rgb(28, 27, 31), rgb(230, 225, 229)], badge: [rgb(202, 202, 202), rgb(52, 50, 54)] },
        ]
    }

    function test_card_colours(data) {
        show_three_cards()
        ColorScheme.scheme = data.scheme
        for (const [position, colours] of [[1, data.selected], [0, data.other]]) {
            const c = card(position)
            same_colour(c.color, colours[0], "card " + position)
            same_colour(findChild(c, "label_text").color, colours[1], "label " + position)
            same_colour(findChild(c, "remove_layer_circle").color, colours[1], "circle " + position)
            same_colour(findChild(c, "remove_glyph").data[0].fillColor, colours[1], "glyph " + position)
            same_colour(findChild(c, "number_badge").color, data.badge[0], "badge " + position)
            same_colour(findChild(c, "number_text").color, data.badge[1], "digits " + position)
        }
        compare([card(0).radius, findChild(card(0), "number_badge").radius], [12, 10])
        const glyph = findChild(card(0), "remove_glyph")
        compare(Qt.rect(glyph.x, glyph.y, glyph.width, glyph.height), Qt.rect(5, 11, 18, 18))
    }

    // --- Start and stop ---

    function test_start_and_stop_states_data() {
        const start = "Start mapping", stop = "Stop and restore", stop_label = "Stop mapping and restore windows"
        return [
            { tag: "idle with a target", props: { target_choice_index: 0 }, component: "MappingToggleButton", text: start, label: start, enabled: true, invokes: ["start_mapping()"] },
            { tag: "idle, stream only", props: { target_choice_index: 0, stream_only_selected: true }, component: "MappingToggleButton", text: start, label: start, enabled: true, invokes: ["start_mapping()"] },
            { tag: "idle without a target", props: { target_choice_index: -1 }, component: "MappingToggleButton", text: start, label: start, enabled: false, invokes: [] },
            { tag: "starting", props: { target_choice_index: 0, mapping_busy: true, status_title: "Starting" }, component: "MappingToggleButton", text: "Starting", label: start, enabled: false, invokes: [] },
            { tag: "starting, empty status", props: { mapping_busy: true, status_title: "" }, component: "MappingToggleButton", text: "", label: start, enabled: false, invokes: [] },
            { tag: "running", props: { mapping_running: true, target_choice_index: -1 }, component: "MappingToggleButton", text: stop, label: stop_label, enabled: true, invokes: ["stop_mapping()"] },
            { tag: "running, busy", props: { mapping_running: true, mapping_busy: true, status_title: "Stopping" }, component: "MappingToggleButton", text: stop, label: stop_label, enabled: false, invokes: [] },
            { tag: "stream only running", props: { mapping_running: true, stream_only_selected: true, target_choice_index: -1 }, component: "StopMappingButton", text: stop, label: stop_label, enabled: true, invokes: ["stop_mapping()"] },
            { tag: "stream only running, busy", props: { mapping_running: true, stream_only_selected: true, mapping_busy: true }, component: "StopMappingButton", text: stop, label: stop_label, enabled: false, invokes: [] },
        ]
    }

    function test_start_and_stop_states(data) {
        set_all(data.props)
        listen(["start_mapping", "stop_mapping"])
        const other = data.component === "StopMappingButton" ? "MappingToggleButton" : "StopMappingButton"
        compare([count(data.component), count(other)], [1, 0])
        const button = item(data.component)
        compare([button.text, button.Accessible.name, button.enabled], [data.text, data.label, data.enabled])
        compare(placed(data.component, "page_background"), Qt.rect(16, 484 + (window.mapping_error ? 16 : 0), 352, 48))
        mouseClick(child(data.component, "touch_area"))
        compare(heard, data.invokes, "click")
        heard = []
        child(data.component, "focus_scope").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(heard, data.invokes, "Space")
    }

    function test_the_toggle_acts_on_the_running_state_at_activation() {
        window.target_choice_index = 0
        listen(["start_mapping", "stop_mapping"])
        const toggle = item("MappingToggleButton")
        // The page reports mapping running between the paint and the key.
        child("MappingToggleButton", "focus_scope").forceActiveFocus()
        window.mapping_running = true
        keyClick(Qt.Key_Return)
        window.mapping_running = false
        keyClick(Qt.Key_Return)
        compare(heard, ["stop_mapping()", "start_mapping()"])
        verify(item("MappingToggleButton") === toggle, "the same button throughout")
    }

    // --- LAN endpoint row ---

    function test_lan_row_data() {
        const plain = { stream_only_selected: false, planned_resolution_text: "2560 × 1440", planned_mode_text: "EDID · 60 Hz" }
        const stream = (state, port, endpoint, running) => ({ stream_only_selected: true, group_run_state: state, sunshine_port: port,
                                                             lan_endpoint_text: endpoint, mapping_running: running })
        const on = rgb(28, 27, 31), ink = rgb(33, 0, 93), error = rgb(186, 26, 26)
        return [
            { tag: "defaults", props: {}, title: "3840 × 2160", detail: "Driver · 240 Hz", weight: Font.Normal, colours: [on, on], width: 132 },
            { tag: "mirror group, running", props: Object.assign({ mapping_running: true, group_run_state: 3 }, plain), title: "2560 × 1440", detail: "EDID · 60 Hz", weight: Font.Normal, colours: [ink, ink], width: 132 },
            { tag: "listening with an address", props: stream(2, 47990, "192.168.1.20", false), title: "LAN endpoint", detail: "192.168.1.20:47990", weight: Font.Medium, colours: [on, on], width: 176 },
            { tag: "listening, no address", props: stream(2, 47990, "--", false), title: "LAN endpoint", detail: "LAN unavailable", weight: Font.Medium, colours: [on, on], width: 176 },
            { tag: "listening, empty address", props: stream(2, 47990, "", false), title: "LAN endpoint", detail: ":47990", weight: Font.Medium, colours: [on, on], width: 176 },
            { tag: "state 2 without a port", props: stream(2, 0, "192.168.1.20", false), title: "LAN endpoint", detail: "--", weight: Font.Medium, colours: [on, on], width: 176 },
            { tag: "state 2, negative port", props: stream(2, -1, "192.168.1.20", true), title: "LAN endpoint", detail: "--", weight: Font.Medium, colours: [ink, ink], width: 176 },
            { tag: "starting", props: stream(1, 47990, "192.168.1.20", false), title: "LAN endpoint", detail: "Starting", weight: Font.Normal, colours: [on, on], width: 176 },
            { tag: "unavailable, stopped", props: stream(3, 47990, "192.168.1.20", false), title: "LAN endpoint", detail: "Unavailable", weight: Font.Normal, colours: [on, error], width: 176 },
            { tag: "unavailable, running", props: stream(3, 0, "--", true), title: "LAN endpoint", detail: "Unavailable", weight: Font.Normal, colours: [ink, ink], width: 176 },
            { tag: "state 0", props: stream(0, 47990, "192.168.1.20", false), title: "LAN endpoint", detail: "--", weight: Font.Normal, colours: [on, on], width: 176 },
            { tag: "state 7", props: stream(7, 47990, "192.168.1.20", false), title: "LAN endpoint", detail: "--", weight: Font.Normal, colours: [on, on], width: 176 },
        ]
    }

    function test_lan_row(data) {
        ColorScheme.scheme = ColorScheme.Light
        set_all(data.props)
        const title = child("LanEndpointRow", "title_text")
        const detail = child("LanEndpointRow", "detail_text")
        compare([title.text, detail.text, detail.font.weight], [data.title, data.detail, data.weight])
        same_colour(title.color, data.colours[0], "title")
        same_colour(detail.color, data.colours[1], "detail")
        compare([item("LanEndpointRow").width, title.width, detail.width], [data.width, data.width, data.width])
        compare([title.horizontalAlignment, detail.horizontalAlignment], [Text.AlignRight, Text.AlignRight])
        compare([title.elide, detail.elide], [Text.ElideRight, Text.ElideRight])
        compare([title.Accessible.name, detail.Accessible.name], [data.title, data.detail])
        compare([title.font.pixelSize, title.font.weight, detail.font.pixelSize], [16, Font.Medium, 12])
    }

    function test_lan_row_goes_with_a_notice_and_comes_back_current() {
        window.notice_text = "Failed"
        compare(count("LanEndpointRow"), 0)
        window.stream_only_selected = true
        window.group_run_state = 1
        window.notice_text = ""
        compare(child("LanEndpointRow", "detail_text").text, "Starting")
        compare(item("LanEndpointRow").width, 176)
    }

    function test_lan_row_texts_are_a_centred_column_in_their_cell_data() {
        return [{ tag: "card 64", props: {} }, { tag: "card 80", props: { mapping_error: true } }]
    }

    function test_lan_row_texts_are_a_centred_column_in_their_cell(data) {
        set_all(data.props)
        const row = item("LanEndpointRow")
        const title = child("LanEndpointRow", "title_text")
        const detail = child("LanEndpointRow", "detail_text")
        compare(row.height, window.mapping_error ? 48 : 32)
        compare([title.height, detail.height], [title.implicitHeight, detail.implicitHeight], "not shrunk")
        compare(detail.y, title.y + title.height + 3)
        const block = title.height + 3 + detail.height
        compare(title.y, Math.max(0, (row.height - block) / 2))
    }

    // --- The streaming-host row ---

    function test_sunshine_row_data() {
        return [
            { tag: "waiting", props: {}, text: "Waiting for Sunshine", enabled: false },
            { tag: "ready", props: { sunshine_ready: true }, text: "Open Sunshine", enabled: true },
            { tag: "ready, busy", props: { sunshine_ready: true, mapping_busy: true }, text: "Open Sunshine", enabled: false },
        ]
    }

    function test_sunshine_row(data) {
        set_all({ stream_only_selected: true, mapping_running: true })
        set_all(data.props)
        listen(["open_sunshine_panel"])
        const row = item("SunshineInstanceRow")
        compare([row.text, row.enabled, row.Accessible.name], [data.text, data.enabled, "Open this Sunshine instance's web configuration panel"])
        compare(placed("SunshineInstanceRow", "page_background"), Qt.rect(16, 428, 352, 48))
        compare(child("SunshineInstanceRow", "fill_layer").opacity, data.enabled ? 1 : 0.12)
        mouseClick(child("SunshineInstanceRow", "touch_area"))
        child("SunshineInstanceRow", "focus_scope").forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(heard, data.enabled ? ["open_sunshine_panel()", "open_sunshine_panel()", "open_sunshine_panel()"] : [])
    }

    function test_sunshine_row_colours_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, fill: rgb(232, 222, 248), label: rgb(30, 25, 43) },
            { tag: "dark", scheme: ColorScheme.Dark, fill: rgb(74, 68, 88), label: rgb(232, 222, 248) },
        ]
    }

    function test_sunshine_row_colours(data) {
        set_all({ stream_only_selected: true, mapping_running: true, sunshine_ready: true })
        const row = item("SunshineInstanceRow")
        ColorScheme.scheme = data.scheme
        verify(item("SunshineInstanceRow") === row, "not created anew")
        same_colour(child("SunshineInstanceRow", "fill").color, data.fill, "fill")
        same_colour(child("SunshineInstanceRow", "label").color, data.label, "label")
        window.sunshine_ready = false
        same_colour(child("SunshineInstanceRow", "label").color, data.label, "label while disabled")
        compare(child("SunshineInstanceRow", "label").opacity, 0.38)
    }

    // --- The display settings link ---

    function test_settings_link_looks_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, colours: [rgb(255, 251, 254), rgb(121, 116, 126), rgb(52, 50, 54), rgb(28, 27, 31)] },
            { tag: "dark", scheme: ColorScheme.Dark, colours: [rgb(28, 27, 31), rgb(147, 143, 153), rgb(202, 202, 202), rgb(230, 225, 229)] },
        ]
    }

    function test_settings_link_looks(data) {
        ColorScheme.scheme = data.scheme
        compare(placed("DisplaySettingsLink", "page_background"), Qt.rect(16, 428, 352, 48))
        const frame = child("DisplaySettingsLink", "frame")
        compare(Qt.rect(frame.x, frame.y, frame.width, frame.height), Qt.rect(0, 0, 352, 48))
        compare([frame.radius, frame.border.width, child("DisplaySettingsLink", "tint").radius], [20, 1, 20])
        same_colour(frame.color, data.colours[0], "fill")
        same_colour(frame.border.color, data.colours[1], "border")
        same_colour(child("DisplaySettingsLink", "tint").color, data.colours[2], "tint")
        const gear = child("DisplaySettingsLink", "gear_glyph")
        compare(Qt.rect(gear.x, gear.y, gear.width, gear.height), Qt.rect(165, 13, 22, 22))
        same_colour(gear.data[0].fillColor, data.colours[3], "gear")
        for (const name of ["state_layer", "touch_area"]) {
            const part = child("DisplaySettingsLink", name)
            compare(Qt.rect(part.x, part.y, part.width, part.height), Qt.rect(0, 0, 352, 48), name)
        }
        compare(child("DisplaySettingsLink", "touch_area").Accessible.name, "Open Windows display settings")
    }

    function test_settings_link_states_and_clicks() {
        listen(["open_display_settings"])
        const link = item("DisplaySettingsLink")
        const layer = child("DisplaySettingsLink", "state_layer")
        const touch = child("DisplaySettingsLink", "touch_area")
        compare([link.opacity, layer.opacity], [1, 0])
        mouseMove(touch, 100, 20)
        compare(layer.opacity, 0.08)
        mousePress(touch, 100, 20)
        compare(layer.opacity, 0.12)
        mouseRelease(touch, 100, 20)
        compare(heard, ["open_display_settings()"])
        window.mapping_busy = true
        compare([link.opacity, layer.opacity], [0.38, 0], "no tint while locked, under the pointer")
        mouseClick(touch, 100, 20)
        compare(heard.length, 1, "nothing while busy")
        window.mapping_busy = false
        compare(link.opacity, 1)
        mouseClick(touch, 100, 20)
        compare(heard.length, 2)
    }

    function test_tab_never_stops_on_the_settings_link() {
        item("settings_button_focus").forceActiveFocus()
        for (let i = 0; i < 12; ++i) {
            keyClick(Qt.Key_Tab)
            let focused = window.activeFocusItem
            for (; focused; focused = focused.parent)
                verify(focused.objectName !== "DisplaySettingsLink", "Tab reached the link")
        }
    }

    // --- Banners and the manual-reference prompt ---

    function test_both_banners_after_a_failed_restart() {
        set_all({ mapping_error: true, notice_text: "Manual restart failed", mapping_busy: true })
        compare([count("RestartMappingBanner"), count("MappingErrorBanner"), count("LanEndpointRow")], [1, 1, 0])
        verify(placed("RestartMappingBanner", "status_card").x < placed("MappingErrorBanner", "status_card").x)
        window.notice_text = ""
        const x = (name) => placed(name, "status_card").x
        verify(x("LanEndpointRow") < x("RestartMappingBanner") && x("RestartMappingBanner") < x("BusyProgressBar"),
               "LAN row, restart banner, busy bar")
    }

    function test_banner_activation_data() {
        return [
            { tag: "restart", props: { mapping_error: true }, banner: "RestartMappingBanner", name: "restart_banner", invokes: "restart_mapping()", glyph: "glyph_refresh", label: "Restart display mapping" },
            { tag: "error", props: { notice_text: "Failed" }, banner: "MappingErrorBanner", name: "error_banner", invokes: "open_diagnostics()", glyph: "glyph_more", label: "Show error diagnostics" },
        ]
    }

    function test_banner_activation(data) {
        set_all(data.props)
        listen(["restart_mapping", "open_diagnostics", "hide_window"])
        const banner = item(data.banner)
        const layer = child(data.banner, data.name + "_state_fade")
        compare([banner.width, banner.height, banner.opacity], [48, 48, 1])
        compare(child(data.banner, data.name).Accessible.name, data.label)
        const glyph = child(data.banner, data.glyph)
        compare(glyph.mapToItem(banner, 0, 0), Qt.point(13, 13))
        // The accessible default action acts without focusing.
        banner.activate()
        compare(heard, [data.invokes])
        verify(!child(data.banner, data.name + "_focus").activeFocus)
        mouseClick(child(data.banner, data.name + "_touch"))
        mouseMove(item("title_block"), 10, 10)
        verify(child(data.banner, data.name + "_focus").activeFocus, "a click focuses")
        compare(layer.opacity, 0.12, "focused after the pointer has left")
        keyClick(Qt.Key_Return, Qt.ShiftModifier)
        keyClick(Qt.Key_Space)
        keyPress(Qt.Key_Space)
        keyPress(Qt.Key_Space)
        keyRelease(Qt.Key_Space)
        compare(heard, Array(6).fill(data.invokes))
        // Other keys pass on to the page, which takes Escape.
        page_keys = []
        page_keys_listener.target = page().Keys
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Escape)
        compare(page_keys, [Qt.Key_A, Qt.Key_Escape])
        compare(heard, Array(6).fill(data.invokes).concat(["hide_window()"]))
        keyClick(Qt.Key_Tab)
        verify(!child(data.banner, data.name + "_focus").activeFocus, "Tab moves on")
    }

    function test_banner_colours_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, colours: [rgb(255, 251, 254), rgb(121, 116, 126), rgb(52, 50, 54)] },
            { tag: "dark", scheme: ColorScheme.Dark, colours: [rgb(28, 27, 31), rgb(147, 143, 153), rgb(202, 202, 202)] },
        ]
    }

    function test_banner_colours(data) {
        window.mapping_error = true
        ColorScheme.scheme = data.scheme
        const frame = child("RestartMappingBanner", "restart_banner")
        compare([frame.radius, frame.border.width], [12, 1])
        same_colour(frame.color, data.colours[0], "fill")
        same_colour(frame.border.color, data.colours[1], "border")
        same_colour(child("RestartMappingBanner", "restart_banner_state_layer").color, data.colours[2], "tint")
    }

    function test_manual_reference_prompt_data() {
        return [
            { tag: "ready", props: { reference_has_physical_size: true }, enabled: true },
            { tag: "not ready", props: {}, enabled: false },
            { tag: "ready, running", props: { reference_has_physical_size: true, mapping_running: true }, enabled: false },
            { tag: "ready, busy", props: { reference_has_physical_size: true, mapping_busy: true }, enabled: false },
        ]
    }

    function test_manual_reference_prompt(data) {
        window.manual_reference_selected = true
        set_all(data.props)
        listen(["open_manual_reference"])
        const prompt = item("ManualReferencePrompt")
        compare([prompt.opacity, prompt.enabled], [data.enabled ? 1 : 0.38, data.enabled])
        compare(placed("ManualReferencePrompt", "reference_label_box"), Qt.rect(item("reference_label_box").width - 24, 0, 24, 24))
        const frame = child("ManualReferencePrompt", "manual_reference_prompt")
        compare([frame.radius, frame.border.width, frame.color.a], [12, 0, 0])
        compare(frame.Accessible.name, "Configure manual reference display")
        compare(child("ManualReferencePrompt", "glyph_edit").mapToItem(prompt, 0, 0), Qt.point(1, 1))
        prompt.activate()
        mouseClick(child("ManualReferencePrompt", "manual_reference_prompt_touch"))
        child("ManualReferencePrompt", "manual_reference_prompt_focus").forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(heard, data.enabled ? Array(4).fill("open_manual_reference()") : [])
    }

    // --- Save-state card ---

    function test_save_state_marks_data() {
        return [
            { tag: "saved, light", pending: false, scheme: ColorScheme.Light, text: "Saved", border: 1, fill: rgb(236, 230, 240), line: rgb(202, 196, 208) },
            { tag: "saving, light", pending: true, scheme: ColorScheme.Light, text: "Saving…", border: 1, fill: rgb(236, 230, 240), line: rgb(202, 196, 208) },
            { tag: "saved, dark", pending: false, scheme: ColorScheme.Dark, text: "Saved", border: 0, fill: rgb(28, 27, 31), line: rgb(147, 143, 153) },
            { tag: "saving, dark", pending: true, scheme: ColorScheme.Dark, text: "Saving…", border: 0, fill: rgb(28, 27, 31), line: rgb(147, 143, 153) },
        ]
    }

    function test_save_state_marks(data) {
        ColorScheme.scheme = data.scheme
        window.profile_operation_pending = data.pending
        const card = item("save_state_card")
        compare([card.radius, card.border.width], [12, data.border])
        same_colour(card.color, data.fill, "card fill")
        same_colour(card.border.color, data.line, "card border")
        const text = item("save_state_text")
        compare([text.text, text.font.pixelSize, text.font.weight], [data.text, 18, Font.Medium])
        compare(text.Accessible.name, data.text)
        compare([item("ring_gauge_fade").opacity, item("saved_check_fade").opacity], data.pending ? [1, 0] : [0, 1])
        compare(rect("ring_gauge_fade"), Qt.rect(8, 18, 20, 20))
        compare(rect("saved_check_fade"), Qt.rect(0, 10, 36, 36))
        compare(rect("saved_check_glyph"), Qt.rect(4, 4, 28, 28))
        compare(item("saved_check_circle").radius, 999)
    }

    function test_save_state_marks_cross_fade_over_150_ms() {
        Theme.animations_enabled = true
        compare(Theme.save_state_fade_animation.curve, [0.2, 0, 0, 1, 1, 1])
        window.profile_operation_pending = true
        compare(item("save_state_text").text, "Saving…", "the text changes at once")
        const ring = item("ring_gauge_fade")
        verify(ring.opacity < 1, "still fading in: " + ring.opacity)
        wait(60)
        verify(ring.opacity > 0 && ring.opacity < 1, "half way: " + ring.opacity)
        tryCompare(ring, "opacity", 1, 500)
        compare(item("saved_check_fade").opacity, 0)
    }

    // Start and sweep in fractions of a turn, and the arc's first, second and end points in the
    // 100 × 100 view box.
    function test_ring_follows_the_clock_data() {
        return [
            { tag: "0 ms", clock: 0, start: 0, sweep: 0.2, end: [97.553, 34.549], large: 0 },
            { tag: "50 ms", clock: 50, start: 1 / 60, sweep: 0.20791, end: [99.364, 42.047], large: 0 },
            { tag: "125 ms", clock: 125, start: 1 / 24, sweep: 0.5, end: [37.059, 98.296], large: 0 },
            { tag: "375 ms", clock: 375, start: 0.125, sweep: 0.9999, end: [85.333, 14.622], large: 1 },
            { tag: "750 ms", clock: 750, start: 0.25, sweep: 0.2, end: [65.451, 97.553], large: 0 },
            { tag: "1125 ms", clock: 1125, start: 0.375, sweep: 0.9999, end: [85.378, 85.333], large: 1 },
            { tag: "1625 ms", clock: 1625, start: 13 / 24, sweep: 0.5, end: [62.941, 1.704], large: 0 },
            { tag: "3000 ms", clock: 3000, start: 0, sweep: 0.2, end: [97.553, 34.549], large: 0 },
            { tag: "3375 ms", clock: 3375, start: 0.125, sweep: 0.9999, end: [85.333, 14.622], large: 1 },
        ]
    }

    function test_ring_follows_the_clock(data) {
        window.profile_operation_pending = true
        const gauge = item("ring_gauge")
        gauge.clock = data.clock
        fuzzyCompare(gauge.start, data.start, 0.00001)
        fuzzyCompare(gauge.sweep, data.sweep, 0.00001)
        const numbers = gauge.arc_path.match(/-?[0-9.e-]+/g).map(Number)
        // M x y L x y A 50 50 0 large sweep x y
        compare(numbers.length, 11, gauge.arc_path)
        const angle = 2 * Math.PI * data.start
        fuzzyCompare(numbers[2], 50 + 50 * Math.sin(angle), 0.001)
        fuzzyCompare(numbers[3], 50 - 50 * Math.cos(angle), 0.001)
        verify(Math.hypot(numbers[0] - numbers[2], numbers[1] - numbers[3]) < 0.35, "the lead-in is short")
        compare(numbers.slice(4, 9), [50, 50, 0, data.large, 1])
        fuzzyCompare(numbers[9], data.end[0], 0.002)
        fuzzyCompare(numbers[10], data.end[1], 0.002)
    }

    function test_ring_turns_with_the_animation_clock_while_saving() {
        const gauge = item("ring_gauge")
        Theme.animations_enabled = true
        wait(50)
        compare(gauge.clock, 0, "still while saved")
        window.profile_operation_pending = true
        tryVerify(() => gauge.clock > 100, 2000, "the clock runs")
        const seen = gauge.start
        tryVerify(() => gauge.start !== seen, 1000, "the arc moves")
    }

    function test_saved_check_is_painted() {
        ColorScheme.scheme = ColorScheme.Light
        waitForRendering(window.contentItem)
        const image = grabImage(window.contentItem)
        const circle = item("saved_check_circle").mapToItem(window.contentItem, 0, 0)
        // (9, 17.5) lies on the check's short stroke, (12, 10) above it.
        same_colour(image.pixel(circle.x + 4 + 9 * 28 / 24, circle.y + 4 + 17.5 * 28 / 24), rgb(21, 92, 45), "on the check")
        same_colour(image.pixel(circle.x + 4 + 12 * 28 / 24, circle.y + 4 + 10 * 28 / 24), rgb(213, 245, 223), "beside the check")
    }

    // --- Profile switcher ---

    function test_switcher_keys_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, pending: false, open: true, passed: [] },
            { tag: "Enter", key: Qt.Key_Enter, pending: false, open: true, passed: [] },
            { tag: "Space", key: Qt.Key_Space, pending: false, open: false, passed: [Qt.Key_Space] },
            { tag: "letter", key: Qt.Key_A, pending: false, open: false, passed: [Qt.Key_A] },
            { tag: "Return while saving", key: Qt.Key_Return, pending: true, open: false, passed: [Qt.Key_Return] },
        ]
    }

    function test_switcher_keys(data) {
        const switcher = item("profile_switcher")
        switcher.forceActiveFocus()
        verify(switcher.activeFocus)
        window.profile_operation_pending = data.pending
        page_keys = []
        page_keys_listener.target = page().Keys
        keyClick(data.key)
        compare(page().profile_list_open, data.open)
        compare(page_keys, data.passed)
    }

    function test_a_click_toggles_and_focuses_the_switcher() {
        const switcher = item("profile_switcher")
        mouseClick(item("profile_switcher_touch"))
        compare([page().profile_list_open, switcher.activeFocus], [true, true])
        mouseClick(item("profile_switcher_touch"))
        compare(page().profile_list_open, false)
        item("settings_button_focus").forceActiveFocus()
        window.profile_operation_pending = true
        mouseClick(item("profile_switcher_touch"))
        compare([page().profile_list_open, switcher.activeFocus], [true, false], "toggles, takes no focus while saving")
        mouseClick(item("profile_switcher_touch"))
        compare(page().profile_list_open, false)
    }

    function test_saving_takes_the_keys_from_a_focused_switcher() {
        const switcher = item("profile_switcher")
        switcher.forceActiveFocus()
        window.profile_operation_pending = true
        verify(!switcher.activeFocus)
        keyClick(Qt.Key_Return)
        compare(page().profile_list_open, false)
        spy.target = window
        spy.signalName = "hide_window"
        spy.clear()
        keyClick(Qt.Key_Escape)
        compare(spy.count, 1, "Escape reaches the page")
    }

    function test_switcher_looks_data() {
        return [
            { tag: "closed, light", open: false, scheme: ColorScheme.Light, fill: rgb(236, 230, 240), line: rgb(202, 196, 208), width: 1, ink: rgb(28, 27, 31) },
            { tag: "closed, dark", open: false, scheme: ColorScheme.Dark, fill: rgb(28, 27, 31), line: rgb(147, 143, 153), width: 0, ink: rgb(230, 225, 229) },
            { tag: "open, light", open: true, scheme: ColorScheme.Light, fill: rgb(234, 221, 255), line: rgb(52, 50, 54), width: 2, ink: rgb(33, 0, 93) },
            { tag: "open, dark", open: true, scheme: ColorScheme.Dark, fill: rgb(79, 55, 139), line: rgb(202, 202, 202), width: 2, ink: rgb(234, 221, 255) },
        ]
    }

    function test_switcher_looks(data) {
        ColorScheme.scheme = data.scheme
        window.active_profile_name = "Travel"
        page().profile_list_open = data.open
        const frame = item("profile_switcher_frame")
        compare(frame.radius, 12)
        same_colour(frame.color, data.fill, "fill")
        same_colour(frame.border.color, data.line, "border")
        compare(frame.border.width, data.width)
        const chevron = item("profile_switcher_chevron")
        compare(chevron.path, data.open ? "M7.41 15.41L12 10.83L16.59 15.41L18 14L12 8L6 14Z"
                                        : "M7.41 8.59L12 13.17L16.59 8.59L18 10L12 16L6 10Z")
        same_colour(chevron.color, data.ink, "chevron")
        same_colour(item("profile_switcher_prefix").color, data.ink, "prefix")
        same_colour(item("profile_switcher_name").color, data.ink, "name")
        same_colour(item("profile_switcher_state_layer").color, data.scheme === ColorScheme.Dark ? rgb(202, 202, 202) : rgb(52, 50, 54), "state layer")
    }

    function test_switcher_fill_and_border_animate_but_width_and_ink_do_not() {
        ColorScheme.scheme = ColorScheme.Light
        Theme.animations_enabled = true
        page().profile_list_open = true
        const frame = item("profile_switcher_frame")
        compare(frame.border.width, 2)
        same_colour(item("profile_switcher_name").color, rgb(33, 0, 93), "name at once")
        verify(!Qt.colorEqual(frame.color, rgb(234, 221, 255)), "fill on its way")
        verify(!Qt.colorEqual(frame.border.color, rgb(52, 50, 54)), "border on its way")
        tryVerify(() => Qt.colorEqual(frame.color, rgb(234, 221, 255)), 1000)
    }

    function test_switcher_layout_and_texts() {
        window.active_profile_name = "Travel"
        compare(rect("profile_switcher"), Qt.rect(0, 0, 200, 56))
        compare(rect("profile_switcher_chevron"), Qt.rect(166, 19, 18, 18))
        compare(rect("profile_switcher_texts"), Qt.rect(16, 0, 142, 56))
        const prefix = item("profile_switcher_prefix")
        const name = item("profile_switcher_name")
        compare([prefix.text, prefix.font.pixelSize, item("profile_switcher_prefix_fade").opacity], ["Profile -", 16, 0.72])
        compare([name.text, name.font.pixelSize, name.font.weight], ["Travel", 16, Font.Medium])
        compare([prefix.horizontalAlignment, name.horizontalAlignment], [Text.AlignLeft, Text.AlignLeft])
        compare(rect("profile_switcher_prefix_fade"), Qt.rect(0, 0, prefix.implicitWidth, 56))
        compare(rect("profile_switcher_name"), Qt.rect(prefix.implicitWidth + 4, 0, 142 - prefix.implicitWidth - 4, 56))
        window.active_profile_name = "A rather long profile name for the desk"
        verify(name.truncated, "a long name is elided")
        verify(!prefix.truncated, "the prefix keeps its width")
    }

    function test_switcher_state_layer_follows_the_pointer_not_the_focus() {
        const fade = item("profile_switcher_state_fade")
        const touch = item("profile_switcher_touch")
        item("profile_switcher").forceActiveFocus()
        compare(fade.opacity, 0)
        mouseMove(touch, 20, 20)
        compare(fade.opacity, 0.08)
        mousePress(touch, 20, 20)
        compare(fade.opacity, 0.12)
        mouseRelease(touch, 20, 20)
        mouseMove(item("title_block"), 10, 10)
        compare(fade.opacity, 0)
    }

    function test_switcher_accessible_label_data() {
        return [
            { tag: "named", name: "Travel", label: "Configuration profiles, current Travel" },
            { tag: "empty", name: "", label: "Configuration profiles, current " },
        ]
    }

    function test_switcher_accessible_label(data) {
        window.active_profile_name = data.name
        const touch = item("profile_switcher_touch")
        compare([touch.Accessible.role, touch.Accessible.name], [Accessible.Button, data.label])
    }

    // --- Profile list ---

    function rows_of_panel() {
        const rows = []
        const holder = item("profile_panel_inner_clip")
        for (let i = 0; i < holder.children.length; ++i)
            if (holder.children[i].objectName === "ProfileRow") rows.push(holder.children[i])
        return rows.sort((a, b) => a.y - b.y)
    }
    function in_row(index, name) {
        const found = findChild(rows_of_panel()[index], name)
        verify(found, "row " + index + "/" + name)
        return found
    }

    function test_panel_place_data() {
        const cases = []
        const tops = { 0: [163, 171, 179, 187], 1: [115, 123, 131, 139], 2: [67, 75, 83, 91], 3: [19, 27, 35, 43] }
        for (let rows = 0; rows <= 3; ++rows) {
            let k = 0
            for (const tall of [false, true])
                for (const open of [true, false]) {
                    const y = tops[rows][(tall ? 2 : 0) + (open ? 0 : 1)]
                    cases.push({ tag: rows + " rows, " + (open ? "open" : "closed") + ", card " + (tall ? 80 : 64),
                                 rows: rows, open: open, tall: tall, y: y })
                }
        }
        cases.push({ tag: "9 rows stop at 4", rows: 9, open: true, tall: false, y: 4 })
        return cases
    }

    function test_panel_place(data) {
        window.profile_rows = Array.from({ length: data.rows }, (_, i) => "p" + i)
        window.notice_text = data.tall ? "Could not save" : ""
        page().profile_list_open = data.open
        const height = 48 * data.rows + 153
        compare(rect("profile_panel_fade"), Qt.rect(120, data.y, 248, height))
        compare(rect("profile_panel"), Qt.rect(0, 0, 248, height))
        compare(item("profile_panel_fade").opacity, data.open ? 1 : 0)
        compare(item("profile_panel_clip").visible, data.open)
    }

    function test_panel_cells_data() {
        return [0, 1, 3].map(rows => ({ tag: rows + " rows", rows: rows }))
    }

    function test_panel_cells(data) {
        window.profile_rows = Array.from({ length: data.rows }, (_, i) => "p" + i)
        window.active_profile_name = "p0"
        page().profile_list_open = true
        const n = data.rows
        compare(rect("profile_panel_inner_clip"), Qt.rect(0, 0, 248, 48 * n + 153))
        compare(rect("profile_panel_header_base"), Qt.rect(4, 4, 240, 48))
        compare(rect("profile_panel_header"), Qt.rect(12, 0, 216, 48))
        compare(rows_of_panel().map(row => [row.x, row.y, row.width, row.height]),
                Array.from({ length: n }, (_, k) => [4, 52 + 48 * k, 240, 48]))
        compare(rect("profile_panel_divider"), Qt.rect(4, 52 + 48 * n, 240, 1))
        compare(rect("new_profile_button_fade"), Qt.rect(4, 53 + 48 * n, 240, 48))
        compare(rect("open_folder_button_fade"), Qt.rect(4, 101 + 48 * n, 240, 48))
        compare(rect("new_profile_button_text"), Qt.rect(44, 0, 184, 48))
        compare(rect("open_folder_button_text"), Qt.rect(44, 0, 184, 48))
        // The two header lines, centred with 1 px between them.
        const title = item("profile_panel_title")
        const current = item("profile_panel_current")
        const a = title.implicitHeight
        const b = current.implicitHeight
        compare(rect("profile_panel_title"), Qt.rect(0, (48 - (a + 1 + b)) / 2, 216, a))
        compare(rect("profile_panel_current"), Qt.rect(0, (48 - (a + 1 + b)) / 2 + a + 1, 216, b))
        compare([title.text, title.font.pixelSize, title.font.weight], ["Configuration profiles", 14, Font.Medium])
        compare([current.text, current.font.pixelSize], [n > 0 ? "Current · p0" : "Current · p0", 12])
    }

    function test_panel_looks_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, fill: rgb(248, 243, 249), line: rgb(121, 116, 126), plus: rgb(52, 50, 54), folder: rgb(28, 27, 31) },
            { tag: "dark", scheme: ColorScheme.Dark, fill: rgb(42, 40, 45), line: rgb(147, 143, 153), plus: rgb(202, 202, 202), folder: rgb(230, 225, 229) },
        ]
    }

    function test_panel_looks(data) {
        ColorScheme.scheme = data.scheme
        page().profile_list_open = true
        const panel = item("profile_panel")
        compare([panel.radius, panel.border.width], [12, 1])
        same_colour(panel.color, data.fill, "panel fill")
        same_colour(panel.border.color, data.line, "panel border")
        same_colour(item("profile_panel_divider").color, data.line, "divider")
        same_colour(item("new_profile_button_text").color, data.plus, "new-profile label")
        same_colour(child("NewProfileGlyph", "glyph_add").data[0].fillColor, data.plus, "plus")
        same_colour(item("open_folder_button_text").color, data.folder, "folder label")
        same_colour(item("ProfileFolderGlyphB").color, data.folder, "folder")
        // Each button has its own glyph; the other of each pair never exists.
        compare(["NewProfileGlyph", "ProfileFolderGlyph", "NewProfileGlyphB", "ProfileFolderGlyphB"].map(count), [1, 0, 0, 1])
        compare(placed("NewProfileGlyph", "new_profile_button"), Qt.rect(12, 14, 20, 20))
        compare(placed("ProfileFolderGlyphB", "open_folder_button"), Qt.rect(12, 14, 20, 20))
    }

    function test_new_profile_button_data() {
        return [
            { tag: "below the limit", rows: 2, pending: false, text: "New profile", enabled: true },
            { tag: "at the limit", rows: 3, pending: false, text: "Profile limit reached", enabled: false },
            { tag: "over the limit", rows: 4, pending: false, text: "Profile limit reached", enabled: false },
            { tag: "saving, below the limit", rows: 2, pending: true, text: "New profile", enabled: false },
            { tag: "saving, at the limit", rows: 3, pending: true, text: "Profile limit reached", enabled: false },
        ]
    }

    function test_new_profile_button(data) {
        window.profile_rows = Array.from({ length: data.rows }, (_, i) => "p" + i)
        window.profile_operation_pending = data.pending
        const page_ = page()
        page_.profile_name_text = "left over"
        page_.profile_name_error = "Name taken"
        page_.profile_action_target = "p1"
        page_.profile_list_open = true
        const fade = item("new_profile_button_fade")
        compare([item("new_profile_button_text").text, item("new_profile_button_touch").Accessible.name], [data.text, data.text])
        compare([fade.enabled, fade.opacity], [data.enabled, data.enabled ? 1 : 0.38])
        compare(item("open_folder_button_fade").opacity, data.pending ? 0.38 : 1)
        // Hovering shows the fill only while enabled.
        mouseMove(item("new_profile_button_touch"), 100, 20)
        same_colour(item("new_profile_button").color, data.enabled ? Theme.surface : Qt.rgba(0, 0, 0, 0), "hover fill")
        mouseClick(item("new_profile_button_touch"))
        if (data.enabled)
            compare([page_.profile_list_open, page_.profile_action, page_.profile_action_target, page_.profile_name_text, page_.profile_name_error],
                    [false, 1, "", "", ""])
        else
            compare([page_.profile_list_open, page_.profile_action, page_.profile_name_text], [true, 0, "left over"])
    }

    function test_open_folder_closes_the_list_before_raising() {
        page().profile_list_open = true
        let open_at_callback = []
        window.open_profile_directory.connect(() => open_at_callback.push(page().profile_list_open))
        mouseClick(item("open_folder_button_touch"))
        compare(open_at_callback, [false])
        compare(item("open_folder_button_touch").Accessible.name, "Open profile folder")
        window.profile_operation_pending = true
        page().profile_list_open = true
        mouseClick(item("open_folder_button_touch"))
        compare(open_at_callback, [false], "inert while saving")
        compare(page().profile_list_open, true)
    }

    function test_a_click_outside_closes_the_list_and_reaches_nothing_beneath() {
        listen(["hide_window", "start_mapping"])
        window.target_choice_index = 0
        page().profile_list_open = true
        mouseClick(item("settings_button_touch"))
        compare([page().profile_list_open, window.active_page, heard], [false, 0, []])
        page().profile_list_open = true
        mouseClick(item("MappingToggleButton"))
        compare([page().profile_list_open, heard], [false, []])
        // A click inside the panel is the panel's.
        page().profile_list_open = true
        mouseClick(item("profile_panel_header"))
        compare(page().profile_list_open, true)
    }

    function test_a_fading_panel_is_drawn_but_its_dismiss_layer_takes_no_clicks() {
        Theme.animations_enabled = true
        page().profile_list_open = true
        tryCompare(item("profile_panel_fade"), "opacity", 1, 1000)
        page().profile_list_open = false
        const clip = item("profile_panel_clip")
        verify(clip.visible, "still drawn while it fades out")
        compare([item("profile_list_dismiss_layer").visible, item("profile_list_dismiss_touch").enabled], [true, false])
        mouseClick(item("settings_button_touch"))
        compare(window.active_page, 5, "the click went through")
    }

    function test_panel_fade_and_rise_over_180_ms() {
        Theme.animations_enabled = true
        compare([Theme.profile_panel_animation.duration, Theme.profile_panel_animation.curve], [180, [0.05, 0.7, 0.1, 1, 1, 1]])
        const fade = item("profile_panel_fade")
        compare(fade.y, 171)
        page().profile_list_open = true
        verify(fade.opacity < 1 && fade.y > 163, "on its way")
        tryCompare(fade, "y", 163, 1000)
        tryCompare(fade, "opacity", 1, 1000)
        tryCompare(item("profile_panel_clip"), "visible", true)
        page().profile_list_open = false
        tryCompare(item("profile_panel_clip"), "visible", false, 1000)
        compare(item("profile_list_dismiss_layer").visible, false)
    }

    // --- Profile rows ---

    function test_current_row_by_exact_comparison() {
        window.profile_rows = ["Work", "work", "work "]
        window.active_profile_name = "work"
        page().profile_list_open = true
        compare(rows_of_panel().map(row => row.is_current), [false, true, false])
        compare([0, 1, 2].map(i => count_in(rows_of_panel()[i], "CurrentProfileCheck")), [0, 1, 0])
        compare([0, 1, 2].map(i => in_row(i, "row_touch").Accessible.name),
                ["Switch to profile Work", "Current profile work", "Switch to profile work "])
        compare([in_row(0, "rename_touch").Accessible.name, in_row(0, "delete_touch").Accessible.name],
                ["Rename profile Work", "Delete profile Work"])
        listen(["activate_profile"])
        mouseClick(in_row(1, "row_touch"))
        compare([heard, page().profile_list_open, page().profile_action], [[], false, 0])
        page().profile_list_open = true
        mouseClick(in_row(0, "row_touch"))
        compare([heard, page().profile_list_open, page().profile_action], [["activate_profile(Work)"], false, 0])
    }

    function count_in(node, name) {
        let found = 0
        for (let i = 0; i < node.children.length; ++i) {
            if (node.children[i].objectName === name) ++found
            found += count_in(node.children[i], name)
        }
        return found
    }

    // What the page holds when `profile_action` changes after a row's request.
    function test_row_requests_write_the_action_last_data() {
        return [
            { tag: "rename", touch: "rename_touch", running: false, action: 2, state: ["Travel", "Travel", "", false] },
            { tag: "delete", touch: "delete_touch", running: false, action: 3, state: ["Travel", "typed", "Name taken", false] },
            { tag: "switch while running", touch: "row_touch", running: true, action: 4, state: ["Travel", "typed", "Name taken", false] },
        ]
    }

    function test_row_requests_write_the_action_last(data) {
        window.profile_rows = ["default", "Travel"]
        window.mapping_running = data.running
        const page_ = page()
        page_.profile_name_text = "typed"
        page_.profile_name_error = "Name taken"
        page_.profile_list_open = true
        listen(["activate_profile"])
        const seen = []
        page_.profile_actionChanged.connect(() => seen.push([page_.profile_action, page_.profile_action_target, page_.profile_name_text,
                                                             page_.profile_name_error, page_.profile_list_open]))
        mouseClick(in_row(1, data.touch))
        compare(seen, [[data.action].concat(data.state)])
        compare(heard, [])
    }

    function test_a_row_click_switches_at_once_while_stopped_and_asks_while_running() {
        window.profile_rows = ["default", "Travel"]
        listen(["activate_profile"])
        page().profile_list_open = true
        mouseClick(in_row(1, "row_touch"))
        compare([heard, page().profile_action, page().profile_list_open], [["activate_profile(Travel)"], 0, false])
        window.mapping_running = true
        window.mapping_busy = true
        page().profile_list_open = true
        mouseClick(in_row(1, "row_touch"))
        compare([heard.length, page().profile_action, page().profile_action_target], [1, 4, "Travel"])
    }

    function test_saving_dims_and_disables_the_rows_and_running_does_not_data() {
        return [
            { tag: "saving", props: { profile_operation_pending: true }, locked: true },
            { tag: "running and busy", props: { mapping_running: true, mapping_busy: true }, locked: false },
        ]
    }

    function test_saving_dims_and_disables_the_rows_and_running_does_not(data) {
        window.profile_rows = ["default", "Travel"]
        set_all(data.props)
        page().profile_list_open = true
        listen(["activate_profile"])
        const row = rows_of_panel()[1]
        compare(row.opacity, data.locked ? 0.38 : 1)
        compare(["row_touch", "rename_touch", "delete_touch"].map(name => in_row(1, name).enabled), Array(3).fill(!data.locked))
        if (!data.locked) return
        for (const name of ["row_touch", "rename_touch", "delete_touch"]) {
            mouseMove(in_row(1, name), 10, 10)
            mouseClick(in_row(1, name))
        }
        compare([heard, page().profile_action, page().profile_list_open], [[], 0, true])
        compare([in_row(1, "rename_state_layer").opacity, in_row(1, "delete_state_layer").opacity], [0, 0])
        same_colour(in_row(1, "row_background").color, Qt.rgba(0, 0, 0, 0), "no hover fill")
    }

    function test_row_looks_data() {
        return [
            { tag: "light", scheme: ColorScheme.Light, on_surface: rgb(28, 27, 31), on_container: rgb(33, 0, 93), container: rgb(234, 221, 255), surface: rgb(255, 251, 254), error: rgb(186, 26, 26) },
            { tag: "dark", scheme: ColorScheme.Dark, on_surface: rgb(230, 225, 229), on_container: rgb(234, 221, 255), container: rgb(79, 55, 139), surface: rgb(28, 27, 31), error: rgb(255, 180, 171) },
        ]
    }

    function test_row_looks(data) {
        ColorScheme.scheme = data.scheme
        window.profile_rows = ["default", "Travel"]
        page().profile_list_open = true
        same_colour(in_row(0, "row_background").color, data.container, "current background")
        same_colour(in_row(0, "name_text").color, data.on_container, "current name")
        compare([in_row(0, "name_text").font.weight, in_row(1, "name_text").font.weight], [Font.Medium, Font.Normal])
        same_colour(in_row(0, "rename_glyph").color, data.on_container, "current pencil")
        same_colour(in_row(0, "CurrentProfileCheck").color, data.on_container, "check")
        same_colour(in_row(1, "name_text").color, data.on_surface, "other name")
        same_colour(in_row(1, "rename_glyph").color, data.on_surface, "other pencil")
        same_colour(in_row(1, "delete_glyph").color, data.error, "bin")
        same_colour(in_row(0, "delete_glyph").color, data.error, "bin of the current row")
        same_colour(in_row(1, "row_background").color, Qt.rgba(0, 0, 0, 0), "plain")
        // Only the name area lights the row; each button lights only itself.
        mouseMove(in_row(1, "rename_touch"), 20, 20)
        same_colour(in_row(1, "row_background").color, Qt.rgba(0, 0, 0, 0), "a button does not light the row")
        compare([in_row(1, "rename_state_layer").opacity, in_row(1, "delete_state_layer").opacity], [0.08, 0])
        mousePress(in_row(1, "rename_touch"), 20, 20)
        compare(in_row(1, "rename_state_layer").opacity, 0.12)
        mouseRelease(in_row(1, "rename_touch"), 20, 20)
        page().profile_action = 0
        page().profile_list_open = true
        mouseMove(in_row(1, "row_touch"), 60, 20)
        same_colour(in_row(1, "row_background").color, data.surface, "hovered")
        mouseMove(in_row(0, "row_touch"), 60, 20)
        same_colour(in_row(0, "row_background").color, data.container, "the current colour wins")
        compare([rect_in_row(1, "rename_button"), rect_in_row(1, "delete_button"), rect_in_row(1, "name_text"), rect_in_row(1, "row_touch")],
                [Qt.rect(152, 0, 44, 48), Qt.rect(196, 0, 44, 48), Qt.rect(40, 0, 112, 48), Qt.rect(0, 0, 152, 48)])
        compare([rect_in_row(1, "rename_glyph"), rect_in_row(1, "delete_glyph")], [Qt.rect(12, 14, 20, 20), Qt.rect(12, 14, 20, 20)])
    }

    function rect_in_row(index, name) {
        const found = in_row(index, name)
        return Qt.rect(found.x, found.y, found.width, found.height)
    }

    // --- Profile dialog ---

    function open_dialog(action, target, props) {
        set_all(props || {})
        page().profile_action_target = target
        page().profile_action = action
    }

    function test_dialog_texts_data() {
        const two = ["default", "Travel"]
        return [
            { tag: "create", action: 1, target: "", rows: two, title: "New profile", body: "Copy the current profile, then customize the new one.", cancel: "Cancel", confirm: "Create" },
            { tag: "rename", action: 2, target: "Travel", rows: two, title: "Rename profile", body: "Only the profile name will change.", cancel: "Cancel", confirm: "Rename" },
            { tag: "delete another", action: 3, target: "Travel", rows: two, title: "Delete Travel?", body: "This action cannot be undone.", cancel: "Cancel", confirm: "Delete" },
            { tag: "delete another of other case", action: 3, target: "Default", rows: ["default", "Default"], title: "Delete Default?", body: "This action cannot be undone.", cancel: "Cancel", confirm: "Delete" },
            { tag: "delete the active, running", action: 3, target: "default", rows: two, running: true, title: "Delete default?", body: "Another profile will become active and the mapping will restart.", cancel: "Cancel", confirm: "Delete" },
            { tag: "delete the active, stopped", action: 3, target: "default", rows: two, title: "Delete default?", body: "Another profile will become active after deletion.", cancel: "Cancel", confirm: "Delete" },
            { tag: "delete the last", action: 3, target: "default", rows: ["default"], title: "Keep one profile", body: "At least one configuration profile is required.", cancel: "Close", confirm: null },
            { tag: "delete with no rows", action: 3, target: "default", rows: [], title: "Keep one profile", body: "At least one configuration profile is required.", cancel: "Close", confirm: null },
            { tag: "switch", action: 4, target: "Travel", rows: two, running: true, title: "Switch to Travel?", body: "The current mapping will restart to apply this profile.", cancel: "Cancel", confirm: "Switch & restart" },
        ]
    }

    function test_dialog_texts(data) {
        window.profile_rows = data.rows
        window.mapping_running = !!data.running
        open_dialog(data.action, data.target)
        compare([item("profile_dialog_title").text, item("profile_dialog_body").text], [data.title, data.body])
        compare(item("profile_dialog_cancel").text, data.cancel)
        compare(item("profile_dialog_confirm_clip").visible, data.confirm !== null)
        if (data.confirm !== null) compare(item("profile_dialog_confirm").text, data.confirm)
        compare(item("profile_dialog_confirm").destructive, data.action === 3)
        compare([item("profile_dialog_cancel").accessible_label, item("profile_dialog_confirm").accessible_label],
                ["Cancel profile action", "Confirm profile action"])
        const title = item("profile_dialog_title")
        compare([title.font.pixelSize, title.font.weight, item("profile_dialog_body").font.pixelSize, item("profile_dialog_body").wrapMode],
                [22, Font.Medium, 14, Text.WordWrap])
    }

    function test_dialog_layout_data() {
        return [
            { tag: "create", action: 1, y: 128, h: 288, editor: 108, error: 164, gap: [188, 24], buttons: 220, cancel: 80, confirm: [184, 96] },
            { tag: "rename", action: 2, y: 128, h: 288, editor: 108, error: 164, gap: [188, 24], buttons: 220, cancel: 80, confirm: [184, 96] },
            { tag: "delete", action: 3, y: 164, h: 216, editor: null, gap: [108, 32], buttons: 148, cancel: 80, confirm: [184, 96] },
            { tag: "delete the last", action: 3, rows: ["default"], y: 164, h: 216, editor: null, gap: [108, 32], buttons: 148, cancel: 80, confirm: [184, 96] },
            { tag: "switch", action: 4, y: 164, h: 216, editor: null, gap: [108, 32], buttons: 148, cancel: 48, confirm: [152, 128] },
        ]
    }

    function test_dialog_layout(data) {
        window.profile_rows = data.rows || ["default", "Travel"]
        open_dialog(data.action, "Travel")
        compare(rect("profile_dialog"), Qt.rect(32, data.y, 320, data.h))
        compare(rect("profile_dialog_title"), Qt.rect(20, 20, 280, 28))
        compare(rect("profile_dialog_body"), Qt.rect(20, 56, 280, 44))
        compare(count("ProfileNameEditor"), data.editor === null ? 0 : 1)
        if (data.editor !== null) {
            compare(placed("ProfileNameEditor", "profile_dialog"), Qt.rect(20, data.editor, 280, 48))
            compare(placed("ProfileNameError", "profile_dialog"), Qt.rect(20, data.error, 280, 16))
        }
        compare(rect("profile_dialog_gap"), Qt.rect(20, data.gap[0], 280, data.gap[1]))
        compare(rect("profile_dialog_buttons"), Qt.rect(20, data.buttons, 280, 48))
        compare(rect("profile_dialog_buttons_lead"), Qt.rect(0, 0, data.cancel - 8, 48))
        compare(rect("profile_dialog_cancel"), Qt.rect(data.cancel, 0, 96, 48))
        compare(rect("profile_dialog_confirm"), Qt.rect(data.confirm[0], 0, data.confirm[1], 48))
        compare([rect("profile_dialog_scrim"), rect("profile_dialog_card_touch")], [Qt.rect(0, 0, 384, 544), Qt.rect(0, 0, 320, data.h)])
        const card = item("profile_dialog")
        compare([card.radius, card.border.width], [28, 1])
    }

    function test_dialog_rises_and_fades_in_and_closes_at_once() {
        Theme.animations_enabled = true
        compare(rect("profile_dialog"), Qt.rect(32, 176, 320, 216))
        compare([Theme.profile_dialog_move_animation.duration, Theme.profile_dialog_fade_animation.duration], [220, 150])
        open_dialog(3, "Travel")
        const card = item("profile_dialog")
        const fade = item("profile_dialog_fade")
        verify(card.y > 164 && fade.opacity < 1, "on its way: " + card.y + ", " + fade.opacity)
        tryCompare(card, "y", 164, 1000)
        tryCompare(fade, "opacity", 1, 1000)
        page().profile_action = 0
        compare(item("profile_dialog_clip").visible, false, "gone at once")
    }

    function test_confirm_raises_the_action_and_closes_data() {
        return [
            { tag: "create", action: 1, target: "", name: "Desk", heard: ["create_profile(Desk)"] },
            { tag: "create with spaces", action: 1, target: "", name: "  ", heard: ["create_profile(  )"] },
            { tag: "rename", action: 2, target: "Travel", name: "Trip", heard: ["rename_profile(Travel, Trip)"] },
            { tag: "delete", action: 3, target: "Travel", name: "", heard: ["delete_profile(Travel)"] },
            { tag: "switch", action: 4, target: "Travel", name: "", heard: ["activate_profile(Travel)"] },
        ]
    }

    function test_confirm_raises_the_action_and_closes(data) {
        window.profile_rows = ["default", "Travel"]
        listen(["create_profile", "rename_profile", "delete_profile", "activate_profile"])
        page().profile_name_text = data.name
        open_dialog(data.action, data.target)
        page().profile_name_error = "stale"
        mouseClick(item("profile_dialog_confirm"))
        compare(heard, data.heard)
        compare([page().profile_action, page().profile_name_error, page().profile_action_target, page().profile_name_text],
                [0, "", data.target, data.name])
    }

    function test_an_empty_name_is_refused_until_typing_clears_it_data() {
        return [{ tag: "create", action: 1 }, { tag: "rename", action: 2 }]
    }

    function test_an_empty_name_is_refused_until_typing_clears_it(data) {
        listen(["create_profile", "rename_profile"])
        open_dialog(data.action, "Travel")
        page().profile_name_text = ""
        mouseClick(item("profile_dialog_confirm"))
        compare([heard, page().profile_action, page().profile_name_error], [[], data.action, "Enter a profile name"])
        const error = item("ProfileNameError")
        compare([error.text, error.font.pixelSize, error.elide], ["Enter a profile name", 12, Text.ElideRight])
        same_colour(error.color, rgb(186, 26, 26), "error colour")
        mouseClick(item("ProfileNameEditor"))
        keyClick(Qt.Key_W)
        compare([page().profile_name_text, page().profile_name_error, error.text, error.height], ["w", "", "", 16])
        keyClick(Qt.Key_Return)
        compare([heard, page().profile_action], [[], data.action], "Return does not confirm")
        mouseClick(item("profile_dialog_confirm"))
        compare(heard, [data.action === 1 ? "create_profile(w)" : "rename_profile(Travel, w)"])
    }

    function test_error_colour_by_scheme() {
        open_dialog(1, "")
        page().profile_name_error = "Enter a profile name"
        const error = item("ProfileNameError")
        ColorScheme.scheme = ColorScheme.Dark
        same_colour(error.color, rgb(255, 180, 171), "dark")
        ColorScheme.scheme = ColorScheme.Light
        same_colour(error.color, rgb(186, 26, 26), "light")
        verify(error === item("ProfileNameError"), "recoloured, not re-created")
    }

    function test_name_editor_data() {
        return [
            { tag: "create", action: 1, label: "New profile name" },
            { tag: "rename", action: 2, label: "Renamed profile name" },
        ]
    }

    function test_name_editor(data) {
        page().profile_name_text = data.action === 2 ? "Travel" : ""
        open_dialog(data.action, "Travel")
        const editor = item("ProfileNameEditor")
        compare([editor.placeholderText, editor.Accessible.name, editor.text], ["Profile name", data.label, page().profile_name_text])
        verify(!editor.activeFocus, "no focus on creation")
        page().profile_name_text = "Written"
        compare(editor.text, "Written", "the page's writes show at once")
        page().profile_name_error = "Enter a profile name"
        page().profile_name_text = "Again"
        compare(page().profile_name_error, "Enter a profile name", "a page write is not an edit")
    }

    function test_a_row_rename_fills_the_editor_and_clears_an_old_error() {
        window.profile_rows = ["default", "Travel"]
        page().profile_name_error = "Enter a profile name"
        page().profile_list_open = true
        mouseClick(in_row(1, "rename_touch"))
        compare([item("ProfileNameEditor").text, item("ProfileNameError").text], ["Travel", ""])
    }

    function test_ways_to_cancel_data() {
        return [
            { tag: "cancel button", how: "cancel" },
            { tag: "scrim", how: "scrim" },
            { tag: "Escape", how: "escape" },
            { tag: "Escape from the name field", how: "escape", focus: "ProfileNameEditor" },
            { tag: "Close of the last profile", how: "cancel", rows: ["default"], action: 3 },
        ]
    }

    function test_ways_to_cancel(data) {
        window.profile_rows = data.rows || ["default", "Travel"]
        listen(["create_profile", "delete_profile", "hide_window"])
        page().profile_name_text = "Desk"
        open_dialog(data.action || 1, "default")
        page().profile_name_error = "Enter a profile name"
        page().profile_list_open = true
        if (data.focus) item(data.focus).forceActiveFocus()
        if (data.how === "cancel") mouseClick(item("profile_dialog_cancel"))
        else if (data.how === "scrim") mouseClick(item("profile_dialog_scrim"), 10, 10)
        else keyClick(Qt.Key_Escape)
        compare([page().profile_action, page().profile_name_error, page().profile_name_text, page().profile_action_target, heard],
                [0, "", "Desk", "default", []])
        compare(page().profile_list_open, true, "the list is the next thing Escape closes")
        keyClick(Qt.Key_Escape)
        compare([page().profile_list_open, heard], [false, []], "the page still has the keys")
    }

    function test_a_click_on_the_card_does_nothing() {
        open_dialog(3, "Travel", { profile_rows: ["default", "Travel"] })
        mouseClick(item("profile_dialog"), 160, 120)
        mouseClick(item("profile_dialog_body"))
        compare(page().profile_action, 3)
    }
}
