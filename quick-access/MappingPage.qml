import QtQuick
import Vorn.QuickAccess
import "box_layout.js" as BoxLayout
import "glyph_paths.js" as GlyphPaths

// The home page. It shows the root's values and reports the user's requests: its inputs are bound
// to the root's properties of the same names, its callbacks forwarded to the root's (the host
// snippet in QuickAccessWindow.qml). A two-way value (the three choice indices and
// `pending_remove_group`) is never assigned here: the page reports a new value through
// `<name>_edited` and the host writes the root, so the root stays its one store.
FocusScope {
    id: page

    objectName: "MappingPage"
    width: 384
    height: 544
    focus: true

    property int active_group_index: 0
    property string active_profile_name: "default"
    property bool mapping_busy: false
    property list<string> target_choice_details: []
    property list<string> target_choice_labels: []
    property int target_choice_index: -1
    property string notice_text: ""
    property string planned_resolution_text: "3840 × 2160"
    property string planned_mode_text: "Driver · 240 Hz"
    property int group_count: 1
    property int frame_rate: 0
    property bool frame_rate_error: false
    property bool frame_rate_stream_only: false
    property bool frame_rate_available: false
    property int max_groups: 1
    property int max_profiles: 3
    property int pending_remove_group: -1
    property list<string> profile_rows: []
    property bool profile_operation_pending: false
    property bool reference_has_physical_size: false
    property list<string> reference_choice_details: []
    property bool manual_reference_selected: false
    property list<string> reference_choice_labels: []
    property int reference_choice_index: -1
    property int sizing_choice_index: 0
    property bool mapping_error: false
    property bool mapping_running: false
    property string status_title: "Stopped"
    property string status_detail: "Choose a target screen to begin"
    property bool stream_only_selected: false
    property string lan_endpoint_text: "--"
    property bool sunshine_ready: false
    property int sunshine_port: 0
    property int group_run_state: 0
    property list<string> group_card_names: []
    property list<int> group_card_indices: []
    property list<string> group_card_numbers: []

    signal target_choice_index_edited(int index)
    signal reference_choice_index_edited(int index)
    signal sizing_choice_index_edited(int index)
    signal pending_remove_group_edited(int index)

    signal activate_profile(string profile_id)
    signal add_group()
    signal create_profile(string name)
    signal delete_profile(string profile_id)
    signal hide_window()
    signal select_target()
    signal open_diagnostics()
    signal open_display_settings()
    signal open_manual_reference()
    signal open_profile_directory()
    signal open_settings()
    signal open_displays()
    signal open_stream_screen()
    signal open_sunshine_panel()
    signal reference_changed()
    signal rename_profile(string profile_id, string name)
    signal restart_mapping()
    signal start_mapping()
    signal stop_mapping()
    signal sizing_changed()
    signal select_group(int group_index)
    signal step_group(int direction)

    // Page state: the profile list and dialog, and the three choice lists.
    property bool profile_list_open: false
    property int profile_action: 0 // 0 none, 1 create, 2 rename, 3 delete, 4 switch
    property string profile_action_target: ""
    property string profile_name_text: ""
    property string profile_name_error: ""
    property bool target_list_open: false
    property bool reference_list_open: false
    property bool sizing_list_open: false
    readonly property bool can_add_group: !mapping_running && !mapping_busy && group_count < max_groups
    // The choice fields, the configure button and the manual-reference prompt.
    readonly property bool choices_editable: !mapping_running && !mapping_busy

    // The conditions of the status card's and the column's conditional children, read by their
    // slots and by the layouts that give them cells.
    readonly property bool notice_shown: notice_text !== ""
    readonly property bool busy_bar_shown: mapping_busy && !notice_shown
    readonly property bool stream_rows_shown: stream_only_selected && mapping_running
    readonly property bool profile_name_rows_shown: profile_action === 1 || profile_action === 2
    readonly property int status_card_height: notice_shown || mapping_error ? 80 : 64

    // The profile list's card: its bottom edge rests at 316, 8 px lower while closed, both 16 px
    // lower with the taller status card; its top never above 4.
    readonly property real profile_panel_height: 48 * profile_rows.length + 153
    readonly property real profile_panel_y: Math.max(4,
        (profile_list_open ? 316 : 324) + (status_card_height === 80 ? 16 : 0) - profile_panel_height)
    // The profile dialog's card, 12 px lower while closed so that it rises as it opens.
    readonly property real profile_dialog_height: profile_name_rows_shown ? 288 : 216
    readonly property real profile_dialog_y: (height - profile_dialog_height) / 2 + (profile_action === 0 ? 12 : 0)
    // The last profile cannot be deleted: its dialog only explains that.
    readonly property bool profile_action_allowed: profile_action !== 3 || profile_rows.length >= 2
    readonly property var profile_dialog_texts: {
        const target = profile_action_target
        if (profile_action === 1)
            return { title: "New profile", body: "Copy the current profile, then customize the new one.",
                     cancel: "Cancel", confirm: "Create" }
        if (profile_action === 2)
            return { title: "Rename profile", body: "Only the profile name will change.",
                     cancel: "Cancel", confirm: "Rename" }
        if (profile_action === 3 && !profile_action_allowed)
            return { title: "Keep one profile", body: "At least one configuration profile is required.",
                     cancel: "Close", confirm: "Delete" }
        if (profile_action === 3)
            return { title: "Delete " + target + "?",
                     body: target !== active_profile_name ? "This action cannot be undone."
                         : mapping_running ? "Another profile will become active and the mapping will restart."
                         : "Another profile will become active after deletion.",
                     cancel: "Cancel", confirm: "Delete" }
        return { title: "Switch to " + target + "?", body: "The current mapping will restart to apply this profile.",
                 cancel: "Cancel", confirm: "Switch & restart" }
    }

    // Opens the profile dialog for `action` (1 create, 2 rename, 3 delete) on `profile_id`, after
    // closing the list; the action is written last, so the dialog opens on the state it shows.
    function open_profile_dialog(action, profile_id) {
        profile_list_open = false
        profile_action_target = profile_id
        if (action !== 3) {
            profile_name_text = action === 2 ? profile_id : ""
            profile_name_error = ""
        }
        profile_action = action
    }
    // A profile row's click: nothing for the active profile, a switch at once while mapping is
    // stopped, else the switch dialog, since the switch restarts the mapping.
    function activate_row(profile_id) {
        profile_list_open = false
        if (profile_id === active_profile_name) return
        if (!mapping_running) {
            activate_profile(profile_id)
            return
        }
        profile_action_target = profile_id
        profile_action = 4
    }
    function cancel_profile_action() {
        profile_action = 0
        profile_name_error = ""
    }
    // Only an empty name is refused here; anything else, spaces too, is the handler's to judge.
    function confirm_profile_action() {
        if (profile_name_rows_shown && profile_name_text === "") {
            profile_name_error = "Enter a profile name"
            return
        }
        if (profile_action === 1) create_profile(profile_name_text)
        else if (profile_action === 2) rename_profile(profile_action_target, profile_name_text)
        else if (profile_action === 3) delete_profile(profile_action_target)
        else activate_profile(profile_action_target)
        cancel_profile_action()
    }

    readonly property real row_width: width - 32
    readonly property var column: BoxLayout.solve(height, 8, 16, 16,
        [40, 48, status_card_height, 20, 48, 72, 56, BoxLayout.free, 48, 48])

    Keys.onPressed: (event) => {
        event.accepted = KeyInput.is_escape(event)
        if (!event.accepted) return
        if (profile_action !== 0) cancel_profile_action()
        else if (profile_list_open) profile_list_open = false
        else hide_window()
    }

    Rectangle {
        objectName: "page_background"
        anchors.fill: parent
        color: Theme.background

        Item {
            id: header_row
            objectName: "header_row"
            x: 16
            y: page.column[0].pos
            width: page.row_width
            height: 40

            readonly property int card_count: page.group_card_numbers.length
            readonly property var cells: BoxLayout.solve(width, 8, 0, 0,
                [card_count > 0 ? 100 * card_count - 4 : 0, 40])

            Item {
                id: group_strip
                objectName: "group_strip"
                x: header_row.cells[0].pos
                width: header_row.cells[0].size
                height: 40

                Item {
                    objectName: "group_strip_clip"
                    anchors.fill: parent
                    clip: true

                    Repeater {
                        model: page.group_card_numbers
                        GroupCard {
                            required property int index
                            required property string modelData
                            // The group's index among all groups, not the card's position.
                            readonly property int group_index:
                                index < page.group_card_indices.length ? page.group_card_indices[index] : 0
                            x: 100 * index
                            group_number: modelData
                            label: index < page.group_card_names.length ? page.group_card_names[index] : ""
                            selected: group_index === page.active_group_index
                            removable: page.group_count >= 2
                            remove_locked: page.mapping_running
                            locked: page.mapping_busy
                            onClicked: page.select_group(group_index)
                            onStepped: (direction) => page.step_group(direction)
                            onRemove_clicked: if (page.group_count >= 2) page.pending_remove_group_edited(group_index)
                        }
                    }
                }
            }

            IconButton {
                name: "add_group_button"
                x: header_row.cells[1].pos
                side: 40
                glyph_kind: 0
                accessible_name: "Add mapping group"
                enabled: page.can_add_group
                onClicked: page.add_group()
            }
        }

        Item {
            id: title_row
            objectName: "title_row"
            x: 16
            y: page.column[1].pos
            width: page.row_width
            height: 48

            readonly property var cells: BoxLayout.solve(width, 8, 0, 0, [BoxLayout.free, 76])

            Item {
                id: title_block
                objectName: "title_block"
                x: title_row.cells[0].pos
                width: title_row.cells[0].size
                height: 48

                readonly property var cells: BoxLayout.centre(height, 2, 0, 0,
                    [title_product_text.implicitHeight, title_page_text.implicitHeight])

                Text {
                    id: title_product_text
                    objectName: "title_product_text"
                    y: title_block.cells[0].pos
                    width: title_block.width
                    height: title_block.cells[0].size
                    textFormat: Text.PlainText
                    text: "VORN"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    color: Theme.on_surface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: title_page_text
                    objectName: "title_page_text"
                    y: title_block.cells[1].pos
                    width: title_block.width
                    height: title_block.cells[1].size
                    textFormat: Text.PlainText
                    text: "Display mapping"
                    font.pixelSize: 12
                    color: Theme.on_surface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            FrameRateMeter {
                objectName: "fps_meter"
                x: title_row.cells[1].pos
                error: page.frame_rate_error
                fps: page.frame_rate
                stream_only: page.frame_rate_stream_only
                running: page.mapping_running
                available: page.frame_rate_available
            }
        }

        Rectangle {
            id: status_card
            objectName: "status_card"
            x: 16
            y: page.column[2].pos
            width: page.row_width
            height: page.status_card_height
            radius: 12
            border.width: 0
            // Failed while there is a notice, else running or idle.
            color: page.notice_shown ? Theme.error_container
                 : page.mapping_running ? Theme.primary_container : Theme.surface
            Behavior on color {
                ColorAnimation {
                    duration: Theme.anim_ease_in_out_150ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_in_out_150ms.curve
                }
            }

            readonly property color text_color: page.notice_shown ? Theme.on_error_container
                                               : page.mapping_running ? Theme.on_primary_container : Theme.on_surface
            readonly property real inner_height: height - 32
            readonly property int lan_width: page.stream_only_selected ? 176 : 132
            // The row's cells; a conditional child's cell exists while the child does.
            readonly property var cells: BoxLayout.solve_named(width, 12, 16, 16, [["dot", 12], ["texts", BoxLayout.free]]
                .concat(page.notice_shown ? [] : [["lan", lan_width]])
                .concat(page.mapping_error ? [["restart", 48]] : [])
                .concat(page.busy_bar_shown ? [["busy", 24]] : [])
                .concat(page.notice_shown ? [["error", 48]] : []))
            function cell_x(name) {
                return cells[name] ? cells[name].pos : 0
            }

            Item {
                objectName: "status_dot_box"
                x: status_card.cells.dot.pos
                y: 16
                width: 12
                height: status_card.inner_height

                Rectangle {
                    objectName: "status_pill"
                    y: (parent.height - height) / 2
                    width: 12
                    height: 12
                    radius: 999
                    color: page.notice_shown ? Theme.on_error_container
                         : page.mapping_running ? Theme.emphasis_ink : Theme.outline
                }
            }

            Item {
                id: status_texts
                objectName: "status_texts"
                x: status_card.cells.texts.pos
                y: 16
                width: status_card.cells.texts.size
                height: status_card.inner_height

                readonly property var cells: BoxLayout.centre(height, 3, 0, 0,
                    [status_title_text.implicitHeight, status_detail_text.implicitHeight])

                PlainText {
                    id: status_title_text
                    objectName: "status_title_text"
                    y: status_texts.cells[0].pos
                    width: status_texts.width
                    height: status_texts.cells[0].size
                    text: page.notice_shown ? "Action failed"
                        : page.status_title === "Reconnecting" ? "正在重连" : page.status_title
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: status_card.text_color
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PlainText {
                    id: status_detail_text
                    objectName: "status_detail_text"
                    y: status_texts.cells[1].pos
                    width: status_texts.width
                    height: status_texts.cells[1].size
                    text: page.status_detail
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: status_card.text_color
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Loader {
                active: !page.notice_shown
                x: status_card.cell_x("lan")
                y: 16
                width: status_card.lan_width
                height: status_card.inner_height
                sourceComponent: LanEndpointRow {
                    stream_only: page.stream_only_selected
                    running: page.mapping_running
                    planned_resolution_text: page.planned_resolution_text
                    planned_mode_text: page.planned_mode_text
                    lan_endpoint_text: page.lan_endpoint_text
                    sunshine_port: page.sunshine_port
                    group_run_state: page.group_run_state
                }
            }
            Loader {
                active: page.mapping_error
                x: status_card.cell_x("restart")
                y: 16
                width: 48
                height: 48
                sourceComponent: IconButton {
                    objectName: "RestartMappingBanner"
                    name: "restart_banner"
                    glyph_kind: 1
                    accessible_name: "Restart display mapping"
                    onClicked: page.restart_mapping()
                }
            }
            Loader {
                active: page.busy_bar_shown
                x: status_card.cell_x("busy")
                y: 16
                width: 24
                height: status_card.inner_height
                sourceComponent: BusyProgressBar {}
            }
            Loader {
                active: page.notice_shown
                x: status_card.cell_x("error")
                y: 16
                width: 48
                height: 48
                sourceComponent: IconButton {
                    objectName: "MappingErrorBanner"
                    name: "error_banner"
                    glyph_kind: 4
                    accessible_name: "Show error diagnostics"
                    onClicked: page.open_diagnostics()
                }
            }
        }

        Text {
            objectName: "target_label"
            x: 16
            y: page.column[3].pos
            width: page.row_width
            height: 20
            textFormat: Text.PlainText
            text: "Target screen"
            font.pixelSize: 14
            font.weight: Font.Medium
            verticalAlignment: Text.AlignBottom
            color: Theme.on_surface
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            id: target_row
            objectName: "target_row"
            x: 16
            y: page.column[4].pos
            width: page.row_width
            height: 48

            readonly property var cells: BoxLayout.solve(width, 8, 0, 0, [BoxLayout.free, 48])

            Item {
                objectName: "target_dropdown_fade"
                x: target_row.cells[0].pos
                width: target_row.cells[0].size
                height: 48

                DropDown {
                    objectName: "target_dropdown"
                    anchors.fill: parent
                    accessible_label: "Target screen"
                    model: page.target_choice_details
                    face_rows: page.target_choice_labels
                    current_index: page.target_choice_index
                    input_enabled: page.choices_editable && page.target_choice_details.length > 0
                    onCurrent_index_edited: (index) => page.target_choice_index_edited(index)
                    onSelected: page.select_target()
                    onOpenChanged: page.target_list_open = open
                }
            }

            IconButton {
                name: "configure_button"
                x: target_row.cells[1].pos
                glyph_kind: page.stream_only_selected ? 2 : 3
                accessible_name: page.stream_only_selected ? "Configure stream-only screen" : "Configure displays"
                enabled: page.choices_editable
                onClicked: page.stream_only_selected ? page.open_stream_screen() : page.open_displays()
            }
        }

        Item {
            id: reference_sizing_block
            objectName: "reference_sizing_block"
            x: 16
            y: page.column[5].pos
            width: page.row_width
            height: 72

            // The labels stand over the controls, column for column.
            readonly property var columns: BoxLayout.solve(width, 8, 0, 0, [BoxLayout.free, 144, 48])

            Item {
                objectName: "reference_sizing_labels"
                width: parent.width
                height: 20

                Item {
                    id: reference_label_box
                    objectName: "reference_label_box"
                    x: reference_sizing_block.columns[0].pos
                    width: reference_sizing_block.columns[0].size
                    height: 20

                    readonly property var cells: BoxLayout.solve_named(width, 0, 0, 0,
                        [["label", BoxLayout.free]].concat(page.manual_reference_selected ? [["prompt", 24]] : []))

                    Text {
                        objectName: "reference_label"
                        x: reference_label_box.cells.label.pos
                        width: reference_label_box.cells.label.size
                        height: 20
                        textFormat: Text.PlainText
                        text: "Shared reference"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        verticalAlignment: Text.AlignBottom
                        color: Theme.on_surface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        active: page.manual_reference_selected
                        x: reference_label_box.cells.prompt ? reference_label_box.cells.prompt.pos : 0
                        width: 24
                        height: 24
                        sourceComponent: IconButton {
                            objectName: "ManualReferencePrompt"
                            name: "manual_reference_prompt"
                            side: 24
                            outlined: false
                            glyph_kind: 3
                            accessible_name: "Configure manual reference display"
                            enabled: page.reference_has_physical_size && page.choices_editable
                            onClicked: page.open_manual_reference()
                        }
                    }
                }
                Text {
                    objectName: "sizing_label"
                    x: reference_sizing_block.columns[1].pos
                    width: 144
                    height: 20
                    textFormat: Text.PlainText
                    text: "Sizing"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignBottom
                    color: Theme.on_surface
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    objectName: "reference_sizing_labels_spacer"
                    x: reference_sizing_block.columns[2].pos
                    width: 48
                    height: 20
                }
            }

            Item {
                objectName: "reference_sizing_fields"
                y: 24
                width: parent.width
                height: 48

                Item {
                    objectName: "reference_dropdown_fade"
                    x: reference_sizing_block.columns[0].pos
                    width: reference_sizing_block.columns[0].size
                    height: 48

                    DropDown {
                        objectName: "reference_dropdown"
                        anchors.fill: parent
                        accessible_label: "Shared reference display"
                        model: page.reference_choice_details
                        face_rows: page.reference_choice_labels
                        current_index: page.reference_choice_index
                        input_enabled: page.choices_editable && page.reference_choice_details.length > 0
                        onCurrent_index_edited: (index) => page.reference_choice_index_edited(index)
                        onSelected: page.reference_changed()
                        onOpenChanged: page.reference_list_open = open
                    }
                }
                Item {
                    objectName: "sizing_dropdown_fade"
                    x: reference_sizing_block.columns[1].pos
                    width: 144
                    height: 48

                    DropDown {
                        objectName: "sizing_dropdown"
                        anchors.fill: parent
                        accessible_label: "Virtual display sizing strategy"
                        model: Choices.sizing_strategy_choices
                        current_index: page.sizing_choice_index
                        input_enabled: page.choices_editable
                        onCurrent_index_edited: (index) => page.sizing_choice_index_edited(index)
                        onSelected: page.sizing_changed()
                        onOpenChanged: page.sizing_list_open = open
                    }
                }
                IconButton {
                    name: "settings_button"
                    x: reference_sizing_block.columns[2].pos
                    glyph_kind: 2
                    accessible_name: "Settings"
                    onClicked: page.open_settings()
                }
            }
        }

        Item {
            id: save_profile_row
            objectName: "save_profile_row"
            x: 16
            y: page.column[6].pos
            width: page.row_width
            height: 56

            readonly property var cells: BoxLayout.solve(width, 8, 0, 0, [BoxLayout.free, 200])

            // The save-state card's cells: three equal free cells around the icon and the text,
            // whose box is 3.5 px narrower than the text it holds.
            Rectangle {
                id: save_state_card
                objectName: "save_state_card"
                x: save_profile_row.cells[0].pos
                width: save_profile_row.cells[0].size
                height: 56
                radius: 12
                color: Theme.quiet_surface
                border.color: Theme.soft_outline
                border.width: Theme.dark ? 0 : 1

                readonly property var cells: BoxLayout.solve(width, 0, 0, 0,
                    [BoxLayout.free, 36, BoxLayout.free, save_state_text.implicitWidth - 3.5, BoxLayout.free])

                Item {
                    objectName: "save_state_lead"
                    x: save_state_card.cells[0].pos
                    width: save_state_card.cells[0].size
                    height: 56
                }
                Rectangle {
                    objectName: "save_state_icon_box"
                    x: save_state_card.cells[1].pos
                    width: save_state_card.cells[1].size
                    height: 56
                    color: "transparent"

                    // The ring and the check cross-fade.
                    Item {
                        id: ring_gauge_fade
                        objectName: "ring_gauge_fade"
                        x: 8
                        y: 18
                        width: 20
                        height: 20
                        opacity: page.profile_operation_pending ? 1 : 0
                        Behavior on opacity { animation: save_state_fade_ring }
                        NumberAnimation {
                            id: save_state_fade_ring
                            duration: Theme.save_state_fade_animation.duration
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Theme.save_state_fade_animation.curve
                        }

                        RingGauge {
                            running: ring_gauge_fade.opacity > 0
                        }
                    }
                    Item {
                        objectName: "saved_check_fade"
                        y: 10
                        width: 36
                        height: 36
                        opacity: page.profile_operation_pending ? 0 : 1
                        Behavior on opacity { animation: save_state_fade_check }
                        NumberAnimation {
                            id: save_state_fade_check
                            duration: Theme.save_state_fade_animation.duration
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Theme.save_state_fade_animation.curve
                        }

                        Rectangle {
                            objectName: "saved_check_circle"
                            anchors.fill: parent
                            radius: 999
                            color: Theme.success_container

                            PathGlyph {
                                objectName: "saved_check_glyph"
                                x: 4
                                y: 4
                                width: 28
                                height: 28
                                path: GlyphPaths.check
                                color: Theme.on_success_container
                            }
                        }
                    }
                }
                Item {
                    objectName: "save_state_gap"
                    x: save_state_card.cells[2].pos
                    width: save_state_card.cells[2].size
                    height: 56
                }
                Item {
                    objectName: "save_state_text_box"
                    x: save_state_card.cells[3].pos
                    width: save_state_card.cells[3].size
                    height: 56

                    Text {
                        id: save_state_text
                        objectName: "save_state_text"
                        x: page.profile_operation_pending ? -1 : -3
                        width: implicitWidth
                        height: 56
                        textFormat: Text.PlainText
                        text: page.profile_operation_pending ? "Saving…" : "Saved"
                        font.pixelSize: 18
                        font.weight: Font.Medium
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.on_surface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Item {
                    objectName: "save_state_trail"
                    x: save_state_card.cells[4].pos
                    width: save_state_card.cells[4].size
                    height: 56
                }
            }

            Rectangle {
                objectName: "profile_switcher_box"
                x: save_profile_row.cells[1].pos
                width: 200
                height: 56
                color: "transparent"

                ProfileSwitcher {
                    width: 200
                    height: 56
                    name: page.active_profile_name
                    open: page.profile_list_open
                    input_enabled: !page.profile_operation_pending
                    onToggle: page.profile_list_open = !page.profile_list_open
                }
            }
        }

        Item {
            objectName: "bottom_spacer"
            x: 16
            y: page.column[7].pos
            width: page.row_width
            height: page.column[7].size
        }

        // The two bottom rows: the streaming-host row and the stop button while a stream-only
        // group is mapped, the display settings link and the start/stop button otherwise.
        Loader {
            active: page.stream_rows_shown
            x: 16
            y: page.column[8].pos
            width: page.row_width
            height: 48
            sourceComponent: SunshineInstanceRow {
                ready: page.sunshine_ready
                locked: page.mapping_busy
                onClicked: page.open_sunshine_panel()
            }
        }
        Loader {
            active: page.stream_rows_shown
            x: 16
            y: page.column[9].pos
            width: page.row_width
            height: 48
            sourceComponent: StopMappingButton {
                locked: page.mapping_busy
                onClicked: page.stop_mapping()
            }
        }
        Loader {
            active: !page.stream_rows_shown
            x: 16
            y: page.column[8].pos
            width: page.row_width
            height: 48
            sourceComponent: DisplaySettingsLink {
                locked: page.mapping_busy
                onActivated: page.open_display_settings()
            }
        }
        Loader {
            active: !page.stream_rows_shown
            x: 16
            y: page.column[9].pos
            width: page.row_width
            height: 48
            sourceComponent: MappingToggleButton {
                running: page.mapping_running
                locked: page.mapping_busy
                status_text: page.status_title
                target_chosen: page.target_choice_index >= 0
                onStart_requested: page.start_mapping()
                onStop_requested: page.stop_mapping()
            }
        }
    }

    // The profile list: the dismiss layer under the panel, then the panel. While it fades out it
    // is still drawn, but the dismiss layer takes clicks only while the list is open.
    readonly property bool profile_panel_shown: profile_list_open || profile_panel_fade.opacity > 0

    Item {
        objectName: "profile_list_dismiss_layer"
        visible: page.profile_panel_shown

        Rectangle {
            objectName: "profile_list_dismiss_base"
            width: page.width
            height: page.height
            color: "transparent"

            MouseArea {
                objectName: "profile_list_dismiss_touch"
                anchors.fill: parent
                enabled: page.profile_list_open
                onClicked: page.profile_list_open = false
            }
        }
    }

    Item {
        id: profile_panel_fade
        objectName: "profile_panel_fade"
        x: page.width - 248 - 16
        y: page.profile_panel_y
        width: 248
        height: page.profile_panel_height
        opacity: page.profile_list_open ? 1 : 0
        Behavior on opacity { animation: profile_panel_fade_animation }
        Behavior on y { animation: profile_panel_move_animation }
        NumberAnimation {
            id: profile_panel_fade_animation
            duration: Theme.profile_panel_animation.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Theme.profile_panel_animation.curve
        }
        NumberAnimation {
            id: profile_panel_move_animation
            duration: Theme.profile_panel_animation.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Theme.profile_panel_animation.curve
        }

        Item {
            objectName: "profile_panel_clip"
            visible: page.profile_panel_shown

            Rectangle {
                objectName: "profile_panel"
                width: 248
                height: page.profile_panel_height
                radius: 12
                border.width: 1
                border.color: Theme.outline
                color: Theme.background

                // Takes the clicks inside the panel, on its disabled buttons too, so they do not
                // reach the dismiss layer.
                MouseArea {
                    objectName: "profile_panel_touch"
                    anchors.fill: parent
                }
                Item {
                    id: profile_panel_column
                    objectName: "profile_panel_inner_clip"
                    anchors.fill: parent
                    clip: true

                    readonly property int rows: page.profile_rows.length
                    readonly property var cells: BoxLayout.solve(height, 0, 4, 4,
                        [48].concat(Array(rows).fill(48), [1, 48, 48]))

                    Rectangle {
                        objectName: "profile_panel_header_base"
                        x: 4
                        y: profile_panel_column.cells[0].pos
                        width: 240
                        height: 48
                        color: "transparent"

                        Item {
                            id: profile_panel_header
                            objectName: "profile_panel_header"
                            x: 12
                            width: 216
                            height: 48

                            readonly property var cells: BoxLayout.centre(height, 1, 0, 0,
                                [profile_panel_title.implicitHeight, profile_panel_current.implicitHeight])

                            PlainText {
                                id: profile_panel_title
                                objectName: "profile_panel_title"
                                y: profile_panel_header.cells[0].pos
                                width: 216
                                height: profile_panel_header.cells[0].size
                                text: "Configuration profiles"
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: Theme.on_surface
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            PlainText {
                                id: profile_panel_current
                                objectName: "profile_panel_current"
                                y: profile_panel_header.cells[1].pos
                                width: 216
                                height: profile_panel_header.cells[1].size
                                text: "Current · " + page.active_profile_name
                                font.pixelSize: 12
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.on_surface
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }

                    Repeater {
                        model: page.profile_rows
                        ProfileRow {
                            required property int index
                            required property string modelData
                            y: index + 1 < profile_panel_column.cells.length ? profile_panel_column.cells[index + 1].pos : 0
                            profile_id: modelData
                            active_profile_name: page.active_profile_name
                            locked: page.profile_operation_pending
                            onRow_activated: page.activate_row(modelData)
                            onRename_requested: page.open_profile_dialog(2, modelData)
                            onDelete_requested: page.open_profile_dialog(3, modelData)
                        }
                    }

                    Rectangle {
                        objectName: "profile_panel_divider"
                        x: 4
                        y: profile_panel_column.cells[profile_panel_column.rows + 1].pos
                        width: 240
                        height: 1
                        color: Theme.outline
                    }
                    ProfileListButton {
                        name: "new_profile_button"
                        x: 4
                        y: profile_panel_column.cells[profile_panel_column.rows + 2].pos
                        text: page.profile_rows.length < page.max_profiles ? "New profile" : "Profile limit reached"
                        text_color: Theme.emphasis_ink
                        enabled: !page.profile_operation_pending && page.profile_rows.length < page.max_profiles
                        onClicked: page.open_profile_dialog(1, "")
                    }
                    ProfileListButton {
                        name: "open_folder_button"
                        x: 4
                        y: profile_panel_column.cells[profile_panel_column.rows + 3].pos
                        text: "Open profile folder"
                        folder: true
                        glyph_suffix: "B"
                        enabled: !page.profile_operation_pending
                        onClicked: {
                            page.profile_list_open = false
                            page.open_profile_directory()
                        }
                    }
                }
            }
        }
    }

    // The profile dialog. It fades in when it opens and is gone at once when it closes.
    Item {
        objectName: "profile_dialog_fade"
        width: page.width
        height: page.height
        opacity: page.profile_action !== 0 ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: Theme.profile_dialog_fade_animation.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.profile_dialog_fade_animation.curve
            }
        }

        Item {
            objectName: "profile_dialog_clip"
            visible: page.profile_action !== 0

            Rectangle {
                objectName: "profile_dialog_scrim"
                width: page.width
                height: page.height
                color: "transparent"

                MouseArea {
                    objectName: "profile_dialog_scrim_touch"
                    anchors.fill: parent
                    onClicked: page.cancel_profile_action()
                }

                Rectangle {
                    id: profile_dialog
                    objectName: "profile_dialog"
                    x: (page.width - 320) / 2
                    y: page.profile_dialog_y
                    width: 320
                    height: page.profile_dialog_height
                    radius: 28
                    border.width: 1
                    border.color: Theme.outline
                    color: Theme.background
                    Behavior on y {
                        NumberAnimation {
                            duration: Theme.profile_dialog_move_animation.duration
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: Theme.profile_dialog_move_animation.curve
                        }
                    }

                    readonly property var cells: BoxLayout.solve_named(height, 8, 20, 20,
                        [["title", 28], ["body", 44]]
                        .concat(page.profile_name_rows_shown ? [["editor", 48], ["error", 16]] : [])
                        .concat([["gap", BoxLayout.free], ["buttons", 48]]))

                    // Takes the clicks on the card, so they do not reach the scrim.
                    MouseArea {
                        objectName: "profile_dialog_card_touch"
                        anchors.fill: parent
                    }
                    PlainText {
                        objectName: "profile_dialog_title"
                        x: 20
                        y: profile_dialog.cells.title.pos
                        width: 280
                        height: 28
                        text: page.profile_dialog_texts.title
                        font.pixelSize: 22
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.on_surface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.focusable: false
                    }
                    PlainText {
                        objectName: "profile_dialog_body"
                        x: 20
                        y: profile_dialog.cells.body.pos
                        width: 280
                        height: 44
                        text: page.profile_dialog_texts.body
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                        color: Theme.on_surface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.focusable: false
                    }
                    Loader {
                        active: page.profile_name_rows_shown
                        y: profile_dialog.cells.editor ? profile_dialog.cells.editor.pos : 0
                        sourceComponent: ProfileNameEditor {
                            name_text: page.profile_name_text
                            action: page.profile_action
                            onName_edited: (text) => {
                                page.profile_name_text = text
                                page.profile_name_error = ""
                            }
                        }
                    }
                    Loader {
                        active: page.profile_name_rows_shown
                        y: profile_dialog.cells.error ? profile_dialog.cells.error.pos : 0
                        sourceComponent: ProfileNameError {
                            text: page.profile_name_error
                        }
                    }
                    Item {
                        objectName: "profile_dialog_gap"
                        x: 20
                        y: profile_dialog.cells.gap.pos
                        width: 280
                        height: profile_dialog.cells.gap.size
                    }
                    Item {
                        id: profile_dialog_buttons
                        objectName: "profile_dialog_buttons"
                        x: 20
                        y: profile_dialog.cells.buttons.pos
                        width: 280
                        height: 48

                        readonly property var cells: BoxLayout.solve(width, 8, 0, 0,
                            [BoxLayout.free, 96, page.profile_action === 4 ? 128 : 96])

                        Item {
                            objectName: "profile_dialog_buttons_lead"
                            x: profile_dialog_buttons.cells[0].pos
                            width: profile_dialog_buttons.cells[0].size
                            height: 48
                        }
                        DialogFrame {
                            objectName: "profile_dialog_cancel"
                            x: profile_dialog_buttons.cells[1].pos
                            width: profile_dialog_buttons.cells[1].size
                            text: page.profile_dialog_texts.cancel
                            accessible_label: "Cancel profile action"
                            onClicked: page.cancel_profile_action()
                        }
                        // Hidden for the last profile, its cell kept so Cancel stays where it is.
                        Item {
                            objectName: "profile_dialog_confirm_clip"
                            visible: page.profile_action_allowed

                            DialogFrame {
                                objectName: "profile_dialog_confirm"
                                x: profile_dialog_buttons.cells[2].pos
                                width: profile_dialog_buttons.cells[2].size
                                text: page.profile_dialog_texts.confirm
                                accessible_label: "Confirm profile action"
                                destructive: page.profile_action === 3
                                onClicked: page.confirm_profile_action()
                            }
                        }
                    }
                }
            }
        }
    }
}
