.pragma library

// Outlines of the profile area's glyphs, in a 24 × 24 view box.
var check = "M9 16.17 L4.83 12 L3.41 13.41 L9 19 L21 7 L19.59 5.59 L9 16.17 Z"
var pencil = "M3 17.25 L3 21 L6.75 21 L17.81 9.94 L14.06 6.19 L3 17.25 Z M20.71 7.04 C21.1 6.65 21.1 6.02 20.71 5.63 L18.37 3.29 C17.98 2.9 17.35 2.9 16.96 3.29 L15.13 5.12 L18.88 8.87 L20.71 7.04 Z"
// The inner rectangle runs the other way, so the bin is an outline.
var waste_bin = "M6 19 C6 20.1 6.9 21 8 21 L16 21 C17.1 21 18 20.1 18 19 L18 7 L6 7 L6 19 Z M8 9 L16 9 L16 19 L8 19 L8 9 Z M15.5 4 L14.5 3 L9.5 3 L8.5 4 L5 4 L5 6 L19 6 L19 4 L15.5 4 Z"
var folder = "M10 4 L4 4 C2.9 4 2 4.9 2 6 L2 18 C2 19.1 2.9 20 4 20 L20 20 C21.1 20 22 19.1 22 18 L22 8 C22 6.9 21.1 6 20 6 L12 6 L10 4 Z"
var chevron_up = "M7.41 15.41L12 10.83L16.59 15.41L18 14L12 8L6 14Z"
var chevron_down = "M7.41 8.59L12 13.17L16.59 8.59L18 10L12 16L6 10Z"
