// Shorthands for the report tables: an integer of N bytes, a bit range, a text
// or raw byte span. Only the table files include this.
#ifndef VIRTUAL_PAD_FIELD_MACROS_H
#define VIRTUAL_PAD_FIELD_MACROS_H

#define VP_INT(name, offset, width) \
    { name, offset, width, 0, 0, ::virtual_pad::Field::Int }
#define VP_BITS(name, offset, shift, bits) \
    { name, offset, 1, shift, bits, ::virtual_pad::Field::Int }
#define VP_TEXT(name, offset, width) \
    { name, offset, width, 0, 0, ::virtual_pad::Field::Text }
#define VP_RAW(name, offset, width) \
    { name, offset, width, 0, 0, ::virtual_pad::Field::Raw }

#endif
