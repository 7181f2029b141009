#pragma once
// Ordering of result lines by the user's locale (from LC_ALL, LC_COLLATE or
// LANG, as Linux programs take it), through ICU collation: letters without
// regard to case, punctuation and symbols before digits, digits before
// letters, hyphen and apostrophe passed over except between lines that are
// otherwise equal ("Gold-Bar.com" before "Go-On.com"). Lines that collate
// equal come out in byte order, so the output is deterministic.

#include <string>
#include <vector>

namespace corvantis {

// The ICU locale name the sort uses, from the environment ("" for root).
std::string CollationLocaleFromEnvironment();

// Sorts UTF-8 lines ascending. Throws Error when ICU cannot open a collator.
void SortLines(std::vector<std::string>& lines);

}  // namespace corvantis
