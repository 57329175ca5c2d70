import QtQuick
import QtQuick.Controls.Basic
import Vorn.QuickAccess

// The one top-level window. Its properties and signals are the whole contract between the UI
// layer and the pages; src/quick_access/contract.h holds the same table for C++ and the facade
// refuses a root that differs from it.
ApplicationWindow {
    id: root

    title: "VORN Quick Access"
    width: 384
    height: 544
    minimumWidth: 384
    maximumWidth: 384
    minimumHeight: 544
    maximumHeight: 544
    // Not every platform applies the constraints to a size it is asked for (Qt's offscreen
    // platform does not), so the panel takes its size back.
    onWidthChanged: if (width !== 384) width = 384
    onHeightChanged: if (height !== 544) height = 544
    // The UI layer adds its own flags to these; it never replaces them.
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: Theme.background
    font.family: "Roboto"
    font.pixelSize: 14
    palette {
        window: Theme.background
        windowText: Theme.on_surface
        base: Theme.surface
        alternateBase: Theme.background
        text: Theme.on_surface
        button: Theme.surface
        buttonText: Theme.on_surface
        highlight: Theme.primary
        highlightedText: Theme.surface
        placeholderText: Theme.outline
        mid: Theme.outline
        light: Theme.surface
        dark: Theme.outline
        toolTipBase: Theme.surface
        toolTipText: Theme.on_surface
    }

    // Navigation, overlay and dialog. `active_page` is an int so that a value outside 0-5 shows
    // no page: 0 Mapping, 1 Displays, 2 StreamScreen, 3 ManualReference, 4 Diagnostics, 5 Settings.
    property int active_page: 0
    property bool launch_intro_visible: false
    property int launch_intro_step: 0
    property int pending_remove_group: -1

    // Status of the controller and the window.
    property string status_title: "Stopped"
    property string status_detail: "Choose a target screen to begin"
    property bool mapping_running: false
    property bool mapping_busy: false
    property bool mapping_error: false
    property string notice_text: ""
    property string lan_endpoint_text: "--"

    // Frame rate and streaming host of the active group.
    property int frame_rate: 0
    property bool frame_rate_available: false
    property bool frame_rate_error: false
    property bool frame_rate_stream_only: false
    property int group_run_state: 0
    property bool sunshine_ready: false
    property int sunshine_port: 0

    // Mapping groups.
    property int group_count: 1
    property int max_groups: 1
    property int active_group_index: 0
    property list<string> group_card_numbers: []
    property list<string> group_card_names: []
    property list<int> group_card_indices: []

    // Target and reference choices of the active group.
    property list<string> target_choice_ids: []
    property list<string> target_choice_labels: []
    property list<string> target_choice_details: []
    property int target_choice_index: -1
    property bool stream_only_selected: false
    property list<string> reference_choice_labels: []
    property list<string> reference_choice_details: []
    property int reference_choice_index: -1
    property bool manual_reference_selected: false
    property bool reference_has_physical_size: false
    property int sizing_choice_index: 0

    // Planned geometry of the active group.
    property string planned_resolution_text: "3840 × 2160"
    property string planned_mode_text: "Driver · 240 Hz"
    property string geometry_title: "Enter display measurements"
    property string geometry_hint: "All values use pixels or millimetres"
    property string geometry_error_text: ""
    property bool geometry_ready: false
    property bool config_load_failed: false

    // Manual reference editor.
    property string manual_width_text: ""
    property string manual_height_text: ""
    property string manual_diagonal_text: ""
    property int manual_aspect_index: 0
    property int manual_orientation_index: 0
    property string manual_width_suggestion: ""
    property string manual_width_completion: ""
    property string manual_height_suggestion: ""
    property string manual_height_completion: ""

    // Stream-only screen editor.
    property string stream_width_text: "3840"
    property string stream_height_text: "2160"
    property string stream_diagonal_text: ""
    property string stream_refresh_text: "60"
    property int stream_aspect_index: 1
    property int stream_orientation_index: 0
    property string stream_width_suggestion: ""
    property string stream_width_completion: ""
    property string stream_height_suggestion: ""
    property string stream_height_completion: ""
    property string stream_error_text: ""
    property string stream_summary_title: "Configure the streaming screen"
    property string stream_summary_detail: "Reference geometry determines the virtual mode"

    // Rendering and login settings.
    property bool high_performance_sampling_on: false
    property bool full_frame_copy_on: false
    property bool static_refresh_on: false
    property bool map_on_login: false

    // Configuration profiles; a profile row is the profile's id.
    property string active_profile_name: "default"
    property list<string> profile_rows: []
    property int max_profiles: 3
    property bool profile_operation_pending: false

    // Displays page. The model is the one store of the rows: the UI layer and the page write
    // into it, nobody replaces it.
    readonly property DisplayOverrideRowModel display_override_rows: DisplayOverrideRowModel {}
    property string displays_error: ""
    property bool displays_load_failed: false
    property bool displays_valid: true

    // Diagnostics page.
    property string diagnostic_records_text: "No diagnostic records are available."
    property string log_path_text: ""
    property string last_error_text: ""
    property string diagnostics_notice: ""

    signal activate_profile(string profile_id)
    signal add_group()
    signal calculate_geometry()
    signal close_diagnostics()
    signal close_manual_reference()
    signal close_displays()
    signal close_stream_screen()
    signal create_profile(string name)
    signal delete_profile(string profile_id)
    signal disable_launch_intro()
    signal hide_window()
    signal select_target()
    signal manual_preset_changed()
    signal open_diagnostics()
    signal open_display_settings()
    signal open_log_folder()
    signal open_manual_reference()
    signal open_profile_directory()
    signal open_project_home()
    signal open_displays()
    signal open_stream_screen()
    signal open_sunshine_panel()
    signal launch_intro_declined()
    signal launch_intro_accepted()
    signal reference_changed()
    signal remove_group(int group_index)
    signal rename_profile(string profile_id, string name)
    signal rendering_changed()
    signal reread_displays()
    signal reset_display_override(int row)
    signal restart_mapping()
    signal save_manual_reference()
    signal save_display_settings()
    signal save_stream_screen()
    signal edit_display_aspect(int row, string text)
    signal edit_display_override(string text, int row, int aspect_index)
    signal set_map_on_login(bool enabled)
    signal start_mapping()
    signal stop_mapping()
    signal sizing_changed()
    signal stream_screen_changed()
    signal select_group(int group_index)
    signal step_group(int direction)

    onLaunch_intro_declined: disable_launch_intro()
    onLaunch_intro_accepted: open_project_home()

    // The conditional children, in drawing order. The loaders are synchronous (said, not left to
    // the default): a page exists in the same event that sets `active_page`. Each host snippet binds its page's properties
    // to the root's and forwards the page's callbacks to the root's signals (docs/architecture.md,
    // "How pages meet the root").
    Loader {
        id: mapping_page_slot
        objectName: "mapping_page_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.active_page === 0
        focus: true
        sourceComponent: MappingPage {
            // Hidden during the intro; disabled as well, because a hidden item keeps the key focus.
            visible: !root.launch_intro_visible
            enabled: !root.launch_intro_visible
            active_group_index: root.active_group_index
            active_profile_name: root.active_profile_name
            mapping_busy: root.mapping_busy
            target_choice_details: root.target_choice_details
            target_choice_labels: root.target_choice_labels
            notice_text: root.notice_text
            planned_resolution_text: root.planned_resolution_text
            planned_mode_text: root.planned_mode_text
            group_count: root.group_count
            frame_rate: root.frame_rate
            frame_rate_error: root.frame_rate_error
            frame_rate_stream_only: root.frame_rate_stream_only
            frame_rate_available: root.frame_rate_available
            max_groups: root.max_groups
            max_profiles: root.max_profiles
            profile_rows: root.profile_rows
            profile_operation_pending: root.profile_operation_pending
            reference_has_physical_size: root.reference_has_physical_size
            reference_choice_details: root.reference_choice_details
            manual_reference_selected: root.manual_reference_selected
            reference_choice_labels: root.reference_choice_labels
            mapping_error: root.mapping_error
            mapping_running: root.mapping_running
            status_title: root.status_title
            status_detail: root.status_detail
            stream_only_selected: root.stream_only_selected
            lan_endpoint_text: root.lan_endpoint_text
            sunshine_ready: root.sunshine_ready
            sunshine_port: root.sunshine_port
            group_run_state: root.group_run_state
            group_card_names: root.group_card_names
            group_card_indices: root.group_card_indices
            group_card_numbers: root.group_card_numbers
            target_choice_index: root.target_choice_index
            onTarget_choice_index_edited: (index) => root.target_choice_index = index
            reference_choice_index: root.reference_choice_index
            onReference_choice_index_edited: (index) => root.reference_choice_index = index
            sizing_choice_index: root.sizing_choice_index
            onSizing_choice_index_edited: (index) => root.sizing_choice_index = index
            pending_remove_group: root.pending_remove_group
            onPending_remove_group_edited: (index) => root.pending_remove_group = index
            onActivate_profile: (profile_id) => root.activate_profile(profile_id)
            onAdd_group: root.add_group()
            onCreate_profile: (name) => root.create_profile(name)
            onDelete_profile: (profile_id) => root.delete_profile(profile_id)
            onHide_window: root.hide_window()
            onSelect_target: root.select_target()
            onOpen_diagnostics: root.open_diagnostics()
            onOpen_display_settings: root.open_display_settings()
            onOpen_manual_reference: root.open_manual_reference()
            onOpen_profile_directory: root.open_profile_directory()
            onOpen_displays: root.open_displays()
            onOpen_stream_screen: root.open_stream_screen()
            onOpen_sunshine_panel: root.open_sunshine_panel()
            onReference_changed: root.reference_changed()
            onRename_profile: (profile_id, name) => root.rename_profile(profile_id, name)
            onRestart_mapping: root.restart_mapping()
            onStart_mapping: root.start_mapping()
            onStop_mapping: root.stop_mapping()
            onSizing_changed: root.sizing_changed()
            onSelect_group: (group_index) => root.select_group(group_index)
            onStep_group: (direction) => root.step_group(direction)
            onOpen_settings: root.active_page = 5
        }
    }
    Loader {
        id: settings_page_slot
        objectName: "settings_page_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.active_page === 5
        sourceComponent: SettingsPage {
            rendering_editable: !(root.mapping_running || root.mapping_busy || root.stream_only_selected)
            login_editable: !root.profile_operation_pending
            // Taken in floating point and saturated to the int range, not wrapped.
            group_number: Math.min(2147483647, Math.max(-2147483648, root.active_group_index + 1))
            high_performance_sampling_on: root.high_performance_sampling_on
            onHigh_performance_sampling_on_edited: (value) => root.high_performance_sampling_on = value
            full_frame_copy_on: root.full_frame_copy_on
            onFull_frame_copy_on_edited: (value) => root.full_frame_copy_on = value
            static_refresh_on: root.static_refresh_on
            onStatic_refresh_on_edited: (value) => root.static_refresh_on = value
            map_on_login: root.map_on_login
            onBack: root.active_page = 0
            onRendering_toggled: root.rendering_changed()
            onMap_on_login_toggled: (enabled) => root.set_map_on_login(enabled)
        }
    }
    Loader {
        id: displays_page_slot
        objectName: "displays_page_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.active_page === 1
        sourceComponent: DisplaysPage {
            display_rows: root.display_override_rows                     // the one model, shared
            error_text: root.displays_error
            edits_locked: root.displays_load_failed || root.mapping_running || root.mapping_busy
            can_save: root.displays_valid
            onClose_displays: root.close_displays()
            onReread_displays: root.reread_displays()
            onSave_display_settings: root.save_display_settings()
            onEdit_display_override: (text, row, aspect_index) =>
                root.edit_display_override(text, row, aspect_index)
            onReset_display_override: (row) => root.reset_display_override(row)
            // The root's name for the refresh-rate edit.
            onEdit_display_refresh: (row, text) => root.edit_display_aspect(row, text)
        }
    }
    Loader {
        id: stream_screen_page_slot
        objectName: "stream_screen_page_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.active_page === 2
        sourceComponent: StreamScreenPage {
            width_text: root.stream_width_text
            onWidth_text_edited: (value) => root.stream_width_text = value
            height_text: root.stream_height_text
            onHeight_text_edited: (value) => root.stream_height_text = value
            diagonal_text: root.stream_diagonal_text
            onDiagonal_text_edited: (value) => root.stream_diagonal_text = value
            refresh_text: root.stream_refresh_text
            onRefresh_text_edited: (value) => root.stream_refresh_text = value
            aspect_index: root.stream_aspect_index
            onAspect_index_edited: (index) => root.stream_aspect_index = index
            orientation_index: root.stream_orientation_index
            onOrientation_index_edited: (index) => root.stream_orientation_index = index
            width_suggestion: root.stream_width_suggestion
            width_completion: root.stream_width_completion
            height_suggestion: root.stream_height_suggestion
            height_completion: root.stream_height_completion
            error_text: root.stream_error_text
            summary_title_text: root.stream_summary_title
            summary_detail_text: root.stream_summary_detail
            onClose: root.close_stream_screen()
            onSave: root.save_stream_screen()
            onChanged: root.stream_screen_changed()
        }
    }
    Loader {
        id: manual_reference_page_slot
        objectName: "manual_reference_page_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.active_page === 3
        sourceComponent: ManualReferencePage {
            width_text: root.manual_width_text
            onWidth_text_edited: (value) => root.manual_width_text = value
            height_text: root.manual_height_text
            onHeight_text_edited: (value) => root.manual_height_text = value
            diagonal_text: root.manual_diagonal_text
            onDiagonal_text_edited: (value) => root.manual_diagonal_text = value
            aspect_index: root.manual_aspect_index
            onAspect_index_edited: (index) => root.manual_aspect_index = index
            orientation_index: root.manual_orientation_index
            onOrientation_index_edited: (index) => root.manual_orientation_index = index
            strategy_index: root.sizing_choice_index
            onStrategy_index_edited: (index) => root.sizing_choice_index = index
            error_text: root.geometry_error_text
            summary_title_text: root.geometry_title
            summary_hint_text: root.geometry_hint
            config_invalid: root.config_load_failed
            geometry_ready: root.geometry_ready
            width_suggestion: root.manual_width_suggestion
            width_completion: root.manual_width_completion
            height_suggestion: root.manual_height_suggestion
            height_completion: root.manual_height_completion
            stream_only_selected: root.stream_only_selected
            onClose: root.close_manual_reference()
            onPreset_changed: root.manual_preset_changed()
            onSave: root.save_manual_reference()
            onSizing_changed: root.sizing_changed()
        }
    }
    Loader {
        id: diagnostics_page_slot
        objectName: "diagnostics_page_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.active_page === 4
        sourceComponent: DiagnosticsPage {
            diagnostics_notice: root.diagnostics_notice
            log_path_text: root.log_path_text
            last_error_text: root.last_error_text
            diagnostic_records_text: root.diagnostic_records_text
            onClose_diagnostics: root.close_diagnostics()
            onOpen_log_folder: root.open_log_folder()
        }
    }
    Loader {
        id: remove_group_dialog_slot
        objectName: "remove_group_dialog_slot"
        anchors.fill: parent
        asynchronous: false
        active: root.pending_remove_group >= 0
        // The dialog takes the keys while it is open, so Escape closes it rather than reaching
        // the page, and gives them back to where they were when it closes. The keys it leaves go
        // on to the page beneath.
        property Item focus_before_dialog: null
        onLoaded: {
            focus_before_dialog = root.activeFocusItem
            item.forceActiveFocus()
        }
        onActiveChanged: {
            if (!active && focus_before_dialog) focus_before_dialog.forceActiveFocus()
            if (!active) focus_before_dialog = null
        }
        Keys.forwardTo: [mapping_page_slot, settings_page_slot, displays_page_slot,
            stream_screen_page_slot, manual_reference_page_slot, diagnostics_page_slot]
            .map((slot) => slot.item).filter((page) => page)
        sourceComponent: RemoveGroupDialog {
            group_index: root.pending_remove_group
            onGroup_index_edited: (index) => root.pending_remove_group = index
            onConfirmed: (group_index) => root.remove_group(group_index)
        }
    }
    LaunchIntroOverlay {
        anchors.fill: parent
        shown: root.launch_intro_visible
        step: root.launch_intro_step
        onDeclined: root.launch_intro_declined()
        onAccepted: root.launch_intro_accepted()
    }
}
