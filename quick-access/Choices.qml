pragma Singleton
import QtQuick

// The choice lists the editor pages share. The UI layer turns an index into the stored value and
// back, so the order is part of the contract.
QtObject {
    readonly property list<string> sizing_strategy_choices: ["Physical", "Rounded", "Integer"]
    readonly property list<string> aspect_ratio_choices: ["16:9", "16:10", "3:2", "4:3", "21:9", "32:9"]
    // The displays page's physical aspect ratio: the native resolution's first.
    readonly property list<string> display_aspect_choices: [
        "Native", "16:9", "16:10", "3:2", "4:3", "21:9", "32:9"]
    readonly property list<string> orientation_choices: [
        "Landscape", "Landscape (flipped)", "Portrait (clockwise)", "Portrait (counter-clockwise)"]
}
