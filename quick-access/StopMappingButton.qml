import QtQuick
import Vorn.QuickAccess

// The stop button while a stream-only group runs: it always stops.
TonalButton {
    property bool locked: false

    objectName: "StopMappingButton"
    text: "Stop and restore"
    accessible_label: "Stop mapping and restore windows"
    enabled: !locked
}
