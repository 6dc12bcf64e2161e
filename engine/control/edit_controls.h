// The table between toolbar control numbers and the control codes of canvas object codes, shared
// by the converters, the object printer and the hit test.
#ifndef ZAVO_CONTROL_EDIT_CONTROLS_H
#define ZAVO_CONTROL_EDIT_CONTROLS_H

#include <cstdint>

namespace zavo {

// The control code (bits 13-19 of an object code) of a control number; 0 when it has none.
uint64_t EditControlCode(uint32_t control);
// The toolbar code (bits 8-12) of a toolbar slot; slot 0 and unknown slots give 0.
uint64_t EditToolbarCode(uint32_t slot);
// What the object printer writes for a control code (its trailing bar included), or null.
const char* EditControlPrintedName(uint64_t controlCode);
// What the object printer writes for a toolbar code (its trailing bar included), or null.
const char* EditToolbarPrintedName(uint64_t toolbarCode);

} // namespace zavo

#endif
