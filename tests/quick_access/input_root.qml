import QtQuick
import Vorn.QuickAccess

// The real root with stand-ins for a page's input, hosted as the root hosts a page: a field on a
// two-way link (the host writes the root property the field reports) that saves on Return, and a
// button. The facade tests drive real keys and clicks through it until the pages take input.
QuickAccessWindow {
    id: root

    TextInput {
        objectName: "manual_width_field"
        width: 200
        height: 32
        // Taken over from the page slot, which asks for the focus for its page.
        Component.onCompleted: forceActiveFocus()
        text: root.manual_width_text
        onTextEdited: root.manual_width_text = text
        onAccepted: root.save_manual_reference()
    }
    MouseArea {
        objectName: "previous_group_button"
        y: 100
        width: 100
        height: 40
        onClicked: root.step_group(-1)
    }
}
