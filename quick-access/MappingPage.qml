import QtQuick
import Vorn.QuickAccess
import "box_layout.js" as BoxLayout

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

    readonly property real row_width: width - 32
    readonly property var column: BoxLayout.solve(height, 8, 16, 16,
        [40, 48, status_card_height, 20, 48, 72, 56, BoxLayout.free, 48, 48])

    Keys.onPressed: (event) => {
        event.accepted = KeyInput.is_escape(event)
        if (!event.accepted) return
        if (profile_action !== 0) {
            profile_action = 0
            profile_name_error = ""
        } else if (profile_list_open) {
            profile_list_open = false
        } else {
            hide_window()
        }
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
            Item {
                id: save_state_card
                objectName: "save_state_card"
                x: save_profile_row.cells[0].pos
                width: save_profile_row.cells[0].size
                height: 56

                readonly property var cells: BoxLayout.solve(width, 0, 0, 0,
                    [BoxLayout.free, 36, BoxLayout.free, save_state_text.implicitWidth - 3.5, BoxLayout.free])

                Repeater {
                    model: ["save_state_lead", "save_state_icon_box", "save_state_gap"]
                    Item {
                        required property string modelData
                        required property int index
                        objectName: modelData
                        x: save_state_card.cells[index].pos
                        width: save_state_card.cells[index].size
                        height: 56
                    }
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

            // The profile switcher's cell; the switcher comes with the profiles area.
            Item {
                objectName: "profile_switcher_box"
                x: save_profile_row.cells[1].pos
                width: 200
                height: 56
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

    // The profile list and the profile dialog, above the column; their contents come with the
    // profiles area.
    Item {
        objectName: "profile_panel_clip"
        visible: page.profile_list_open

        Item {
            objectName: "profile_panel_inner_clip"
            x: 120
            width: 248

            Repeater {
                model: page.profile_rows
                LayoutPlaceholder {
                    required property int index
                    objectName: "ProfileRow"
                    x: 4
                    y: 52 + 48 * index
                    width: 240
                    height: 48
                }
            }
        }
    }
    Item {
        objectName: "profile_dialog_clip"
        visible: page.profile_action !== 0

        Item {
            objectName: "profile_dialog"
            x: 32
            width: 320

            Loader {
                active: page.profile_name_rows_shown
                x: 20
                width: 280
                height: 48
                sourceComponent: LayoutPlaceholder { objectName: "ProfileNameEditor" }
            }
            Loader {
                active: page.profile_name_rows_shown
                x: 20
                width: 280
                height: 16
                sourceComponent: LayoutPlaceholder { objectName: "ProfileNameError" }
            }
        }
    }
}
