import QtQuick
import Vorn.QuickAccess
import "box_layout.js" as BoxLayout
import "glyph_paths.js" as GlyphPaths

// The footer's button that names the active profile and opens or closes the profile list. It
// asks for both through `toggle`. While `input_enabled` is false it takes neither focus nor keys,
// but a click still toggles: an item cannot be disabled with an enabled touch area inside it, so
// the flag guards the focus and the keys instead of `enabled`.
FocusScope {
    id: switcher

    objectName: "profile_switcher"
    width: 144
    height: 56
    activeFocusOnTab: input_enabled

    property string name: ""
    property bool open: false
    property bool input_enabled: true

    signal toggle()

    readonly property color content_color: open ? Theme.on_primary_container : Theme.on_surface

    // Losing the keys with them, as a disabled item would.
    onInput_enabledChanged: if (!input_enabled) focus = false

    Keys.onPressed: (event) => {
        event.accepted = input_enabled && KeyInput.is_return(event)
        if (event.accepted) toggle()
    }

    Rectangle {
        objectName: "profile_switcher_base"
        anchors.fill: parent
        color: "transparent"

        Rectangle {
            objectName: "profile_switcher_frame"
            anchors.fill: parent
            radius: 12
            color: switcher.open ? Theme.primary_container : Theme.quiet_surface
            border.color: switcher.open ? Theme.emphasis_ink : Theme.soft_outline
            border.width: switcher.open ? 2 : Theme.dark ? 0 : 1
            Behavior on color {
                ColorAnimation {
                    duration: Theme.anim_ease_in_out_150ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_in_out_150ms.curve
                }
            }
            Behavior on border.color {
                ColorAnimation {
                    duration: Theme.anim_ease_in_out_150ms.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.anim_ease_in_out_150ms.curve
                }
            }

            Item {
                objectName: "profile_switcher_state_fade"
                anchors.fill: parent
                // Keyboard focus does not raise it.
                opacity: touch.pressed ? 0.12 : touch.containsMouse ? 0.08 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.state_layer_animation.duration
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Theme.state_layer_animation.curve
                    }
                }
                Rectangle {
                    objectName: "profile_switcher_state_layer"
                    anchors.fill: parent
                    radius: 12
                    color: Theme.emphasis_ink
                }
            }

            PathGlyph {
                objectName: "profile_switcher_chevron"
                x: switcher.width - 34
                y: (switcher.height - 18) / 2
                width: 18
                height: 18
                path: switcher.open ? GlyphPaths.chevron_up : GlyphPaths.chevron_down
                color: switcher.content_color
            }

            Item {
                id: texts
                objectName: "profile_switcher_texts"
                x: 16
                width: switcher.width - 58
                height: switcher.height

                // The prefix keeps its own width first; the name takes the rest.
                readonly property var cells: BoxLayout.solve(width, 4, 0, 0,
                    [Math.min(prefix.implicitWidth, width), BoxLayout.free])

                Item {
                    objectName: "profile_switcher_prefix_fade"
                    x: texts.cells[0].pos
                    width: texts.cells[0].size
                    height: texts.height
                    opacity: 0.72

                    PlainText {
                        id: prefix
                        objectName: "profile_switcher_prefix"
                        anchors.fill: parent
                        text: "Profile -"
                        font.pixelSize: 16
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                        color: switcher.content_color
                        Accessible.ignored: true
                    }
                }
                PlainText {
                    objectName: "profile_switcher_name"
                    x: texts.cells[1].pos
                    width: texts.cells[1].size
                    height: texts.height
                    text: switcher.name
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    color: switcher.content_color
                    Accessible.ignored: true
                }
            }
        }

        MouseArea {
            id: touch
            objectName: "profile_switcher_touch"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                if (switcher.input_enabled) switcher.forceActiveFocus(Qt.MouseFocusReason)
                switcher.toggle()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "Configuration profiles, current " + switcher.name
            Accessible.focusable: false
        }
    }
}
