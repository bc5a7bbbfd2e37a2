// Text forms: the readable layout of a form that a reviewer reads and diffs, and its exact
// translation to and from the binary form stream (formstream.h) the program reads.
//
//   object Form1: TForm                      a component: "object" [Name ":"] Class
//     Left = 0                               property = value
//     Caption = 'Region Preview'
//     Font.Style = [fsBold]                  nested properties are dotted names
//     object Image1: TImage                  children follow the properties
//       ...
//     end
//   end
//
// Values, with the binary tag each one becomes:
//   123, -7, $FF00            integers: decimal or $hex (32 bits); the smallest of int8,
//                             int16, int32 that holds the value
//   'It''s' #13#10 'x'        strings: quoted pieces ('' is a quote) and #n byte codes that
//                             follow each other, on one line or joined by "+" at a line's end;
//                             UTF-8 text is kept as it is. Up to 255 bytes a short string,
//                             longer a long string
//   True, False               booleans
//   nil                       a reference to no component
//   bsDialog, clBtnFace       identifiers (enumeration values, references, named colours,
//                             event handlers)
//   [fsBold, fsItalic]        sets of identifiers
//   ('one' 'two' 3)           lists of values (lists of strings mostly)
//   {0A1B 2C3D               binary blocks: hex digits, any spacing, on as many lines as
//    4E5F}                    needed
// "//" starts a comment that runs to the end of the line (outside strings and blocks).
//
// The translation is purely syntactic: it knows no component classes, so what a class accepts
// is checked when the program reads the form. Text that is no form raises EFilerError with
// "line L:" in front of the message; binary data that is no form raises EFilerError or
// EReadError, and nothing is allocated beyond what the data really holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zelvora/exception.h"

namespace zelvora {

// Text form to binary form stream (with the "ZLF1" signature).
std::vector<uint8_t> TextFormToBinary(const std::string& text);
// Binary form stream to text form; TextFormToBinary gives the same bytes back for every
// stream the form writer makes.
std::string BinaryFormToText(const uint8_t* data, size_t size);
// The class of the root component of a text form.
std::string TextFormClassName(const std::string& text);

}  // namespace zelvora
