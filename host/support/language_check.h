// Whether a text the module shows is in the terminal's language: the words of the other alphabet left in
// it once its data is set aside. The main job counts them over the day, the tests over every text, dialog
// and page of the module; the README ("The day in two languages") says the same rules.
//
// Data is what the module shows as it came, in whatever alphabet: codes and acronyms (a word with a digit,
// or of capitals only: C001, MC0001, SBER, R01, SMTP, VEMO), settings keys and table names (a word of Latin
// letters written as a name, with a capital inside it: MinSendingThreshold, MCalls; also with "?" where the
// module shows a byte of a user's key it cannot show: Cur?rencyClassCode), file names and paths
// (a word with a dot before its last letters, or with '\', '/', '*' or '|'), printf fields ("%s", "%.*f"), a
// database driver's diagnostic that a message quotes (from a word that opens with its source in brackets,
// "[unixODBC][Driver Manager]Data source ...", to the end of its line), the names the caller gives
// (the market's firms, classes, securities and clients; the day's database tables), and a value of the
// user's settings or files that the caller gives, where the text quotes it ("bcc", 'Codes', [Codes]):
// unquoted, the same word is the module's own.
//
// In English no word may carry a Cyrillic letter. In Russian no word may carry a small Latin letter,
// except the names that the module's Russian texts keep as they are: "Margin Call" (the mode and its
// notices), "e-mail", "Matchref" (the exchange's field), "Vantrel", "Workstation" (of "VEMO
// Workstation") and "tri" (the donors' order files), also joined to Russian words by hyphens.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace language_check {

// The words of an ANSI text (code page 1251) that are not in the language (its primary language: Russian
// or English; any other language finds nothing), in order.
std::vector<std::string> ForeignWords(const std::string& text, LANGID language,
                                      const std::set<std::string>& names = std::set<std::string>(),
                                      const std::set<std::string>& userValues = std::set<std::string>());

}  // namespace language_check
