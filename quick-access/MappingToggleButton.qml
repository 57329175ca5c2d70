import QtQuick
import Vorn.QuickAccess

// Start, progress or stop in one button. While a start or stop is under way it shows the status
// and is disabled; the accessible label keeps naming the action.
TonalButton {
    id: toggle

    property bool running: false
    property bool locked: false
    property string status_text: ""
    property bool target_chosen: false

    // The request follows `running` at the moment of activation, not what was last painted.
    signal start_requested()
    signal stop_requested()

    objectName: "MappingToggleButton"
    text: running ? "Stop and restore" : locked ? status_text : "Start mapping"
    accessible_label: running ? "Stop mapping and restore windows" : "Start mapping"
    enabled: locked ? false : running ? true : target_chosen
    onClicked: running ? stop_requested() : start_requested()
}
