#pragma once
// The system's own character classes (ICU on Linux, the Win32 character types on Windows), for the names
// the program makes from outside text and must keep to what the system calls letters and digits.

namespace orvl::platform::text {

// True for a letter (of any script: alphabetic, syllabic or ideographic) or a digit.
bool is_letter_or_digit(char32_t cp);

}  // namespace orvl::platform::text
