import QtQuick
import Vorn.QuickAccess
import "glyph_paths.js" as GlyphPaths

// A button at the foot of the profile list: a glyph, a label and a hover fill. The root is its
// opacity layer, `<name>_fade`, dimmed while disabled; the elements inside are named after `name`.
// Both glyphs are conditional children and `folder` chooses the one that exists.
Item {
    id: button

    required property string name
    property string text: ""
    property color text_color: Theme.on_surface
    property bool folder: false
    // The second button's glyphs carry their own names.
    property string glyph_suffix: ""

    signal clicked()

    objectName: name + "_fade"
    width: 240
    height: 48
    opacity: enabled ? 1 : 0.38

    Rectangle {
        objectName: button.name
        anchors.fill: parent
        radius: 8
        // A mouse area disabled under the pointer keeps `containsMouse`, hence the first test.
        color: button.enabled && touch.containsMouse ? Theme.surface : "transparent"
        Behavior on color {
            ColorAnimation {
                duration: Theme.anim_ease_in_out_100ms.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Theme.anim_ease_in_out_100ms.curve
            }
        }

        Item {
            objectName: button.name + "_glyph_box"
            x: 12
            y: 14
            width: 20
            height: 20

            Loader {
                active: !button.folder
                anchors.fill: parent
                sourceComponent: Item {
                    objectName: "NewProfileGlyph" + button.glyph_suffix
                    ActionGlyph {
                        glyph_kind: 0
                        color: button.text_color
                    }
                }
            }
            Loader {
                active: button.folder
                anchors.fill: parent
                sourceComponent: PathGlyph {
                    objectName: "ProfileFolderGlyph" + button.glyph_suffix
                    path: GlyphPaths.folder
                    color: button.text_color
                }
            }
        }
        PlainText {
            objectName: button.name + "_text"
            x: 44
            width: 184
            height: 48
            text: button.text
            font.pixelSize: 14
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
            color: button.text_color
            Accessible.ignored: true
        }
        MouseArea {
            id: touch
            objectName: button.name + "_touch"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
            Accessible.role: Accessible.Button
            Accessible.name: button.text
            Accessible.focusable: false
        }
    }
}
