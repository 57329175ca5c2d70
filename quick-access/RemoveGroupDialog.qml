import QtQuick

// Stand-in until the dialog is built: it only occupies the dialog slot.
Item {
    objectName: "RemoveGroupDialog"
    width: 384
    height: 544
}
