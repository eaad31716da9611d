// Level texts of CLASS variables and level labels of constructed effects as
// the parameter tables show them.
#pragma once
#include <cstdint>

struct ModelDesc;
struct EffectRec;
struct ParmLabelLayout;

// Copies the text of a blank-padded level field of `width` bytes, from its
// first non-blank character and without its trailing blanks, into dest
// (room bytes at most); returns the bytes copied.
int32_t zlevelcopy(char* dest, int32_t room, const char* field, int32_t width);

// Fills the label buffer (one field of maxPartWidth bytes per label column,
// constructed effects first) for design column col of effect e; the buffer
// is blank-filled first. byPosition: the parts go to consecutive fields in
// the effect's order (the Level columns); otherwise each part goes to the
// field of its own column (the ParmInfo columns).
void zfilllabels(const ModelDesc* m, const ParmLabelLayout* L, const EffectRec& e, int32_t col, char* buffer,
                 int32_t fields, bool byPosition);
