pragma Singleton
import QtQuick
import Vorn.QuickAccess

// Colour roles (light / dark by ColorScheme.dark) and the shared animation descriptors. Tests
// set `animations_enabled` to false so every animation that takes its duration from here ends at
// once.
QtObject {
    id: theme

    readonly property bool dark: ColorScheme.dark

    readonly property color background: dark ? rgb(42, 40, 45) : rgb(248, 243, 249)
    readonly property color surface: dark ? rgb(28, 27, 31) : rgb(255, 251, 254)
    readonly property color on_surface: dark ? rgb(230, 225, 229) : rgb(28, 27, 31)
    readonly property color outline: dark ? rgb(147, 143, 153) : rgb(121, 116, 126)
    readonly property color primary: dark ? rgb(208, 188, 255) : rgb(103, 80, 164)
    readonly property color primary_container: dark ? rgb(79, 55, 139) : rgb(234, 221, 255)
    readonly property color error: dark ? rgb(255, 180, 171) : rgb(186, 26, 26)
    readonly property color error_container: dark ? rgb(147, 0, 10) : rgb(255, 218, 214)
    readonly property color on_error_container: dark ? rgb(255, 218, 214) : rgb(65, 0, 2)

    // Shared buttons and the settings page's switch rows.
    readonly property color tonal_fill: rgb(79, 55, 139)
    readonly property color tonal_content: rgb(234, 221, 255)
    readonly property color tonal_content_disabled: dark ? rgb(232, 222, 248) : rgb(30, 25, 43)
    readonly property color ripple: dark ? rgb(0, 0, 0) : Qt.rgba(1, 1, 1, 204 / 255)
    readonly property color switch_checked: dark ? rgb(202, 202, 202) : rgb(52, 50, 54)
    readonly property color switch_thumb_checked: dark ? rgb(52, 50, 54) : rgb(255, 255, 255)
    // The mapping page's further roles; its "page surface" is `background`, its "raised surface"
    // `surface`.
    readonly property color quiet_surface: dark ? rgb(28, 27, 31) : rgb(236, 230, 240)
    readonly property color emphasis_ink: dark ? rgb(202, 202, 202) : rgb(52, 50, 54)
    readonly property color soft_outline: dark ? rgb(147, 143, 153) : rgb(202, 196, 208)
    readonly property color on_primary_container: dark ? rgb(234, 221, 255) : rgb(33, 0, 93)
    readonly property color success_container: dark ? rgb(23, 56, 36) : rgb(213, 245, 223)
    readonly property color on_success_container: dark ? rgb(143, 218, 165) : rgb(21, 92, 45)

    // The editor pages and their drop-downs.
    readonly property color focus_outline: dark ? rgb(202, 202, 202) : rgb(52, 50, 54)

    // The mapping page's children: the group cards' number badge (on `emphasis_ink`) and the
    // streaming-host row's tonal button; the container is also the displays page's pale footer
    // button (FilledButton).
    readonly property color on_badge: dark ? rgb(52, 50, 54) : rgb(255, 255, 255)
    readonly property color secondary_container: dark ? rgb(74, 68, 88) : rgb(232, 222, 248)
    readonly property color on_secondary_container: dark ? rgb(232, 222, 248) : rgb(30, 25, 43)

    property bool animations_enabled: true

    function rgb(red, green, blue) {
        return Qt.rgba(red / 255, green / 255, blue / 255, 1)
    }

    // A descriptor is a duration and a cubic-bezier curve in the form Easing.BezierSpline takes.
    readonly property QtObject anim_ease_250ms: QtObject {
        readonly property int duration: theme.animations_enabled ? 250 : 0
        readonly property var curve: [0.25, 0.1, 0.25, 1, 1, 1]
    }
    readonly property QtObject anim_ease_in_out_100ms: QtObject {
        readonly property int duration: theme.animations_enabled ? 100 : 0
        readonly property var curve: [0.42, 0, 0.58, 1, 1, 1]
    }
    // The mapping page's status card fill.
    readonly property QtObject anim_ease_in_out_150ms: QtObject {
        readonly property int duration: theme.animations_enabled ? 150 : 0
        readonly property var curve: [0.42, 0, 0.58, 1, 1, 1]
    }
    readonly property QtObject state_layer_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 100 : 0
        readonly property var curve: [0.42, 0, 0.58, 1, 1, 1]
    }
    // The press ripple's growth and the state layer's fade on a scheme switch.
    readonly property QtObject ripple_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 2000 : 0
        readonly property var curve: [0, 0, 0.58, 1, 1, 1]
    }
    readonly property QtObject layer_color_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 250 : 0
        readonly property var curve: [0, 0, 1, 1, 1, 1]
    }

    // The launch intro's timeline. An empty curve is linear.
    readonly property QtObject intro_fade_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 240 : 0
        readonly property var curve: [0.42, 0, 0.58, 1, 1, 1]
    }
    readonly property QtObject intro_tiles_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 460 : 0
        readonly property var curve: [0.2, 0, 0, 1, 1, 1]
    }
    readonly property QtObject intro_cutout_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 150 : 0
        readonly property var curve: []
    }
    readonly property QtObject intro_letter_o_slide_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 260 : 0
        readonly property var curve: [0.05, 0.7, 0.1, 1, 1, 1]
    }
    readonly property QtObject intro_letter_v_slide_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 250 : 0
        readonly property var curve: [0.05, 0.7, 0.1, 1, 1, 1]
    }
    readonly property QtObject intro_letter_fade_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 80 : 0
        readonly property var curve: []
    }
    readonly property QtObject intro_jolt_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 90 : 0
        readonly property var curve: [0.42, 0, 0.58, 1, 1, 1]
    }
    // The mapping page's save-state marks and profile overlays.
    readonly property QtObject save_state_fade_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 150 : 0
        readonly property var curve: [0.2, 0, 0, 1, 1, 1]
    }
    readonly property QtObject profile_panel_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 180 : 0
        readonly property var curve: [0.05, 0.7, 0.1, 1, 1, 1]
    }
    readonly property QtObject profile_dialog_fade_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 150 : 0
        readonly property var curve: [0.05, 0.7, 0.1, 1, 1, 1]
    }
    readonly property QtObject profile_dialog_move_animation: QtObject {
        readonly property int duration: theme.animations_enabled ? 220 : 0
        readonly property var curve: [0.05, 0.7, 0.1, 1, 1, 1]
    }
    // The drop-down frames' fill.
    readonly property QtObject anim_ease_in_out_120ms: QtObject {
        readonly property int duration: theme.animations_enabled ? 120 : 0
        readonly property var curve: [0.42, 0, 0.58, 1, 1, 1]
    }
}
