/*
 * Moves single settings between an INI file and memory, one row of a section's key list at a time.
 * ReadValue and WriteValue switch on the row's form, which decides both the text format and the
 * type the untyped value pointer is cast to, so the two switches have to agree with each other and
 * with ValueOf. Paths are held absolute and filed relative, and numbers whose rule names a range
 * are checked on reading. The rows of one load share the number read last, so their order matters
 * where a number falls back to the one above it.
 */
#include "settings/setting_keys.h"

#include <windows.h>
#include <shlwapi.h>

#include <list>

#include "framework/host/module_identity.h"
#include "framework/host/not_set.h"
#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "framework/support/numbers.h"
#include "records/settings_records.h"
#include "records/currency_record.h"
#include "resources/number_fields.h"
#include "records/send_options.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

namespace setting_keys {

namespace {

constexpr DWORD kPathBufferSize = 1023;  // at most 1022 characters

// A missing key gives the empty text, which the callers treat the same as a key with nothing after
// it.
std::string ReadPathText(const char* iniSection, const char* key, const char* file) {
    char text[kPathBufferSize] = {};
    GetIniProfileString(iniSection, key, "", text, sizeof text, file);
    return text;
}

// Empty stays empty: it must not become the host's folder.
std::string AbsolutePath(const std::string& path) { return path.empty() ? path : MakeTemplatePathAbsolute(path); }
std::string RelativePath(const std::string& path) { return path.empty() ? path : MakeTemplatePathRelative(path); }

// With "C:\T" or "C:\T\" and "a.htm" the result is "C:\T\a.htm" both times, without a doubled
// separator. An empty folder gives the bare name.
std::string JoinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

// Resolves "." and ".." so that two spellings of one folder compare equal. A path that cannot be
// resolved comes back as it was given.
std::string CanonicalPath(const char* path) {
    char canonical[MAX_PATH] = {};
    if (!PathCanonicalizeA(canonical, path)) return path;
    return canonical;
}

// Templates that older installations kept beside the host's executable and that are gone since. A
// relative text is never stale.
bool IsStaleBodyPath(const std::string& text) {
    // The length test keeps the copy below from cutting the path, since `folder` has room for
    // MAX_PATH - 1 characters and the terminator. A longer text counts as not stale and is kept.
    if (text.size() >= MAX_PATH || PathIsRelativeA(text.c_str())) return false;
    char folder[MAX_PATH] = {};
    lstrcpynA(folder, text.c_str(), sizeof folder);
    // Cuts the file name off in place, which is why it works on a copy: the full text is still
    // needed for the file check at the end.
    PathRemoveFileSpecA(folder);
    const std::string hostFolder = HostExecutableFolder();
    if (hostFolder.empty()) return false;
    // Only a file directly in the host's folder can be stale. "C:\Host\x\..\a.htm" counts as being
    // in "C:\Host", while "C:\Host\sub\a.htm" does not. Case is ignored, as in Windows file names.
    if (lstrcmpiA(CanonicalPath(folder).c_str(), CanonicalPath(hostFolder.c_str()).c_str()) != 0) return false;
    return GetFileAttributesA(text.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// A whole number that may not fall below the rule's lowest: one below it is said and the default taken.
int ReadIntValue(const KEY_RULE& rule, const char* iniSection, const char* file) {
    const int held = ReadIniInt(iniSection, rule.key, rule.integer, file);
    // The lowest value itself is allowed: with a lowest of 1 and a fallback of 5, a 1 stays and a
    // 0 becomes 5.
    if (!rule.hasLowest || held >= rule.lowest) return held;
    std::string read;
    // Fetches the value again as text, so that the notice quotes what the file holds rather than
    // the parsed integer.
    FindIniValue(iniSection, rule.key, file, read);
    NoteOutOfRangeIniValue(iniSection, rule.key, read, std::to_string(rule.integer), std::to_string(rule.lowest), "");
    return rule.integer;
}

// A message body's path: empty, or stale when the rule says so, it is the rule's file in the templates folder.
std::string ReadBodyPath(const KEY_RULE& rule, const char* iniSection, const char* file,
                         const std::string* templatesFolder) {
    std::string path = ReadPathText(iniSection, rule.key, file);
    // Stale and empty texts take the same way out, so a template gone from the host's folder is
    // replaced by the default name in the templates folder. Without `staleRule` a path to a
    // missing file is kept.
    if (path.empty() || (rule.staleRule && IsStaleBodyPath(path))) {
        const std::string folder = templatesFolder ? *templatesFolder : CVantrel_Settings::GetTemplatesFolder();
        path = JoinPath(folder, rule.text);
    }
    return AbsolutePath(path);
}

// A number row's value, held to the range of the field that gives it when the row names one.
double ReadNumberValue(const Number& number, const char* iniSection, const char* key, const char* file, double above) {
    // The order of precedence is the number above, then the function's answer, then the fixed
    // fallback. `fallbackOf` is called at each read, so its answer may differ between loads.
    const double fallback = number.orAbove ? above : number.fallbackOf ? number.fallbackOf() : number.fallback;
    const double read = ReadIniDouble(iniSection, key, fallback, number.readDecimals, file);
    if (!number.fieldTemplate) return read;
    char fallbackText[64];
    // Formats the fallback for the notice with the reading decimals: 2.5 with two of them is told
    // as "2.50".
    snprintf(fallbackText, sizeof fallbackText, "%.*f", number.readDecimals, fallback);
    return HeldToField(number.fieldTemplate, number.field, iniSection, key, file, read, fallback, fallbackText);
}

}  // namespace

double HeldToField(int templateId, int fieldId, const char* section, const char* key, const char* file, double read,
                   double fallback, const std::string& fallbackText) {
    const NUMBER_RULE& rule = NumberFieldOf(templateId, fieldId).rule;
    std::string text;
    // The module's own "not set" (1e50 and above) is no value a page gives either, and stays as it always read.
    const bool emptyValue = (!rule.required && read == rule.empty) || IsNotSetValue(read);
    // The file is searched only once the value has failed the other tests. A key that is not found
    // means `read` is a default, which stays without a notice even outside the field's range;
    // otherwise the search leaves the file's own text in `text` for the notice.
    if (NumberKeptWithin(rule, read) || emptyValue || !FindIniValue(section, key, file, text)) return read;
    NoteOutOfRangeIniValue(section, key, text, fallbackText, NumberRuleLowestText(rule), NumberRuleHighestText(rule));
    return fallback;
}

// `value` must point at the type that belongs to `rule.form`, because the casts below are
// unchecked; ValueOf supplies the matching pointer. Only the two number forms change `above`, so
// rows of other forms may stand between a number and the row that falls back to it.
void ReadValue(const KEY_RULE& rule, const char* iniSection, const char* file, void* value, size_t size, double& above,
               const std::string* templatesFolder) {
    const char* key = rule.key;
    const int integer = rule.integer;
    const Number& number = rule.number;
    const TextNumber& textNumber = rule.textNumber;
    const char* text = rule.text;
    const List& list = rule.list;
    switch (rule.form) {
        case kFlag:
            *static_cast<bool*>(value) = ReadIniFlag(iniSection, key, integer, file);
            break;
        case kFlagInt:
            *static_cast<int*>(value) = ReadIniFlag(iniSection, key, integer, file);
            break;
        case kInt:
            *static_cast<int*>(value) = ReadIntValue(rule, iniSection, file);
            break;
        case kNumber:
            // The old `above` goes in as a possible fallback and the result replaces it. After a
            // row that read 2.5, an OrAbove row without its key takes 2.5 and hands it on to the
            // next.
            above = ReadNumberValue(number, iniSection, key, file, above);
            *static_cast<double*>(value) = above;
            break;
        case kTextNumber: {
            // A missing key and an empty value can differ here: with `missing` "5" and a fallback
            // of 0, no key at all is parsed as 5, while a key with nothing after it gives 0.
            const std::string read = ReadIniText(iniSection, key, textNumber.missing, file);
            const char* fallbackText = textNumber.fallbackText ? textNumber.fallbackText : "";
            above = read.empty() ? textNumber.fallback
                                 : TakeIniNumberText(iniSection, key, read, textNumber.fallback, fallbackText);
            if (textNumber.fieldTemplate) {
                above = HeldToField(textNumber.fieldTemplate, textNumber.field, iniSection, key, file, above,
                                    textNumber.fallback, fallbackText);
            }
            *static_cast<double*>(value) = above;
            break;
        }
        case kText:
            *static_cast<std::string*>(value) = ReadIniText(iniSection, key, text, file);
            break;
        case kTemplatePath: {
            std::string path = ReadIniText(iniSection, key, "", file);
            // A null `text` means that the rule names no default file, so none is looked up.
            if (path.empty() && text) path = CVantrel_Settings::DefaultTemplatePath(text);
            *static_cast<std::string*>(value) = MakeTemplatePathAbsolute(path);
            break;
        }
        case kCode:
            // `size` is the whole buffer as ValueOf reports it; for every other form it is 0.
            CopyTextToBuffer(static_cast<char*>(value), size, ReadIniText(iniSection, key, text, file).c_str());
            break;
        case kColumnPairs:
            *static_cast<std::vector<std::pair<int, int>>*>(value) =
                ParseColumnPairs(ReadIniText(iniSection, key, text, file).c_str());
            break;
        case kSet:
            // `iniSection` is not used for the two list forms, while WriteValue saves them to it.
            // Such rows therefore belong in a list that is loaded and saved with "Vantrel2".
            ReadIniSet(*static_cast<std::set<std::string>*>(value), file, key, list.fallback, list.separator, list.room);
            break;
        case kList:
            ReadIniList(*static_cast<std::vector<std::string>*>(value), file, key, list.fallback, list.separator,
                        list.room);
            break;
        case kCodeSet: {
            auto& set = *static_cast<std::set<std::string>*>(value);
            // Emptied before the split, so no code held before the load outlives it.
            set.clear();
            SplitStringToSet(&set, ReadIniText(iniSection, key, rule.codeSet.fallback, file).c_str(), rule.codeSet.room, ',',
                             true);
            break;
        }
        case kPath:
            *static_cast<std::string*>(value) = AbsolutePath(ReadPathText(iniSection, key, file));
            break;
        case kBodyPath:
            *static_cast<std::string*>(value) = ReadBodyPath(rule, iniSection, file, templatesFolder);
            break;
        case kSchedule:
            ReadSendOptions(file, iniSection, key, rule.schedule.timesKey, rule.schedule.subjectKey,
                            *static_cast<MCALL_SEND_OPTIONS*>(value));
            break;
        // Load calls a run's own member function and never comes here with one; the case keeps the
        // switch complete.
        case kRun:
            break;
    }
}

void WriteValue(const KEY_RULE& rule, const char* iniSection, const char* file, const void* value) {
    const char* key = rule.key;
    // Turns the single separator character into a terminated string for Join. A rule with `joint`
    // set, such as ", ", uses that instead. The array has to live as long as `separator`, which
    // may point into it.
    const char separatorText[] = {rule.list.separator, '\0'};
    const char* separator = rule.list.joint ? rule.list.joint : separatorText;
    switch (rule.form) {
        case kFlag:
            WriteIniFlag(iniSection, key, *static_cast<const bool*>(value), file);
            break;
        case kFlagInt:
            // An int flag is reduced to yes or no, so a held 5 is not kept as 5 in the file.
            WriteIniFlag(iniSection, key, *static_cast<const int*>(value) != 0, file);
            break;
        case kInt:
            WriteIniInt(iniSection, key, *static_cast<const int*>(value), file);
            break;
        case kNumber:
            WriteIniDouble(iniSection, key, *static_cast<const double*>(value), rule.number.decimals, file);
            break;
        case kTextNumber: {
            const double number = *static_cast<const double*>(value);
            // The next load turns this empty text into the rule's fallback, so "not set" survives
            // a save and a load when that fallback is kNotSetValue.
            if (rule.textNumber.emptyWhenNotSet && DoubleEqual(number, kNotSetValue)) {
                WriteIniText(iniSection, key, "", file);
            } else {
                WriteIniDouble(iniSection, key, number, rule.textNumber.decimals, file);
            }
            break;
        }
        case kText:
            WriteIniText(iniSection, key, *static_cast<const std::string*>(value), file);
            break;
        case kTemplatePath:
            WriteIniText(iniSection, key, MakeTemplatePathRelative(*static_cast<const std::string*>(value)), file);
            break;
        case kCode:
            WriteIniText(iniSection, key, static_cast<const char*>(value), file);
            break;
        case kColumnPairs:
            WriteIniText(iniSection, key, FormatColumnPairs(*static_cast<const std::vector<std::pair<int, int>>*>(value)),
                         file);
            break;
        case kSet:
            WriteIniText(iniSection, key, main_section::Join(*static_cast<const std::set<std::string>*>(value), separator),
                         file);
            break;
        case kList:
            WriteIniText(iniSection, key,
                         main_section::Join(*static_cast<const std::vector<std::string>*>(value), separator), file);
            break;
        case kCodeSet: {
            const auto& set = *static_cast<const std::set<std::string>*>(value);
            // The codes are written in the set's sorted order and once each, whatever their order
            // in the file was: "B,A,B" is saved as "A,B".
            WriteIniText(iniSection, key, JoinStringsAll(std::list<std::string>(set.begin(), set.end()), ",", false),
                         file);
            break;
        }
        case kPath:
        case kBodyPath:
            // A body path that took its default on loading is held as a full path, so the save
            // writes that file's relative path where the key had been empty or stale.
            WriteIniText(iniSection, key, RelativePath(*static_cast<const std::string*>(value)), file);
            break;
        case kSchedule:
            WriteSendOptions(*static_cast<const MCALL_SEND_OPTIONS*>(value), file, iniSection, key,
                             rule.schedule.timesKey, rule.schedule.subjectKey);
            break;
        case kRun:
            break;
    }
}

// A null value empties the buffer. The array form of Put passes its own length as `size`, so a
// setter cannot name a wrong one.
void PutCode(char* target, size_t size, const char* value) { CopyTextToBuffer(target, size, value ? value : ""); }

}  // namespace setting_keys
