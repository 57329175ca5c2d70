import QtQuick

// Stand-in until the page is built: it only occupies the page slot.
Item {
    objectName: "DiagnosticsPage"
    width: 384
    height: 544
}
