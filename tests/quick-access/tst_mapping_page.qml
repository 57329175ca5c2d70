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
        mouseClick(item("settings_button_touch"))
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
}
