import QtQuick
import Vorn.QuickAccess
import "box_layout.js" as BoxLayout

// The status card's two right-aligned lines: where a streaming client reaches a stream-only
// group's host, else the planned virtual display. Read-only: no input, no focus, no requests.
Item {
    id: row

    property bool stream_only: false
    property bool running: false
    property string planned_resolution_text: ""
    property string planned_mode_text: ""
    property string lan_endpoint_text: "--"
    property int sunshine_port: 0
    property int group_run_state: 0

    readonly property bool host_listening: stream_only && group_run_state === 2
    readonly property string title: stream_only ? "LAN endpoint" : planned_resolution_text
    readonly property string detail: !stream_only ? planned_mode_text
        : host_listening && sunshine_port > 0
            ? (lan_endpoint_text === "--" ? "LAN unavailable" : lan_endpoint_text + ":" + sunshine_port)
        : group_run_state === 1 ? "Starting"
        : group_run_state === 3 ? "Unavailable" : "--"
    // Mapping's own colour first: a failed host shows in the error colour only while stopped.
    readonly property color title_color: running ? Theme.on_primary_container : Theme.on_surface
    readonly property color detail_color: running ? Theme.on_primary_container
        : stream_only && group_run_state === 3 ? Theme.error : Theme.on_surface

    objectName: "LanEndpointRow"
    width: stream_only ? 176 : 132

    // The pair is centred in the row; in the 32-px row it is taller than the row and runs past it.
    readonly property var cells: BoxLayout.centre(height, 3, 0, 0,
        [title_text.implicitHeight, detail_text.implicitHeight])

    PlainText {
        id: title_text
        objectName: "title_text"
        y: row.cells[0].pos
        width: row.width
        height: row.cells[0].size
        text: row.title
        font.pixelSize: 16
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: 1
        color: row.title_color
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PlainText {
        id: detail_text
        objectName: "detail_text"
        y: row.cells[1].pos
        width: row.width
        height: row.cells[1].size
        text: row.detail
        font.pixelSize: 12
        font.weight: row.host_listening ? Font.Medium : Font.Normal
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: 1
        color: row.detail_color
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
