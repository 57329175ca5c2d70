import QtQuick
import Vorn.QuickAccess
import "glyph_paths.js" as GlyphPaths

// One profile of the profile list: a check for the active one, the name, and rename and delete
// buttons. It reports its three requests and writes nothing itself. While `locked` (a profile
// operation is being saved) it is dimmed and takes no input; it has no focus and no keys.
Item {
    id: row

    objectName: "ProfileRow"
    x: 4
    width: 240
    height: 48
    opacity: locked ? 0.38 : 1

    property string profile_id: ""
    property string active_profile_name: ""
    property bool locked: false
    // A plain comparison: ids that differ in letter case are different profiles.
    readonly property bool is_current: profile_id === active_profile_name

    signal row_activated()
    signal rename_requested()
    signal delete_requested()

    readonly property color ink: is_current ? Theme.on_primary_container : Theme.on_surface

    Rectangle {
        objectName: "row_background"
        anchors.fill: parent
        radius: 8
        color: row.is_current ? Theme.primary_container
             : row_touch.containsMouse && row_touch.enabled ? Theme.surface : "transparent"
        Behavior on color {
            ColorAnimation {
                duration: Theme.anim_ease_in_out_100ms.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
            }
        }

        Loader {
            active: row.is_current
            x: 12
            y: 14
            width: 20
            height: 20
            sourceComponent: PathGlyph {
                objectName: "CurrentProfileCheck"
                path: GlyphPaths.check
                color: Theme.on_primary_container
            }
        }
        PlainText {
            objectName: "name_text"
            x: 40
            width: 112
            height: 48
            text: row.profile_id
            font.pixelSize: 16
            font.weight: row.is_current ? Font.Medium : Font.Normal
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            color: row.ink
            Accessible.ignored: true
        }
        MouseArea {
            id: row_touch
            objectName: "row_touch"
            width: 152
            height: 48
            enabled: !row.locked
            hoverEnabled: true
            onClicked: row.row_activated()
            Accessible.role: Accessible.Button
            Accessible.name: (row.is_current ? "Current profile " : "Switch to profile ") + row.profile_id
            Accessible.focusable: false
        }

        RowButton {
            name: "rename"
            x: 152
            layer_color: Theme.on_surface
            glyph: GlyphPaths.pencil
            ink: row.ink
            accessible_name: "Rename profile " + row.profile_id
            locked: row.locked
            onClicked: row.rename_requested()
        }
        RowButton {
            name: "delete"
            x: 196
            layer_color: Theme.error
            glyph: GlyphPaths.waste_bin
            ink: Theme.error
            accessible_name: "Delete profile " + row.profile_id
            locked: row.locked
            onClicked: row.delete_requested()
        }
    }

    component RowButton: Rectangle {
        id: button

        required property string name
        property color layer_color
        property string glyph
        property color ink
        property string accessible_name
        property bool locked: false

        signal clicked()

        objectName: name + "_button"
        width: 44
        height: 48
        color: "transparent"

        Item {
            objectName: button.name + "_state_layer"
            anchors.fill: parent
            // A mouse area disabled under the pointer keeps `containsMouse`.
            opacity: !touch.enabled ? 0 : touch.pressed ? 0.12 : touch.containsMouse ? 0.08 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: Theme.state_layer_animation.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Theme.state_layer_animation.curve
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 999
                color: button.layer_color
            }
        }
        PathGlyph {
            objectName: button.name + "_glyph"
            x: 12
            y: 14
            width: 20
            height: 20
            path: button.glyph
            color: button.ink
        }
        MouseArea {
            id: touch
            objectName: button.name + "_touch"
            anchors.fill: parent
            enabled: !button.locked
            hoverEnabled: true
            onClicked: button.clicked()
            Accessible.role: Accessible.Button
            Accessible.name: button.accessible_name
            Accessible.focusable: false
        }
    }
}
