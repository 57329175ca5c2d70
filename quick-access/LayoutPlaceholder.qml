import QtQuick

// Holds the place of a page child that is not built yet, at the child's size, so the page's
// layouts are right meanwhile. It draws nothing and takes no input; `objectName` names the child.
Item {}
