// Services the built-in toolbars reach elsewhere: the in-place editor tables of the controller.
// Absent until the controller provides them; the edit controls then carry no model.
#pragma once

extern "C" {
struct ZavoToolbarEditorTable; // opaque here: only the address is stored
__attribute__((weak)) extern const ZavoToolbarEditorTable ZAVOEDITABLEMODEL_TOOLCONTROL_TEXTEDITOR;
__attribute__((weak)) extern const ZavoToolbarEditorTable ZAVOEDITABLEMODEL_TOOLCONTROL_TIMEEDITOR;
}
