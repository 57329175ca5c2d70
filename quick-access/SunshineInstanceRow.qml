import QtQuick
import Vorn.QuickAccess

// The way to a running stream-only group's host panel: a tonal button on the secondary
// container, usable once the host is ready and while nothing is starting or stopping.
TonalButton {
    property bool ready: false
    property bool locked: false

    objectName: "SunshineInstanceRow"
    text: ready ? "Open Sunshine" : "Waiting for Sunshine"
    accessible_label: "Open this Sunshine instance's web configuration panel"
    enabled: ready && !locked
    fill_color: Theme.secondary_container
    content_color: Theme.on_secondary_container
}
