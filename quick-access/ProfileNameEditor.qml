import QtQuick
import QtQuick.Controls.Basic
import Vorn.QuickAccess

// The profile dialog's name field: the stock text field, its text linked both ways with the
// page's name (`name_text` in, `name_edited` out). Every change that does not come from the page,
// typed or set by assistive technology, is reported, so the page also clears its error line.
// Return has no handler and the field asks for no focus when it is created.
TextField {
    id: editor

    objectName: "ProfileNameEditor"
    x: 20
    width: 280
    height: 48

    property string name_text: ""
    property int action: 1

    signal name_edited(string text)

    text: name_text
    placeholderText: "Profile name"
    // The page's own writes come back equal and are not edits.
    onTextChanged: if (text !== name_text) name_edited(text)

    Accessible.name: action === 1 ? "New profile name" : "Renamed profile name"
}
