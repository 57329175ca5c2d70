import QtQuick
import Vorn.QuickAccess

// One glowing letter of the launch intro: the letter three times, back to front, the larger and
// paler copies behind forming a glow around the face. The colours are the logo's own and stay
// the same in both schemes.
Item {
    id: intro

    objectName: "LaunchIntro"

    property string letter: ""
    property real letter_width: 60
    property real letter_height: 96

    width: letter_width
    height: letter_height

    component LetterText: PlainText {
        anchors.fill: parent
        text: intro.letter
        font.family: "Segoe UI"
        font.weight: 800
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: intro.letter
        Accessible.focusable: false
    }

    Item {
        objectName: "outer_glow"
        x: -5
        y: -5
        width: intro.letter_width + 10
        height: intro.letter_height + 10
        opacity: 0.24
        LetterText {
            objectName: "outer_glow_text"
            font.pixelSize: 100
            color: Qt.rgba(255 / 255, 43 / 255, 32 / 255, 1)
        }
    }
    Item {
        objectName: "inner_glow"
        x: -2
        y: -2
        width: intro.letter_width + 4
        height: intro.letter_height + 4
        opacity: 0.32
        LetterText {
            objectName: "inner_glow_text"
            font.pixelSize: 96
            color: Qt.rgba(255 / 255, 36 / 255, 24 / 255, 1)
        }
    }
    LetterText {
        objectName: "face_text"
        font.pixelSize: 92
        color: Qt.rgba(240 / 255, 20 / 255, 20 / 255, 1)
    }
}
