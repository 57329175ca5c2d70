import QtQuick
import QtQuick.Shapes
import Vorn.QuickAccess

// The launch intro: four tiles that cut-outs turn into the letters R and N, and the glowing
// letters V and O that slide in beside them. Every value is a function of `step`; its Behavior
// animates it from wherever it stands, so a jump over several steps moves each value once. The
// overlay takes no pointer input of its own, only its two choices do.
Item {
    id: overlay

    objectName: "launch_intro_overlay"
    width: 384
    height: 544

    property bool shown: false
    property int step: 0

    signal declined()
    signal accepted()

    // A step-driven animation, its duration and curve from a Theme descriptor (no curve: linear).
    component StepAnimation: NumberAnimation {
        required property QtObject timing
        duration: timing.duration
        easing.type: timing.curve.length > 0 ? Easing.BezierSpline : Easing.Linear
        easing.bezierCurve: timing.curve
    }

    // A letter's holder: fades and slides in from the left at its step, then jolts twice.
    component LetterHolder: Item {
        id: holder
        required property string letter
        required property int arrival_step
        required property real landed_x
        // Offsets at the two steps after the arrival.
        required property point first_jolt
        required property point second_jolt
        required property QtObject slide_timing
        readonly property string name: "letter_" + letter.toLowerCase()

        objectName: name + "_holder"
        x: overlay.step < arrival_step ? -96 : landed_x
        y: 212
        width: 60
        height: 96
        opacity: overlay.step < arrival_step ? 0 : 1
        Behavior on x { animation: slide_animation }
        Behavior on opacity { animation: fade_animation }
        StepAnimation { id: slide_animation; objectName: holder.name + "_slide_animation"; timing: holder.slide_timing }
        StepAnimation { id: fade_animation; objectName: holder.name + "_fade_animation"; timing: Theme.intro_letter_fade_animation }

        Item {
            objectName: holder.name + "_box"
            width: 60
            height: 96
            LaunchIntro {
                readonly property point offset: overlay.step === holder.arrival_step + 1 ? holder.first_jolt
                    : overlay.step === holder.arrival_step + 2 ? holder.second_jolt : Qt.point(0, 0)
                objectName: holder.name
                letter: holder.letter
                letter_width: 60
                letter_height: 96
                x: offset.x
                y: offset.y
                Behavior on x { animation: jolt_x_animation }
                Behavior on y { animation: jolt_y_animation }
                StepAnimation { id: jolt_x_animation; objectName: holder.name + "_jolt_x_animation"; timing: Theme.intro_jolt_animation }
                StepAnimation { id: jolt_y_animation; objectName: holder.name + "_jolt_y_animation"; timing: Theme.intro_jolt_animation }
            }
        }
    }

    opacity: step <= 16 ? 1 : 0
    Behavior on opacity { animation: overlay_fade_animation }
    StepAnimation { id: overlay_fade_animation; objectName: "overlay_fade_animation"; timing: Theme.intro_fade_animation }

    // Hides everything at once: the intro ends without a fade-out when it is hidden.
    Item {
        objectName: "launch_intro_gate"
        visible: overlay.shown

        Rectangle {
            objectName: "launch_intro_backdrop"
            width: overlay.width
            height: overlay.height
            color: Theme.background

            // Letters waiting to the left of the window stay unseen.
            Item {
                objectName: "launch_intro_stage"
                anchors.fill: parent
                clip: true

                Item {
                    objectName: "tile_group"
                    x: overlay.step <= 0 ? 124 : 188
                    y: 192
                    width: 136
                    height: 136
                    Behavior on x { animation: tiles_slide_animation }
                    StepAnimation { id: tiles_slide_animation; objectName: "tiles_slide_animation"; timing: Theme.intro_tiles_animation }

                    Repeater {
                        model: [
                            { name: "tile_red", x: 0, y: 0, color: Qt.rgba(242 / 255, 80 / 255, 34 / 255, 1) },
                            { name: "tile_green", x: 72, y: 0, color: Qt.rgba(127 / 255, 186 / 255, 0, 1) },
                            { name: "tile_blue", x: 0, y: 72, color: Qt.rgba(0, 164 / 255, 239 / 255, 1) },
                            { name: "tile_yellow", x: 72, y: 72, color: Qt.rgba(1, 185 / 255, 0, 1) },
                        ]
                        Rectangle {
                            required property var modelData
                            objectName: modelData.name
                            x: modelData.x
                            y: modelData.y
                            width: 64
                            height: 64
                            color: modelData.color
                        }
                    }

                    Item {
                        objectName: "cutout_layer"
                        width: 136
                        height: 136
                        opacity: Math.min(1, Math.max(0, overlay.step / 16))
                        Behavior on opacity { animation: cutout_fade_animation }
                        StepAnimation { id: cutout_fade_animation; objectName: "cutout_fade_animation"; timing: Theme.intro_cutout_animation }

                        Item {
                            objectName: "cutout_gate"
                            visible: overlay.step >= 1

                            Item {
                                objectName: "cutout_box"
                                width: 136
                                height: 136
                                Rectangle {
                                    objectName: "cutout_vertical_bar"
                                    x: 64
                                    width: 8
                                    height: 136
                                    color: Qt.rgba(5 / 255, 5 / 255, 5 / 255, 1)
                                }
                                Rectangle {
                                    objectName: "cutout_horizontal_bar"
                                    y: 64
                                    width: 136
                                    height: 8
                                    color: Qt.rgba(5 / 255, 5 / 255, 5 / 255, 1)
                                }
                                // Together with the bars they make the left column an R and the
                                // right one an N.
                                Shape {
                                    objectName: "cutout_path"
                                    width: 136
                                    height: 136
                                    ShapePath {
                                        fillColor: Qt.rgba(5 / 255, 5 / 255, 5 / 255, 1)
                                        fillRule: ShapePath.WindingFill
                                        strokeColor: "transparent"
                                        strokeWidth: -1
                                        PathSvg {
                                            path: "M 26 0 L 39 0 L 32 48 Z "
                                                + "M 22 72 L 32 121 L 32 136 L 22 136 Z "
                                                + "M 42 72 L 42 136 L 32 136 L 32 121 Z "
                                                + "M 102 24 L 109 24 L 109 48 L 136 48 L 136 57 L 102 57 Z "
                                                + "M 72 80 L 108 80 L 108 128 L 101 128 L 101 89 L 72 89 Z"
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // "O" first, so where the glows overlap "V" is drawn above it.
                LetterHolder {
                    letter: "O"
                    arrival_step: 5
                    landed_x: 112
                    first_jolt: Qt.point(4, -1)
                    second_jolt: Qt.point(-2, 1)
                    slide_timing: Theme.intro_letter_o_slide_animation
                }
                LetterHolder {
                    letter: "V"
                    arrival_step: 7
                    landed_x: 52
                    first_jolt: Qt.point(4, 1)
                    second_jolt: Qt.point(-2, -1)
                    slide_timing: Theme.intro_letter_v_slide_animation
                }

                LaunchIntroChoice {
                    objectName: "decline_choice"
                    x: 16
                    y: 352
                    width: 352
                    height: 56
                    text: "Never show me again this IDIOT logo and fuck off"
                    onClicked: overlay.declined()
                }
                LaunchIntroChoice {
                    objectName: "accept_choice"
                    x: 16
                    y: 420
                    width: 352
                    height: 104
                    primary: true
                    text: "What a masterpiece this developer design!!!\nI\u2019ll star this project on its code host right now!"
                    onClicked: overlay.accepted()
                }
            }
        }
    }
}
